// Receive steps of the link session: the read thread over a pseudo-terminal and the UDP
// listener over loopback.
#include "link/com_io.h"
#include "link/session_fixture.h"
#include "link/udp_peer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>

#include <ctime>
#include <thread>

namespace {

using namespace std::chrono_literals;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST_F(LinkSessionTest, AnswerInTwoPartsIsTakenByOneOrTwoStepsByItsGap) {
    struct Case {
        int gap_ms;
        int steps;
        int tolerance_ms; // how late the second part may leave and still test the case
    };
    const Case cases[] = {{50, 1, 35}, {300, 2, 150}};
    open_serial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        bool measured = false;
        // A loaded machine can stretch the gap; such a run proves nothing and is repeated.
        for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
            rx.rx_pos = 0;
            rx.rx_len = 0;
            seen.clear();
            QElapsedTimer gap;
            ASSERT_TRUE(pty.send("+1.2345E+00 "));
            gap.start();
            QTest::qWait(c.gap_ms);
            ASSERT_TRUE(pty.send("DCV\r\n"));
            const qint64 actual = gap.elapsed();
            QTest::qWait(500);
            if (actual > c.gap_ms + c.tolerance_ms)
                continue;
            measured = true;
            EXPECT_EQ(static_cast<int>(seen.size()), c.steps);
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), QByteArray("+1.2345E+00 DCV\r\n"));
        }
        EXPECT_TRUE(measured) << "the machine was too busy to send the parts on time";
    }
}

