// File > Sessions...: the journals of the sessions folder listed with their states, opened into
// the table, chart and identification as a text data file is, deleted after a confirmation;
// and the line under the window after a run that was cut short.
#include "app/sessions_window.h"
#include "files/text_data_file.h"
#include "presentation/measurement_table.h"
#include "presentation/trend_chart_view.h"
#include "publish/journal_outbox.h"
#include "support/form_fixture.h"
#include "support/journal_files.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

namespace {

const std::vector<JournalReading> kDcv = {
    {"10:05:07.7", "1.000000", "DCV", "2.5", "Hz", "", "", 1.0, 2.5},
    {"10:05:08.7", "-0.250000", "DCV", "", "", "", "", -0.25, kNoNumber},
    {"10:05:09.7", "3.500000", "DCV", "", "", "7", "°C", 3.5, kNoNumber},
};

class SessionsWindowTest : public ::testing::Test, public FormFixture {
protected:
    void open() {
        FormSetup setup;
        setup.journal_folder = sessions.path();
        ASSERT_NO_FATAL_FAILURE(open_form(std::move(setup)));
        v.dec_sep = QStringLiteral(".");
    }
    SessionsWindow* show_sessions() {
        form->findChild<QAction*>("Mni_Sessions")->trigger();
        return form->sessions_window();
    }
    QTableWidget* list() const { return form->sessions_window()->findChild<QTableWidget*>(); }
    int row_of(const QString& path) const {
        const auto& s = form->sessions_window()->sessions();
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].path == path)
                return int(i);
        ADD_FAILURE() << path.toStdString() << " is not listed";
        return -1;
    }
    QPushButton* button(const char* name) const {
        return form->sessions_window()->findChild<QPushButton*>(name);
    }
    IdentTexts fields() const {
        return {find<QLineEdit>("edt_Manu_F")->text(), find<QLineEdit>("edt_Model")->text(),
                find<QLineEdit>("edt_SN")->text(), find<QLineEdit>("edt_Remark")->text()};
    }

    // Another program's hold on a journal: its exclusive flock, taken by the flock tool on a
    // descriptor of a shell that then becomes `sleep`, so that killing the process releases it.
    static void hold_elsewhere(QProcess& p, const QString& path) {
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec 9<\"$0\" && flock -x 9 && exec sleep 600"), path});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return session_held(path); }, 10000));
    }

    QTemporaryDir sessions;
};

// Each state reads as such in its row, the unreadable ones without crashing the list; Open
// shows the journal's rows exactly as the table shows those records, plots them, fills the
// identification, and journals none of them again.
TEST_F(SessionsWindowTest, ListsTheStatesAndOpensAJournalAsATextFile) {
    write_garbage(sessions.filePath("session-20000101-000000.sqlite"));
    write_other_database(sessions.filePath("session-20000101-000001.sqlite"));
    auto ended = write_journal(sessions.path(), kDcv, "DM-1", "S1");
    ended->finish();
    const QString ended_path = ended->file_path();
    write_journal(sessions.path(), {kDcv[0]}, "DM-2", "S2").reset();
    ASSERT_NO_FATAL_FAILURE(open());

    SessionsWindow* w = show_sessions();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Sessions");
    ASSERT_EQ(list()->rowCount(), 4);
    const QStringList ends = {list()->item(0, 1)->text(), list()->item(1, 1)->text(),
                              list()->item(2, 1)->text(), list()->item(3, 1)->text()};
    EXPECT_EQ(ends.mid(0, 1), QStringList{"interrupted"});
    EXPECT_EQ(ends[1], session_time_text(w->sessions()[1].ended));
    EXPECT_TRUE(ends[1].contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")))
        << ends[1].toStdString();
    EXPECT_EQ(ends.mid(2), (QStringList{"unreadable", "unreadable"}));
    EXPECT_EQ(list()->item(1, 2)->text(), "DM-1 S1");
    EXPECT_EQ(list()->item(1, 3)->text(), "/dev/ttyUSB0 9600");
    EXPECT_EQ(list()->item(1, 4)->text(), "3");

    // A file that is no journal: the format message, and nothing changes.
    find<QLineEdit>("edt_SN")->setText("keep");
    const int rows_before = form->table().row_count();
    w->select(row_of(sessions.filePath("session-20000101-000000.sqlite")));
    w->btn_OpenClick();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "plain");
    EXPECT_EQ(dialogs.boxes[0].text, v.text(22));
    EXPECT_EQ(fields(), (IdentTexts{"", "", "keep", ""}));
    EXPECT_EQ(form->table().row_count(), rows_before);
    EXPECT_TRUE(w->isVisible());

    w->select(row_of(ended_path));
    w->btn_OpenClick();
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(w->isVisible()); // done: the table is where the user looks next
    EXPECT_EQ(fields(), (IdentTexts{"Maker", "DM-1", "S1", ""}));
    MeasurementTable expected;
    expected.set_row_count(int(kDcv.size()) + 1);
    for (std::size_t i = 0; i < kDcv.size(); ++i) {
        RecordView r = kDcv[i].view();
        r.Index = std::int64_t(i + 1);
        expected.set_row(int(i + 1), r);
    }
    ASSERT_EQ(form->table().row_count(), expected.row_count());
    for (int r = 1; r < expected.row_count(); ++r)
        for (int c = 0; c < MeasurementTable::kColumns; ++c)
            EXPECT_EQ(form->table().cell(r, c), expected.cell(r, c)) << r << "," << c;
    EXPECT_EQ(form->chart().model().point_count(0), kDcv.size());
    EXPECT_EQ(v.file_records[2].Main_No, QByteArrayView("-0.250000"));
    // The program's own journal received nothing: it has not even made its file.
    ASSERT_NE(form->journal(), nullptr);
    EXPECT_TRUE(form->journal()->file_path().isEmpty());
}

