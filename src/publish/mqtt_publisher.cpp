#include "publish/mqtt_publisher.h"

#include "journal/session_journal.h"
#include "journal/session_value.h"
#include "publish/ack_window.h"
#include "publish/broker_url.h"
#include "publish/mqtt_connection.h"
#include "publish/outbox.h"
#include "publish/reading_json.h"
#include "publish/waker.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Readings handed to the MQTT library and not yet acknowledged: enough to keep a broker busy,
// few enough that a backlog of millions never sits in the library's memory.
constexpr int kWindow = 256;
// The window is topped up when this much of it is free: one reading per acknowledgement
// would cost a round of the loop per reading.
constexpr int kBurst = 128;
constexpr int kBatch = 1024;         // readings read back from a journal at a time
constexpr milliseconds kRetry{1000}; // between connection attempts
constexpr milliseconds kKeepPublished{250};
// finish() returns at the latest this long after its own timeout: the last "offline" takes
// up to half a second, a read of the journal a little.
constexpr milliseconds kFinishMargin{1000};
constexpr int kKeepAliveSeconds = 15;

std::int64_t now_unix_ms() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct MqttPublisher::Impl {
    Impl(Settings s, SessionJournal* j, Waiting w);
    ~Impl();
    void run();

    // Connection.
    void on_connected();
    void on_dropped(const std::string& why);
    void on_acknowledged(int mid);
    void pump(int timeout_ms);
    bool identified() const; // under m
    void sync_identity();

    // Readings.
    void next_source();
    void choose_outbox();
    void open_live();
    void fill_window();
    bool next_payload(std::int64_t& seq);
    void advance(std::int64_t through, std::int64_t count);
    void keep_published(bool now);
    void keep_live_directly();
    bool all_sent();
    std::string live_session();
    const std::string& live_file();

    std::string status_topic(const std::string& serial) const {
        return broker.prefix + '/' + serial + "/status";
    }
    void set_error(std::string e) {
        std::lock_guard lock(m);
        status.error = std::move(e);
    }

    const Settings settings;
    BrokerUrl broker;
    SessionJournal* const journal;
    const std::shared_ptr<Waker> waker = std::make_shared<Waker>();

    // Shared with the callers' threads, under `m`.
    mutable std::mutex m;
    std::condition_variable finished_cv;
    // Readings waiting in memory, oldest first. The first `handed` segments came from a
    // publisher before this one and go before the live journal; the last one takes add()
    // while `memory_open`.
    std::deque<MemorySegment> memory;
    std::size_t handed = 0;
    bool memory_open = false;
    bool journal_down = false;      // journal_failed() was called
    std::int64_t journal_limit = 0; // then: the last reading the journal committed
    bool live_done = false;         // nothing more to send from the live journal
    std::array<std::string, 4> identification;
    std::string link;
    int identity_version = 0;
    bool stop = false, finishing = false, finish_done = false, finish_ok = false;
    Clock::time_point deadline;
    Status status;
    std::int64_t earlier_waiting = 0; // readings of earlier journals not yet acknowledged
    std::int64_t live_acked = 0;

    // The publisher's thread only.
    std::unique_ptr<MqttConnection> connection;
    Clock::time_point next_attempt{};
    std::string will_serial; // SERIAL of the connection's last will
    int identity_sent = -1;  // identity_version published on this connection
    std::string identity_session;
    std::string live_topic; // PREFIX/SERIAL/reading of the live readings
    std::string live_path;  // the live journal's file, once it exists
    AckWindow window{kWindow};
    // Journals to drain, oldest first, with what they held unacknowledged when listed.
    std::deque<EarlierJournal> earlier;
    Outbox box;
    RowBatch batch;
    std::string payload;
    int offline_mid = -1;
    bool offline_acked = false;
    std::thread thread;
};

