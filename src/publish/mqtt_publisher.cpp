#include "publish/mqtt_publisher.h"

#include "journal/session_journal.h"
#include "publish/ack_window.h"
#include "publish/broker_url.h"
#include "publish/journal_outbox.h"
#include "publish/memory_queue.h"
#include "publish/reading_json.h"

#include <mosquitto.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Readings handed to the MQTT library and not yet acknowledged: enough to keep a broker busy,
// few enough that a backlog of millions never sits in the library's memory.
constexpr int kWindow = 256;
// Of those, on the wire at once. The library looks through its messages in flight for every
// acknowledgement, so more would cost time without sending faster; it sends the rest of the
// window, in order, as acknowledgements come.
constexpr int kInFlight = 32;
// The window is topped up when this much of it is free: one reading per acknowledgement
// would cost a round of the loop per reading.
constexpr int kBurst = 128;
constexpr int kBatch = 1024;            // readings read back from a journal at a time
constexpr milliseconds kRetry{1000};    // between connection attempts
constexpr milliseconds kConnack{10000}; // for the broker to answer a connection
constexpr milliseconds kKeepPublished{250};
constexpr int kKeepAliveSeconds = 15;

std::int64_t now_unix_ms() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t to_int(const std::string& s) {
    try {
        return std::stoll(s);
    } catch (...) {
        return 0;
    }
}

// Wakes the publisher's thread. Shared with the journal's commit listener, which may run once
// more after the publisher has gone.
struct Waker {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    ~Waker() {
        if (fd >= 0)
            ::close(fd);
    }
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t v;
        [[maybe_unused]] const auto n = ::read(fd, &v, sizeof v);
    }
};

// Where the readings being sent come from: an earlier journal, the live journal, or memory.
struct Outbox {
    enum Kind { none, earlier, live, memory } kind = none;
    std::int64_t acked = 0; // every reading up to here is acknowledged
    std::int64_t next = 1;  // the next to send on this connection
    std::int64_t last = 0;  // the last there is to send, as far as known
    std::string session;    // the journal's name, empty in memory
    std::string topic;      // PREFIX/SERIAL/reading
    JournalOutbox db;
    int lock_fd = -1;       // an earlier journal's flock
    std::int64_t kept = -1; // the `published` value last written
    Clock::time_point kept_at{};

    // Back to none, the journal closed (its lock is the caller's to release).
    void reset() {
        db.close();
        kind = none;
        acked = last = 0;
        next = 1;
        session.clear();
        topic.clear();
        lock_fd = kept = -1;
        kept_at = {};
    }
};

} // namespace

struct MqttPublisher::Impl {
    Impl(Settings s, SessionJournal* j);
    ~Impl();
    void run();

    // Connection.
    void connect_now();
    void drop_connection(const std::string& why);
    void on_connected();
    void publish_control(const std::string& topic, const std::string& payload, int* mid);
    bool pump_network(int timeout_ms);

    // Readings.
    void choose_outbox();
    bool open_earlier();
    void open_live();
    void sync_identity();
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
    MemoryQueue memory{kMemoryQueue};
    std::array<std::string, 4> identification;
    std::string link;
    int identity_version = 0;
    bool stop = false, finishing = false, finish_done = false, finish_ok = false;
    Clock::time_point deadline;
    Status status;
    std::int64_t earlier_waiting = 0; // readings of earlier journals not yet acknowledged
    std::int64_t live_acked = 0;

    // The publisher's thread only.
    mosquitto* mosq = nullptr;
    bool connected = false, lost = false;
    int connack_rc = -1;
    Clock::time_point next_attempt{}, attempt_at{};
    std::string will_serial; // SERIAL of the connection's last will
    int identity_sent = -1;  // identity_version published on this connection
    std::string identity_session;
    std::string live_topic; // PREFIX/SERIAL/reading of the live readings
    std::string live_path;  // the live journal's file, once it exists
    AckWindow window{kWindow};
    // Journals to drain, oldest first, with what they held unacknowledged when listed.
    std::deque<std::pair<std::string, std::int64_t>> earlier;
    Outbox box;
    RowBatch batch;
    std::size_t batch_at = 0;
    std::string payload;
    int offline_mid = -1;
    bool offline_acked = false;
    std::thread thread;
};

