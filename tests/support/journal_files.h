#pragma once

// Session journals made for a test by the program's own writer, and files in a sessions folder
// that are no journal.

#include "journal/journal_file.h"
#include "journal/session_journal.h"
#include "support/sqlite_reader.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

struct JournalReading {
    const char *time, *main, *main_f, *sub, *sub_f, *third, *third_f;
    double main_value, sub_value;

    RecordView view() const {
        RecordView v;
        const QByteArrayView t[7] = {time, main, main_f, sub, sub_f, third, third_f};
        v.set_texts(t);
        v.main_value = main_value;
        v.sub_value = sub_value;
        return v;
    }
};

// A journal in `folder` with `readings` (reading k has index k) and the identification values
// model and serial, once its file exists. The caller ends it: finish() for a clean end,
// destroying it without for an interrupted session, or keeping it for a running one.
inline std::unique_ptr<SessionJournal> write_journal(const QString& folder,
                                                     const std::vector<JournalReading>& readings,
                                                     const QString& model = {},
                                                     const QString& serial = {}) {
    auto j =
        std::make_unique<SessionJournal>(folder, SessionJournal::Identity{"test-program", "1.0"});
    j->set_value(QStringLiteral("link"), QStringLiteral("/dev/ttyUSB0 9600"));
    j->set_value(QStringLiteral("manufacturer"), QStringLiteral("Maker"));
    j->set_value(QStringLiteral("model"), model);
    j->set_value(QStringLiteral("serial"), serial);
    for (std::size_t i = 0; i < readings.size(); ++i)
        j->add(readings[i].view(), std::int64_t(i + 1), RecordSource::live);
    // The file is made, and the readings are in it, within a commit interval or two.
    for (int waited = 0; waited < 5000; waited += 20) {
        if (!j->file_path().isEmpty() &&
            sqlite_text(j->file_path(), QStringLiteral("SELECT count(*) FROM reading")) ==
                QString::number(readings.size()))
            break;
        QThread::msleep(20);
    }
    EXPECT_FALSE(j->file_path().isEmpty());
    return j;
}

// A file named like a journal that is no database at all.
inline void write_garbage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database\n", 23);
}

// A file named like a journal that is another program's SQLite database.
inline void write_other_database(const QString& path) {
    sqlite_text(path, QStringLiteral("CREATE TABLE session(name TEXT, started TEXT); "
                                     "INSERT INTO session VALUES ('x', '2020-01-01');"));
}

// A journal whose first reading came at `first_ms` (Unix milliseconds), named and started by the
// local time of that moment, with `readings` copies of one reading; ended or interrupted. Its
// path.
inline QString write_journal_at(const QString& folder, std::int64_t first_ms, int readings,
                                bool ended) {
    JournalFile file;
    EXPECT_TRUE(file.create(folder.toStdString(), first_ms, "test-program", "1.0")) << file.error();
    const JournalReading r = {"02:30:00.0", "1.000000", "DCV", "", "", "", "", 1.0, kNoNumber};
    JournalBatch batch;
    for (int i = 1; i <= readings; ++i)
        batch.add(r.view(), i, first_ms + i, RecordSource::live);
    if (ended)
        batch.set_value("ended", iso_local_time(first_ms + 60000));
    EXPECT_TRUE(file.write(batch)) << file.error();
    return QString::fromStdString(file.path());
}

// The local time zone of this process for the life of the object (TZ, as the C library and Qt
// read it).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* was = std::getenv("TZ");
        had_ = was != nullptr;
        if (had_)
            was_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            ::setenv("TZ", was_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_ = false;
    std::string was_;
};

// The autumn clock change of 2026 in Berlin: 03:00 CEST became 02:00 CET on 25 October, at
// 01:00 UTC. Local 02:30 came first in summer time, 02:10 later in winter time.
inline constexpr std::int64_t kBerlinSummer0230 = 1792888200000; // 2026-10-25T02:30:00+02:00
inline constexpr std::int64_t kBerlinWinter0210 = 1792890600000; // 2026-10-25T02:10:00+01:00
