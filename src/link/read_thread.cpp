#include "link/read_thread.h"

#include "link/post_lock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// State that the posted step shares with the thread. A posted step may be delivered after the
// TReadThread is gone, so it keeps this alive by itself.
struct TReadThread::Shared {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::uint64_t requested = 0; // steps the thread asked for
    std::uint64_t finished = 0;  // steps the window thread has run
    Step step;
    Step failed;

    // On the window thread. The flag is tested there too, so once stop() has returned no
    // step starts, whatever is still queued.
    void run_step() {
        {
            std::lock_guard lock(m);
            if (stop || finished == requested)
                return;
        }
        step();
        std::lock_guard lock(m);
        finished = requested;
        cv.notify_all();
    }
    void run_failed() {
        {
            std::lock_guard lock(m);
            if (stop)
                return;
        }
        if (failed)
            failed();
    }

    std::uint64_t request() {
        std::lock_guard lock(m);
        return ++requested;
    }
    // Returns false when stopped, at once. Wakes early when step `ticket` has been run, so
    // that the pause after a step starts when the step ends.
    bool sleep(std::chrono::milliseconds d, std::uint64_t ticket) {
        std::unique_lock lock(m);
        cv.wait_for(lock, d, [&] { return stop || (ticket != 0 && finished >= ticket); });
        return !stop;
    }
    bool is_finished(std::uint64_t ticket) {
        std::lock_guard lock(m);
        return finished >= ticket;
    }
};

namespace {

// Carries the thread's requests into the window thread's event queue. Only the signals
// cross; the data stays in Shared under its lock. One queue keeps a failure report behind
// the step asked for before it.
class StepRelay : public QObject {
    Q_OBJECT
signals:
    void step_requested();
    void failure_reported();
};

} // namespace

TReadThread::TReadThread(QObject* window, Poll poll, Step step, Timing timing)
    : shared_(std::make_shared<Shared>()), relay_(std::make_unique<StepRelay>()),
      poll_(std::move(poll)), timing_(timing) {
    shared_->step = std::move(step);
    auto* relay = static_cast<StepRelay*>(relay_.get());
    QObject::connect(
        relay, &StepRelay::step_requested, window, [shared = shared_] { shared->run_step(); },
        Qt::QueuedConnection);
    QObject::connect(
        relay, &StepRelay::failure_reported, window, [shared = shared_] { shared->run_failed(); },
        Qt::QueuedConnection);
}

void TReadThread::on_failure(Step failed) {
    shared_->failed = std::move(failed);
}

TReadThread::~TReadThread() {
    stop();
}

void TReadThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void TReadThread::stop() {
    {
        std::lock_guard lock(shared_->m);
        shared_->stop = true;
        shared_->cv.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TReadThread::run() {
    using Clock = std::chrono::steady_clock;
    // Toward the window the thread is idle, lets an answer settle, waits for the step it asked
    // for, or pauses after it; the device is polled in every phase.
    enum class Phase { Idle, Settling, Waiting, Pausing };
    Shared& s = *shared_;
    auto* relay = static_cast<StepRelay*>(relay_.get());
    Phase phase = Phase::Idle;
    Clock::time_point until{};
    std::uint64_t ticket = 0;
    while (s.sleep(timing_.poll, phase == Phase::Waiting ? ticket : 0)) {
        const int waiting = poll_();
        if (waiting < 0) {
            std::lock_guard post(link_post_lock());
            emit relay->failure_reported();
            break;
        }
        const Clock::time_point now = Clock::now();
        if (phase == Phase::Waiting && s.is_finished(ticket)) {
            phase = Phase::Pausing;
            until = now + timing_.pause;
        }
        if (phase == Phase::Pausing && now >= until)
            phase = Phase::Idle;
        if (phase == Phase::Idle && waiting > 0) {
            phase = Phase::Settling;
            until = now + timing_.settle;
        }
        if (phase == Phase::Settling && now >= until) {
            ticket = s.request();
            phase = Phase::Waiting;
            std::lock_guard post(link_post_lock());
            emit relay->step_requested();
        }
    }
}

#include "read_thread.moc"