MqttPublisher::Impl::Impl(Settings s, SessionJournal* j) : settings(std::move(s)), journal(j) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    std::string error;
    if (auto b = parse_broker_url(settings.url, &error))
        broker = std::move(*b);
    else
        status.error = error;
    if (journal) {
        // Marks the session as one that is published, from its first commit on.
        journal->set_value(QStringLiteral("published"), QStringLiteral("0"));
        std::weak_ptr<Waker> weak = waker;
        journal->set_commit_listener([weak](const std::string&, std::int64_t) {
            if (const auto w = weak.lock())
                w->wake();
        });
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

void MqttPublisher::Impl::publish_control(const std::string& topic, const std::string& text,
                                          int* mid) {
    const int rc =
        mosquitto_publish(mosq, mid, topic.c_str(), int(text.size()), text.data(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS)
        lost = true;
}

void MqttPublisher::Impl::connect_now() {
    attempt_at = Clock::now();
    next_attempt = attempt_at + kRetry;
    static std::atomic<int> counter{0};
    const std::string id = (settings.client_name.empty() ? "telvane" : settings.client_name) + '-' +
                           std::to_string(getpid()) + '-' + std::to_string(++counter);
    // A fresh client for every connection: nothing of an earlier one is resent behind the
    // publisher's back, and the last will names the serial of the moment.
    mosq = mosquitto_new(id.c_str(), true, this);
    if (!mosq) {
        set_error("cannot make an MQTT client: out of memory");
        return;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq, MOSQ_OPT_SEND_MAXIMUM, kWindow);
    mosquitto_connect_callback_set(
        mosq, [](mosquitto*, void* self, int rc) { static_cast<Impl*>(self)->connack_rc = rc; });
    mosquitto_disconnect_callback_set(
        mosq, [](mosquitto*, void* self, int) { static_cast<Impl*>(self)->lost = true; });
    mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
        auto* impl = static_cast<Impl*>(self);
        if (mid == impl->offline_mid)
            impl->offline_acked = true;
        else {
            std::int64_t count = 0;
            if (const std::int64_t through = impl->window.acked(mid, count); through >= 0)
                impl->advance(through, count);
        }
    });
    if (!broker.user.empty())
        mosquitto_username_pw_set(mosq, broker.user.c_str(),
                                  broker.password.empty() ? nullptr : broker.password.c_str());
    if (broker.tls) {
        const int rc = settings.ca_file.empty()
                           ? mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                           : mosquitto_tls_set(mosq, settings.ca_file.c_str(), nullptr, nullptr,
                                               nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            drop_connection(std::string("TLS: ") + mosquitto_strerror(rc));
            return;
        }
    }
    {
        std::lock_guard lock(m);
        will_serial = topic_level(identification[2]);
    }
    const std::string will = status_topic(will_serial);
    mosquitto_will_set(mosq, will.c_str(), 7, "offline", 1, true);
    connack_rc = -1;
    lost = false;
    // Without waiting for the connection: a broker host that does not answer would otherwise
    // hold this thread, and with it finish() and the end of the program, for the kernel's
    // whole connect timeout. The connection completes in pump_network().
    const int rc =
        mosquitto_connect_async(mosq, broker.host.c_str(), broker.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS)
        drop_connection(broker.host + ':' + std::to_string(broker.port) + ": " +
                        (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc)));
}

void MqttPublisher::Impl::drop_connection(const std::string& why) {
    if (mosq)
        mosquitto_destroy(mosq); // no DISCONNECT: the broker sends the last will
    mosq = nullptr;
    connected = false;
    window.clear();
    batch.rows.clear();
    batch_at = 0;
    box.next = box.acked + 1;
    offline_mid = -1;
    {
        std::lock_guard lock(m);
        status.connected = false;
        if (!why.empty())
            status.error = why;
    }
}

void MqttPublisher::Impl::on_connected() {
    connected = true;
    {
        std::lock_guard lock(m);
        status.connected = true;
        status.error.clear();
    }
    publish_control(status_topic(will_serial), "online", nullptr);
    identity_sent = -1;
    box.next = box.acked + 1;
}

// Reads and writes what the socket allows, waiting up to `timeout_ms` for it or for a wake-up.
// False when the connection is gone.
bool MqttPublisher::Impl::pump_network(int timeout_ms) {
    pollfd fds[2] = {{waker->fd, POLLIN, 0}, {-1, 0, 0}};
    int n = 1;
    if (mosq && mosquitto_socket(mosq) >= 0) {
        fds[1] = {mosquitto_socket(mosq),
                  short(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0)), 0};
        n = 2;
    }
    if (::poll(fds, nfds_t(n), timeout_ms) > 0 && (fds[0].revents & POLLIN))
        waker->drain();
    if (!mosq)
        return false;
    int rc = MOSQ_ERR_SUCCESS;
    if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        rc = mosquitto_loop_read(mosq, 1);
        // Acknowledge the broker's segments at once: a broker with Nagle's algorithm on holds
        // its next acknowledgements until ours, and a delayed one stalls the window.
        const int one = 1;
        setsockopt(fds[1].fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq))
        rc = mosquitto_loop_write(mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(mosq);
    if (rc != MOSQ_ERR_SUCCESS || lost) {
        drop_connection(rc == MOSQ_ERR_ERRNO     ? std::string(std::strerror(errno))
                        : rc != MOSQ_ERR_SUCCESS ? std::string(mosquitto_strerror(rc))
                                                 : std::string("the broker closed the connection"));
        return false;
    }
    return true;
}

