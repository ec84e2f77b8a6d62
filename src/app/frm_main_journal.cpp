// The session journal of this window's run: every reading and read-back record that reaches
// the table is also written to the journal, which a writer thread of its own commits.
#include "app/frm_main.h"

#include "app/sessions_window.h"
#include "app/version.h"
#include "journal/session_journal.h"
#include "journal/session_store.h"
#include "presentation/measurement_table.h"
#include "ui_frm_main.h"

#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

namespace {

const QString kJournalSetting = QStringLiteral("journal/keep");

// The program's settings, in the standard place: ~/.config/telvane-scpi/telvane-scpi.conf.
QSettings settings() {
    return QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi"));
}

} // namespace

void TForm1::wire_journal() {
    QAction* item = ui_->Mni_Journal;
    // Without a folder (a window made for a test) there is nothing to keep a journal in, nor
    // any session to list.
    item->setVisible(!env_.journal_folder.isEmpty());
    ui_->Mni_Sessions->setVisible(!env_.journal_folder.isEmpty());
    connect(ui_->Mni_Sessions, &QAction::triggered, this, &TForm1::Mni_SessionsClick);
    if (env_.journal_folder.isEmpty())
        return;
    item->setChecked(settings().value(kJournalSetting, true).toBool());
    connect(item, &QAction::toggled, this, &TForm1::Mni_JournalClick);
    if (item->isChecked())
        start_journal();
}

void TForm1::Mni_JournalClick(bool on) {
    settings().setValue(kJournalSetting, on);
    // A publisher reads from one journal, or from memory without one: it changes with it.
    finish_publisher(kPublishSwitchMs);
    if (on)
        start_journal();
    else
        end_journal();
    start_publisher();
}

void TForm1::start_journal() {
    if (journal_ || env_.journal_folder.isEmpty())
        return;
    journal_ = std::make_unique<SessionJournal>(
        env_.journal_folder, SessionJournal::Identity{"telvane-scpi", TELVANE_VERSION});
    journal_handed_ = false;
    // Emitted once, from the journal's writer: shown here, on the window thread.
    connect(journal_.get(), &SessionJournal::failed, this, [this](const QString& reason) {
        journal_failed_for_publisher();
        dialogs_->warning(v_.text(144).arg(reason));
    });
    for (auto it = journal_values_.cbegin(); it != journal_values_.cend(); ++it)
        journal_->set_value(it.key(), it.value());
}

void TForm1::end_journal() {
    if (!journal_)
        return;
    if (publisher_journal_ == journal_.get())
        finish_publisher(kPublishSwitchMs);
    journal_->finish();
    journal_.reset();
}

void TForm1::journal_value(const QString& key, const QString& value) {
    journal_values_[key] = value; // for a journal started later in this run
    if (journal_)
        journal_->set_value(key, value);
    publish_value(key);
}

void TForm1::journal_record(const RecordView& r, RecordSource source) {
    if (!journal_ && !publisher_)
        return;
    const std::int64_t idx = table_->row_index(table_->current_row());
    // The first record the journal refuses hands what it could not keep to the publisher
    // first, so that the broker gets them all in order.
    if (journal_ && !journal_handed_ && !journal_->add(r, idx, source))
        journal_failed_for_publisher();
    publish_record(r, idx, source);
}

void TForm1::Mni_SessionsClick() {
    if (env_.journal_folder.isEmpty())
        return;
    if (!sessions_window_) {
        sessions_window_ = new SessionsWindow(
            v_, env_.journal_folder, *dialogs_,
            [this](const QString& path) { return open_session(path); }, this);
        sessions_window_->setObjectName(QStringLiteral("SessionsWindow"));
    }
    hide_journal_notice(); // the user has found the sessions the notice pointed to
    sessions_window_->show();
    sessions_window_->raise();
    sessions_window_->activateWindow();
}

// A run that ended without its clean end (a crash, a power cut, a kill) left its journal
// without `ended`. The previous run is the newest journal that no running program holds; when
// it was cut short, a line under the window says so, without a box in the way of the start.
void TForm1::check_interrupted_session() {
    if (env_.journal_folder.isEmpty())
        return;
    using State = SessionSummary::State;
    for (const SessionSummary& s : list_sessions(env_.journal_folder)) {
        if (s.state == State::running || s.state == State::unreadable)
            continue;
        if (s.state != State::interrupted)
            return;
        notice_started_ = s.started;
        notice_readings_ = s.readings;
        journal_notice_ = new QLabel(this);
        journal_notice_->setObjectName(QStringLiteral("lbl_journal_notice"));
        journal_notice_->setTextFormat(Qt::PlainText);
        auto* dismiss = new QToolButton(this);
        dismiss->setObjectName(QStringLiteral("btn_journal_notice_close"));
        dismiss->setText(QStringLiteral("\u00d7"));
        dismiss->setAutoRaise(true);
        connect(dismiss, &QToolButton::clicked, this, &TForm1::hide_journal_notice);
        QStatusBar* bar = statusBar();
        bar->setObjectName(QStringLiteral("sb_journal"));
        bar->setSizeGripEnabled(false);
        bar->addWidget(journal_notice_, 1);
        bar->addPermanentWidget(dismiss);
        retranslate_journal();
        return;
    }
}

void TForm1::hide_journal_notice() {
    if (!journal_notice_ || notice_dismissed_)
        return;
    // Only the notice goes: the bar stays while the publishing line is in it. When the bar
    // goes, the window keeps its size: the line's height goes to the controls above it.
    QStatusBar* bar = statusBar();
    bar->removeWidget(journal_notice_);
    if (auto* dismiss = findChild<QToolButton*>(QStringLiteral("btn_journal_notice_close")))
        bar->removeWidget(dismiss);
    notice_dismissed_ = true;
    update_status_bar();
}

void TForm1::retranslate_journal() {
    if (journal_notice_) {
        journal_notice_->setText(
            v_.text(161).arg(session_time_text(notice_started_)).arg(notice_readings_));
        // The publishing line beside it may leave the notice too little room to show whole.
        journal_notice_->setToolTip(journal_notice_->text());
    }
    if (sessions_window_)
        sessions_window_->retranslate();
}
