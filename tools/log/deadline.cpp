/*
 * Implements Deadline. start() fixes an end on the clock, and each single-shot timeout runs
 * step(), which re-arms for the time left until the end is reached and then calls expired_ once.
 * The default clock is one QElapsedTimer shared by the process and started on its first use.
 */
#include "deadline.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

std::int64_t steady_ms() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

} // namespace

Deadline::Deadline(std::function<void()> expired, QObject* parent)
    : Deadline(std::move(expired), steady_ms, parent) {}

Deadline::Deadline(std::function<void()> expired, Clock clock, QObject* parent)
    : QObject(parent), expired_(std::move(expired)), clock_(std::move(clock)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Deadline::step);
}

void Deadline::start(std::int64_t ms) {
    done_ = false;
    // A negative ms counts as 0, so the timer fires at once. A 90-day run arms one day, and every
    // step arms again for what is left.
    end_ = clock_() + std::max<std::int64_t>(ms, 0);
    arm(end_ - clock_());
}

void Deadline::step() {
    // A timeout that is already queued after expiry, or a direct call, does nothing more.
    if (done_)
        return;
    const std::int64_t left = end_ - clock_();
    if (left > 0) {
        arm(left);
        return;
    }
    done_ = true;
    timer_.stop();
    expired_();
}

void Deadline::arm(std::int64_t left) {
    // Example: 100 ms left arms 100 ms, 3 days left arms kStepMs, and a negative value arms 0.
    timer_.start(int(std::clamp<std::int64_t>(left, 0, kStepMs)));
}
