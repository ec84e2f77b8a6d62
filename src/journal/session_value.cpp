#include "journal/session_value.h"

#include "journal/journal_hold.h"

#include <sqlite3.h>

bool write_session_value(const std::string& path, const std::string& key, const std::string& value,
                         std::string* error) {
    // Held while the connection is open, like every connection of this program to a journal.
    JournalHold hold;
    if (!hold.attach(path)) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    // Never creates a file: a journal that never had one gets none now.
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 2000);
        ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO session(key, value) VALUES(?1, ?2)", -1,
                                &s, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_text(s, 2, value.data(), int(value.size()), SQLITE_TRANSIENT) ==
                 SQLITE_OK &&
             sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok && error)
        *error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return ok;
}
