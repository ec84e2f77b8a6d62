#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// Wakes the publisher's thread out of its wait for the network. Shared with those that may
// call it after the publisher has gone (the journal's commit listener, a connection helper).
struct Waker {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Waker() = default;
    ~Waker() {
        if (fd >= 0)
            ::close(fd);
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t v;
        [[maybe_unused]] const auto n = ::read(fd, &v, sizeof v);
    }
};