// Delete asks first and keeps the file on a no; a journal a running program holds offers no
// Delete at all.
TEST_F(SessionsWindowTest, DeleteAsksFirstAndNeverTakesARunningJournal) {
    write_journal(sessions.path(), kDcv).reset();
    auto running = write_journal(sessions.path(), {kDcv[0]});
    ASSERT_NO_FATAL_FAILURE(open());
    SessionsWindow* w = show_sessions();
    ASSERT_EQ(w->sessions().size(), 2u);
    const QString interrupted = w->sessions()[1].path;

    w->select(row_of(running->file_path()));
    EXPECT_EQ(list()->item(0, 1)->text(), "running");
    EXPECT_TRUE(button("btn_Open")->isEnabled());
    EXPECT_FALSE(button("btn_Delete")->isEnabled());
    w->btn_DeleteClick();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(QFileInfo::exists(running->file_path()));

    w->select(row_of(interrupted));
    EXPECT_TRUE(button("btn_Delete")->isEnabled());
    dialogs.replies = {false};
    button("btn_Delete")->click();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].contains("3 readings")) << dialogs.questions[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(interrupted));
    EXPECT_EQ(list()->rowCount(), 2);

    dialogs.replies = {true};
    button("btn_Delete")->click();
    EXPECT_FALSE(QFileInfo::exists(interrupted));
    EXPECT_EQ(list()->rowCount(), 1);
    EXPECT_TRUE(dialogs.boxes.empty());
    running->finish();
}

