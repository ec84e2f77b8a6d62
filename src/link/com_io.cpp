/*
 * Routes command lines to the instrument and hands out received bytes, over either a serial port
 * or the UDP listener. ComIo builds one SerialTransport and one UdpTransport over the shared
 * LinkState, each tied to its own ByteQueue, and transport() picks one by link number. Sends
 * encode the text with command_line_bytes. Reads only drain a queue that take_from_port (serial)
 * or the UDP receiver fills. A serial port must be marked open by com_open before its transport
 * sends or receives anything.
 */
#include "link/com_io.h"

#include "link/pcomm.h"
#include "state/traffic_log.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

namespace {

QString stamp() {
    return log_time_text(QTime::currentTime());
}

QString serial_prefix(std::int32_t port) {
    return stamp() + QStringLiteral("  COM") + QString::number(port);
}

// With n 3 and the bytes 49, 46, 13, the entry ends "  Read:(3)  31 2E 0D " followed by CR LF.
QString read_entry(const QString& prefix, const std::uint8_t* block, int n) {
    return prefix + QStringLiteral("  Read:(") + QString::number(n) + QStringLiteral(")  ") +
           hex_dump(block, n) + QStringLiteral("\r\n");
}

QString send_entry(const QString& prefix, const QString& text) {
    return prefix + QStringLiteral("  Send String:  ") + text + QStringLiteral("\r\n");
}

using Log = std::function<void(const QString&)>;

// An open serial port of the port library; what it received waits in the serial queue.
class SerialTransport : public Transport {
public:
    SerialTransport(const LinkState& v, PComm& pcomm, ByteQueue& rx, Log log)
        : v_(v), pcomm_(pcomm), rx_(rx), log_(std::move(log)) {}

    void send(std::int32_t port, const QString& text) override {
        // The range test comes before com_state is indexed; a closed port sends nothing and logs
        // nothing.
        if (port < 0 || port >= kPortCount || !v_.com_state[port].is_open)
            return;
        const QByteArray bytes = command_line_bytes(text);
        pcomm_.sio_write(port, bytes.constData(), static_cast<int>(bytes.size()));
        if (v_.debug_on)
            log_(send_entry(serial_prefix(port), text));
    }

    // -1 when nothing is queued or the port is not open.
    std::int32_t receive(std::int32_t port, std::uint8_t* block, std::int32_t capacity) override {
        if (port < 0 || port >= kPortCount || !v_.com_state[port].is_open)
            return -1;
        // A capacity of zero or less takes nothing, so it also returns -1, the same as an empty
        // queue.
        const int n = capacity > 0 ? static_cast<int>(rx_.take(block, capacity)) : 0;
        if (n <= 0)
            return -1;
        if (v_.debug_on)
            log_(read_entry(serial_prefix(port), block, n));
        return n;
    }

private:
    const LinkState& v_;
    PComm& pcomm_;
    ByteQueue& rx_;
    Log log_;
};

// The UDP listener: datagrams go to the peer from the listening socket, and what the
// receiver queued from the peer is handed out.
class UdpTransport : public Transport {
public:
    UdpTransport(const LinkState& v, QUdpSocket* udp, ByteQueue& rx, Log log)
        : v_(v), udp_(udp), rx_(rx), log_(std::move(log)) {}

    void send(std::int32_t, const QString& text) override {
        // Sends leave from the listening socket so that the instrument answers to that port.
        // Without a listener there is no such port, and nothing is sent.
        if (!udp_ || udp_->state() != QAbstractSocket::BoundState)
            return;
        const QHostAddress peer(v_.remote_ip);
        // Only the low 16 bits of remote_port are used, so 65537 sends to port 1. A remote_ip that
        // does not parse gives a null address, and nothing is sent; a failed write is not logged.
        if (peer.isNull() || udp_->writeDatagram(command_line_bytes(text), peer,
                                                 static_cast<quint16>(v_.remote_port & 0xFFFF)) < 0)
            return;
        if (v_.debug_on)
            log_(send_entry(peer_prefix(), text));
    }

    // 0 when nothing is queued.
    std::int32_t receive(std::int32_t, std::uint8_t* block, std::int32_t capacity) override {
        // Unlike the serial transport, an empty queue gives 0 rather than -1, and no open state is
        // checked.
        const auto n = capacity > 0 ? static_cast<std::int32_t>(rx_.take(block, capacity)) : 0;
        if (n > 0 && v_.debug_on)
            log_(read_entry(peer_prefix(), block, n));
        return n;
    }

private:
    QString peer_prefix() const {
        return stamp() + QStringLiteral("  Network ") + v_.remote_ip + QChar(':') +
               QString::number(v_.remote_port);
    }

    const LinkState& v_;
    QUdpSocket* udp_;
    ByteQueue& rx_;
    Log log_;
};

} // namespace

QByteArray command_line_bytes(const QString& text) {
    // Leaving the bytes uninitialized is harmless, since the loop and the two lines after it write
    // every one. Characters above 0xFF lose their high bits: U+0141 becomes 0x41.
    QByteArray bytes(text.size() + 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text.at(i).unicode() & 0xFF);
    bytes[text.size()] = '\r';
    bytes[text.size() + 1] = '\n';
    return bytes;
}

