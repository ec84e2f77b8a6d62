/*
 * Runs one MQTT client at a time through the states idle, looking_up, connecting and connected.
 * start() builds a client and hands mosquitto_connect_async to a detached thread that shares a Job
 * with the connection. pump() polls the waker's fd and the client's socket, adopts the thread's
 * result, drives the library's read, write and misc steps, and reports connect or loss. drop()
 * destroys the client from any state, and the library's callbacks set connack_rc_ and lost_ and
 * call on_ack_ while pump() runs them.
 */
#include "publish/mqtt_connection.h"

#include <mosquitto.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// For the name lookup, and then for the broker to answer the connection.
constexpr std::chrono::milliseconds kConnack{10000};

} // namespace

// The helper's attempt: the client it starts, and what came of it. Whoever finishes last
// destroys the client when the connection no longer wants it.
struct MqttConnection::Job {
    // Guards mosq, done and abandoned, which the helper thread and the connection both touch.
    std::mutex m;
    mosquitto* mosq = nullptr;
    bool done = false, abandoned = false;
    int rc = MOSQ_ERR_SUCCESS;
    int err = 0;
};

MqttConnection::MqttConnection(Options options, std::shared_ptr<Waker> waker)
    : options_(std::move(options)), waker_(std::move(waker)) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
}

MqttConnection::~MqttConnection() {
    drop({});
}

bool MqttConnection::start(const std::string& will_topic) {
    // A start while an attempt runs or a connection stands does nothing and reports success.
    if (state_ != State::idle)
        return true;
    static std::atomic<int> counter{0};
    // Example: no client name, pid 1234 and the third start give "telvane-1234-3"; the counter
    // keeps the ids of one process distinct.
    const std::string id = (options_.client_name.empty() ? "telvane" : options_.client_name) + '-' +
                           std::to_string(getpid()) + '-' + std::to_string(++counter);
    // A fresh client for every connection: nothing of an earlier one is resent behind the
    // publisher's back, and the last will names the serial of the moment.
    mosquitto* mosq = mosquitto_new(id.c_str(), true, this);
    if (!mosq) {
        error_ = "cannot make an MQTT client: out of memory";
        return false;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq, MOSQ_OPT_SEND_MAXIMUM, options_.send_maximum);
    mosquitto_connect_callback_set(mosq, [](mosquitto*, void* self, int rc) {
        static_cast<MqttConnection*>(self)->connack_rc_ = rc;
    });
    mosquitto_disconnect_callback_set(mosq, [](mosquitto*, void* self, int) {
        static_cast<MqttConnection*>(self)->lost_ = true;
    });
    mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
        auto* connection = static_cast<MqttConnection*>(self);
        if (connection->on_ack_)
            connection->on_ack_(mid);
    });
    const BrokerUrl& broker = options_.broker;
    if (!broker.user.empty())
        mosquitto_username_pw_set(mosq, broker.user.c_str(),
                                  broker.password.empty() ? nullptr : broker.password.c_str());
    if (broker.tls) {
        const int rc = options_.ca_file.empty()
                           ? mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                           : mosquitto_tls_set(mosq, options_.ca_file.c_str(), nullptr, nullptr,
                                               nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(mosq);
            error_ = std::string("TLS: ") + mosquitto_strerror(rc);
            return false;
        }
    }
    // Last will: the retained 7-byte text "offline" at QoS 1 on will_topic.
    mosquitto_will_set(mosq, will_topic.c_str(), 7, "offline", 1, true);
    // -1 means no CONNACK yet; the connect callback sets it to the broker's code during pump().
    connack_rc_ = -1;
    lost_ = false;
    attempt_at_ = Clock::now();
    state_ = State::looking_up;
    job_ = std::make_shared<Job>();
    job_->mosq = mosq;
    // The library resolves the name and starts the connection without waiting for the broker;
    // the connection completes in pump().
    std::thread([job = job_, waker = waker_, host = broker.host, port = broker.port,
                 keep_alive = options_.keep_alive_seconds] {
        const int rc = mosquitto_connect_async(job->mosq, host.c_str(), port, keep_alive);
        const int err = errno;
        {
            std::lock_guard lock(job->m);
            // The connection gave up meanwhile, and nobody else will destroy this client.
            if (job->abandoned) {
                mosquitto_destroy(job->mosq);
                return;
            }
            job->rc = rc;
            job->err = err;
            job->done = true;
        }
        // Wakes pump()'s poll so the result is taken up without waiting for its timeout.
        waker->wake();
    }).detach();
    return true;
}

