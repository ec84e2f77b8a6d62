#pragma once

#include <QString>

// What Set > "Publish readings (MQTT)..." keeps between runs, in the program's settings. The
// address is kept as the user typed it: a password that should not be stored is left out of
// it and given in TELVANE_MQTT_PASSWORD instead.
struct PublishSettings {
    QString url;
    QString ca_file;
    bool on = false;

    bool operator==(const PublishSettings&) const = default;
};

PublishSettings load_publish_settings();
void save_publish_settings(const PublishSettings& s);
