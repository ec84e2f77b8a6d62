#pragma once

#include "journal/journal_batch.h"
#include "publish/memory_queue.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class SessionJournal;

// Publishes every reading of a run to an MQTT broker, from a thread of its own: the caller
// never waits for the network, however long the broker stays away or its name takes to look up.
//
// The readings go out from a chain of sources, each drained before the next:
//   1. earlier journals of the same folder that were being published and still hold readings
//      the broker has not acknowledged, oldest first;
//   2. readings a publisher that went before handed over (take_waiting()), in memory;
//   3. the live journal, the outbox: committed readings read back from its file in seq order,
//      with the last seq the broker acknowledged kept as the journal's `published` value, so
//      neither a broker outage nor a restart loses any. When the journal fails
//      (journal_failed()), only what it committed is read from it;
//   4. memory: without a journal from the start, or after the journal failed, numbered on right
//      after what it committed (at most kMemoryQueue; beyond that the oldest are dropped and
//      counted).
//
// Nothing is published until the instrument is identified (set_identity() with a manufacturer,
// model or serial): the topics carry its serial, and the broker keeps the status and the
// identity, so a run that reads before it knows its instrument would leave them under a serial
// that is none. Its readings wait meanwhile.
//
// Topics: PREFIX/SERIAL/reading (QoS 1, JSON), PREFIX/SERIAL/status (retained, "online", and
// "offline" as the last will and on the clean end), PREFIX/SERIAL/identity (retained, JSON).
class MqttPublisher {
public:
    static constexpr std::int64_t kMemoryQueue = 1'000'000;

    struct Settings {
        // mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX] or mqtts://...; checked with
        // check_url() before a publisher is made.
        std::string url;
        std::string ca_file;     // for mqtts://
        std::string journal_dir; // the folder of the run's journals: earlier backlogs
        std::string client_name; // "telvane-log" or "telvane-scpi", part of the client id
    };

    // Empty when `url` is a broker address this publisher can use; else one line that says
    // what is wrong with it. The password may come from TELVANE_MQTT_PASSWORD instead.
    static std::string check_url(const std::string& url);

    // What a publisher hands to the one that replaces it: the readings still waiting in memory,
    // in order, and how many the run has dropped from a full queue so far.
    struct Waiting {
        std::deque<MemorySegment> segments;
        std::int64_t dropped = 0;
    };

    // `journal` (may be null: memory queue) must outlive the publisher; `waiting` goes out
    // before the journal's readings. Starts connecting at once, in the background, once the
    // instrument is identified. A journal that a publisher before this one published goes on
    // from its `published` value.
    MqttPublisher(Settings settings, SessionJournal* journal, Waiting waiting);
    MqttPublisher(Settings settings, SessionJournal* journal);
    ~MqttPublisher(); // stops at once: no clean end, the broker sends the last will
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // One reading that no journal keeps: without a journal, or once it has failed. From the
    // thread that receives readings.
    void add(const RecordView& r, std::int64_t idx, RecordSource source);

    // The journal has failed: what it committed is still published from its file, and
    // `unwritten` (SessionJournal::take_unwritten()) and every later add() from memory, numbered
    // on right after the last reading it committed. From the thread that receives readings,
    // before it adds the first reading the journal refused. A publisher without a journal
    // (made after the journal failed) takes `unwritten` as readings to add.
    void journal_failed(const JournalBatch& unwritten);

    // The instrument's identification (manufacturer, model, serial, information) and the
    // link; published retained, and SERIAL names the topics from here on.
    void set_identity(const std::array<std::string, 4>& identification, const std::string& link);

    struct Status {
        bool connected = false;
        std::int64_t waiting = 0;   // readings not yet acknowledged by the broker
        std::int64_t published = 0; // acknowledged in this run
        std::int64_t dropped = 0;   // lost from a full memory queue
        std::int64_t in_memory = 0; // of `waiting`, those that only memory holds
        std::string error;          // the latest connection error, empty when none
    };
    Status status() const; // from any thread

    // The clean end: publishes what still waits for up to `timeout_ms`, then "offline", and
    // disconnects; returns within about a second more whatever the network does. True when
    // nothing was left waiting.
    bool finish(int timeout_ms);

    // After finish(): the readings still waiting in memory, for the publisher that replaces
    // this one; this one holds none of them any more.
    Waiting take_waiting();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