void MqttConnection::adopt_helper() {
    if (state_ != State::looking_up)
        return;
    int rc, err;
    {
        std::lock_guard lock(job_->m);
        if (!job_->done)
            return;
        mosq_ = job_->mosq;
        rc = job_->rc;
        err = job_->err;
    }
    job_.reset();
    state_ = State::connecting;
    // A failed connect ends in idle through fail(), which pump() reports as dropped.
    if (rc != MOSQ_ERR_SUCCESS)
        fail(options_.broker.host + ':' + std::to_string(options_.broker.port) + ": " +
             (rc == MOSQ_ERR_ERRNO ? std::strerror(err) : mosquitto_strerror(rc)));
}

void MqttConnection::drop(const std::string& why) {
    if (job_) {
        std::lock_guard lock(job_->m);
        // A finished helper has handed the client back, so it is destroyed here; otherwise the
        // helper is still inside the library's call.
        if (job_->done)
            mosquitto_destroy(job_->mosq);
        else
            job_->abandoned = true; // the helper destroys the client once its call returns
    }
    job_.reset();
    if (mosq_)
        mosquitto_destroy(mosq_); // no DISCONNECT: the broker sends the last will
    mosq_ = nullptr;
    state_ = State::idle;
    if (!why.empty())
        error_ = why;
}

MqttConnection::Event MqttConnection::fail(const std::string& why) {
    drop(why);
    return Event::dropped;
}

MqttConnection::Event MqttConnection::pump(int timeout_ms) {
    // The waker's fd is always polled; the client's socket only once adopted, with POLLOUT when
    // the library has bytes to send.
    pollfd fds[2] = {{waker_->fd, POLLIN, 0}, {-1, 0, 0}};
    nfds_t n = 1;
    if (mosq_ && mosquitto_socket(mosq_) >= 0) {
        fds[1] = {mosquitto_socket(mosq_),
                  short(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
        n = 2;
    }
    if (::poll(fds, n, timeout_ms) > 0 && (fds[0].revents & POLLIN))
        waker_->drain();
    if (state_ == State::idle)
        return Event::none;
    if (state_ == State::looking_up) {
        adopt_helper();
        if (state_ == State::idle)
            return Event::dropped;
        if (state_ == State::looking_up) {
            if (Clock::now() - attempt_at_ > kConnack)
                return fail(options_.broker.host + ": the name lookup does not answer");
            return Event::none;
        }
        // The socket was not in this round's poll, so its revents are not read now.
        n = 1; // the socket is polled from the next round on
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        rc = mosquitto_loop_read(mosq_, 1);
        // Acknowledge the broker's segments at once: a broker with Nagle's algorithm on holds
        // its next acknowledgements until ours, and a delayed one stalls the publisher.
        const int one = 1;
        setsockopt(fds[1].fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq_))
        rc = mosquitto_loop_write(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(mosq_);
    // Any library failure, or a disconnect seen by the callback, drops the client; errno is read
    // for MOSQ_ERR_ERRNO.
    if (rc != MOSQ_ERR_SUCCESS || lost_)
        return fail(rc == MOSQ_ERR_ERRNO     ? std::string(std::strerror(errno))
                    : rc != MOSQ_ERR_SUCCESS ? std::string(mosquitto_strerror(rc))
                                             : std::string("the broker closed the connection"));
    if (state_ == State::connecting) {
        if (connack_rc_ == 0) {
            state_ = State::connected;
            error_.clear();
            return Event::connected;
        }
        // A positive code is the broker's refusal; -1 means still waiting, until kConnack has
        // passed since start().
        if (connack_rc_ > 0)
            return fail(std::string("the broker refused the connection: ") +
                        mosquitto_connack_string(connack_rc_));
        if (Clock::now() - attempt_at_ > kConnack)
            return fail("the broker does not answer");
    }
    return Event::none;
}

bool MqttConnection::publish(const std::string& topic, const std::string& payload, bool retain,
                             int* mid) {
    // Once lost_ is set no further publish is tried; pump() then drops the connection.
    if (state_ != State::connected || lost_)
        return false;
    // QoS 1, so each message is acknowledged by its id through the publish callback.
    if (mosquitto_publish(mosq_, mid, topic.c_str(), int(payload.size()), payload.data(), 1,
                          retain) != MOSQ_ERR_SUCCESS)
        lost_ = true;
    return !lost_;
}

void MqttConnection::cork(bool on) {
    if (!mosq_)
        return;
    const int value = on ? 1 : 0;
    // While the cork is on, the kernel holds small writes until it comes off, so many publishes go
    // out in fewer segments.
    setsockopt(mosquitto_socket(mosq_), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void MqttConnection::disconnect() {
    if (mosq_ && state_ == State::connected) {
        mosquitto_disconnect(mosq_);
        // Flushes the DISCONNECT before the client is destroyed, so the broker does not send the
        // last will.
        mosquitto_loop_write(mosq_, 1);
    }
    drop({});
}
