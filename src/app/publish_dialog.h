#pragma once

#include "app/publish_settings.h"
#include "state/language_state.h"

#include <QDialog>

#include <functional>
#include <memory>

class UserDialogs;

namespace Ui {
class PublishDialog;
}

// Set > "Publish readings (MQTT)...": the broker's address, the CA file for a TLS broker and
// the switch. OK keeps the dialog open, with a warning that says why, while publishing is
// switched on (or an address is given) and the address is one the publisher cannot use, or
// while the CA file named cannot be read: what is accepted is known to work as far as it can
// be checked without the network. Its texts follow the language at every show and at
// retranslate().
class PublishDialog : public QDialog {
    Q_OBJECT

public:
    // Empty when the address can be used; else one line that says what is wrong with it.
    using UrlCheck = std::function<QString(const QString& url)>;

    PublishDialog(const LanguageState& v, UserDialogs& dialogs, UrlCheck check,
                  QWidget* parent = nullptr);
    ~PublishDialog() override;

    void set_values(const PublishSettings& s);
    // What the fields hold; the address without surrounding blanks.
    PublishSettings values() const;
    void retranslate();

    void accept() override;
    void btn_mqtt_caClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const LanguageState& v_;
    UserDialogs& dialogs_;
    UrlCheck check_;
    std::unique_ptr<Ui::PublishDialog> ui_;
};
