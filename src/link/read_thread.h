#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Takes a serial port's bytes off the device and has the window thread handle them. Every
// 10 ms the thread runs the poll, which moves whatever the port has into a queue of the
// session's (see ByteQueue) and says how many bytes wait there. It does so on every tick,
// also while the window is busy, so the kernel's small tty buffer never fills. Toward the
// window it keeps a calm pace: once bytes wait it lets the rest of the answer arrive for
// 100 ms, asks the window thread to run the receive step, which drains the queue, and after
// that step pauses 20 ms before it asks again. Running the step on the window thread keeps
// receive steps in order with everything else the window does, and keeps all window changes
// on that thread; at most one step is asked for at a time.
//
// When the poll fails (negative: the device hung up or reports an error) the thread reports
// it once on the window thread, after any step it asked for before, and ends, so a lost line
// costs no more polling.
//
// The thread owns nothing but its timing: the poll and the queue behind it belong to the
// caller, who must keep them alive until stop() has returned. stop() ends the thread from the
// window thread without deadlock, also while a step that the window has not run yet is
// queued; that step then never runs, nor does a failure report still queued.
struct ReadThreadTiming {
    std::chrono::milliseconds poll{10};    // between two polls of the device
    std::chrono::milliseconds settle{100}; // lets the rest of an answer arrive
    std::chrono::milliseconds pause{20};   // after each receive step
};

class TReadThread {
public:
    // Takes what the device has; returns the bytes waiting for a step, negative on failure.
    // Runs on the read thread.
    using Poll = std::function<int()>;
    using Step = std::function<void()>; // the receive step; runs on the window thread
    using Timing = ReadThreadTiming;

    // `window` is an object of the window thread: steps are delivered through its event queue.
    TReadThread(QObject* window, Poll poll, Step step, Timing timing = {});
    ~TReadThread(); // stops
    TReadThread(const TReadThread&) = delete;
    TReadThread& operator=(const TReadThread&) = delete;

    // What runs on the window thread when the poll fails; set before start().
    void on_failure(Step failed);
    void start();
    // Call on the window thread. When it returns the thread has ended and no step of it runs
    // any more.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    struct Shared;
    void run();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> relay_;
    Poll poll_;
    Timing timing_;
    std::thread thread_;
};
