/*
 * The publisher's own thread runs run(): each round it reads the callers' requests under m, picks
 * the source to send from, starts a connection attempt at most once per kRetry once the instrument
 * is identified, keeps the status and identity topics in step, tops up the acknowledgement window,
 * records how far the broker has acknowledged, and then pumps the connection for a bounded time.
 * The callers' methods only change state under m and wake the thread through the waker.
 * Acknowledgements come back through the connection's callback into on_acknowledged(). A drop
 * rewinds box.next to the first unacknowledged seq, so the next connection sends those readings
 * again.
 */
#include "publish/mqtt_publisher.h"

#include "publish/publisher_impl.h"
#include "publish/reading_json.h"

#include <poll.h>

#include <algorithm>

namespace {

// Wall-clock milliseconds since the epoch, stamped on each reading that add() puts in memory.
std::int64_t now_unix_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

MqttPublisher::Impl::Impl(Settings s, SessionJournal* j, Waiting w)
    : settings(std::move(s)), journal(j) {
    std::string error;
    // A URL that does not parse leaves connection null: the thread then only sleeps on the waker,
    // and status.error keeps the parse message.
    if (auto b = parse_broker_url(settings.url, &error)) {
        broker = std::move(*b);
        connection = std::make_unique<MqttConnection>(
            MqttConnection::Options{broker, settings.ca_file, settings.client_name,
                                    kKeepAliveSeconds, kWindow},
            waker);
        // The callback holds this, so the connection must go before Impl does; run() resets it
        // before the destructor's join() returns.
        connection->on_acknowledged([this](int mid) { on_acknowledged(mid); });
    } else {
        status.error = error;
    }
    memory = std::move(w.segments);
    status.dropped = w.dropped;
    if (journal) {
        // All segments handed over so far go before the live journal.
        handed = memory.size();
        // A publisher before this one on the same journal left what the broker acknowledged;
        // without one the session is marked as one that is published, from its first commit.
        const QString published = journal->value(QStringLiteral("published"));
        if (published.isEmpty())
            journal->set_value(QStringLiteral("published"), QStringLiteral("0"));
        // The starting point of status()'s live count; published_value() gives 0 for a missing or
        // unreadable value.
        live_acked = published_value(published.toStdString());
        // The listener holds the waker only weakly, so a commit that comes once the waker is gone
        // does nothing.
        std::weak_ptr<Waker> weak = waker;
        journal->set_commit_listener([weak](const std::string&, std::int64_t) {
            if (const auto w = weak.lock())
                w->wake();
        });
    } else {
        // With a journal, memory opens only in journal_failed().
        memory_open = true;
        // Readings handed over go on in their own numbering; a run without any starts at 1.
        if (memory.empty())
            memory.emplace_back(std::string(), kMemoryQueue, 1);
    }
    // Started last, because run() reads every field set above.
    thread = std::thread([this] { run(); });
}

// Sets stop and wakes the thread so a pump() in progress returns at once; run() then leaves
// without the clean end, so the broker sends the last will.
MqttPublisher::Impl::~Impl() {
    {
        std::lock_guard lock(m);
        stop = true;
    }
    waker->wake();
    thread.join();
    if (journal)
        journal->set_commit_listener({});
}

bool MqttPublisher::Impl::identified() const {
    // Needs a set_identity() call and a non-empty manufacturer, model or serial: {"", "", "",
    // "info"} is not enough.
    return identity_version > 0 && std::any_of(identification.begin(), identification.begin() + 3,
                                               [](const std::string& f) { return !f.empty(); });
}

void MqttPublisher::Impl::on_connected() {
    {
        std::lock_guard lock(m);
        status.connected = true;
        status.error.clear();
    }
    // Sent on the will's serial, the same topic the last will would overwrite.
    connection->publish(status_topic(will_serial), "online", true, nullptr);
    // Forces sync_identity() to publish the identity again on this connection.
    identity_sent = -1;
    // Sending starts over from the first unacknowledged reading.
    box.next = box.acked + 1;
}

void MqttPublisher::Impl::on_dropped(const std::string& why) {
    // Message ids of the old connection mean nothing on a new one, so the window and the batch
    // read ahead are dropped.
    window.clear();
    batch.rows.clear();
    box.next = box.acked + 1;
    // Keeps a stale id from being taken for the acknowledgement of "offline".
    offline_mid = -1;
    std::lock_guard lock(m);
    status.connected = false;
    // An empty reason, as from sync_identity()'s deliberate reconnect, keeps the last error.
    if (!why.empty())
        status.error = why;
}

void MqttPublisher::Impl::on_acknowledged(int mid) {
    // "offline" is never in the window, so it is matched before the window is asked.
    if (mid == offline_mid) {
        offline_acked = true;
        return;
    }
    std::int64_t count = 0;
    // A negative result from window.acked() means advance() is not called.
    if (const std::int64_t through = window.acked(mid, count); through >= 0)
        advance(through, count);
}

void MqttPublisher::Impl::pump(int timeout_ms) {
    if (!connection) {
        // Without a connection the thread still sleeps up to the timeout, waking early only when
        // the waker fires; draining it lets the next poll() wait again.
        pollfd fd{waker->fd, POLLIN, 0};
        if (::poll(&fd, 1, timeout_ms) > 0)
            waker->drain();
        return;
    }
    switch (connection->pump(timeout_ms)) {
    case MqttConnection::Event::connected:
        on_connected();
        break;
    case MqttConnection::Event::dropped:
        on_dropped(connection->error());
        break;
    case MqttConnection::Event::none:
        break;
    }
}

void MqttPublisher::Impl::sync_identity() {
    std::string serial, text;
    int version;
    // Taken before m is locked.
    const std::string session = journal ? live_session() : std::string();
    {
        std::lock_guard lock(m);
        version = identity_version;
        serial = topic_level(identification[2]);
        if (version != identity_sent || session != identity_session)
            text = identity_json(identification, link, session);
    }
    if (serial != will_serial) {
        // The last will names the former serial: say goodbye there, and connect again with
        // a will of the new one.
        connection->publish(status_topic(will_serial), "offline", true, nullptr);
        connection->disconnect();
        on_dropped({});
        // The loop's next round connects again at once, without waiting kRetry.
        next_attempt = Clock::now();
        return;
    }
    live_topic = broker.prefix + '/' + serial + "/reading";
    // The identity goes out again when set_identity() has been called since, or the live session
    // changed.
    if (version != identity_sent || session != identity_session) {
        connection->publish(broker.prefix + '/' + serial + "/identity", text, true, nullptr);
        identity_sent = version;
        identity_session = session;
    }
}

void MqttPublisher::Impl::fill_window() {
    // Tops up only when at least kBurst is free: with capacity 256 and 200 in flight it returns;
    // at 128 it fills until full.
    if (window.size() > window.capacity() - kBurst)
        return;
    const std::string& topic = box.kind == Outbox::earlier ? box.topic : live_topic;
    // The burst goes out in full segments, not in one small one per message.
    connection->cork(true);
    std::int64_t seq = 0;
    while (!window.full() && next_payload(seq)) {
        int mid = 0;
        // A failed publish ends the burst; per MqttConnection, the next pump() drops the
        // connection.
        if (!connection->publish(topic, payload, false, &mid))
            break;
        window.sent(mid, seq);
        box.next = seq + 1;
    }
    connection->cork(false);
}

void MqttPublisher::Impl::run() {
    {
        std::string live;
        if (journal)
            live = journal->file_path().toStdString();
        // The live journal's own file is left out of the list.
        for (EarlierJournal& e : list_earlier_journals(settings.journal_dir, live)) {
            std::lock_guard lock(m);
            earlier_waiting += e.waiting;
            earlier.push_back(std::move(e));
        }
    }

    bool done = false;
    while (!done) {
        bool finishing_now, can_connect;
        Clock::time_point finish_by;
        {
            std::lock_guard lock(m);
            if (stop)
                break;
            finishing_now = finishing;
            finish_by = deadline;
            can_connect = identified();
            // Shown only while no connection is up, so a live connection's status is not
            // overwritten.
            if (!can_connect && connection && !status.connected)
                status.error = "no instrument identified yet";
        }
        next_source();
        const auto t = Clock::now();
        if (connection && !connection->active() && can_connect && t >= next_attempt) {
            {
                std::lock_guard lock(m);
                // The last will is fixed when the attempt starts, so it names the serial known at
                // that moment.
                will_serial = topic_level(identification[2]);
            }
            // Set before start(), so a start that fails also waits kRetry.
            next_attempt = t + kRetry;
            if (!connection->start(status_topic(will_serial)))
                set_error(connection->error());
        }
        if (connection && connection->connected())
            sync_identity();
        // Asked again because sync_identity() may have disconnected.
        if (connection && connection->connected())
            fill_window();
        keep_published(false);

        if (finishing_now) {
            const bool sent = all_sent();
            // Ends when everything is sent and acknowledged, or when the deadline has passed,
            // whichever comes first.
            if ((sent && window.empty()) || t >= finish_by) {
                // The clean end: "offline" while there is a connection, then goodbye.
                if (connection && connection->connected()) {
                    offline_acked = false;
                    connection->publish(status_topic(will_serial), "offline", true, &offline_mid);
                    // Waits for the acknowledgement of "offline" at least half a second, or longer
                    // if the deadline is later.
                    const auto until = std::max(finish_by, Clock::now() + milliseconds(500));
                    while (connection->connected() && !offline_acked && Clock::now() < until)
                        pump(20);
                    connection->disconnect();
                }
                keep_published(true);
                keep_live_directly();
                std::lock_guard lock(m);
                // Anything still unsent or unacknowledged makes finish() return false.
                finish_ok = sent && window.empty();
                finish_done = true;
                done = true;
                break;
            }
        }

        // Default 250 ms; while idle, until the next attempt, clamped to 0..250 (700 ms away gives
        // 250, 30 ms gives 30, past gives 0); while connecting 50; while finishing at most 20.
        int timeout = 250;
        if (!connection || !connection->active())
            timeout = int(std::clamp<std::int64_t>(
                std::chrono::duration_cast<milliseconds>(next_attempt - Clock::now()).count(), 0,
                250));
        else if (!connection->connected())
            timeout = 50;
        if (finishing_now)
            timeout = std::min(timeout, 20);
        pump(timeout);
    }
    keep_published(true);
    // The clean end already called it; only a stop reaches here with done false.
    if (!done)
        keep_live_directly();
    // Dropped without DISCONNECT, so after a stop the broker sends the last will.
    connection.reset();
    box.reset();
    // Wakes finish(), whose wait also ends on stop.
    finished_cv.notify_all();
}

MqttPublisher::MqttPublisher(Settings settings, SessionJournal* journal, Waiting waiting)
    : impl_(std::make_unique<Impl>(std::move(settings), journal, std::move(waiting))) {}

MqttPublisher::MqttPublisher(Settings settings, SessionJournal* journal)
    : MqttPublisher(std::move(settings), journal, Waiting()) {}

MqttPublisher::~MqttPublisher() = default;

std::string MqttPublisher::check_url(const std::string& url) {
    std::string error;
    // Empty means the URL is usable.
    return parse_broker_url(url, &error) ? std::string() : error;
}

void MqttPublisher::add(const RecordView& r, std::int64_t idx, RecordSource source) {
    bool was_empty;
    {
        std::lock_guard lock(impl_->m);
        // Readings are silently ignored once memory is closed, or after stop or the clean end.
        if (!impl_->memory_open || impl_->memory.empty() || impl_->stop || impl_->finish_done)
            return;
        MemoryQueue& queue = impl_->memory.back().queue;
        was_empty = queue.size() == 0;
        // A true result from push() counts one dropped reading.
        if (queue.push(r, idx, now_unix_ms(), source))
            ++impl_->status.dropped;
    }
    // A thread that is sending finds the new reading on its own; only an idle one needs a call.
    if (was_empty)
        impl_->waker->wake();
}

void MqttPublisher::journal_failed(const JournalBatch& unwritten) {
    SessionJournal* journal = impl_->journal;
    if (!journal) {
        // A publisher made after the journal failed, and before its records were handed on:
        // they go first, as the readings they are.
        bool wake = false;
        {
            std::lock_guard lock(impl_->m);
            if (!impl_->memory_open || impl_->memory.empty())
                return;
            for (const JournalBatch::Record& r : unwritten.records()) {
                if (impl_->memory.back().queue.push(unwritten, r))
                    ++impl_->status.dropped;
                wake = true;
            }
        }
        if (wake)
            impl_->waker->wake();
        return;
    }
    // The journal's writer has stopped: what it committed is final.
    const std::int64_t committed = journal->committed();
    const std::string path = journal->file_path().toStdString();
    // Named after the journal's session, empty when it has no file; seqs go on after the last
    // commit: with 500 committed, the first unwritten reading is 501.
    MemorySegment segment(path.empty() ? std::string() : session_name(path), kMemoryQueue,
                          committed + 1);
    std::int64_t dropped = 0;
    for (const JournalBatch::Record& r : unwritten.records())
        dropped += segment.queue.push(unwritten, r) ? 1 : 0;
    {
        std::lock_guard lock(impl_->m);
        // Only the first call counts; the segment built above is discarded on a second one.
        if (impl_->journal_down)
            return;
        impl_->journal_down = true;
        // Caps what is read from the live journal and what status() counts from it.
        impl_->journal_limit = committed;
        impl_->memory.push_back(std::move(segment));
        impl_->memory_open = true;
        impl_->status.dropped += dropped;
    }
    impl_->waker->wake();
}

void MqttPublisher::set_identity(const std::array<std::string, 4>& identification,
                                 const std::string& link) {
    {
        std::lock_guard lock(impl_->m);
        impl_->identification = identification;
        impl_->link = link;
        // The new version makes sync_identity() publish the identity again; a changed serial makes
        // it reconnect.
        ++impl_->identity_version;
    }
    impl_->waker->wake();
}

MqttPublisher::Status MqttPublisher::status() const {
    std::lock_guard lock(impl_->m);
    Status s = impl_->status;
    for (const MemorySegment& segment : impl_->memory)
        s.in_memory += segment.queue.size();
    std::int64_t live = 0;
    if (impl_->journal && !impl_->live_done)
        live = (impl_->journal_down ? impl_->journal_limit : impl_->journal->added()) -
               impl_->live_acked;
    s.waiting = impl_->earlier_waiting + s.in_memory + std::max<std::int64_t>(live, 0);
    return s;
}

bool MqttPublisher::finish(int timeout_ms) {
    std::unique_lock lock(impl_->m);
    // Only the first call sets the deadline; later calls wait on the same one.
    if (!impl_->finishing) {
        impl_->finishing = true;
        impl_->deadline = Impl::Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        impl_->waker->wake();
    }
    // Returns at the latest kFinishMargin past the deadline, even if the thread has not ended.
    impl_->finished_cv.wait_until(lock, impl_->deadline + Impl::kFinishMargin,
                                  [this] { return impl_->finish_done || impl_->stop; });
    return impl_->finish_done && impl_->finish_ok;
}

MqttPublisher::Waiting MqttPublisher::take_waiting() {
    std::lock_guard lock(impl_->m);
    Waiting w;
    w.dropped = impl_->status.dropped;
    // Only segments that still hold readings go on.
    for (MemorySegment& segment : impl_->memory)
        if (segment.queue.size() > 0)
            w.segments.push_back(std::move(segment));
    impl_->memory.clear();
    impl_->handed = 0;
    // Later add() calls are ignored: the readings now belong to the next publisher.
    impl_->memory_open = false;
    return w;
}
