// The program killed outright (SIGKILL: no close handler, no clean end of anything) while
// readings arrive at 1,000 a second: its journal is an intact database that holds every reading
// the table showed a second before the kill, with the same texts.
//
// The program that is killed is this test program itself, run again as a child on a test of its
// own (KillChild, disabled so that it runs only when asked for): the real main window, the
// simulator over UDP, Quick Start, then a report of the table on standard output every 100 ms.
#include "app/sessions_window.h"
#include "e2e/e2e_window.h"
#include "journal/session_journal.h"
#include "journal/session_store.h"
#include "support/sqlite_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include <csignal>
#include <iostream>

namespace {

const char* const kFolderVariable = "TELVANE_KILL_TEST_FOLDER";

class KillChild : public E2eWindow {};
class JournalKill : public E2eWindow {
protected:
    // This test program again, running only the hidden child test `filter`, writing its
    // journals into `dir`; it dies with the test.
    void start_child(QProcess& child, const char* filter) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFolderVariable), dir.path());
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    }
};

// Runs until it is killed: "rows N|TIME|MAIN|SUB" after every 100 ms, N the table's filled
// rows and the texts those of row N.
TEST_F(KillChild, DISABLED_ReadsUntilKilled) {
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--sequence", "--rate", "1000"}, folder));
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(quick_start(1));
    for (;;) {
        QTest::qWait(100);
        const int n = rows();
        std::cout << "rows " << n << '|' << cell(n, Col::ColTime).toStdString() << '|'
                  << cell(n, Col::ColMain).toStdString() << '|'
                  << cell(n, Col::ColSub).toStdString() << std::endl;
    }
}

// Lists the sessions folder (File > Sessions...) while the journal runs, says "listed", then
// "committed N" every 100 ms, N the readings the journal has committed, until it is killed.
TEST_F(KillChild, DISABLED_ListsSessionsWhileReading) {
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--sequence", "--rate", "1000"}, folder));
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(quick_start(300));
    ASSERT_TRUE(form->journal()->wait_committed(10000));
    menu("Mni_Sessions");
    SessionsWindow* sessions = form->sessions_window();
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->sessions().size(), 1u);
    ASSERT_EQ(sessions->sessions()[0].state, SessionSummary::State::running);
    sessions->close();
    std::cout << "listed" << std::endl;
    for (;;) {
        QTest::qWait(100);
        std::cout << "committed " << form->journal()->committed() << std::endl;
    }
}

// Listing the folder while the journal runs, an outside reader (the sqlite3 tool) that opens
// and closes the live file, then a kill: every reading the journal had committed is in the file,
// and its write-ahead log was there the whole time (the tool must not take itself for the last
// user, fold the log into the database and delete it under the running writer).
TEST_F(JournalKill, ListingAndAnOutsideReaderLoseNoCommittedReading) {
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    start_child(child, "KillChild.DISABLED_ListsSessionsWhileReading");
    ASSERT_TRUE(child.waitForStarted(10000));

    bool listed = false;
    std::int64_t committed = 0, read_by_tool = -1;
    QString file, wal;
    bool wal_missing = false;
    QElapsedTimer clock;
    clock.start();
    // The tool reads once 500 readings are committed; the kill comes 1,000 readings later.
    while (clock.elapsed() < 90000 && (read_by_tool < 0 || committed < read_by_tool + 1000)) {
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardOutput().toStdString();
        child.waitForReadyRead(200);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == QLatin1String("listed"))
                listed = true;
            else if (line.startsWith(QLatin1String("committed ")))
                committed = line.mid(10).toLongLong();
        }
        if (!listed)
            continue;
        if (file.isEmpty()) {
            const QStringList files = QDir(dir.path()).entryList({"session-*.sqlite"}, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            file = dir.filePath(files.first());
            wal = file + QStringLiteral("-wal");
        }
        wal_missing = wal_missing || !QFileInfo::exists(wal);
        if (read_by_tool < 0 && committed >= 500)
            read_by_tool = sqlite_text(file, "SELECT count(*) FROM reading").toLongLong();
    }
    ASSERT_GE(read_by_tool, 500);
    ASSERT_GE(committed, read_by_tool + 1000);
    // The last report is at most 100 ms old: what it counted was on the disk before the kill.
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    EXPECT_FALSE(wal_missing);
    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
    const std::int64_t journaled = sqlite_text(file, "SELECT count(*) FROM reading").toLongLong();
    EXPECT_GE(journaled, committed);
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM reading WHERE idx != seq OR "
                                "main_value != seq"),
              "0");
    std::cout << "[ info ] read by the tool: " << read_by_tool
              << "; committed before the kill: " << committed << "; in the file: " << journaled
              << '\n';
}

