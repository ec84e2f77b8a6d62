/*
 * Reads and writes the three publish settings under "mqtt/" keys in the program's QSettings store,
 * opening the store afresh on each call.
 */
#include "app/publish_settings.h"

#include <QSettings>

namespace {

const QString kUrl = QStringLiteral("mqtt/url");
const QString kCa = QStringLiteral("mqtt/ca");
const QString kOn = QStringLiteral("mqtt/on");

// The program's settings file, shared with the journal switch.
QSettings settings() {
    return QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi"));
}

} // namespace

PublishSettings load_publish_settings() {
    QSettings s = settings();
    // Where the keys have never been saved, this gives an empty address and CA file and publishing
    // off.
    return {s.value(kUrl).toString(), s.value(kCa).toString(), s.value(kOn, false).toBool()};
}

void save_publish_settings(const PublishSettings& p) {
    QSettings s = settings();
    s.setValue(kUrl, p.url);
    s.setValue(kCa, p.ca_file);
    s.setValue(kOn, p.on);
}
