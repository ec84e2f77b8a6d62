#include "link/udp_receiver.h"

#include "link/byte_queue.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// More than the largest payload a UDP datagram can carry.
constexpr std::size_t kMaxDatagram = 65536;

} // namespace

UdpReceiver::UdpReceiver(int socket, std::string peer_ip, std::uint16_t peer_port, ByteQueue& queue,
                         Arrived arrived)
    : socket_(socket), peer_ip_(std::move(peer_ip)), peer_port_(peer_port), queue_(queue),
      arrived_(std::move(arrived)) {}

UdpReceiver::~UdpReceiver() {
    stop();
}

bool UdpReceiver::start() {
    if (thread_.joinable())
        return true;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0 || socket_ < 0)
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void UdpReceiver::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // Cannot fail short of a full counter, which one stop never reaches.
        [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
}

void UdpReceiver::run() {
    std::vector<std::uint8_t> buffer(kMaxDatagram);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0)
            return;
        if (fds[0].revents != 0)
            take_waiting(buffer);
    }
}

void UdpReceiver::take_waiting(std::vector<std::uint8_t>& buffer) {
    // A flood that never lets the socket run dry still tells the window now and then.
    constexpr int kBatch = 1024;
    bool queued = false;
    for (int i = 0; i < kBatch; ++i) {
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // drained (EAGAIN), or an error that the read has cleared
        }
        char text[INET_ADDRSTRLEN] = {};
        if (from.sin_family != AF_INET || ntohs(from.sin_port) != peer_port_ ||
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) == nullptr || peer_ip_ != text)
            continue;
        queue_.push(buffer.data(), static_cast<std::size_t>(n));
        queued = true;
    }
    if (queued && arrived_)
        arrived_();
}
