/*
 * Each push that keeps bytes is stored as its own chunk in a deque; take() copies across chunks in
 * order, with head_ marking how far into the front chunk it has read, and size_ tracks the queued
 * total that push() measures against the cap.
 */
#include "link/byte_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

std::size_t ByteQueue::push(const std::uint8_t* data, std::size_t n) {
    std::lock_guard lock(m_);
    ++arrivals_;
    // size_ never exceeds cap_, so this cannot wrap: with cap 10 and 8 queued, a 5-byte push keeps
    // 2 and drops 3.
    const std::size_t kept = std::min(n, cap_ - size_);
    if (kept > 0) {
        chunks_.emplace_back(data, data + kept);
        size_ += kept;
    }
    dropped_ += n - kept;
    return n - kept;
}

std::size_t ByteQueue::take(std::uint8_t* out, std::size_t capacity) {
    std::lock_guard lock(m_);
    std::size_t done = 0;
    while (done < capacity && !chunks_.empty()) {
        const std::vector<std::uint8_t>& front = chunks_.front();
        const std::size_t n = std::min(capacity - done, front.size() - head_);
        std::memcpy(out + done, front.data() + head_, n);
        done += n;
        head_ += n;
        // A fully read chunk is freed and head_ restarts at the next one.
        if (head_ == front.size()) {
            chunks_.pop_front();
            head_ = 0;
        }
    }
    size_ -= done;
    return done;
}

std::uint64_t ByteQueue::take_arrivals() {
    std::lock_guard lock(m_);
    return std::exchange(arrivals_, 0);
}

void ByteQueue::clear() {
    std::lock_guard lock(m_);
    chunks_.clear();
    head_ = 0;
    size_ = 0;
    arrivals_ = 0;
}

std::size_t ByteQueue::size() const {
    std::lock_guard lock(m_);
    return size_;
}

std::uint64_t ByteQueue::dropped() const {
    std::lock_guard lock(m_);
    return dropped_;
}
