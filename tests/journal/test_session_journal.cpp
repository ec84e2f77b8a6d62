#include "journal/session_journal.h"
#include "journal/session_store.h"
#include "support/file_size_limit.h"
#include "support/journal_files.h"
#include "support/sqlite_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

class Journal : public ::testing::Test {
protected:
    QStringList files() const {
        return QDir(dir.path()).entryList({QStringLiteral("session-*.sqlite")}, QDir::Files);
    }
    QString only_file() const {
        const QStringList f = files();
        EXPECT_EQ(f.size(), 1) << f.join(' ').toStdString();
        return f.isEmpty() ? QString() : dir.filePath(f.first());
    }
    std::unique_ptr<SessionJournal> journal(const QString& folder) {
        return std::make_unique<SessionJournal>(folder,
                                                SessionJournal::Identity{"test-program", "9.8.7"});
    }

    QTemporaryDir dir;
};

const double kInf = std::numeric_limits<double>::infinity();

// The whole texts of the table go in as they are, with the numbers they read as, and the
// sqlite3 tool reads them back.
TEST_F(Journal, EveryRecordAndValueReadsBackWithAnIndependentReader) {
    const JournalReading readings[] = {
        {"10:5:07.7", "-1.23456E-05", "DCV", "+1.2000E+10", "Hz", "", "", -1.23456e-05, 1.2e10},
        {"10:5:08.8", "1,5", "直流电压", "OL", "Hz", "7", "T", 1.5, kNoNumber},
        {"10:5:09.9", "INF", "DCV", "", "", "", "", kInf, kNoNumber},
    };
    auto j = journal(dir.path());
    j->set_value("link", "udp 127.0.0.2:5025");
    j->add(readings[0].view(), 1, RecordSource::live);
    j->add(readings[1].view(), 2, RecordSource::live);
    j->set_value("serial", "SN 42");
    j->add(readings[2].view(), 3, RecordSource::read_back);
    j->finish();
    EXPECT_FALSE(j->has_failed());
    const QString file = only_file();
    EXPECT_EQ(j->file_path(), file);
    EXPECT_TRUE(QFileInfo(file).fileName().contains(
        QRegularExpression(QStringLiteral("^session-\\d{8}-\\d{6}\\.sqlite$"))));

    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite_text(file, "PRAGMA journal_mode"), "wal");
    // The sqlite3 tool writes an infinite value as 1e999, which is no JSON: that row is read
    // as text.
    const QJsonArray rows = sqlite_rows(file, "SELECT * FROM reading WHERE seq < 3 ORDER BY seq");
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject a = rows[0].toObject(), b = rows[1].toObject();
    EXPECT_EQ(a["seq"].toInt(), 1);
    EXPECT_EQ(b["idx"].toInt(), 2);
    EXPECT_EQ(a["main"].toString(), "-1.23456E-05");
    EXPECT_EQ(a["main_value"].toDouble(), -1.23456e-05);
    EXPECT_EQ(a["sub"].toString(), "+1.2000E+10");
    EXPECT_EQ(a["sub_value"].toDouble(), 1.2e10);
    EXPECT_EQ(b["main"].toString(), "1,5");
    EXPECT_EQ(b["main_value"].toDouble(), 1.5);
    EXPECT_EQ(b["main_function"].toString(), "直流电压");
    EXPECT_TRUE(b["sub_value"].isNull());
    EXPECT_EQ(b["third"].toString(), "7");
    EXPECT_EQ(b["third_function"].toString(), "T");
    EXPECT_EQ(a["source"].toInt(), 0);
    EXPECT_EQ(sqlite_text(file, "SELECT seq, idx, main, main_value > 1e308, sub_value IS NULL, "
                                "source FROM reading WHERE seq = 3"),
              "3|3|INF|1|1|1");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(qint64(a["received_ms"].toDouble()), now);
    EXPECT_GT(qint64(a["received_ms"].toDouble()), now - 60000);

    QMap<QString, QString> session;
    for (const QJsonValue& kv : sqlite_rows(file, "SELECT key, value FROM session"))
        session[kv["key"].toString()] = kv["value"].toString();
    EXPECT_EQ(session["format"], "telvane-session 1");
    EXPECT_EQ(session["program"], "test-program");
    EXPECT_EQ(session["version"], "9.8.7");
    EXPECT_EQ(session["link"], "udp 127.0.0.2:5025");
    EXPECT_EQ(session["serial"], "SN 42");
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]"
                                                "\\d\\d:\\d\\d|Z)$"));
    EXPECT_TRUE(iso.match(session["started"]).hasMatch()) << session["started"].toStdString();
    EXPECT_TRUE(iso.match(session["ended"]).hasMatch()) << session["ended"].toStdString();
}

TEST_F(Journal, ARunThatReceivesNothingLeavesNoFile) {
    auto j = journal(dir.path());
    j->set_value("link", "/dev/ttyUSB0 115200");
    j->finish();
    EXPECT_TRUE(files().isEmpty());
}

