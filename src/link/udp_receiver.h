#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class ByteQueue;

// Takes the datagrams of a bound UDP socket off it on a thread of its own and queues those of
// the peer, so that the socket's buffer in the kernel never fills while the window is busy.
// The peer is an address and a port: datagrams from any other address, or from another port of
// the peer's address (another program on the instrument's host), are dropped unread; a datagram
// keeps its bytes whole (up to the largest UDP payload), and an empty one still counts as an
// arrival. After each run of datagrams that it queued it calls `arrived` on its own thread, which
// only has to tell the window thread to drain the queue.
//
// It reads the socket only: the socket, which the window thread binds, sends from and closes,
// and the queue belong to the caller, who stops the receiver before closing the socket. stop()
// wakes the thread at once and returns when it has ended; arrived is not called afterwards.
class UdpReceiver {
public:
    using Arrived = std::function<void()>;

    // `peer_ip` is the peer's address in dotted form, as the user gave it; `peer_port` the port
    // it sends from.
    UdpReceiver(int socket, std::string peer_ip, std::uint16_t peer_port, ByteQueue& queue,
                Arrived arrived);
    ~UdpReceiver(); // stops
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // False when the thread could not be had; nothing is received then.
    bool start();
    void stop();

private:
    void run();
    void take_waiting(std::vector<std::uint8_t>& buffer);

    const int socket_;
    const std::string peer_ip_;
    const std::uint16_t peer_port_;
    ByteQueue& queue_;
    Arrived arrived_;
    int wake_ = -1; // an eventfd that stop() signals
    std::thread thread_;
};
