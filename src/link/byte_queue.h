#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// Bytes taken off a link and not yet handed to the receive step. One thread puts them in (the
// serial read thread or the UDP receiver) while another takes them out (the window thread), so
// a busy window delays the bytes but never loses them: only memory bounds the queue, not the
// kernel's buffers. The cap only guards against a runaway device; what does not fit under it
// is dropped, newest bytes first, and counted, while the queued bytes keep their order.
// Every member may be called from any thread.
class ByteQueue {
public:
    static constexpr std::size_t kDefaultCap = std::size_t{256} << 20;

    explicit ByteQueue(std::size_t cap = kDefaultCap) : cap_(cap) {}
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;

    // Appends `n` bytes; an empty push still counts as an arrival (an empty datagram is news
    // that the peer is there). Returns the number of bytes the cap dropped.
    std::size_t push(const std::uint8_t* data, std::size_t n);
    // Moves up to `capacity` of the oldest bytes to `out`; returns how many.
    std::size_t take(std::uint8_t* out, std::size_t capacity);
    // Pushes since the previous call, and resets the count.
    std::uint64_t take_arrivals();
    // Forgets the queued bytes and arrivals (a link is opened afresh); keeps the drop count.
    void clear();

    std::size_t size() const;
    std::uint64_t dropped() const; // bytes the cap has dropped since construction

private:
    const std::size_t cap_;
    mutable std::mutex m_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t head_ = 0; // bytes of chunks_.front() already taken
    std::size_t size_ = 0;
    std::uint64_t arrivals_ = 0;
    std::uint64_t dropped_ = 0;
};
