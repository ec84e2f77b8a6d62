#pragma once

#include "link/com_io.h"
#include "state/link_state.h"
#include "state/reception_state.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class PComm;
class QUdpSocket;
class TReadThread;
class UdpReceiver;

// The instrument link in use, serial port or UDP listener: it owns the port library, the
// listener socket, the link operations with their receive queues, the serial read thread and
// the UDP receiver, and runs the receive step. Every step that appends bytes to rx_buf hands
// them to the interpreter at once. Choosing a link here never asks or tells the user
// anything: results come back as values and signals, and the window decides what to show.
//
// Lives on the window thread. Bytes leave the device on threads of their own: the read thread
// moves the serial port's bytes into the serial queue, the UDP receiver the peer's datagrams
// into the network queue, so a busy window delays them but loses none. The receive steps and
// the interpreter run here, one at a time and in order, and drain those queues; the read
// thread's steps and its report of a lost line, and the receiver's news, are delivered on
// this object's thread. The listener socket stays here too: it is bound, sent from and closed
// on this thread, and the receiver, which only reads it, is stopped before it closes.
class LinkSession : public QObject {
    Q_OBJECT

public:
    LinkSession(LinkState& link, ReceptionState& rx, ComIo::LogSource log,
                QObject* parent = nullptr);
    ~LinkSession() override;

    PComm& pcomm() { return *pcomm_; }
    ComIo& com_io() { return *com_io_; }
    // The network listener; its object name is "IdUDPServer1".
    QUdpSocket* listener() const { return udp_; }

    // The interpreter's pass over the pending bytes of rx_buf; run after each receive step
    // that appended some. A pass that throws loses that pass only.
    void set_interpreter(std::function<void()> interpreter) {
        interpreter_ = std::move(interpreter);
    }

    enum class SerialOpen { Opened, Refused };
    // Opens serial port `port` at the speed of item `speed_index` of the speed list and starts
    // watching it. Opened: port_no is `port`. Refused: port_no is kNoLink and
    // open_error_text() says why.
    SerialOpen open_serial(std::int32_t port, int speed_index);
    QString open_error_text() const;

    // Listens for the peer remote_ip:remote_port on that UDP port of every local address.
    // False, with port_no kNoLink, when the port cannot be had: another socket holds it, or
    // its low 16 bits are 0. True: port_no is kNetworkLink.
    bool open_network();
    // Binds the listener to the low 16 bits of `port`; false when it cannot.
    bool listen(std::int32_t port);

    // Ends the link in use, reader first so that nothing is received afterwards: port_no
    // becomes kNoLink.
    void close();
    // The window is closing: every port closes and no receive step runs any more.
    void shut_down();

    // Takes one block of link `port`'s queue into rx_buf; true when bytes were appended.
    bool receive(std::int32_t port);
    // The read thread's step: takes what the serial port has queued and interprets it.
    void receive_step();
    // One datagram from `peer_ip` port `peer_port`, handed in as if the receiver had queued
    // it; only the peer's count, from its address and its port.
    void datagram(const QByteArray& data, const QString& peer_ip, quint16 peer_port);

signals:
    // The serial port failed under the reader (the adapter was pulled out, the device hung
    // up). The port is closed already and port_no is kNoLink; `device` is its path.
    void link_lost(std::int32_t port, const QString& device);

private:
    void run_interpreter();
    void stop_reader();
    void stop_receiver();
    void reader_failed(std::int32_t port);
    void drain(std::int32_t port);
    void post_network_step();
    void network_step();

    LinkState& link_;
    ReceptionState& rx_;
    std::unique_ptr<PComm> pcomm_;
    QUdpSocket* udp_ = nullptr;
    std::unique_ptr<ComIo> com_io_;
    std::unique_ptr<TReadThread> reader_;
    std::unique_ptr<UdpReceiver> receiver_;
    // Set while a network step is on its way to this thread, so that the receiver posts one
    // step for a run of datagrams rather than one each.
    std::atomic<bool> network_step_posted_{false};
    std::function<void()> interpreter_;
    bool shut_down_ = false;
};
