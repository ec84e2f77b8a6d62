// The sessions folder as the Sessions window sees it: every journal listed newest first with
// its state, read back whole, and deleted only when no program holds it.
#include "journal/session_store.h"
#include "support/journal_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using State = SessionSummary::State;

const std::vector<JournalReading> kReadings = {
    {"10:05:07.7", "1.000000", "DCV", "2.5", "Hz", "", "", 1.0, 2.5},
    {"10:05:08.7", "-0.25", "DCV 2V", "", "", "", "", -0.25, kNoNumber},
    {"10:05:09.7", "OL", "Ω", "x", "AC", "7", "°C", kNoNumber, kNoNumber},
};

class Store : public ::testing::Test {
protected:
    QString folder() const { return dir.path(); }
    QTemporaryDir dir;
};

// Journals that start in the same second are numbered; the list keeps them in start order all
// the same. Files that are no journal are listed as unreadable, after the journals here
// because their names are older.
TEST_F(Store, ListsEveryStateNewestFirst) {
    write_garbage(dir.filePath("session-20000101-000000.sqlite"));
    write_other_database(dir.filePath("session-20000101-000001.sqlite"));
    auto ended = write_journal(folder(), kReadings, "DM-1", "S1");
    ended->finish();
    write_journal(folder(), {kReadings[0]}, "DM-2", "S2").reset(); // no clean end
    auto running = write_journal(folder(), {kReadings[0], kReadings[1]}, "DM-3", "S3");

    const std::vector<SessionSummary> list = list_sessions(folder());
    ASSERT_EQ(list.size(), 5u);
    struct Expected {
        State state;
        const char* model;
        std::int64_t readings;
    };
    const Expected expected[] = {{State::running, "DM-3", 2},
                                 {State::interrupted, "DM-2", 1},
                                 {State::ended, "DM-1", 3},
                                 {State::unreadable, "", 0},
                                 {State::unreadable, "", 0}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SessionSummary& s = list[i];
        SCOPED_TRACE(s.file_name.toStdString());
        EXPECT_EQ(s.state, expected[i].state);
        EXPECT_EQ(s.identification[1], QString::fromUtf8(expected[i].model));
        EXPECT_EQ(s.readings, expected[i].readings);
        EXPECT_GT(s.size, 0);
        EXPECT_EQ(QFileInfo(s.path).fileName(), s.file_name);
        EXPECT_EQ(s.ended.isEmpty(), expected[i].state != State::ended);
        if (expected[i].state != State::unreadable) {
            EXPECT_EQ(s.link, "/dev/ttyUSB0 9600");
            EXPECT_EQ(s.identification[0], "Maker");
            EXPECT_FALSE(s.started.isEmpty());
        }
    }
    EXPECT_EQ(list[3].file_name, "session-20000101-000001.sqlite");
    EXPECT_EQ(list[2].path, ended->file_path());
    EXPECT_EQ(list[0].path, running->file_path());
    running->finish();
}

// When the clocks go back, a later session can carry an earlier local time in its name: the
// list goes by the instant each one started. A file without a readable start comes last.
TEST_F(Store, ListsByTheInstantASessionStartedAcrossTheClockChange) {
    const ScopedTimeZone berlin("Europe/Berlin");
    const QString summer = write_journal_at(folder(), kBerlinSummer0230, 1, true);
    const QString winter = write_journal_at(folder(), kBerlinWinter0210, 2, false);
    ASSERT_EQ(QFileInfo(summer).fileName(), "session-20261025-023000.sqlite");
    ASSERT_EQ(QFileInfo(winter).fileName(), "session-20261025-021000.sqlite");
    write_garbage(dir.filePath("session-20261025-025900.sqlite"));

    const std::vector<SessionSummary> list = list_sessions(folder());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path.toStdString(), winter.toStdString());
    EXPECT_EQ(list[0].started.toStdString(), "2026-10-25T02:10:00+01:00");
    EXPECT_EQ(list[1].path.toStdString(), summer.toStdString());
    EXPECT_EQ(list[1].started.toStdString(), "2026-10-25T02:30:00+02:00");
    EXPECT_EQ(list[2].state, State::unreadable);
}

