#pragma once

// A real MQTT broker and an independent subscriber for tests and benchmarks, both as child
// processes (they die with the test, PR_SET_PDEATHSIG). Plain POSIX and the C++ library only.
//
//   MqttBroker broker;                 // a mosquitto config on a free loopback port, not started
//   ASSERT_TRUE(broker.start());       // /usr/sbin/mosquitto; true once it accepts connections
//   broker.url()                       // "mqtt://127.0.0.1:PORT" (url("/lab") adds a prefix)
//   broker.pause();                    // SIGSTOP: takes in no more, acknowledges nothing
//   broker.kill();                     // SIGKILL, as a crash or a power cut would
//   broker.start();                    // again, on the same port, with what it had saved
//
// The broker keeps sessions in a persistence file in its own temporary folder and saves it
// every second, so a subscriber's persistent session and subscription survive a SIGKILL: what
// a publisher sends after the restart, before the subscriber is back, waits for it. (Saving
// at every change instead would save the whole queue once per message: far too slow.) Queues
// have no limit, so a fast publisher never makes the broker drop a slow subscriber's messages.
// Its statistics ($SYS/broker/...) are renewed every second.
//
//   MqttCollector sub(broker.port());  // mosquitto_sub -c -i ID -q 1 -t 'telvane/#'
//   ASSERT_TRUE(sub.wait_ready());     // subscribed: a probe message came back through it
//   sub.wait_for([](const auto& m) { return m.size() >= 10; }, 5000);
//   std::vector<MqttMessage> got = sub.messages(); // {topic, payload}, in arrival order
//
// mosquitto_sub reconnects by itself after a broker restart and resumes its session.
//
//   mqtt_retained(broker.port(), "telvane/SN1/status") // the retained message, if any

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mqtt_test {

// Runs `argv` as a child that dies with this process; its stdout goes to `out_fd` (-1: to
// /dev/null), stderr to /dev/null. The child's pid, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, int out_fd = -1) {
    // Made before the fork: the child of a threaded process may not allocate.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(null_fd, 2);
    execv(args[0], args.data());
    _exit(127);
}

inline void kill_and_reap(pid_t& pid, int sig) {
    if (pid <= 0)
        return;
    ::kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

inline bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

inline std::string temp_folder(const char* what) {
    std::string pattern = (std::filesystem::temp_directory_path() / what).string() + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace mqtt_test

class MqttBroker {
public:
    MqttBroker() : dir_(mqtt_test::temp_folder("telvane-broker")), port_(mqtt_test::free_port()) {
        std::ofstream conf(dir_ + "/mosquitto.conf");
        conf << "listener " << port_ << " 127.0.0.1\n"
             << "allow_anonymous true\n"
             << "persistence true\n"
             << "persistence_location " << dir_ << "/\n"
             << "persistence_file broker.db\n"
             << "autosave_interval 1\n"
             << "max_queued_messages 0\n"
             << "sys_interval 1\n"
             << "log_dest none\n";
        // Started by root, mosquitto would become the user "mosquitto", who cannot write here.
        if (geteuid() == 0)
            conf << "user root\n";
    }
    ~MqttBroker() {
        mqtt_test::kill_and_reap(pid_, SIGKILL);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    bool start() {
        if (pid_ > 0)
            return true;
        pid_ = mqtt_test::spawn({"/usr/sbin/mosquitto", "-c", dir_ + "/mosquitto.conf"});
        for (int waited = 0; waited < 5000; waited += 10) {
            if (mqtt_test::accepts(port_))
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Messages sent to a paused broker wait unacknowledged in its socket; a kill then loses
    // them, so a publisher must send them again.
    void pause() {
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    void kill() { mqtt_test::kill_and_reap(pid_, SIGKILL); }
    bool running() const { return pid_ > 0; }

    int port() const { return port_; }
    std::string url(const std::string& path = {}) const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& folder() const { return dir_; }

private:
    std::string dir_;
    int port_;
    pid_t pid_ = -1;
};

struct MqttMessage {
    std::string topic, payload;
};

class MqttCollector {
public:
    explicit MqttCollector(int port, std::string topic = "telvane/#",
                           std::string client_id = "telvane-test-collector")
        : port_(port), probe_topic_("telvane-probe/" + client_id) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = mqtt_test::spawn({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                                 std::to_string(port), "-q", "1", "-c", "-i", client_id, "-t",
                                 topic, "-t", probe_topic_, "-F", "%t\\t%p"},
                                fds[1]);
        close(fds[1]);
        read_fd_ = fds[0];
        reader_ = std::thread([this] { read_lines(); });
    }
    ~MqttCollector() {
        mqtt_test::kill_and_reap(pid_, SIGKILL);
        if (reader_.joinable())
            reader_.join();
        if (read_fd_ >= 0)
            close(read_fd_);
    }
    MqttCollector(const MqttCollector&) = delete;
    MqttCollector& operator=(const MqttCollector&) = delete;

    // Subscribed: a probe published with mosquitto_pub came back within `timeout_ms`; then two
    // of the broker's save intervals (it counts in whole seconds), so that the subscription is
    // on its disk.
    bool wait_ready(int timeout_ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            pid_t pub = mqtt_test::spawn({"/usr/bin/mosquitto_pub", "-h", "127.0.0.1", "-p",
                                          std::to_string(port_), "-q", "1", "-t", probe_topic_,
                                          "-m", "probe"});
            waitpid(pub, nullptr, 0);
            std::unique_lock lock(m_);
            if (cv_.wait_for(lock, std::chrono::milliseconds(300),
                             [this] { return probes_ > 0; })) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2100));
                return true;
            }
        }
        return false;
    }

    // The messages so far, probes left out, in arrival order.
    std::vector<MqttMessage> messages() const {
        std::lock_guard lock(m_);
        return messages_;
    }

    // Waits up to `timeout_ms` for `done(messages)`; its last answer.
    bool wait_for(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                  int timeout_ms) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return done(messages_); });
    }

private:
    void read_lines() {
        std::string pending;
        char buf[65536];
        for (;;) {
            const ssize_t n = read(read_fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, std::size_t(n));
            std::size_t start = 0, end;
            std::lock_guard lock(m_);
            while ((end = pending.find('\n', start)) != std::string::npos) {
                const std::string line = pending.substr(start, end - start);
                start = end + 1;
                const std::size_t tab = line.find('\t');
                if (tab == std::string::npos)
                    continue;
                MqttMessage msg{line.substr(0, tab), line.substr(tab + 1)};
                if (msg.topic == probe_topic_)
                    ++probes_;
                else
                    messages_.push_back(std::move(msg));
            }
            pending.erase(0, start);
            cv_.notify_all();
        }
    }

    int port_;
    std::string probe_topic_;
    pid_t pid_ = -1;
    int read_fd_ = -1;
    std::thread reader_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<MqttMessage> messages_;
    int probes_ = 0;
};

// The message retained on `topic`, when the broker has one, read with a fresh mosquitto_sub.
inline std::optional<std::string> mqtt_retained(int port, const std::string& topic) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    // --retained-only ends the client at the first message that is not retained; -W bounds
    // the wait when nothing is retained.
    pid_t pid =
        mqtt_test::spawn({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port),
                          "-t", topic, "-C", "1", "-W", "2", "--retained-only"},
                         fds[1]);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
        return std::nullopt;
    if (out.back() == '\n')
        out.pop_back();
    return out;
}