// The next outbox to drain: earlier journals first, then the live journal or memory.
void MqttPublisher::Impl::choose_outbox() {
    while (box.kind == Outbox::none && !earlier.empty()) {
        const std::int64_t counted = earlier.front().second;
        const bool opened = open_earlier();
        std::lock_guard lock(m);
        // The journal as it is now replaces what the list counted for it.
        earlier_waiting -= counted;
        if (opened)
            earlier_waiting += box.last - box.acked;
        earlier.pop_front();
    }
    if (box.kind != Outbox::none)
        return;
    if (!journal) {
        box.kind = Outbox::memory;
        return;
    }
    open_live();
}

bool MqttPublisher::Impl::open_earlier() {
    const std::string path = earlier.front().first;
    box.lock_fd = lock_journal(path);
    if (box.lock_fd < 0)
        return false; // a running program has it
    bool ok = box.db.open(path, true);
    const auto published = ok ? box.db.value("published") : std::nullopt;
    const std::int64_t max = ok ? box.db.max_seq() : -1;
    if (!published || to_int(*published) >= max) {
        box.db.close();
        unlock_journal(box.lock_fd);
        box.lock_fd = -1;
        return false;
    }
    box.kind = Outbox::earlier;
    box.acked = box.kept = to_int(*published);
    box.next = box.acked + 1;
    box.last = max;
    box.session = session_name(path);
    const auto serial = box.db.value("serial");
    box.topic = broker.prefix + '/' + topic_level(serial ? *serial : "") + "/reading";
    return true;
}

void MqttPublisher::Impl::open_live() {
    const std::string& path = live_file();
    if (path.empty() || !box.db.open(path, false))
        return;
    box.kind = Outbox::live;
    box.acked = box.kept = 0;
    box.next = 1;
    box.session = session_name(path);
}

// Renders the next reading to send, box.next or the first after it, into `payload`; false
// when none is there yet.
bool MqttPublisher::Impl::next_payload(std::int64_t& seq) {
    if (box.kind == Outbox::memory) {
        std::lock_guard lock(m);
        if (box.next < memory.first())
            box.next = memory.first(); // dropped while the broker was away
        if (box.next > memory.last())
            return false;
        seq = box.next;
        reading_json(payload, {}, memory.row(seq));
        return true;
    }
    if (box.kind == Outbox::live)
        box.last = journal->committed();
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
        if (version > 0)
            text = identity_json(identification, link, session);
    }
    if (serial != will_serial) {
        // The last will names the former serial: say goodbye there, and connect again with
        // a will of the new one.
        publish_control(status_topic(will_serial), "offline", nullptr);
        mosquitto_disconnect(mosq);
        mosquitto_loop_write(mosq, 1);
        drop_connection({});
        next_attempt = Clock::now();
        return;
    }
    live_topic = broker.prefix + '/' + serial + "/reading";
    if (version != identity_sent || session != identity_session) {
        if (version > 0)
            publish_control(broker.prefix + '/' + serial + "/identity", text, nullptr);
        identity_sent = version;
        identity_session = session;
    }
}

void MqttPublisher::Impl::fill_window() {
    if (window.size() > window.capacity() - kBurst)
        return;
    const std::string& topic = box.kind == Outbox::earlier ? box.topic : live_topic;
    // The burst goes out in full segments, not in one small one per message.
    const int fd = mosquitto_socket(mosq);
    int cork = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
    std::int64_t seq = 0;
    while (!window.full() && !lost && next_payload(seq)) {
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, topic.c_str(), int(payload.size()),
                                         payload.data(), 1, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            lost = true;
            break;
        }
        window.sent(mid, seq);
        box.next = seq + 1;
    }
    cork = 0;
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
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
    else if (box.kind == Outbox::memory)
        memory.pop_through(through);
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
    if (box.kind == Outbox::earlier)
        box.db.set_value("published", std::to_string(box.acked));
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
    unlock_journal(fd);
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
    if (!journal) {
        std::lock_guard lock(m);
        return memory.size() == 0;
    }
    if (box.kind == Outbox::none)
        return journal->added() == 0;
    return box.acked >= journal->added();
}

