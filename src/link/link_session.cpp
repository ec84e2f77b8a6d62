#include "link/link_session.h"

#include "link/byte_queue.h"
#include "link/com_receive.h"
#include "link/pcomm.h"
#include "link/post_lock.h"
#include "link/read_thread.h"
#include "link/udp_receiver.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace {

// A cushion in the kernel for the moments the receiver thread is not scheduled; the receiver,
// not this buffer, is what keeps a busy window from losing datagrams.
constexpr int kListenerKernelBuffer = 4 << 20;

} // namespace

LinkSession::LinkSession(LinkState& link, ReceptionState& rx, ComIo::LogSource log, QObject* parent)
    : QObject(parent), link_(link), rx_(rx), pcomm_(std::make_unique<PComm>(link.port_table)),
      udp_(new QUdpSocket(this)) {
    udp_->setObjectName(QStringLiteral("IdUDPServer1"));
    // The instrument is reached directly; a proxy set up for the desktop has no business on
    // this link (and looking one up costs a thread per bind).
    udp_->setProxy(QNetworkProxy::NoProxy);
    com_io_ = std::make_unique<ComIo>(link_, *pcomm_, udp_, std::move(log));
}

LinkSession::~LinkSession() {
    stop_reader();
    stop_receiver();
}

QString LinkSession::open_error_text() const {
    return com_io_->open_error_text();
}

LinkSession::SerialOpen LinkSession::open_serial(std::int32_t port, int speed_index) {
    stop_reader(); // an earlier reader never shares the queue with this one
    if (!com_io_->com_open(port, speed_index + PComm::kFirstRateCode)) {
        com_io_->com_close(port);
        link_.port_no = kNoLink;
        return SerialOpen::Refused;
    }
    link_.port_no = port;
    rx_.rx_pos = 0;
    rx_.rx_len = 0;
    com_io_->received(port).clear();
    reader_ = std::make_unique<TReadThread>(
        this, [io = com_io_.get(), port] { return io->take_from_port(port); },
        [this] { receive_step(); });
    reader_->on_failure([this, port] { reader_failed(port); });
    reader_->start();
    return SerialOpen::Opened;
}

bool LinkSession::open_network() {
    if (!listen(link_.remote_port)) {
        link_.port_no = kNoLink;
        return false;
    }
    link_.port_no = kNetworkLink;
    rx_.rx_pos = 0;
    rx_.rx_len = 0;
    return true;
}

bool LinkSession::listen(std::int32_t port) {
    // The receiver reads the socket that is about to close.
    stop_receiver();
    udp_->close();
    com_io_->received(kNetworkLink).clear();
    // Only the low 16 bits name a UDP port; when they are 0 there is no port to listen on
    // (binding would pick an arbitrary one that the instrument cannot know).
    const auto local = static_cast<quint16>(port & 0xFFFF);
    if (local == 0)
        return false;
    // Not shared: a port that another socket holds must fail here rather than leave a
    // listener that never sees a datagram. The reuse hint only lets a port that was just
    // closed be taken again at once.
    if (!udp_->bind(QHostAddress::AnyIPv4, local, QUdpSocket::ReuseAddressHint))
        return false;
    udp_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kListenerKernelBuffer);
    receiver_ = std::make_unique<UdpReceiver>(
        static_cast<int>(udp_->socketDescriptor()), link_.remote_ip.toStdString(),
        static_cast<std::uint16_t>(link_.remote_port & 0xFFFF), com_io_->received(kNetworkLink),
        [this] { post_network_step(); });
    if (!receiver_->start()) {
        receiver_.reset();
        udp_->close();
        return false;
    }
    return true;
}

void LinkSession::close() {
    // The reader goes before the port, so that it never polls a port that is gone.
    stop_reader();
    stop_receiver();
    if (link_.port_no > 0)
        com_io_->com_close(link_.port_no);
    else if (link_.port_no == kNetworkLink)
        udp_->close();
    com_io_->received(link_.port_no).clear();
    link_.port_no = kNoLink;
}

void LinkSession::shut_down() {
    shut_down_ = true;
    stop_reader();
    stop_receiver();
    for (int p = 0; p < kPortCount; ++p)
        if (link_.com_state[p].is_open)
            com_io_->com_close(p);
    udp_->close();
}

void LinkSession::stop_reader() {
    if (!reader_)
        return;
    reader_->stop();
    reader_.reset();
}

void LinkSession::stop_receiver() {
    if (!receiver_)
        return;
    receiver_->stop();
    receiver_.reset();
}

void LinkSession::reader_failed(std::int32_t port) {
    // On this object's thread; the reader has ended its loop already.
    stop_reader();
    if (link_.port_no != port)
        return;
    // What the reader took before the line went is still the instrument's.
    receive_step();
    com_io_->com_close(port);
    com_io_->received(port).clear();
    link_.port_no = kNoLink;
    emit link_lost(port, link_.port_table[port]);
}

bool LinkSession::receive(std::int32_t port) {
    return ::com_receive(rx_, *com_io_, port);
}

void LinkSession::run_interpreter() {
    if (!interpreter_)
        return;
    // Reception goes on after anything the instrument sends: a pass that fails on bad data
    // loses that pass only.
    try {
        interpreter_();
    } catch (...) {
    }
}

void LinkSession::drain(std::int32_t port) {
    // One interpreter pass per block, each taken before the next is stored, so rx_buf never
    // has to drop what waits in the queue.
    while (receive(port))
        run_interpreter();
}

void LinkSession::receive_step() {
    if (shut_down_)
        return;
    rx_.last_rx_time = QDateTime::currentDateTime();
    drain(link_.port_no);
}

void LinkSession::post_network_step() {
    // Any thread. The flag is cleared by the step before it drains, so a datagram queued
    // after that either finds it cleared and posts again, or is drained by that step.
    if (network_step_posted_.exchange(true))
        return;
    std::lock_guard post(link_post_lock());
    QMetaObject::invokeMethod(
        this, [this] { network_step(); }, Qt::QueuedConnection);
}

void LinkSession::network_step() {
    network_step_posted_ = false;
    ByteQueue& queue = com_io_->received(kNetworkLink);
    if (shut_down_ || link_.port_no != kNetworkLink) {
        queue.clear(); // a listener without the network link takes nothing in
        return;
    }
    if (queue.take_arrivals() > 0)
        rx_.last_rx_time = QDateTime::currentDateTime();
    // Datagrams that arrive faster than they are handled must not keep the window from
    // answering: after a share of a frame's time the rest waits in the queue for the next
    // turn of the event loop.
    constexpr qint64 kSliceMs = 20;
    QElapsedTimer slice;
    slice.start();
    while (receive(kNetworkLink)) {
        run_interpreter();
        if (slice.elapsed() >= kSliceMs) {
            post_network_step();
            return;
        }
    }
}

void LinkSession::datagram(const QByteArray& data, const QString& peer_ip, quint16 peer_port) {
    if (shut_down_ || link_.port_no != kNetworkLink || peer_ip != link_.remote_ip ||
        peer_port != quint16(link_.remote_port & 0xFFFF))
        return;
    com_io_->received(kNetworkLink)
        .push(reinterpret_cast<const std::uint8_t*>(data.constData()),
              static_cast<std::size_t>(data.size()));
    network_step();
}