// Until its clean end the file is locked, so that another program can tell a running session
// from an interrupted one; without the clean end there is no `ended`, and what was committed
// stays.
TEST_F(Journal, ARunningJournalIsLockedAndOneThatStopsUncleanlyHasNoEnd) {
    const JournalReading r = {"10:5:07.7", "1", "DCV", "", "", "", "", 1, kNoNumber};
    auto j = journal(dir.path());
    for (int i = 1; i <= 1000; ++i)
        j->add(r.view(), i, RecordSource::live);
    // Committed within the commit interval, while the program still runs.
    QString file;
    for (int waited = 0; waited < 5000 && file.isEmpty(); waited += 10) {
        QThread::msleep(10);
        file = j->file_path();
    }
    ASSERT_FALSE(file.isEmpty());
    QString count;
    for (int waited = 0; waited < 5000 && count != "1000"; waited += 50) {
        QThread::msleep(50);
        count = sqlite_text(file, "SELECT count(*) FROM reading");
    }
    EXPECT_EQ(count, "1000");
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
    j.reset(); // no finish: as if the program were stopped
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ::close(fd);
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM session WHERE key = 'ended'"), "0");
    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
}

// Another program writes the file for a moment (a second of BEGIN IMMEDIATE, as the sqlite3
// tool or a publisher may): the journal waits its lock out and loses nothing; a lock is no
// fault of the disk.
TEST_F(Journal, AnotherProgramsShortWriteIsWaitedOut) {
    auto j = journal(dir.path());
    QSignalSpy failed(j.get(), &SessionJournal::failed);
    const JournalReading r = {"10:5:07.7", "1.000000", "DCV", "", "", "", "", 1, kNoNumber};
    j->add(r.view(), 1, RecordSource::live);
    ASSERT_TRUE(j->wait_committed(5000));
    QProcess holder;
    holder.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sqlite3, sys, time\n"
                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                        "c.execute('BEGIN IMMEDIATE')\n"
                        "c.execute(\"INSERT OR REPLACE INTO session VALUES('note', 'x')\")\n"
                        "print('locked', flush=True)\n"
                        "time.sleep(1.0)\n"
                        "c.execute('COMMIT')\n"),
         only_file()});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    for (int i = 2; i <= 100; ++i) {
        j->add(r.view(), i, RecordSource::live);
        QThread::msleep(10);
    }
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    EXPECT_TRUE(j->wait_committed(10000));
    j->finish();
    EXPECT_TRUE(failed.isEmpty()) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(sqlite_text(only_file(), "SELECT count(*) FROM reading"), "100");
    EXPECT_EQ(sqlite_text(only_file(), "SELECT value FROM session WHERE key = 'note'"), "x");
}

// Journaling stops at its first fault, says so once, and leaves what it committed readable.
TEST_F(Journal, AFaultStopsJournalingOnceAndKeepsWhatWasCommitted) {
    const JournalReading r = {"10:5:07.7", "1.000000", "DCV", "2.000000", "Hz", "", "", 1, 2};
    {
        // A folder that cannot be made: its parent is a file.
        QFile blocker(dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        auto j = journal(dir.filePath("blocker/sessions"));
        QSignalSpy failed(j.get(), &SessionJournal::failed);
        j->add(r.view(), 1, RecordSource::live);
        ASSERT_TRUE(failed.wait(5000));
        j->add(r.view(), 2, RecordSource::live);
        j->finish();
        EXPECT_EQ(failed.size(), 1);
        EXPECT_TRUE(j->has_failed());
        EXPECT_FALSE(failed.first().first().toString().isEmpty());
    }
    {
        // A full disk, as a file-size limit: writes past 256 KiB fail with EFBIG.
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 256 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        auto j = journal(dir.path());
        QSignalSpy failed(j.get(), &SessionJournal::failed);
        for (int i = 1; i <= 100; ++i)
            j->add(r.view(), i, RecordSource::live);
        QThread::msleep(2 * SessionJournal::kCommitMs);
        for (int i = 101; i <= 50000 && failed.isEmpty(); ++i) {
            j->add(r.view(), i, RecordSource::live);
            if (i % 1000 == 0)
                failed.wait(50);
        }
        failed.wait(3000);
        j->finish();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        ASSERT_EQ(failed.size(), 1);
        // The message tells the fault itself, not what the clean-up after it ran into.
        const QString reason = failed.first().first().toString();
        EXPECT_TRUE(reason.contains(QLatin1String("disk I/O error"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1String("rollback"))) << reason.toStdString();
        const QString file = only_file();
        EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
        EXPECT_GE(sqlite_text(file, "SELECT count(*) FROM reading").toInt(), 100);
    }
}

// Fills the folder named by TELVANE_FULL_DISK_FOLDER until the journal fails; says why, and how
// many readings the file holds.
TEST(JournalChild, DISABLED_FillsTheFolder) {
    const QString folder = qEnvironmentVariable("TELVANE_FULL_DISK_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    const JournalReading r = {"10:5:07.7", "1.000000", "DCV", "2.000000", "Hz", "", "", 1, 2};
    SessionJournal j(folder, {"test-program", "9.8.7"});
    QSignalSpy failed(&j, &SessionJournal::failed);
    for (int i = 1; i <= 200000 && failed.isEmpty(); ++i) {
        j.add(r.view(), i, RecordSource::live);
        if (i % 500 == 0)
            failed.wait(20);
    }
    ASSERT_TRUE(failed.size() == 1 || failed.wait(5000));
    j.finish();
    std::cout << "reason: " << failed.first().first().toString().toStdString() << std::endl;
    const QString file = QDir(folder).filePath(
        QDir(folder).entryList({QStringLiteral("session-*.sqlite")}, QDir::Files).value(0));
    std::cout << "integrity: " << sqlite_text(file, "PRAGMA integrity_check").toStdString()
              << std::endl;
}

// A disk that is really full: a small tmpfs, mounted in a mount namespace of a child's own. The
// message is SQLite's first one, not what the rollback after it ran into.
TEST_F(Journal, AFullDiskIsToldAsSuch) {
    const QTemporaryDir& mount_point = dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELVANE_FULL_DISK_FOLDER"), mount_point.filePath("sessions"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=320k tmpfs \"$0\" && exec \"$1\" "
                                "--gtest_also_run_disabled_tests "
                                "--gtest_filter=JournalChild.DISABLED_FillsTheFolder"),
                 mount_point.path(), QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted(10000))
        GTEST_SKIP() << "unshare cannot be run here";
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    if (child.exitCode() != 0 && !out.contains(QLatin1String("[ RUN")))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("reason: commit: database or disk is full")) ||
                out.contains(QLatin1String("reason: write: database or disk is full")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("integrity: ok"))) << out.toStdString();
}

