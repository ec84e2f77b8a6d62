#include "journal/session_store.h"

#include "journal/journal_hold.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// A connection that only reads. A journal whose program was killed still has its write-ahead
// log beside it; reading it needs the log's index file, which SQLite makes when it is missing,
// so the connection is opened for writing but writes nothing else.
struct Reader {
    JournalHold hold; // before the connection opens, until after it has closed
    sqlite3* db = nullptr;
    explicit Reader(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (!hold.attach(name.toStdString()))
            return;
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout(db, 2000);
    }
    ~Reader() { sqlite3_close_v2(db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    QString text(int column) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)) : QString();
    }
    QByteArrayView bytes(int column) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return t ? QByteArrayView(t, sqlite3_column_bytes(s, column)) : QByteArrayView();
    }
};

// Readings are numbered 1, 2, 3 ... and never removed, so the last number is their count; it
// is read from the end of the table's tree, where count(*) would read a journal of millions
// of readings whole (at every start, for the notice of an interrupted run).
constexpr const char* kCountReadings = "SELECT coalesce(max(seq), 0) FROM reading";

constexpr const char* kIdentificationKeys[4] = {"manufacturer", "model", "serial", "information"};

// The session table's values; false when the file is no journal of this program.
bool read_values(sqlite3* db, SessionSummary& s) {
    Statement q(db, "SELECT key, value FROM session");
    if (!q.s)
        return false;
    bool is_journal = false;
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        const QString key = q.text(0), value = q.text(1);
        if (key == QLatin1String("format"))
            is_journal = value.startsWith(QLatin1String("telvane-session "));
        else if (key == QLatin1String("started"))
            s.started = value;
        else if (key == QLatin1String("ended"))
            s.ended = value;
        else if (key == QLatin1String("link"))
            s.link = value;
        for (int i = 0; i < 4; ++i)
            if (key == QLatin1String(kIdentificationKeys[i]))
                s.identification[std::size_t(i)] = value;
    }
    return rc == SQLITE_DONE && is_journal;
}

std::int64_t file_size(const QString& path) {
    std::int64_t size = QFileInfo(path).size();
    const QFileInfo wal(path + QStringLiteral("-wal"));
    if (wal.exists())
        size += wal.size();
    return size;
}

} // namespace

bool session_held(const QString& path) {
    return journal_in_use(QFile::encodeName(path).toStdString());
}

std::vector<SessionSummary> list_sessions(const QString& folder) {
    std::vector<SessionSummary> out;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("session-*.sqlite")}, QDir::Files);
    for (const QString& name : names) {
        SessionSummary s;
        s.path = dir.filePath(name);
        s.file_name = name;
        s.size = file_size(s.path);
        const bool held = session_held(s.path);
        Reader r(s.path);
        if (r.db && read_values(r.db, s)) {
            Statement count(r.db, kCountReadings);
            if (count.s && sqlite3_step(count.s) == SQLITE_ROW) {
                using State = SessionSummary::State;
                s.readings = sqlite3_column_int64(count.s, 0);
                // An ended journal that is held is being published; without its end, written.
                if (held)
                    s.state = s.ended.isEmpty() ? State::running : State::publishing;
                else
                    s.state = s.ended.isEmpty() ? State::interrupted : State::ended;
            }
        }
        out.push_back(std::move(s));
    }
    std::vector<std::pair<SessionOrder, std::size_t>> order;
    order.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        order.emplace_back(session_order(out[i].started, out[i].file_name), i);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<SessionSummary> sorted;
    sorted.reserve(out.size());
    for (const auto& o : order)
        sorted.push_back(std::move(out[o.second]));
    out.swap(sorted);
    return out;
}

QString session_started(const QString& path) {
    Reader r(path);
    SessionSummary s;
    return r.db && read_values(r.db, s) ? s.started : QString();
}

SessionOrder session_order(const QString& started, const QString& file_name) {
    SessionOrder o;
    // Compared as instants, whatever offset each one was written with.
    const QDateTime t = QDateTime::fromString(started, Qt::ISODate);
    o.has_start = t.isValid();
    o.start_ms = o.has_start ? t.toMSecsSinceEpoch() : 0;
    // A second run that starts in the same second carries a number, "session-<time>-2.sqlite",
    // which sorts before the first run's "session-<time>.sqlite" by name alone.
    o.stem = file_name.endsWith(QLatin1String(".sqlite")) ? file_name.chopped(7) : file_name;
    const qsizetype dash = o.stem.lastIndexOf(u'-');
    bool numbered = false;
    const int n = dash > 0 ? o.stem.sliced(dash + 1).toInt(&numbered) : 0;
    // "session-20261213-140509" has a dash before its time; a run number is short.
    if (numbered && o.stem.size() - dash - 1 < 6) {
        o.stem.truncate(dash);
        o.run = n;
    }
    return o;
}

bool delete_session(const QString& path) {
    if (session_held(path) || !QFile::remove(path))
        return false;
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return true;
}

bool read_session(const QString& path, RecordStore& records, std::array<QString, 4>& identification,
                  std::int64_t max_records, const SessionProgress& progress) {
    Reader r(path);
    SessionSummary s;
    if (!r.db || !read_values(r.db, s))
        return false;
    std::int64_t total = 0;
    {
        Statement count(r.db, kCountReadings);
        if (!count.s || sqlite3_step(count.s) != SQLITE_ROW)
            return false;
        total = sqlite3_column_int64(count.s, 0);
    }
    if (total > max_records)
        return false;
    Statement q(r.db, "SELECT idx, time, main, main_function, sub, sub_function, third, "
                      "third_function, main_value, sub_value FROM reading ORDER BY seq");
    if (!q.s)
        return false;
    RecordStore loaded;
    try {
        loaded.resize(1); // record 0 is never written
        int rc;
        while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
            if (std::int64_t(loaded.size()) > max_records)
                return false;
            RecordView v;
            v.Index = sqlite3_column_int64(q.s, 0);
            const QByteArrayView texts[7] = {q.bytes(1), q.bytes(2), q.bytes(3), q.bytes(4),
                                             q.bytes(5), q.bytes(6), q.bytes(7)};
            v.set_texts(texts);
            v.main_value = sqlite3_column_type(q.s, 8) == SQLITE_NULL
                               ? kNoNumber
                               : sqlite3_column_double(q.s, 8);
            v.sub_value = sqlite3_column_type(q.s, 9) == SQLITE_NULL
                              ? kNoNumber
                              : sqlite3_column_double(q.s, 9);
            loaded.push_back(v);
            if (progress && loaded.size() % 65536 == 0)
                progress(std::int64_t(loaded.size()), total);
        }
        if (rc != SQLITE_DONE)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    records.swap(loaded);
    identification = s.identification;
    return true;
}
