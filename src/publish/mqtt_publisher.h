#pragma once

#include "journal/journal_batch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class SessionJournal;

// Publishes every reading of a run to an MQTT broker, from a thread of its own: the caller
// never waits for the network, however long the broker stays away.
//
// With a journal, the journal is the outbox: the publisher reads committed readings back from
// the journal file in seq order, and keeps the last seq the broker acknowledged in the
// journal's session table, so neither a broker outage nor a restart loses any. Earlier
// journals of the same folder that were being published and still hold unacknowledged
// readings go first, oldest first. Without a journal, readings wait in memory (at most
// kMemoryQueue; beyond that the oldest are dropped and counted).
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

    // `journal` (may be null: memory queue) must outlive the publisher. Starts connecting at
    // once, in the background.
    MqttPublisher(Settings settings, SessionJournal* journal);
    ~MqttPublisher(); // stops at once: no clean end, the broker sends the last will
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Without a journal only: one reading to publish, from the thread that receives readings.
    void add(const RecordView& r, std::int64_t idx, RecordSource source);

    // The instrument's identification (manufacturer, model, serial, information) and the
    // link; published retained, and SERIAL names the topics from here on.
    void set_identity(const std::array<std::string, 4>& identification, const std::string& link);

    struct Status {
        bool connected = false;
        std::int64_t waiting = 0;   // readings not yet acknowledged by the broker
        std::int64_t published = 0; // acknowledged in this run
        std::int64_t dropped = 0;   // lost from a full memory queue
        std::string error;          // the latest connection error, empty when none
    };
    Status status() const; // from any thread

    // The clean end: publishes what still waits for up to `timeout_ms`, then "offline", and
    // disconnects. True when nothing was left waiting.
    bool finish(int timeout_ms);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
