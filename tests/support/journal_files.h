#pragma once

// Session journals made for a test by the program's own writer, and files in a sessions folder
// that are no journal.

#include "journal/session_journal.h"
#include "support/sqlite_reader.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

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
