#pragma once

#include <QString>

// Telling systemd how the service is doing, when it runs as a Type=notify unit; without
// systemd (a run from a terminal) every call does nothing.
namespace service {

// The logger has started logging: systemd counts the service as started from here on.
void ready(const QString& status);
// A line that `systemctl status` shows.
void status(const QString& status);
// How often the watchdog wants to hear that the logger is alive, in milliseconds: half the
// unit's WatchdogSec, at most a day; 0 when there is no watchdog.
int watchdog_interval_ms();
void watchdog();
// The clean end has begun.
void stopping();

} // namespace service
