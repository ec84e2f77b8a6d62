// The journals as the publisher finds them: earlier backlogs oldest first, and the backlog lock,
// which never disturbs the locks of a journal that this program writes or reads.
#include "journal/session_journal.h"
#include "publish/journal_outbox.h"
#include "support/journal_files.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const JournalReading kReading = {"10:05:07.7", "1.000000", "DCV", "", "", "", "", 1.0, kNoNumber};

// Backlogs go out in the order their sessions started, also when the clocks went back between
// them; a file without a readable start cannot be published and comes first, out of the way.
TEST(JournalOutbox, EarlierJournalsGoOldestFirstAcrossTheClockChange) {
    QTemporaryDir dir;
    const ScopedTimeZone berlin("Europe/Berlin");
    const QString summer = write_journal_at(dir.path(), kBerlinSummer0230, 1, true);
    const QString winter = write_journal_at(dir.path(), kBerlinWinter0210, 1, true);
    const QString later = write_journal_at(dir.path(), kBerlinWinter0210 + 1000, 1, true);
    write_garbage(dir.filePath("session-20261025-025900.sqlite"));

    const std::vector<std::string> found = journals_oldest_first(dir.path().toStdString(), {});
    const std::vector<std::string> expected = {
        dir.filePath("session-20261025-025900.sqlite").toStdString(), summer.toStdString(),
        winter.toStdString(), later.toStdString()};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(journals_oldest_first(dir.path().toStdString(), winter.toStdString()),
              (std::vector<std::string>{expected[0], expected[1], expected[3]}));
}

// The backlog lock of the journal that this program writes is refused and given back, and a
// publisher's connection to it opens and closes, without the writer losing its own locks: the
// sqlite3 tool, run afterwards, leaves the write-ahead log, and later commits read back. Once
// the writer has ended, the lock is the publisher's until it gives it back.
TEST(JournalOutbox, TheBacklogLockLeavesTheWritersLocksAlone) {
    QTemporaryDir dir;
    auto j = write_journal(dir.path(), {kReading});
    const std::string path = j->file_path().toStdString();
    const QString wal = j->file_path() + QStringLiteral("-wal");
    ASSERT_TRUE(QFileInfo::exists(wal));

    const int refused = lock_journal(path);
    EXPECT_EQ(refused, -1);
    unlock_journal(refused);
    {
        JournalOutbox box;
        ASSERT_TRUE(box.open(path, false)) << box.error();
        EXPECT_EQ(box.max_seq(), 1);
        // The second look at the folder the publisher takes: the live journal stays out.
        EXPECT_TRUE(journals_oldest_first(dir.path().toStdString(), path).empty());
    }
    EXPECT_EQ(sqlite_text(j->file_path(), "SELECT count(*) FROM reading").toStdString(), "1");
    EXPECT_TRUE(QFileInfo::exists(wal));
    j->add(kReading.view(), 2, RecordSource::live);
    ASSERT_TRUE(j->wait_committed(5000));
    EXPECT_EQ(sqlite_text(j->file_path(), "SELECT count(*) FROM reading").toStdString(), "2");

    j->finish();
    const int lock = lock_journal(path);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(lock_journal(path), -1); // one holder at a time, in this program too
    EXPECT_EQ(sqlite_text(j->file_path(), "SELECT count(*) FROM reading").toStdString(), "2");
    unlock_journal(lock);
    const int again = lock_journal(path);
    EXPECT_GE(again, 0);
    unlock_journal(again);
}

} // namespace
