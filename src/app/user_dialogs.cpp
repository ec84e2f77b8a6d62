/*
 * QtUserDialogs answers each UserDialogs call with a modal Qt box or dialog owned by owner_. The
 * three notices share box(); the question adds Yes and No, with No as the default; open and save
 * share run_file_dialog(), which writes the chosen name back into the spec. Every text shown
 * passes through shown(), so the language's carriage-return line breaks become line feeds.
 */
#include "app/user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Language texts break lines with a lone carriage return; Qt wants a line feed.
QString shown(const QString& text) {
    QString s = text;
    // The order matters: "\r\n" becomes one "\n" first. Replacing lone "\r" first would turn
    // "a\r\nb" into "a\n\nb", which shows a blank line.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    return s;
}

// A warning or an error box carries the toolkit's own title for its kind, as every program's
// does; only the plain box, which has no sign, is titled with this program's name.
QString box_title(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Warning:
        return QMessageBox::tr("Warning");
    case QMessageBox::Critical:
        return QMessageBox::tr("Error");
    case QMessageBox::Question:
        return QMessageBox::tr("Question");
    default:
        // The plain box (NoIcon) and any other icon get the application's display name as title.
        return QApplication::applicationDisplayName();
    }
}

void box(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    QMessageBox mb(icon, box_title(icon), shown(text), QMessageBox::Ok, owner);
    mb.exec();
}

bool run_file_dialog(QWidget* owner, FileDialogSpec& spec, QFileDialog::AcceptMode mode) {
    QFileDialog dlg(owner);
    dlg.setAcceptMode(mode);
    // Opening accepts only an existing file; saving also accepts a new name.
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    dlg.setNameFilters(spec.filters);
    // An index outside the list, such as -1, or 2 with two filters, leaves the dialog's first
    // filter selected.
    if (spec.selected_filter >= 0 && spec.selected_filter < spec.filters.size())
        dlg.selectNameFilter(spec.filters.at(spec.selected_filter));
    dlg.setDefaultSuffix(spec.default_suffix);
    // The flag is the inverse of the spec's field: confirm_overwrite false turns the overwrite
    // question off.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirm_overwrite);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setSizeGripEnabled(true);
    if (!spec.file_name.isEmpty())
        dlg.selectFile(spec.file_name);
    // On cancel, or with nothing selected, spec.file_name keeps the caller's value.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    spec.file_name = dlg.selectedFiles().constFirst();
    return true;
}

} // namespace

void QtUserDialogs::warning(const QString& text) {
    box(owner_, QMessageBox::Warning, text);
}
void QtUserDialogs::error(const QString& text) {
    box(owner_, QMessageBox::Critical, text);
}
void QtUserDialogs::plain(const QString& text) {
    box(owner_, QMessageBox::NoIcon, text);
}

bool QtUserDialogs::question(const QString& text) {
    QMessageBox mb(QMessageBox::Question, box_title(QMessageBox::Question), shown(text),
                   QMessageBox::Yes | QMessageBox::No, owner_);
    mb.setDefaultButton(QMessageBox::No);
    return mb.exec() == QMessageBox::Yes;
}

bool QtUserDialogs::input(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(owner_, shown(caption), shown(prompt), QLineEdit::Normal, value, &ok);
    // On cancel, value keeps what the caller put in.
    if (ok)
        value = answer;
    return ok;
}

bool QtUserDialogs::open_file(FileDialogSpec& spec) {
    return run_file_dialog(owner_, spec, QFileDialog::AcceptOpen);
}

bool QtUserDialogs::save_file(FileDialogSpec& spec) {
    return run_file_dialog(owner_, spec, QFileDialog::AcceptSave);
}
