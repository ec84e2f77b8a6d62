#pragma once

#include <cstdint>
#include <vector>

// The readings sent on the current connection and not yet acknowledged, in the order they
// were sent. The broker acknowledges by message id, in any order; what counts is the highest
// seq with every reading sent before it acknowledged. Its size bounds what waits in the MQTT
// library's memory, however long the backlog.
class AckWindow {
public:
    explicit AckWindow(int capacity);

    bool full() const { return tail_ - head_ >= std::int64_t(ring_.size()); }
    std::int64_t size() const { return tail_ - head_; }
    std::int64_t capacity() const { return std::int64_t(ring_.size()); }
    bool empty() const { return tail_ == head_; }
    // Reading `seq` went out as message `mid`.
    void sent(int mid, std::int64_t seq);
    // Message `mid` was acknowledged. Returns the seq that everything up to and including is
    // now acknowledged, or -1 when that did not move (or `mid` is not a reading of the window);
    // `count` is how many readings that acknowledged at once.
    std::int64_t acked(int mid, std::int64_t& count);
    // The connection is gone: what was in flight will be sent again.
    void clear();

private:
    struct Entry {
        std::int64_t seq;
        bool acked;
    };
    std::vector<Entry> ring_;
    std::int64_t head_ = 0, tail_ = 0; // positions in send order; ring_[pos % size]
    std::vector<std::int64_t> by_mid_; // position of each message id in flight, -1 when none
};