// Readings with index and main value k, as fast as the journal takes them, until `failed`
// has been emitted; the indexes the journal took.
std::vector<std::int64_t> fill_until_failed(SessionJournal& j, QSignalSpy& failed) {
    std::vector<std::int64_t> taken;
    for (std::int64_t i = 1; i <= 200000 && failed.isEmpty(); ++i) {
        const std::string main = std::to_string(i);
        JournalReading r = {"10:5:07.7", main.c_str(), "DCV", "", "", "", "", double(i), kNoNumber};
        if (j.add(r.view(), i, RecordSource::live))
            taken.push_back(i);
        if (i % 500 == 0)
            failed.wait(20);
    }
    return taken;
}

// A full disk stops the journal; the user then ends the run cleanly, and the disk has room for
// one more row: the session is ended, not interrupted.
TEST_F(Journal, AJournalThatFailedIsEndedOnACleanClose) {
    auto j = journal(dir.path());
    QSignalSpy failed(j.get(), &SessionJournal::failed);
    {
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.ok());
        fill_until_failed(*j, failed);
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(5000));
    }
    j->finish();
    const QString file = only_file();
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM session WHERE key = 'ended'"), "1");
    const std::vector<SessionSummary> sessions = list_sessions(dir.path());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].state, SessionSummary::State::ended);
    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
}

// What the journal took and never committed (the batch that failed, the records behind it) is
// handed on whole: with what the file holds, every record it took, in order, each once.
TEST_F(Journal, AFailedJournalHandsOnEveryRecordItDidNotCommit) {
    auto j = journal(dir.path());
    QSignalSpy failed(j.get(), &SessionJournal::failed);
    std::vector<std::int64_t> taken;
    {
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.ok());
        taken = fill_until_failed(*j, failed);
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(5000));
    }
    // Refused from now on: the caller keeps these elsewhere.
    const JournalReading later = {"t", "x", "DCV", "", "", "", "", 1, 2};
    EXPECT_FALSE(j->add(later.view(), -1, RecordSource::live));
    const JournalBatch unwritten = j->take_unwritten();
    EXPECT_FALSE(unwritten.records().empty());
    EXPECT_TRUE(j->take_unwritten().records().empty()); // taken once
    const std::int64_t committed = j->committed();
    j->finish();

    const QString file = only_file();
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM reading").toLongLong(), committed);
    EXPECT_EQ(sqlite_text(file, "SELECT max(idx) FROM reading").toLongLong(), committed);
    std::vector<std::int64_t> kept;
    for (std::int64_t i = 1; i <= committed; ++i)
        kept.push_back(i);
    for (const JournalBatch::Record& r : unwritten.records()) {
        kept.push_back(r.idx);
        EXPECT_EQ(unwritten.text(r, 1), std::to_string(r.idx));
    }
    EXPECT_EQ(kept, taken);
}

} // namespace