// A held journal whose session has ended is being published (by this program's publisher or
// another program's), not written: it reads so, and offers no Delete while it is held. Without
// its end, a held journal is running.
TEST_F(SessionsWindowTest, AnEndedJournalThatAPublisherHoldsIsNotRunning) {
    auto ended = write_journal(sessions.path(), kDcv);
    ended->finish();
    const QString path = ended->file_path();
    struct Case {
        const char* holder;
        bool own; // this program's publisher, else another program
    };
    for (const Case c : {Case{"own publisher", true}, Case{"another program", false}}) {
        SCOPED_TRACE(c.holder);
        int lock = -1;
        QProcess other;
        if (c.own) {
            lock = lock_journal(path.toStdString());
            ASSERT_GE(lock, 0);
        } else {
            ASSERT_NO_FATAL_FAILURE(hold_elsewhere(other, path));
        }
        ASSERT_NO_FATAL_FAILURE(open());
        SessionsWindow* w = show_sessions();
        ASSERT_EQ(w->sessions().size(), 1u);
        EXPECT_EQ(w->sessions()[0].state, SessionSummary::State::publishing);
        EXPECT_EQ(list()->item(0, 1)->text().toStdString(), "held for publishing");
        w->select(0);
        EXPECT_FALSE(button("btn_Delete")->isEnabled());
        w->btn_DeleteClick();
        EXPECT_TRUE(dialogs.questions.empty());
        EXPECT_TRUE(QFileInfo::exists(path));
        // In every language the word fits the column the window makes for it.
        form->lan_apply(3000);
        w->hide();
        w->show();
        const QString french = list()->item(0, 1)->text();
        EXPECT_EQ(french.toStdString(), v.text(177).toStdString());
        EXPECT_LE(list()->fontMetrics().horizontalAdvance(french), list()->columnWidth(1));
        w->close();
        unlock_journal(lock);
        other.kill();
        other.waitForFinished(10000);
    }
    // Given back, it is an ended session again, which Delete can take.
    ASSERT_NO_FATAL_FAILURE(open());
    show_sessions();
    EXPECT_EQ(form->sessions_window()->sessions()[0].state, SessionSummary::State::ended);
    form->sessions_window()->select(0);
    EXPECT_TRUE(button("btn_Delete")->isEnabled());

    // A journal without its end that another program holds is one being written.
    auto running = write_journal(sessions.path(), {kDcv[0]});
    const QString unended = running->file_path();
    running.reset(); // the writer here is gone; the file has no `ended`
    QProcess other;
    ASSERT_NO_FATAL_FAILURE(hold_elsewhere(other, unended));
    form->sessions_window()->refresh();
    EXPECT_EQ(form->sessions_window()->sessions()[row_of(unended)].state,
              SessionSummary::State::running);
    EXPECT_EQ(list()->item(row_of(unended), 1)->text().toStdString(), "running");
    other.kill();
    other.waitForFinished(10000);
}

// Across the autumn clock change the later session has the earlier local time in its name:
// the notice names the run that really came last.
TEST_F(SessionsWindowTest, TheNoticeNamesTheLastRunAcrossTheClockChange) {
    const ScopedTimeZone berlin("Europe/Berlin");
    write_journal_at(sessions.path(), kBerlinSummer0230, 1, false);
    write_journal_at(sessions.path(), kBerlinWinter0210, 2, false);
    ASSERT_NO_FATAL_FAILURE(open());
    form->show();
    auto* notice = form->findChild<QLabel*>("lbl_journal_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains("2026-10-25 02:10:00")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("2 readings")) << notice->text().toStdString();
}

// The line under the window names the interrupted run and its readings and goes when the
// Sessions window opens; a run with its clean end leaves no line.
TEST_F(SessionsWindowTest, ANoticeFollowsAnInterruptedRunOnly) {
    struct Case {
        bool clean_end;
        bool notice;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.clean_end);
        QTemporaryDir folder;
        sessions.swap(folder);
        auto j = write_journal(sessions.path(), kDcv);
        if (c.clean_end)
            j->finish();
        j.reset();
        ASSERT_NO_FATAL_FAILURE(open());
        form->show();
        auto* notice = form->findChild<QLabel*>("lbl_journal_notice");
        EXPECT_EQ(notice != nullptr && notice->isVisible(), c.notice);
        if (!notice)
            continue;
        const SessionSummary s = list_sessions(sessions.path()).at(0);
        EXPECT_TRUE(notice->text().contains(session_time_text(s.started)));
        EXPECT_TRUE(notice->text().contains("3 readings")) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains("File > Sessions..."));
        // Under the controls, not among them: the central area keeps its minimum height.
        EXPECT_GE(form->centralWidget()->height(), 646);
        form->lan_apply(4000);
        EXPECT_EQ(notice->text(), v.text(161).arg(session_time_text(s.started)).arg(3));
        show_sessions();
        EXPECT_FALSE(notice->isVisible());
        EXPECT_EQ(form->sessions_window()->windowTitle(), "Sitzungen");
    }
}

} // namespace
