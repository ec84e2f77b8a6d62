#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// Calls `expired` once a span of time has passed: the end of a --duration run. A single timer
// takes at most about 24.8 days (its milliseconds are an int), and a run may last a year: the
// deadline keeps its end on a steady clock and re-arms its timer in steps of at most a day
// until the end has come.
class Deadline : public QObject {
    Q_OBJECT

public:
    // Milliseconds of a steady clock: the time a step looks at.
    using Clock = std::function<std::int64_t()>;

    // The longest single wait of the timer.
    static constexpr std::int64_t kStepMs = 24LL * 60 * 60 * 1000;

    explicit Deadline(std::function<void()> expired, QObject* parent = nullptr);
    // For tests: the time comes from `clock` instead of the system's steady clock.
    Deadline(std::function<void()> expired, Clock clock, QObject* parent = nullptr);

    // Starts counting `ms` milliseconds from now.
    void start(std::int64_t ms);

    // What the timer does when it fires: calls `expired` when the end has come, or arms the
    // timer for the next step.
    void step();

    bool expired() const { return done_; }
    // Milliseconds that the timer is armed for; -1 when it is not.
    int armed_ms() const { return timer_.isActive() ? timer_.interval() : -1; }

private:
    void arm(std::int64_t left);

    std::function<void()> expired_;
    Clock clock_;
    QTimer timer_;
    std::int64_t end_ = 0;
    bool done_ = false;
};
