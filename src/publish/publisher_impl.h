#pragma once

// The inside of MqttPublisher, shared by its files: mqtt_publisher.cpp runs the thread, the
// connection and the callers' side; publisher_sources.cpp walks the chain of sources the
// readings are sent from.

#include "journal/session_journal.h"
#include "publish/ack_window.h"
#include "publish/broker_url.h"
#include "publish/mqtt_connection.h"
#include "publish/mqtt_publisher.h"
#include "publish/outbox.h"
#include "publish/waker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct MqttPublisher::Impl {
    using Clock = std::chrono::steady_clock;
    using milliseconds = std::chrono::milliseconds;

    // Readings handed to the MQTT library and not yet acknowledged: enough to keep a broker
    // busy, few enough that a backlog of millions never sits in the library's memory.
    static constexpr int kWindow = 256;
    // The window is topped up when this much of it is free: one reading per acknowledgement
    // would cost a round of the loop per reading.
    static constexpr int kBurst = 128;
    static constexpr int kBatch = 1024;         // readings read back from a journal at a time
    static constexpr milliseconds kRetry{1000}; // between connection attempts
    static constexpr milliseconds kKeepPublished{250};
    // finish() returns at the latest this long after its own timeout: the last "offline"
    // takes up to half a second, a read of the journal a little.
    static constexpr milliseconds kFinishMargin{1000};
    static constexpr int kKeepAliveSeconds = 15;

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