TEST_F(LinkSessionTest, EachStepStampsTheReceiveTime) {
    open_serial();
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(pty.send("OK\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
    EXPECT_GE(rx.last_rx_time, before);
    EXPECT_LE(rx.last_rx_time, QDateTime::currentDateTime());
}

TEST_F(LinkSessionTest, CloseWhileAnAnswerSettlesReceivesNothingMore) {
    open_serial();
    ASSERT_TRUE(pty.send("1.5 DCV\r\n"));
    QTest::qWait(40); // seen by the thread, which now lets it settle
    session->close();
    EXPECT_EQ(link.port_no, kNoLink);
    EXPECT_FALSE(link.com_state[1].is_open);
    const QDateTime stamp = rx.last_rx_time;
    QTest::qWait(400);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rx.last_rx_time, stamp);
}

TEST_F(LinkSessionTest, ShuttingDownWhileAStepIsQueuedDoesNotDeadlock) {
    open_serial();
    ASSERT_TRUE(pty.send("1.5 DCV\r\n"));
    // The window thread is busy: the read thread has queued its step and waits for it.
    std::this_thread::sleep_for(300ms);
    session->shut_down();
    QTest::qWait(200);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(link.com_state[1].is_open);
}

TEST_F(LinkSessionTest, AnUnpluggedAdapterIsReportedOnceClosedAndCostsNoCore) {
    open_serial();
    consume = true;
    QTimer readings;
    QObject::connect(&readings, &QTimer::timeout, [&] { pty.send("M+1.0E+00 DCV\r\n"); });
    readings.start(20);
    QTest::qWait(400);
    readings.stop();
    EXPECT_FALSE(seen.empty());
    QElapsedTimer since;
    since.start();
    pty.hang_up();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.empty(); }, 2000));
    EXPECT_LT(since.elapsed(), 1000);
    EXPECT_EQ(lost[0], std::make_pair(1, pty.path()));
    EXPECT_EQ(link.port_no, kNoLink);
    EXPECT_FALSE(link.com_state[1].is_open);

    // Neither a busy loop nor a second report.
    const double cpu_before = process_cpu_seconds();
    QTest::qWait(1000);
    EXPECT_LT(process_cpu_seconds() - cpu_before, 0.5) << "the link keeps a core busy";
    EXPECT_EQ(lost.size(), 1u);

    // The adapter comes back and is listed again under its number.
    PtyPair again;
    ASSERT_TRUE(again.valid());
    link.port_table[1] = again.path();
    seen.clear();
    ASSERT_EQ(session->open_serial(1, k9600), LinkSession::SerialOpen::Opened);
    ASSERT_TRUE(again.send("OK\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
}

TEST_F(LinkSessionTest, ARefusedPortLeavesNoLinkAndTellsWhy) {
    link.port_table[2] = QStringLiteral("/nonexistent/tty");
    EXPECT_EQ(session->open_serial(2, k9600), LinkSession::SerialOpen::Refused);
    EXPECT_EQ(link.port_no, kNoLink);
    EXPECT_FALSE(link.com_state[2].is_open);
    EXPECT_TRUE(session->open_error_text().contains(QStringLiteral("No such file")));
}

class NetworkSession : public LinkSessionTest {
protected:
    void SetUp() override {
        LinkSessionTest::SetUp();
        port = free_udp_port();
        instrument = std::make_unique<UdpPeer>(port);
        ASSERT_TRUE(instrument->bound());
        link.remote_ip = QStringLiteral("127.0.0.2");
        link.remote_port = port;
        ASSERT_TRUE(session->open_network());
        ASSERT_EQ(link.port_no, kNetworkLink);
    }
    // Waits until the listener has handled what was sent (or the time is up).
    void settle(int ms = 300) { QTest::qWait(ms); }

    quint16 port = 0;
    std::unique_ptr<UdpPeer> instrument;
};

TEST_F(NetworkSession, DatagramsFromThePeerAreInterpreted) {
    const QDateTime before = QDateTime::currentDateTime();
    instrument->send("1.5 DCV\r\n", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
    EXPECT_EQ(seen, std::vector<QByteArray>{"1.5 DCV\r\n"});
    EXPECT_GE(rx.last_rx_time, before);
    EXPECT_EQ(session->com_io().received(kNetworkLink).size(), 0u);
}

// The peer is an address and a port: another program on the instrument's host, sending from
// another port, is not the instrument, nor is another host on the instrument's port.
TEST_F(NetworkSession, OnlyThePeersAddressAndPortCount) {
    UdpPeer stranger(port, "127.0.0.3");
    UdpPeer same_host_other_port(0, "127.0.0.2");
    ASSERT_TRUE(stranger.bound());
    ASSERT_TRUE(same_host_other_port.bound());
    ASSERT_NE(same_host_other_port.port(), port);
    const QDateTime stamp = rx.last_rx_time;
    consume = true;

    stranger.send("9.9 DCV\r\n", port);
    same_host_other_port.send("2.5 DCV\r\n", port);
    // Handed in the way the window's read event hands them in.
    session->datagram("3.5 DCV\r\n", QStringLiteral("127.0.0.2"), same_host_other_port.port());
    session->datagram("4.5 DCV\r\n", QStringLiteral("127.0.0.3"), port);
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rx.last_rx_time, stamp);
    EXPECT_EQ(session->com_io().received(kNetworkLink).size(), 0u);

    // The instrument itself still counts, after the others and both ways in.
    instrument->send("1.5 DCV\r\n", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
    session->datagram("6.5 DCV\r\n", QStringLiteral("127.0.0.2"), port);
    EXPECT_EQ(seen, (std::vector<QByteArray>{"1.5 DCV\r\n", "6.5 DCV\r\n"}));
}

TEST_F(NetworkSession, AnEmptyDatagramStampsTheTimeButIsNotInterpreted) {
    const QDateTime stamp = rx.last_rx_time;
    instrument->send(QByteArray(), port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.last_rx_time != stamp; }, 2000));
    settle(100);
    EXPECT_TRUE(seen.empty());
}

TEST_F(NetworkSession, ALargeDatagramArrivesWhole) {
    consume = true;
    QByteArray big;
    for (int i = 0; i < 30000; ++i)
        big.append(static_cast<char>('0' + i % 10));
    instrument->send(big, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
    settle(100);
    QByteArray got;
    for (const QByteArray& part : seen) {
        EXPECT_LE(part.size(), 4801);
        got += part;
    }
    EXPECT_EQ(got, big);
}

TEST_F(NetworkSession, SendsLeaveFromTheListeningPort) {
    link.send_str = QStringLiteral("READ?");
    session->com_io().com_write(link.port_no, link.send_str);
    const QNetworkDatagram d = instrument->next();
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.data(), QByteArray("READ?\r\n"));
    EXPECT_EQ(d.senderPort(), port);
}

TEST_F(NetworkSession, AfterCloseNothingIsReceived) {
    session->close();
    const QDateTime stamp = rx.last_rx_time;
    instrument->send("1.5 DCV\r\n", port);
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rx.last_rx_time, stamp);
}

TEST_F(NetworkSession, NoStepRunsAfterShutDown) {
    instrument->send("1.5 DCV\r\n", port);
    std::this_thread::sleep_for(100ms); // queued in the socket, not yet handled
    session->shut_down();
    settle();
    EXPECT_TRUE(seen.empty());
}

} // namespace
