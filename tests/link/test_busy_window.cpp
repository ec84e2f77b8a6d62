// A window thread that is busy for seconds while readings arrive on both kinds of link: the
// bytes wait in the session's queues, not in the kernel, and none is lost.
#include "link/link_session.h"
#include "link/pty_pair.h"
#include "link/udp_peer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// One link session with an interpreter that collects every byte it is given.
struct Receiver {
    LinkState link;
    ReceptionState rx;
    std::unique_ptr<LinkSession> session;
    QByteArray got;

    Receiver() {
        session = std::make_unique<LinkSession>(link, rx, ComIo::LogSource{});
        session->set_interpreter([this] {
            got.append(reinterpret_cast<const char*>(rx.rx_buf.data()) + rx.rx_pos, rx.rx_len);
            rx.rx_pos = 0;
            rx.rx_len = 0;
        });
    }
    ~Receiver() { session->shut_down(); }
    ByteQueue& queue() { return session->com_io().received(link.port_no); }
};

// An instrument that sends numbered readings at a steady rate on a thread of its own until
// stopped; `written` and `lines` count what has left, finish() returns all of it.
class Instrument {
public:
    using Send = std::function<bool(const QByteArray&)>;

    Instrument(const char* tag, int readings_per_second, Send send)
        : thread_([this, tag, readings_per_second, send = std::move(send)] {
              const auto start = steady_clock::now();
              long n = 0;
              while (!stop_) {
                  const auto due =
                      duration_cast<microseconds>(steady_clock::now() - start).count() *
                      readings_per_second / 1'000'000;
                  for (; n < due; ++n) {
                      const QByteArray line = QByteArray(tag) + QByteArray::number(n) + "\r\n";
                      if (!send(line)) {
                          failed_ = true;
                          return;
                      }
                      sent_ += line;
                      written_ += line.size();
                      ++lines_;
                  }
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~Instrument() { finish(); }

    // Stops sending and returns everything that was sent.
    const QByteArray& finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return sent_;
    }
    qint64 written() const { return written_; }
    long lines() const { return lines_; }
    bool failed() const { return failed_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<qint64> written_{0};
    std::atomic<long> lines_{0};
    QByteArray sent_; // the sending thread's until finish() has joined it
    std::thread thread_;
};

// The instrument's end of the network link, on a thread of its own: a plain socket on the
// peer's address and port (the listener's port number, shared as UdpPeer shares it).
class UdpSender {
public:
    explicit UdpSender(quint16 to_port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_port = htons(to_port);
        inet_pton(AF_INET, "127.0.0.2", &self.sin_addr);
        const int on = 1;
        bound_ = fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                 ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0;
        to_.sin_family = AF_INET;
        to_.sin_port = htons(to_port);
        inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
    }
    ~UdpSender() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool bound() const { return bound_; }
    bool send(const QByteArray& bytes) {
        return ::sendto(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to_), sizeof to_) == bytes.size();
    }

private:
    int fd_;
    bool bound_ = false;
    sockaddr_in to_{};
};

TEST(BusyWindow, ReadingsThatArriveWhileTheWindowIsBlockedAreAllInterpretedInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.valid());
    Receiver serial;
    serial.link.port_table[1] = pty.path();
    constexpr int k115200 = 10; // item of the speed list
    ASSERT_EQ(serial.session->open_serial(1, k115200), LinkSession::SerialOpen::Opened);

    Receiver network;
    const quint16 port = free_udp_port();
    network.link.remote_ip = QStringLiteral("127.0.0.2");
    network.link.remote_port = port;
    ASSERT_TRUE(network.session->open_network());
    UdpSender peer(port);
    ASSERT_TRUE(peer.bound());

    // 115200 bit/s carry 11520 bytes a second: 1280 lines of 9 bytes.
    Instrument meter("S", 1280, [&](const QByteArray& b) { return pty.send(b); });
    Instrument logger("U", 20000, [&](const QByteArray& b) { return peer.send(b); });
    QTest::qWait(300);

    // The window thread is busy until the instrument on the network has sent far more
    // datagrams than the kernel holds for a window that reads the socket itself: about 2 s,
    // longer where other builds load the machine. Meanwhile the readers keep taking the
    // readings off the devices, where a window that read the devices itself would have taken
    // nothing. The network reader queues at least half of what was sent then (the rest may
    // still be on its way through a loaded kernel); the pseudo-terminal's kernel buffer holds
    // seconds of the serial line, so there the reader only has to have taken some: on a loaded
    // machine it may not be scheduled for long stretches.
    const auto queued = [](Receiver& r) { return static_cast<qint64>(r.queue().size()); };
    const qint64 serial_before = queued(serial);
    const qint64 network_before = queued(network);
    const qint64 serial_written = meter.written();
    const qint64 network_written = logger.written();
    const long network_lines = logger.lines();
    const auto busy_until = std::chrono::steady_clock::now() + 20s;
    do
        std::this_thread::sleep_for(100ms);
    while (logger.lines() - network_lines <= 30000 &&
           std::chrono::steady_clock::now() < busy_until);
    ASSERT_GT(logger.lines() - network_lines, 30000) << "the instrument could not send in 20 s";
    EXPECT_GT(queued(serial) - serial_before, 0);
    EXPECT_GT(meter.written() - serial_written, 0);
    EXPECT_GE(2 * (queued(network) - network_before), logger.written() - network_written);

    QTest::qWait(300);
    const QByteArray serial_sent = meter.finish();
    const QByteArray network_sent = logger.finish();
    ASSERT_FALSE(meter.failed());
    ASSERT_FALSE(logger.failed());
    // Checked below, with what differs.
    [[maybe_unused]] const bool drained = QTest::qWaitFor(
        [&] { return serial.got.size() >= serial_sent.size() && network.got == network_sent; },
        10000);
    EXPECT_EQ(serial.got.count("\r\n"), serial_sent.count("\r\n"));
    EXPECT_EQ(network.got.count("\r\n"), network_sent.count("\r\n"));
    EXPECT_TRUE(serial.got == serial_sent) << "serial readings lost or out of order";
    EXPECT_TRUE(network.got == network_sent) << "network readings lost or out of order";
    EXPECT_EQ(serial.queue().dropped() + network.queue().dropped(), 0u);
}

} // namespace