// Every text and number of every reading comes back in arrival order, record 0 stays empty;
// a journal over the limit, or a file that is no journal, leaves the records as they were.
TEST_F(Store, ReadSessionGivesBackEveryReading) {
    auto j = write_journal(folder(), kReadings, "DM-1", "S1");
    j->finish();
    RecordStore records;
    std::array<QString, 4> ident;
    ASSERT_TRUE(read_session(j->file_path(), records, ident, 1000));
    EXPECT_EQ(ident, (std::array<QString, 4>{"Maker", "DM-1", "S1", ""}));
    ASSERT_EQ(records.size(), kReadings.size() + 1);
    EXPECT_TRUE(records[0].Time.isEmpty());
    for (std::size_t i = 0; i < kReadings.size(); ++i) {
        const RecordView want = kReadings[i].view(), got = records[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.Index, std::int64_t(i + 1));
        EXPECT_EQ(got.Time, want.Time);
        EXPECT_EQ(got.Main_No, want.Main_No);
        EXPECT_EQ(got.Main_Range, want.Main_Range);
        EXPECT_EQ(got.Sub_No, want.Sub_No);
        EXPECT_EQ(got.Sub_range, want.Sub_range);
        EXPECT_EQ(got.T_no, want.T_no);
        EXPECT_EQ(got.T_Range, want.T_Range);
        for (auto [g, w] : {std::pair(got.main_value, want.main_value),
                            std::pair(got.sub_value, want.sub_value)}) {
            if (std::isnan(w))
                EXPECT_TRUE(std::isnan(g));
            else
                EXPECT_EQ(g, w);
        }
    }

    const std::size_t before = records.size();
    EXPECT_FALSE(read_session(j->file_path(), records, ident, 2)); // three readings
    const QString garbage = dir.filePath("session-20000101-000000.sqlite");
    write_garbage(garbage);
    EXPECT_FALSE(read_session(garbage, records, ident, 1000));
    EXPECT_EQ(records.size(), before);
    EXPECT_EQ(records[1].Main_No, QByteArrayView("1.000000"));
}

// A running program's journal is held and stays; once it has ended it goes with its
// write-ahead files.
TEST_F(Store, DeleteRefusesAHeldJournal) {
    auto j = write_journal(folder(), kReadings);
    const QString path = j->file_path();
    EXPECT_TRUE(session_held(path));
    EXPECT_FALSE(delete_session(path));
    EXPECT_TRUE(QFileInfo::exists(path));
    j->finish();
    EXPECT_FALSE(session_held(path));
    EXPECT_TRUE(delete_session(path));
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Listing, reading or trying to delete the journal this program writes leaves the writer's own
// locks on it alone: a program that then opens and closes the file (the sqlite3 tool) sees that
// the journal is still in use and neither folds nor deletes its write-ahead log, and what the
// writer commits afterwards is still read from the file.
TEST_F(Store, LookingAtTheRunningJournalLeavesItsWriteAheadLog) {
    auto j = write_journal(folder(), kReadings);
    const QString path = j->file_path();
    const QString wal = path + QStringLiteral("-wal");
    ASSERT_TRUE(QFileInfo::exists(wal));
    RecordStore records;
    std::array<QString, 4> ident;
    const std::pair<const char*, std::function<void()>> looks[] = {
        {"list_sessions", [&] { EXPECT_EQ(list_sessions(folder()).at(0).state, State::running); }},
        {"session_held", [&] { EXPECT_TRUE(session_held(path)); }},
        {"delete_session", [&] { EXPECT_FALSE(delete_session(path)); }},
        {"read_session", [&] { EXPECT_TRUE(read_session(path, records, ident, 1000000)); }},
    };
    std::int64_t written = std::int64_t(kReadings.size());
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        look();
        EXPECT_EQ(sqlite_text(path, "SELECT count(*) FROM reading").toStdString(),
                  std::to_string(written));
        EXPECT_TRUE(QFileInfo::exists(wal));
        j->add(kReadings[0].view(), ++written, RecordSource::live);
        ASSERT_TRUE(j->wait_committed(5000));
    }
    j->finish();
    EXPECT_EQ(sqlite_text(path, "SELECT count(*) FROM reading").toStdString(),
              std::to_string(written));
}

} // namespace