TEST_F(JournalKill, AKilledProgramLeavesAnIntactJournalOfWhatItShowed) {
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    start_child(child, "KillChild.DISABLED_ReadsUntilKilled");
    ASSERT_TRUE(child.waitForStarted(10000));

    // Each report with the time it came; the kill once 3,000 rows are shown.
    struct Report {
        qint64 at;
        int rows;
        QStringList texts;
    };
    std::vector<Report> reports;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && (reports.empty() || reports.back().rows < 3000)) {
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardOutput().toStdString();
        child.waitForReadyRead(200);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("rows ")))
                continue;
            QStringList parts = line.mid(5).split(QLatin1Char('|'));
            ASSERT_EQ(parts.size(), 4) << line.toStdString();
            const int rows = parts.takeFirst().toInt();
            reports.push_back({clock.elapsed(), rows, parts});
        }
    }
    ASSERT_FALSE(reports.empty());
    ASSERT_GE(reports.back().rows, 3000);
    const qint64 killed_at = clock.elapsed();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    // What the table showed one second before the kill.
    auto shown = std::find_if(reports.rbegin(), reports.rend(),
                              [&](const Report& r) { return r.at <= killed_at - 1000; });
    ASSERT_NE(shown, reports.rend());
    ASSERT_GT(shown->rows, 0);

    const QStringList files = QDir(dir.path()).entryList({"session-*.sqlite"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = dir.filePath(files.first());
    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM session WHERE key = 'ended'"), "0");
    const int journaled = sqlite_text(file, "SELECT count(*) FROM reading").toInt();
    EXPECT_GE(journaled, shown->rows);
    // In order and whole: the sequence numbers count 1, 2, 3 ... and row N reads as shown.
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM reading WHERE idx != seq OR "
                                "main_value != seq"),
              "0");
    EXPECT_EQ(sqlite_text(file, QStringLiteral("SELECT time, main, sub FROM reading WHERE "
                                               "seq = %1")
                                    .arg(shown->rows)),
              shown->texts.join(QLatin1Char('|')));
    // The next start says so without a box, lists the session as interrupted, and opens it into
    // the same rows.
    ASSERT_NO_FATAL_FAILURE(open_form({.journal_folder = dir.path()}));
    form->show();
    auto* notice = find<QLabel>("lbl_journal_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QString::number(journaled)))
        << notice->text().toStdString();
    EXPECT_TRUE(dialogs.boxes.empty());
    form->findChild<QAction*>(QStringLiteral("Mni_Sessions"))->trigger();
    SessionsWindow* sessions = form->sessions_window();
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->sessions().size(), 1u);
    EXPECT_EQ(sessions->sessions()[0].state, SessionSummary::State::interrupted);
    ASSERT_TRUE(form->open_session(file));
    ASSERT_EQ(rows(), journaled);
    EXPECT_EQ(QStringList({cell(shown->rows, Col::ColTime), cell(shown->rows, Col::ColMain),
                           cell(shown->rows, Col::ColSub)}),
              shown->texts);
    std::cout << "[ info ] shown a second before the kill: " << shown->rows
              << " rows; journaled: " << journaled << "; shown at the kill: " << reports.back().rows
              << '\n';
}

} // namespace
