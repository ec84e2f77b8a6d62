/*
 * Reads a session journal through its own SQLite connection: batches of readings by seq range, the
 * highest seq, and keys of the session table, with errors kept in error_. open() attaches the
 * JournalHold before SQLite opens the file and close() releases it after, so the process keeps its
 * one descriptor. Journal files are also listed and ordered here, and exclusive locks are handed
 * out by number from a process-wide table.
 */
#include "publish/journal_outbox.h"

#include "journal/session_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Bound as ?1 from, ?2 to and ?3 the row limit; columns 3 to 9 are the seven texts that read()
// takes in a loop.
constexpr const char* kRead =
    "SELECT seq, idx, received_ms, time, main, main_function, sub, sub_function, third, "
    "third_function, main_value, sub_value, source FROM reading WHERE seq >= ?1 AND seq <= ?2 "
    "ORDER BY seq LIMIT ?3";

// A NULL number reads as NaN, so a missing value differs from zero.
double column_value(sqlite3_stmt* s, int column) {
    return sqlite3_column_type(s, column) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                         : sqlite3_column_double(s, column);
}

} // namespace

JournalOutbox::~JournalOutbox() {
    close();
}

bool JournalOutbox::fail() {
    // Takes SQLite's message for the last failure on the connection; without a connection the text
    // is a fixed one.
    error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
}

bool JournalOutbox::open(const std::string& path, bool writable) {
    close();
    if (!hold_.attach(path)) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, kRead, -1, SQLITE_PREPARE_PERSISTENT, &read_, nullptr) !=
            SQLITE_OK) {
        // fail() runs before close() so the message is taken while db_ still exists; close() then
        // finalizes, closes a half-opened handle and releases the hold.
        fail();
        close();
        return false;
    }
    // The journal's writer commits four times a second; a read waits out its short locks.
    sqlite3_busy_timeout(db_, 2000);
    // The `published` value needs no wait for the disk: after a power cut, an older value only
    // sends some readings twice.
    if (writable)
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return true;
}

void JournalOutbox::close() {
    sqlite3_finalize(read_);
    read_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    hold_.release(); // after the connection: the file stays open while SQLite has it
}

bool JournalOutbox::read(std::int64_t from, std::int64_t to, int max, RowBatch& out) {
    out.rows.clear();
    out.texts.clear();
    if (!read_)
        return false;
    sqlite3_bind_int64(read_, 1, from);
    sqlite3_bind_int64(read_, 2, to);
    sqlite3_bind_int(read_, 3, max);
    // Texts go into one buffer as offsets first; views are made once it stops growing.
    std::vector<std::size_t>& starts = starts_;
    starts.clear();
    int rc;
    while ((rc = sqlite3_step(read_)) == SQLITE_ROW) {
        ReadingRow r;
        r.seq = sqlite3_column_int64(read_, 0);
        r.idx = sqlite3_column_int64(read_, 1);
        r.received_ms = sqlite3_column_int64(read_, 2);
        starts.push_back(out.texts.size());
        // Seven texts per row, appended back to back; a NULL column adds nothing and gives an
        // empty view.
        for (int k = 0; k < 7; ++k) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(read_, 3 + k));
            const int n = sqlite3_column_bytes(read_, 3 + k);
            out.texts.append(t ? t : "", t ? std::size_t(n) : 0);
            // Only the length is kept for now: appending may reallocate texts, which would leave
            // earlier pointers dangling.
            r.text[std::size_t(k)] = std::string_view(nullptr, t ? std::size_t(n) : 0);
        }
        r.main_value = column_value(read_, 10);
        r.sub_value = column_value(read_, 11);
        r.source = sqlite3_column_int(read_, 12);
        out.rows.push_back(r);
    }
    sqlite3_reset(read_);
    if (rc != SQLITE_DONE)
        return fail();
    // Second pass: each row's views are laid over texts from its start offset, in column order.
    // Example: texts of lengths 3, 0 and 5 at start 10 begin at 10, 13 and 13.
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        std::size_t at = starts[i];
        for (auto& t : out.rows[i].text) {
            t = std::string_view(out.texts.data() + at, t.size());
            at += t.size();
        }
    }
    return true;
}

std::int64_t JournalOutbox::max_seq() {
    sqlite3_stmt* s = nullptr;
    std::int64_t n = -1;
    // An empty table gives 0 through coalesce; -1 means the query failed and error_ is set.
    if (sqlite3_prepare_v2(db_, "SELECT coalesce(max(seq), 0) FROM reading", -1, &s, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    else
        fail();
    sqlite3_finalize(s);
    return n;
}

// Empty when the key has no row or the query cannot be prepared; a NULL value reads as an empty
// string. Failures here leave error_ as it was.
std::optional<std::string> JournalOutbox::value(const char* key) {
    sqlite3_stmt* s = nullptr;
    std::optional<std::string> v;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM session WHERE key = ?1", -1, &s, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            v = t ? std::string(t) : std::string();
        }
    }
    sqlite3_finalize(s);
    return v;
}

bool JournalOutbox::set_value(const char* key, const std::string& value) {
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO session(key, value) VALUES(?1, ?2)",
                                 -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
        // SQLITE_STATIC is enough: key and value outlive the step, since the statement is
        // finalized before the function returns.
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, value.data(), int(value.size()), SQLITE_STATIC);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok)
        fail();
    sqlite3_finalize(s);
    return ok;
}

// Example: "/data/session-7.sqlite" gives "session-7"; a name without ".sqlite" is kept whole.
std::string session_name(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.ends_with(".sqlite"))
        name.resize(name.size() - 7);
    return name;
}

std::vector<std::string> journals_oldest_first(const std::string& folder,
                                               const std::string& except) {
    std::vector<std::pair<SessionOrder, std::string>> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // An error opening or advancing the folder ends the listing with what was found so far.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("session-") || !name.ends_with(".sqlite") || !it->is_regular_file(ec))
            continue;
        const std::string path = it->path().string();
        // Skips the file that is the same journal as except, even when it is named by another
        // path.
        if (!except.empty() && std::filesystem::equivalent(path, except, ec))
            continue;
        // By the instant each session started: the local time in the names runs backwards
        // when the clocks go back.
        const QString file = QString::fromStdString(path);
        found.emplace_back(session_order(session_started(file), QString::fromStdString(name)),
                           path);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

namespace {

// The backlog locks handed out, by number.
struct Locks {
    std::mutex mutex;
    std::map<int, std::unique_ptr<JournalHold>> held;
    int next = 1;
};

Locks& locks() {
    // Never freed, so a release during static destruction still finds the table.
    static Locks* l = new Locks; // a publisher's thread may release one during exit
    return *l;
}

} // namespace

int lock_journal(const std::string& path) {
    auto hold = std::make_unique<JournalHold>();
    // Attaching opens the process's shared descriptor and lock() takes the flock on it; on either
    // failure the hold is destroyed here.
    if (!hold->attach(path) || !hold->lock())
        return -1;
    Locks& l = locks();
    std::lock_guard guard(l.mutex);
    const int id = l.next++;
    l.held.emplace(id, std::move(hold));
    return id;
}

void unlock_journal(int lock) {
    // Declared before the guard, so the hold is destroyed after the mutex is released; an unknown
    // number, -1 included, does nothing.
    std::unique_ptr<JournalHold> hold;
    Locks& l = locks();
    std::lock_guard guard(l.mutex);
    if (const auto it = l.held.find(lock); it != l.held.end()) {
        hold = std::move(it->second);
        l.held.erase(it);
    }
}