MqttPublisher::Impl::Impl(Settings s, SessionJournal* j, Waiting w)
    : settings(std::move(s)), journal(j) {
    std::string error;
    if (auto b = parse_broker_url(settings.url, &error)) {
        broker = std::move(*b);
        connection = std::make_unique<MqttConnection>(
            MqttConnection::Options{broker, settings.ca_file, settings.client_name,
                                    kKeepAliveSeconds, kWindow},
            waker);
        connection->on_acknowledged([this](int mid) { on_acknowledged(mid); });
    } else {
        status.error = error;
    }
    memory = std::move(w.segments);
    status.dropped = w.dropped;
    if (journal) {
        handed = memory.size();
        // A publisher before this one on the same journal left what the broker acknowledged;
        // without one the session is marked as one that is published, from its first commit.
        const QString published = journal->value(QStringLiteral("published"));
        if (published.isEmpty())
            journal->set_value(QStringLiteral("published"), QStringLiteral("0"));
        live_acked = published_value(published.toStdString());
        std::weak_ptr<Waker> weak = waker;
        journal->set_commit_listener([weak](const std::string&, std::int64_t) {
            if (const auto w = weak.lock())
                w->wake();
        });
    } else {
        memory_open = true;
        // Readings handed over go on in their own numbering; a run without any starts at 1.
        if (memory.empty())
            memory.emplace_back(std::string(), kMemoryQueue, 1);
    }
    thread = std::thread([this] { run(); });
}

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
    return identity_version > 0 && std::any_of(identification.begin(), identification.begin() + 3,
                                               [](const std::string& f) { return !f.empty(); });
}

void MqttPublisher::Impl::on_connected() {
    {
        std::lock_guard lock(m);
        status.connected = true;
        status.error.clear();
    }
    connection->publish(status_topic(will_serial), "online", true, nullptr);
    identity_sent = -1;
    box.next = box.acked + 1;
}

void MqttPublisher::Impl::on_dropped(const std::string& why) {
    window.clear();
    batch.rows.clear();
    box.next = box.acked + 1;
    offline_mid = -1;
    std::lock_guard lock(m);
    status.connected = false;
    if (!why.empty())
        status.error = why;
}

void MqttPublisher::Impl::on_acknowledged(int mid) {
    if (mid == offline_mid) {
        offline_acked = true;
        return;
    }
    std::int64_t count = 0;
    if (const std::int64_t through = window.acked(mid, count); through >= 0)
        advance(through, count);
}

