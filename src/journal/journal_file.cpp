#include "journal/journal_file.h"

#include <QDateTime>
#include <QDir>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE session(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE reading(seq INTEGER PRIMARY KEY, idx INTEGER, received_ms INTEGER NOT NULL,
    time TEXT, main TEXT, main_value REAL, main_function TEXT, sub TEXT, sub_value REAL,
    sub_function TEXT, third TEXT, third_function TEXT, source INTEGER NOT NULL);
)";

void bind_text(sqlite3_stmt* s, int column, std::string_view text) {
    sqlite3_bind_text(s, column, text.data(), int(text.size()), SQLITE_STATIC);
}

// NaN (no number) goes in as NULL; infinite values stay infinite.
void bind_value(sqlite3_stmt* s, int column, double x) {
    if (std::isnan(x))
        sqlite3_bind_null(s, column);
    else
        sqlite3_bind_double(s, column, x);
}

} // namespace

std::string iso_local_time(std::int64_t unix_ms) {
    // Fixed to the offset of that moment, so that the text carries it.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(unix_ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

JournalFile::~JournalFile() {
    close();
}

bool JournalFile::fail(const char* what) {
    error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : std::strerror(errno));
    close();
    return false;
}

bool JournalFile::fail_and_roll_back(const char* what, sqlite3_stmt* statement) {
    // The message is read first: ROLLBACK would put its own in its place ("cannot rollback -
    // no transaction is active" when the failure already ended the transaction).
    error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    if (statement)
        sqlite3_reset(statement);
    exec("ROLLBACK");
    close();
    return false;
}

bool JournalFile::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool JournalFile::prepare_insert(int rows, sqlite3_stmt*& statement) {
    std::string sql = "INSERT INTO reading(idx, received_ms, time, main, main_function, sub, "
                      "sub_function, third, third_function, main_value, sub_value, source) VALUES";
    for (int r = 0; r < rows; ++r)
        sql += r == 0 ? "(?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?)";
    return sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &statement, nullptr) == SQLITE_OK;
}

bool JournalFile::create(const std::string& folder, std::int64_t first_ms,
                         const std::string& program, const std::string& version) {
    close();
    error_.clear();
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error_ = folder + ": " + std::strerror(errno ? errno : EACCES);
        return false;
    }
    // Named after the first record; a second run that starts in the same second gets a number.
    const std::string stem = folder + "/session-" +
                             QDateTime::fromMSecsSinceEpoch(first_ms)
                                 .toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                 .toStdString();
    for (int n = 1; n < 100 && !hold_.attached(); ++n) {
        path_ = stem;
        if (n > 1) {
            path_ += '-';
            path_ += std::to_string(n);
        }
        path_ += ".sqlite";
        if (!hold_.create(path_) && errno != EEXIST)
            return fail(path_.c_str());
    }
    if (!hold_.attached())
        return fail(path_.c_str());
    if (!hold_.lock())
        return fail(path_.c_str());

    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return fail("open");
    // Another program may write the file for a moment (the sqlite3 tool, a publisher keeping
    // its place): its lock is waited out on this thread, which only the batch waits for, and is
    // no fault of the disk.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Checkpoints copy the log back into the database; at every 16 MiB of log rather than
    // every 4 MiB they cost a quarter as many syncs, and the log still stays small.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("PRAGMA wal_autocheckpoint=4096") || !exec("PRAGMA cache_size=-16384") ||
        !exec(kSchema))
        return fail("create");
    if (!prepare_insert(1, insert_) || !prepare_insert(kRowsPerInsert, insert_many_) ||
        sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO session(key, value) VALUES(?,?)", -1,
                           SQLITE_PREPARE_PERSISTENT, &set_value_, nullptr) != SQLITE_OK)
        return fail("prepare");
    JournalBatch fixed;
    fixed.set_value("format", "telvane-session 1");
    fixed.set_value("program", program);
    fixed.set_value("version", version);
    fixed.set_value("started", iso_local_time(first_ms));
    return write(fixed);
}

bool JournalFile::step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) == SQLITE_DONE) {
        sqlite3_reset(statement);
        return true;
    }
    return fail_and_roll_back("write", statement);
}

bool JournalFile::write(const JournalBatch& batch) {
    if (!db_)
        return false;
    if (!exec("BEGIN IMMEDIATE"))
        return fail("begin");
    // Whole groups of rows through the statement that inserts kRowsPerInsert at once (less than
    // half the work of one statement a row), the rest one by one.
    const auto& records = batch.records();
    std::size_t i = 0;
    while (i < records.size()) {
        const bool group = records.size() - i >= std::size_t(kRowsPerInsert);
        sqlite3_stmt* s = group ? insert_many_ : insert_;
        const int rows = group ? kRowsPerInsert : 1;
        for (int k = 0; k < rows; ++k, ++i) {
            const JournalBatch::Record& r = records[i];
            const int p = k * kColumns;
            sqlite3_bind_int64(s, p + 1, r.idx);
            sqlite3_bind_int64(s, p + 2, r.received_ms);
            for (int t = 0; t < 7; ++t)
                bind_text(s, p + 3 + t, batch.text(r, t));
            bind_value(s, p + 10, r.main_value);
            bind_value(s, p + 11, r.sub_value);
            sqlite3_bind_int(s, p + 12, int(r.source));
        }
        if (!step(s))
            return false;
    }
    for (const auto& [key, value] : batch.values()) {
        bind_text(set_value_, 1, key);
        bind_text(set_value_, 2, value);
        if (!step(set_value_))
            return false;
    }
    if (!exec("COMMIT"))
        return fail_and_roll_back("commit");
    return true;
}

void JournalFile::close() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(insert_many_);
    sqlite3_finalize(set_value_);
    insert_ = insert_many_ = set_value_ = nullptr;
    if (db_)
        sqlite3_close_v2(db_); // a clean close also folds the WAL back into the database
    db_ = nullptr;
    hold_.release(); // after the connection: the file stays open while SQLite has it
}
