#pragma once

#include "publish/broker_url.h"
#include "publish/waker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct mosquitto;

// One connection to the broker at a time, driven from the publisher's thread, which must stay
// responsive whatever the network does: it never waits longer than pump()'s timeout.
//
// The MQTT library looks the broker's name up inside the call that starts a connection, and a
// name whose lookup does not answer would hold the caller for as long as the resolver tries.
// That call runs on a helper thread of its own; the library gets the name itself, so TLS
// checks the certificate against it. A connection dropped while its helper still waits leaves
// the helper to clean up after itself.
class MqttConnection {
public:
    struct Options {
        BrokerUrl broker;
        std::string ca_file;     // for mqtts://
        std::string client_name; // part of the client id
        int keep_alive_seconds = 15;
        int send_maximum = 256;
    };
    MqttConnection(Options options, std::shared_ptr<Waker> waker);
    ~MqttConnection(); // drops the connection without DISCONNECT: the broker sends the last will
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // Called with the message id of each QoS 1 message the broker has acknowledged.
    void on_acknowledged(std::function<void(int mid)> callback) { on_ack_ = std::move(callback); }

    // Starts connecting with a last will of "offline" on `will_topic`; false when no attempt
    // could even start (error() says why).
    bool start(const std::string& will_topic);
    bool active() const { return state_ != State::idle; }
    bool connected() const { return state_ == State::connected; }

    enum class Event { none, connected, dropped };
    // Waits up to `timeout_ms` for the socket, a wake-up or the helper, then reads and writes
    // what the socket allows and tells what changed. On `dropped`, error() says why.
    Event pump(int timeout_ms);

    // False when the message could not be queued: the connection is then as good as gone and
    // the next pump() drops it.
    bool publish(const std::string& topic, const std::string& payload, bool retain, int* mid);
    // Holds small messages back for full segments while `on`.
    void cork(bool on);
    // The clean goodbye: DISCONNECT, so the broker does not send the last will.
    void disconnect();
    void drop(const std::string& why);

    const std::string& error() const { return error_; }

private:
    struct Job;
    enum class State { idle, looking_up, connecting, connected };
    void adopt_helper();
    Event fail(const std::string& why);

    const Options options_;
    const std::shared_ptr<Waker> waker_;
    std::function<void(int)> on_ack_;
    State state_ = State::idle;
    std::shared_ptr<Job> job_; // the helper of the attempt under way
    mosquitto* mosq_ = nullptr;
    int connack_rc_ = -1;
    bool lost_ = false;
    std::chrono::steady_clock::time_point attempt_at_{};
    std::string error_;
};
