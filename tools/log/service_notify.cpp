#include "service_notify.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace service {

namespace {

void send(const QString& state) {
    sd_notify(0, state.toUtf8().constData());
}

} // namespace

void ready(const QString& status) {
    send(QStringLiteral("READY=1\nSTATUS=") + status);
}

void status(const QString& status) {
    send(QStringLiteral("STATUS=") + status);
}

int watchdog_interval_ms() {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return 0;
    return int(std::max<std::uint64_t>(usec / 2000, 1));
}

void watchdog() {
    send(QStringLiteral("WATCHDOG=1"));
}

void stopping() {
    send(QStringLiteral("STOPPING=1"));
}

} // namespace service