QString hex_dump(const std::uint8_t* bytes, int n) {
    static const char kDigits[] = "0123456789ABCDEF";
    // A negative n gives an empty string. Each byte fills three characters, the third left as the
    // space; 0x2E gives '2', 'E', ' '.
    QString s(3 * std::max(n, 0), QChar(' '));
    for (int i = 0; i < n; ++i) {
        s[3 * i] = QChar(kDigits[bytes[i] >> 4]);
        s[3 * i + 1] = QChar(kDigits[bytes[i] & 0xF]);
    }
    return s;
}

QString system_error_text(int error) {
    QString text = QString::fromStdString(std::generic_category().message(error));
    // Only permission errors get the group hint.
    if (error == EACCES || error == EPERM)
        text += QStringLiteral(" (serial devices usually belong to the group \"dialout\"; "
                               "the user may need to be a member of it)");
    return text;
}

ComIo::ComIo(LinkState& v, PComm& pcomm, QUdpSocket* udp, LogSource log)
    : v_(v), pcomm_(pcomm), log_(std::move(log)) {
    // Both transports log through ComIo::log, so the log source is asked again for each entry.
    const Log to_log = [this](const QString& entry) { this->log(entry); };
    serial_ = std::make_unique<SerialTransport>(v_, pcomm_, serial_rx_, to_log);
    network_ = std::make_unique<UdpTransport>(v_, udp, network_rx_, to_log);
}

ComIo::~ComIo() = default;

void ComIo::log(const QString& entry) const {
    // An empty LogSource, or one that returns null, drops the entry.
    if (TrafficLog* l = log_ ? log_() : nullptr)
        l->append(entry);
}

Transport& ComIo::transport(std::int32_t port) {
    // Every number other than kNetworkLink, negatives included, goes to the serial transport,
    // which rejects those out of range.
    return port == kNetworkLink ? *network_ : *serial_;
}

QString ComIo::open_error_text() const {
    // open_error_ is only set on failure; a later successful open leaves the old value.
    return system_error_text(open_error_);
}

bool ComIo::com_open(std::int32_t port, std::int32_t rate_code) {
    bool ok = pcomm_.sio_open(port) == PComm::kOk;
    if (!ok) {
        open_error_ = pcomm_.last_error();
    } else {
        // The speed is the one setting without which the line is useless; the modem lines
        // and flow control are best effort, as not every device has them (a pty has none).
        int error = 0;
        if (pcomm_.sio_ioctl(port, rate_code, PComm::kMode8N1) != PComm::kOk)
            error = pcomm_.last_error();
        pcomm_.sio_flowctrl(port, 0);
        pcomm_.sio_DTR(port, 0);
        pcomm_.sio_RTS(port, 0);
        const int speed = pcomm_.sio_getbaud(port);
        // A speed of 0 with no system error is reported as EINVAL, so open_error_text still has
        // something to say.
        if (error == 0 && speed <= 0)
            error = speed < 0 ? pcomm_.last_error() : EINVAL;
        if (error == 0) {
            // For any speed of 1200 and up, 1000 / speed is 0, so t is 3 and the write time-out
            // comes out at 100 ms.
            const int t = std::max(1000 / speed, 1) * 3;
            pcomm_.sio_SetWriteTimeouts(port, std::max(t, 100));
        } else {
            open_error_ = error;
            // A port whose speed could not be set is closed again, so is_open is never set for it.
            pcomm_.sio_close(port);
            ok = false;
        }
    }
    if (ok && port >= 0 && port < kPortCount)
        v_.com_state[port].is_open = true;
    if (v_.debug_on)
        log(serial_prefix(port) +
            (ok ? QStringLiteral("  IS OPEN") : QStringLiteral("  OPEN FAIL")));
    return ok;
}

bool ComIo::com_close(std::int32_t port) {
    // A port not marked open is refused, so a second close of the same port returns false.
    if (port < 0 || port >= kPortCount || !v_.com_state[port].is_open)
        return false;
    pcomm_.sio_close(port);
    v_.com_state[port].is_open = false;
    if (v_.debug_on)
        log(serial_prefix(port) + QStringLiteral("  IS Closed"));
    return true;
}

void ComIo::com_write(std::int32_t port, const QString& text) {
    transport(port).send(port, text);
}

std::int32_t ComIo::com_read(std::int32_t port, std::uint8_t* block, std::int32_t capacity) {
    return transport(port).receive(port, block, capacity);
}

int ComIo::take_from_port(std::int32_t port) {
    // Only the port library and the queue, which both allow a second thread.
    const int waiting = pcomm_.sio_iqueue(port);
    // A negative queue count means the device failed, and -1 lets the read thread report the line
    // as lost.
    if (waiting < 0)
        return -1;
    std::array<char, kMaxSerialRead> chunk;
    // Reads at most what was waiting at the start, in chunks of kMaxSerialRead: 25000 bytes take
    // reads of 10240, 10240 and 4520. A read that returns 0 or less ends the loop early.
    for (int left = waiting; left > 0;) {
        const int n = pcomm_.sio_read(port, chunk.data(), kMaxSerialRead);
        if (n <= 0)
            break;
        serial_rx_.push(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                        static_cast<std::size_t>(n));
        left -= n;
    }
    // The result counts the whole queue, bytes left from earlier takes included, capped at the int
    // range.
    return static_cast<int>(
        std::min<std::size_t>(serial_rx_.size(), std::numeric_limits<int>::max()));
}
