// The logger's waits that outlast a single timer (about 24.8 days of milliseconds in an int):
// the end of a --duration run, on a clock that the test moves, ends when it should for any
// duration the options accept, never before; the watchdog is fed often enough.
#include "deadline.h"
#include "service_notify.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

struct Span {
    const char* name;
    std::int64_t ms;
};

// Plays the timer: each time it is armed, the clock moves on by what it was armed for and the
// timer fires; `early_ms` makes every firing come that much before its time, as a timer may.
// Returns the clock when `expired` was called, or -1 when it never was within `max_steps`.
std::int64_t play(const Span& span, std::int64_t early_ms, int max_steps) {
    std::int64_t now = 1000;
    std::int64_t expired_at = -1;
    int calls = 0;
    Deadline deadline(
        [&] {
            expired_at = now;
            ++calls;
        },
        [&] { return now; });
    const std::int64_t start = now;
    deadline.start(span.ms);
    for (int steps = 0; steps < max_steps && !deadline.expired(); ++steps) {
        const int armed = deadline.armed_ms();
        EXPECT_GE(armed, 0);
        EXPECT_LE(armed, kDayMs);
        EXPECT_EQ(expired_at, -1);
        now += armed > early_ms ? armed - early_ms : armed;
        EXPECT_LE(now - start, span.ms) << "armed past the end";
        deadline.step();
    }
    EXPECT_LE(calls, 1);
    EXPECT_EQ(deadline.armed_ms(), -1) << "the timer stays armed after the end";
    return expired_at < 0 ? -1 : expired_at - start;
}

TEST(Deadline, EndsAtTheRightTimeForLongDurations) {
    const Span spans[] = {
        {"two seconds", 2000},
        {"24.8 days, the longest single timer", std::int64_t(INT_MAX)},
        {"25.5 days", std::int64_t(25.5 * double(kDayMs))},
        {"50 days", 50 * kDayMs},
        {"a year", 365 * kDayMs},
        {"a hundred years", 3'150'000'000'000LL},
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(span.name);
        EXPECT_EQ(play(span, 0, 40000), span.ms);
        // A timer that fires early is armed again for the rest.
        EXPECT_EQ(play(span, 5, 80000), span.ms);
    }
}

// The watchdog's feeding interval is a timer's too: half of a WatchdogSec of weeks is more
// milliseconds than a timer takes, so it is fed daily.
TEST(ServiceWatchdog, AWatchdogOfWeeksIsFedWithinADay) {
    const std::string pid = std::to_string(::getpid());
    const struct {
        const char* usec;
        int ms;
    } cases[] = {{"20000000", 10000}, {"5000000000000", int(kDayMs)}, {"1000", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usec);
        setenv("WATCHDOG_PID", pid.c_str(), 1);
        setenv("WATCHDOG_USEC", c.usec, 1);
        EXPECT_EQ(service::watchdog_interval_ms(), c.ms);
    }
    unsetenv("WATCHDOG_PID");
    unsetenv("WATCHDOG_USEC");
}

} // namespace
