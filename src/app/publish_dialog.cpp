/*
 * Edits a PublishSettings in three fields: set_values() fills them, values() reads them back, and
 * accept() checks them before the dialog closes as accepted. The address rules are not known here;
 * they come from the UrlCheck given at construction, so the dialog and the publisher judge an
 * address the same way. The CA file only has to be readable. The texts are set from the language
 * state at construction, at every show and on retranslate().
 */
#include "app/publish_dialog.h"

#include "app/user_dialogs.h"
#include "i18n/lan_apply.h"
#include "ui_publish_dialog.h"

#include <QFileInfo>

PublishDialog::PublishDialog(const LanguageState& v, UserDialogs& dialogs, UrlCheck check,
                             QWidget* parent)
    : QDialog(parent), v_(v), dialogs_(dialogs), check_(std::move(check)),
      ui_(std::make_unique<Ui::PublishDialog>()) {
    // setupUi() must run first: the connections and retranslate() below use the widgets it
    // creates.
    ui_->setupUi(this);
    connect(ui_->btn_mqtt_ok, &QPushButton::clicked, this, &PublishDialog::accept);
    connect(ui_->btn_mqtt_cancel, &QPushButton::clicked, this, &PublishDialog::reject);
    connect(ui_->btn_mqtt_ca, &QPushButton::clicked, this, &PublishDialog::btn_mqtt_caClick);
    retranslate();
}

PublishDialog::~PublishDialog() = default;

void PublishDialog::set_values(const PublishSettings& s) {
    ui_->edt_mqtt_url->setText(s.url);
    ui_->edt_mqtt_ca->setText(s.ca_file);
    ui_->chk_mqtt_on->setChecked(s.on);
}

// Both the address and the CA path are trimmed, so a path pasted with surrounding blanks still
// names the file.
PublishSettings PublishDialog::values() const {
    return {ui_->edt_mqtt_url->text().trimmed(), ui_->edt_mqtt_ca->text().trimmed(),
            ui_->chk_mqtt_on->isChecked()};
}

void PublishDialog::retranslate() {
    setWindowTitle(v_.text(163));
    ui_->lbl_mqtt_url->setText(shown_text(v_.text(164)));
    ui_->lbl_mqtt_ca->setText(shown_text(v_.text(165)));
    ui_->btn_mqtt_ca->setText(shown_text(v_.text(166)));
    ui_->chk_mqtt_on->setText(shown_text(v_.text(167)));
    ui_->lbl_mqtt_hint->setText(shown_text(v_.text(168)));
    ui_->btn_mqtt_ok->setText(shown_text(v_.text(171)));
    ui_->btn_mqtt_cancel->setText(shown_text(v_.text(172)));
}

void PublishDialog::showEvent(QShowEvent* event) {
    // The texts are set before adjustSize(), so the size is measured with the current language's
    // texts.
    retranslate();
    // The hint wraps; the height follows the width that the language's texts need.
    adjustSize();
    QDialog::showEvent(event);
}

void PublishDialog::accept() {
    // A failed check warns and returns without closing, with focus on the field at fault. The
    // address is checked before the CA file, so only the first problem is reported.
    const PublishSettings s = values();
    // An address kept while publishing is off is checked too, so that switching it on later
    // does not meet a mistake made now.
    if (s.on || !s.url.isEmpty()) {
        const QString reason = check_(s.url);
        if (!reason.isEmpty()) {
            dialogs_.warning(v_.text(169).arg(reason));
            ui_->edt_mqtt_url->setFocus();
            return;
        }
    }
    // An empty CA name means no CA file and is not checked.
    if (!s.ca_file.isEmpty() && !QFileInfo(s.ca_file).isReadable()) {
        dialogs_.warning(v_.text(170).arg(s.ca_file));
        ui_->edt_mqtt_ca->setFocus();
        return;
    }
    QDialog::accept();
}

void PublishDialog::btn_mqtt_caClick() {
    FileDialogSpec spec;
    spec.filters = {QStringLiteral("CA file (*.pem *.crt)"), QStringLiteral("All files (*)")};
    // The field's current text is preset in the file dialog; on cancel the field keeps it.
    spec.file_name = ui_->edt_mqtt_ca->text();
    if (dialogs_.open_file(spec))
        ui_->edt_mqtt_ca->setText(spec.file_name);
}
