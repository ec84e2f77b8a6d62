#pragma once

#include "journal/journal_hold.h"
#include "publish/reading_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Readings read back from a journal, many at a time, into storage that is reused from one
// batch to the next: reading a backlog costs no allocation per reading.
struct RowBatch {
    std::vector<ReadingRow> rows;
    std::string texts; // the rows' texts, back to back
};

// A session journal seen as the publisher's outbox: its readings in seq order, and the
// `published` session value, the last seq the broker acknowledged. A connection of the
// publisher's own, so it never waits on the journal's writer (WAL lets both work at once).
class JournalOutbox {
public:
    JournalOutbox() = default;
    ~JournalOutbox();
    JournalOutbox(const JournalOutbox&) = delete;
    JournalOutbox& operator=(const JournalOutbox&) = delete;

    // Read-only for the live journal; `writable` for an earlier one whose `published` value the
    // publisher keeps itself.
    bool open(const std::string& path, bool writable);
    void close();
    bool is_open() const { return db_ != nullptr; }

    // Readings seq `from` to `to`, at most `max` of them, in seq order; false on an error.
    bool read(std::int64_t from, std::int64_t to, int max, RowBatch& out);
    std::int64_t max_seq();
    std::optional<std::string> value(const char* key);
    bool set_value(const char* key, const std::string& value);

    const std::string& error() const { return error_; }

private:
    bool fail();

    JournalHold hold_; // before the connection opens, until after it has closed
    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    std::vector<std::size_t> starts_; // where each row's texts begin, while reading
    std::string error_;
};

// The journal's name as messages carry it: the file name without folder and ".sqlite".
std::string session_name(const std::string& path);

// The journals of `folder` (session-*.sqlite) other than `except`, oldest first.
std::vector<std::string> journals_oldest_first(const std::string& folder,
                                               const std::string& except);

// An exclusive flock on a journal, the mark of a program that works on it: a number for
// unlock_journal(), or -1 when another program (or another part of this one) holds it, or it
// cannot be opened. The lock is kept on this process's one descriptor of the file (see
// JournalHold), never on a descriptor of its own whose close would drop SQLite's locks.
int lock_journal(const std::string& path);
void unlock_journal(int lock); // -1 is no lock
