#pragma once

#include "journal/journal_batch.h"
#include "journal/journal_hold.h"

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One session journal database, written by one thread. The layout is an interface that users
// query with their own tools, so its names stay as they are:
//   session(key TEXT PRIMARY KEY, value TEXT)
//   reading(seq INTEGER PRIMARY KEY, idx INTEGER, received_ms INTEGER NOT NULL, time TEXT,
//           main TEXT, main_value REAL, main_function TEXT, sub TEXT, sub_value REAL,
//           sub_function TEXT, third TEXT, third_function TEXT, source INTEGER NOT NULL)
// In WAL mode with full synchronous commits: a commit is on the disk when it returns. While it
// is open the file carries an exclusive flock, which tells other programs that its session
// is running and not interrupted.
class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile(); // closes; what was committed stays
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Creates a new journal in `folder` (made if missing), named after the local time
    // `first_ms` (Unix milliseconds), with the session's fixed keys. False, with error() set,
    // when it cannot.
    bool create(const std::string& folder, std::int64_t first_ms, const std::string& program,
                const std::string& version);
    // Writes the batch's records and values in one transaction; false on an error.
    bool write(const JournalBatch& batch);
    void close();

    bool is_open() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    static constexpr int kColumns = 12;       // bound in one reading's row
    static constexpr int kRowsPerInsert = 64; // rows of one multi-row insert
    // How long a commit waits for another program's write to the file before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    bool exec(const char* sql);
    // Runs a bound statement of the open transaction; on an error the transaction is rolled
    // back and the file closed.
    bool step(sqlite3_stmt* statement);
    bool prepare_insert(int rows, sqlite3_stmt*& statement);
    bool fail(const char* what);
    // An error inside the open transaction (of `statement`, when one failed): keeps SQLite's
    // message, then rolls back and closes.
    bool fail_and_roll_back(const char* what, sqlite3_stmt* statement = nullptr);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;      // one row
    sqlite3_stmt* insert_many_ = nullptr; // kRowsPerInsert rows
    sqlite3_stmt* set_value_ = nullptr;
    JournalHold hold_;
    std::string path_;
    std::string error_;
};

// ISO 8601 local time with its UTC offset, "2026-12-13T14:05:09+01:00", of Unix milliseconds.
std::string iso_local_time(std::int64_t unix_ms);
