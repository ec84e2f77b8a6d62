// The session journal of this window's run: every reading and read-back record that reaches
// the table is also written to the journal, which a writer thread of its own commits.
#include "app/frm_main.h"

#include "app/version.h"
#include "journal/session_journal.h"
#include "presentation/measurement_table.h"
#include "ui_frm_main.h"

#include <QSettings>

namespace {

const QString kJournalSetting = QStringLiteral("journal/keep");

// The program's settings, in the standard place: ~/.config/telvane-scpi/telvane-scpi.conf.
QSettings settings() {
    return QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi"));
}

} // namespace

void TForm1::wire_journal() {
    QAction* item = ui_->Mni_Journal;
    // Without a folder (a window made for a test) there is nothing to keep a journal in.
    item->setVisible(!env_.journal_folder.isEmpty());
    if (env_.journal_folder.isEmpty())
        return;
    item->setChecked(settings().value(kJournalSetting, true).toBool());
    connect(item, &QAction::toggled, this, &TForm1::Mni_JournalClick);
    if (item->isChecked())
        start_journal();
}

void TForm1::Mni_JournalClick(bool on) {
    settings().setValue(kJournalSetting, on);
    if (on)
        start_journal();
    else
        end_journal();
}

void TForm1::start_journal() {
    if (journal_ || env_.journal_folder.isEmpty())
        return;
    journal_ = std::make_unique<SessionJournal>(
        env_.journal_folder, SessionJournal::Identity{"telvane-scpi", TELVANE_VERSION});
    // Emitted once, from the journal's writer: shown here, on the window thread.
    connect(journal_.get(), &SessionJournal::failed, this,
            [this](const QString& reason) { dialogs_->warning(v_.text(144).arg(reason)); });
    for (auto it = journal_values_.cbegin(); it != journal_values_.cend(); ++it)
        journal_->set_value(it.key(), it.value());
}

void TForm1::end_journal() {
    if (!journal_)
        return;
    journal_->finish();
    journal_.reset();
}

void TForm1::journal_value(const QString& key, const QString& value) {
    journal_values_[key] = value; // for a journal started later in this run
    if (journal_)
        journal_->set_value(key, value);
}

void TForm1::journal_record(const RecordView& r, RecordSource source) {
    if (journal_)
        journal_->add(r, table_->row_index(table_->current_row()), source);
}