void MqttPublisher::Impl::pump(int timeout_ms) {
    if (!connection) {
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

// The current source is done with: the next one in the chain.
void MqttPublisher::Impl::next_source() {
    if (box.kind == Outbox::earlier && box.acked >= box.last) {
        keep_published(true);
        box.reset();
        window.clear();
        batch.rows.clear();
    } else if (box.kind == Outbox::live) {
        std::lock_guard lock(m);
        if (journal_down && box.acked >= journal_limit) {
            live_done = true;
            box.reset();
        }
        if (box.kind == Outbox::none) {
            window.clear();
            batch.rows.clear();
        }
    } else if (box.kind == Outbox::memory) {
        std::lock_guard lock(m);
        if (memory.empty()) {
            box.reset(); // handed on by take_waiting()
        } else if (memory.front().queue.size() == 0 && (memory.size() > 1 || handed > 0)) {
            memory.pop_front();
            if (handed > 0)
                --handed;
            box.reset();
            window.clear();
        }
    }
    if (box.kind == Outbox::none)
        choose_outbox();
}

void MqttPublisher::Impl::choose_outbox() {
    while (box.kind == Outbox::none && !earlier.empty()) {
        const std::int64_t counted = earlier.front().waiting;
        const bool opened = open_earlier_journal(box, earlier.front().path, broker.prefix);
        std::lock_guard lock(m);
        // The journal as it is now replaces what the list counted for it.
        earlier_waiting -= counted;
        if (opened)
            earlier_waiting += box.last - box.acked;
        earlier.pop_front();
    }
    if (box.kind != Outbox::none)
        return;
    bool from_memory;
    {
        std::lock_guard lock(m);
        if (journal && !live_done && handed == 0 && journal_down &&
            (live_acked >= journal_limit || journal->file_path().isEmpty()))
            live_done = true; // the journal failed with nothing (more) of its own to send
        from_memory = !memory.empty() && (handed > 0 || !journal || live_done);
        if (from_memory) {
            const MemorySegment& segment = memory.front();
            box.kind = Outbox::memory;
            box.acked = segment.queue.first() - 1;
            box.next = segment.queue.first();
            box.session = segment.session;
        }
    }
    if (!from_memory && journal && !live_done)
        open_live();
}

void MqttPublisher::Impl::open_live() {
    const std::string& path = live_file();
    if (path.empty() || !box.db.open(path, false))
        return;
    box.kind = Outbox::live;
    {
        std::lock_guard lock(m);
        box.acked = box.kept = live_acked;
    }
    box.next = box.acked + 1;
    box.session = session_name(path);
}

// Renders the next reading to send, box.next or the first after it, into `payload`; false
// when none is there yet.
bool MqttPublisher::Impl::next_payload(std::int64_t& seq) {
    if (box.kind == Outbox::memory) {
        std::lock_guard lock(m);
        if (memory.empty())
            return false;
        const MemoryQueue& queue = memory.front().queue;
        if (box.next < queue.first())
            box.next = queue.first(); // dropped while the broker was away
        if (box.next > queue.last())
            return false;
        seq = box.next;
        reading_json(payload, box.session, queue.row(seq));
        return true;
    }
    if (box.kind == Outbox::live) {
        std::lock_guard lock(m);
        box.last = journal_down ? journal_limit : journal->committed();
    }
    if (box.next > box.last)
        return false;
    const auto& rows = batch.rows;
    if (rows.empty() || rows.front().seq > box.next || rows.back().seq < box.next) {
        if (!box.db.read(box.next, box.last, kBatch, batch)) {
            set_error("reading the journal: " + box.db.error());
            return false;
        }
        if (rows.empty())
            return false;
    }
    const auto it = std::lower_bound(rows.begin(), rows.end(), box.next,
                                     [](const ReadingRow& r, std::int64_t s) { return r.seq < s; });
    seq = it->seq;
    reading_json(payload, box.session, *it);
    return true;
}

void MqttPublisher::Impl::sync_identity() {
    std::string serial, text;
    int version;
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
        next_attempt = Clock::now();
        return;
    }
    live_topic = broker.prefix + '/' + serial + "/reading";
    if (version != identity_sent || session != identity_session) {
        connection->publish(broker.prefix + '/' + serial + "/identity", text, true, nullptr);
        identity_sent = version;
        identity_session = session;
    }
}

void MqttPublisher::Impl::fill_window() {
    if (window.size() > window.capacity() - kBurst)
        return;
    const std::string& topic = box.kind == Outbox::earlier ? box.topic : live_topic;
    // The burst goes out in full segments, not in one small one per message.
    connection->cork(true);
    std::int64_t seq = 0;
    while (!window.full() && next_payload(seq)) {
        int mid = 0;
        if (!connection->publish(topic, payload, false, &mid))
            break;
        window.sent(mid, seq);
        box.next = seq + 1;
    }
    connection->cork(false);
}

// The broker has acknowledged every reading up to `through` of the current outbox.
void MqttPublisher::Impl::advance(std::int64_t through, std::int64_t count) {
    if (through <= box.acked)
        return;
    box.acked = through;
    std::lock_guard lock(m);
    status.published += count;
    if (box.kind == Outbox::earlier)
        earlier_waiting -= count;
    else if (box.kind == Outbox::live)
        live_acked = through;
    else if (box.kind == Outbox::memory && !memory.empty())
        memory.front().queue.pop_through(through);
}

// Writes the outbox's `published` value when it has moved, at most every kKeepPublished unless
// `now`.
void MqttPublisher::Impl::keep_published(bool now) {
    if (box.acked == box.kept || (box.kind != Outbox::earlier && box.kind != Outbox::live))
        return;
    const auto t = Clock::now();
    if (!now && t - box.kept_at < kKeepPublished)
        return;
    box.kept = box.acked;
    box.kept_at = t;
    bool down;
    {
        std::lock_guard lock(m);
        down = journal_down;
    }
    if (box.kind == Outbox::earlier)
        box.db.set_value("published", std::to_string(box.acked));
    else if (down)
        // The journal's writer has stopped: the value goes into the file directly.
        write_session_value(live_file(), "published", std::to_string(box.acked));
    else
        journal->set_value(QStringLiteral("published"), QString::number(box.acked));
}

// The live journal's `published` value when its writer has already gone (the journal was
// ended before the publisher): written into the file, under its lock, like an earlier one's.
void MqttPublisher::Impl::keep_live_directly() {
    if (box.kind != Outbox::live || !journal)
        return;
    const std::string path = live_file();
    const int fd = lock_journal(path);
    if (fd < 0)
        return; // the journal still runs and takes the value with its next commit
    JournalOutbox db;
    if (db.open(path, true))
        db.set_value("published", std::to_string(box.acked));
    ::close(fd);
}

const std::string& MqttPublisher::Impl::live_file() {
    if (live_path.empty() && journal)
        live_path = journal->file_path().toStdString();
    return live_path;
}

std::string MqttPublisher::Impl::live_session() {
    return live_file().empty() ? std::string() : session_name(live_path);
}

bool MqttPublisher::Impl::all_sent() {
    if (!earlier.empty() || box.kind == Outbox::earlier)
        return false;
    std::lock_guard lock(m);
    for (const MemorySegment& segment : memory)
        if (segment.queue.size() > 0)
            return false;
    if (!journal || live_done)
        return true;
    return live_acked >= (journal_down ? journal_limit : journal->added());
}

void MqttPublisher::Impl::run() {
    {
        std::string live;
        if (journal)
            live = journal->file_path().toStdString();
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
            if (!can_connect && connection && !status.connected)
                status.error = "no instrument identified yet";
        }
        next_source();
        const auto t = Clock::now();
        if (connection && !connection->active() && can_connect && t >= next_attempt) {
            {
                std::lock_guard lock(m);
                will_serial = topic_level(identification[2]);
            }
            next_attempt = t + kRetry;
            if (!connection->start(status_topic(will_serial)))
                set_error(connection->error());
        }
        if (connection && connection->connected())
            sync_identity();
        if (connection && connection->connected())
            fill_window();
        keep_published(false);

        if (finishing_now) {
            const bool sent = all_sent();
            if ((sent && window.empty()) || t >= finish_by) {
                // The clean end: "offline" while there is a connection, then goodbye.
                if (connection && connection->connected()) {
                    offline_acked = false;
                    connection->publish(status_topic(will_serial), "offline", true, &offline_mid);
                    const auto until = std::max(finish_by, Clock::now() + milliseconds(500));
                    while (connection->connected() && !offline_acked && Clock::now() < until)
                        pump(20);
                    connection->disconnect();
                }
                keep_published(true);
                keep_live_directly();
                std::lock_guard lock(m);
                finish_ok = sent && window.empty();
                finish_done = true;
                done = true;
                break;
            }
        }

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
    if (!done)
        keep_live_directly();
    connection.reset();
    box.reset();
    finished_cv.notify_all();
}

MqttPublisher::MqttPublisher(Settings settings, SessionJournal* journal, Waiting waiting)
    : impl_(std::make_unique<Impl>(std::move(settings), journal, std::move(waiting))) {}

MqttPublisher::MqttPublisher(Settings settings, SessionJournal* journal)
    : MqttPublisher(std::move(settings), journal, Waiting()) {}

MqttPublisher::~MqttPublisher() = default;

std::string MqttPublisher::check_url(const std::string& url) {
    std::string error;
    return parse_broker_url(url, &error) ? std::string() : error;
}

void MqttPublisher::add(const RecordView& r, std::int64_t idx, RecordSource source) {
    bool was_empty;
    {
        std::lock_guard lock(impl_->m);
        if (!impl_->memory_open || impl_->memory.empty() || impl_->stop || impl_->finish_done)
            return;
        MemoryQueue& queue = impl_->memory.back().queue;
        was_empty = queue.size() == 0;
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
    MemorySegment segment(path.empty() ? std::string() : session_name(path), kMemoryQueue,
                          committed + 1);
    std::int64_t dropped = 0;
    for (const JournalBatch::Record& r : unwritten.records())
        dropped += segment.queue.push(unwritten, r) ? 1 : 0;
    {
        std::lock_guard lock(impl_->m);
        if (impl_->journal_down)
            return;
        impl_->journal_down = true;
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
    if (!impl_->finishing) {
        impl_->finishing = true;
        impl_->deadline = Clock::now() + milliseconds(std::max(timeout_ms, 0));
        impl_->waker->wake();
    }
    impl_->finished_cv.wait_until(lock, impl_->deadline + kFinishMargin,
                                  [this] { return impl_->finish_done || impl_->stop; });
    return impl_->finish_done && impl_->finish_ok;
}

MqttPublisher::Waiting MqttPublisher::take_waiting() {
    std::lock_guard lock(impl_->m);
    Waiting w;
    w.dropped = impl_->status.dropped;
    for (MemorySegment& segment : impl_->memory)
        if (segment.queue.size() > 0)
            w.segments.push_back(std::move(segment));
    impl_->memory.clear();
    impl_->handed = 0;
    impl_->memory_open = false;
    return w;
}
