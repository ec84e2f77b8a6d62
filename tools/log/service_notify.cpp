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
    // A watchdog of weeks is fed at least once a day: a timer takes no more than an int of
    // milliseconds, and feeding more often than asked costs nothing.
    constexpr std::uint64_t kDayMs = 24ULL * 60 * 60 * 1000;
    return int(std::clamp<std::uint64_t>(usec / 2000, 1, kDayMs));
}

void watchdog() {
    send(QStringLiteral("WATCHDOG=1"));
}

void stopping() {
    send(QStringLiteral("STOPPING=1"));
}

} // namespace service