void MqttPublisher::Impl::run() {
    // Earlier journals that were being published and still hold readings the broker has not
    // acknowledged; what a running program holds is not ours.
    if (!settings.journal_dir.empty()) {
        std::string live;
        if (journal)
            live = journal->file_path().toStdString();
        for (const std::string& path : journals_oldest_first(settings.journal_dir, live)) {
            JournalOutbox db;
            const int fd = lock_journal(path);
            if (fd < 0)
                continue;
            if (db.open(path, true)) {
                const auto published = db.value("published");
                const std::int64_t max = db.max_seq();
                if (published && to_int(*published) < max) {
                    earlier.emplace_back(path, max - to_int(*published));
                    std::lock_guard lock(m);
                    earlier_waiting += max - to_int(*published);
                }
            }
            unlock_journal(fd);
        }
    }

    bool done = false;
    while (!done) {
        bool finishing_now;
        Clock::time_point finish_by;
        {
            std::lock_guard lock(m);
            if (stop)
                break;
            finishing_now = finishing;
            finish_by = deadline;
        }
        if (box.kind == Outbox::none || (box.kind == Outbox::earlier && box.acked >= box.last)) {
            if (box.kind == Outbox::earlier) {
                keep_published(true);
                unlock_journal(box.lock_fd);
                box.reset();
                window.clear();
                batch.rows.clear();
            }
            choose_outbox();
        }
        const auto t = Clock::now();
        if (!mosq && !broker.host.empty() && t >= next_attempt)
            connect_now();
        if (mosq && !connected) {
            if (connack_rc == 0)
                on_connected();
            else if (connack_rc > 0)
                drop_connection(std::string("the broker refused the connection: ") +
                                mosquitto_connack_string(connack_rc));
            else if (t - attempt_at > kConnack)
                drop_connection("the broker does not answer");
        }
        if (mosq && connected)
            sync_identity();
        if (mosq && connected)
            fill_window();
        keep_published(false);

        if (finishing_now) {
            const bool sent = all_sent();
            if ((sent && window.empty()) || t >= finish_by) {
                // The clean end: "offline" while there is a connection, then goodbye.
                if (mosq && connected) {
                    offline_acked = false;
                    publish_control(status_topic(will_serial), "offline", &offline_mid);
                    const auto until = std::max(finish_by, Clock::now() + milliseconds(500));
                    while (mosq && !offline_acked && Clock::now() < until)
                        pump_network(20);
                    if (mosq) {
                        mosquitto_disconnect(mosq);
                        mosquitto_loop_write(mosq, 1);
                    }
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
        if (!mosq)
            timeout = int(std::clamp<std::int64_t>(
                std::chrono::duration_cast<milliseconds>(next_attempt - Clock::now()).count(), 0,
                250));
        else if (!connected)
            timeout = 50;
        if (finishing_now)
            timeout = std::min(timeout, 20);
        pump_network(timeout);
    }
    keep_published(true);
    if (!done)
        keep_live_directly();
    if (mosq)
        mosquitto_destroy(mosq);
    mosq = nullptr;
    if (box.lock_fd >= 0)
        unlock_journal(box.lock_fd);
    box.db.close();
    finished_cv.notify_all();
}

MqttPublisher::MqttPublisher(Settings settings, SessionJournal* journal)
    : impl_(std::make_unique<Impl>(std::move(settings), journal)) {}

MqttPublisher::~MqttPublisher() = default;

std::string MqttPublisher::check_url(const std::string& url) {
    std::string error;
    return parse_broker_url(url, &error) ? std::string() : error;
}

void MqttPublisher::add(const RecordView& r, std::int64_t idx, RecordSource source) {
    bool was_empty;
    {
        std::lock_guard lock(impl_->m);
        if (impl_->journal || impl_->stop || impl_->finish_done)
            return;
        was_empty = impl_->memory.size() == 0;
        if (impl_->memory.push(r, idx, now_unix_ms(), source))
            ++impl_->status.dropped;
    }
    // A thread that is sending finds the new reading on its own; only an idle one needs a call.
    if (was_empty)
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
    s.waiting =
        impl_->earlier_waiting +
        (impl_->journal ? impl_->journal->added() - impl_->live_acked : impl_->memory.size());
    return s;
}

bool MqttPublisher::finish(int timeout_ms) {
    std::unique_lock lock(impl_->m);
    if (!impl_->finishing) {
        impl_->finishing = true;
        impl_->deadline = Clock::now() + milliseconds(timeout_ms);
        impl_->waker->wake();
    }
    impl_->finished_cv.wait(lock, [this] { return impl_->finish_done || impl_->stop; });
    return impl_->finish_ok;
}
