/*
 * Keeps in-flight readings in a ring addressed by send position modulo capacity, plus a table from
 * each 16-bit message id to its position. sent() writes at tail_ unchecked, so callers test full()
 * first; acked() marks one entry and moves head_ past the acked entries at the front.
 */
#include "publish/ack_window.h"

AckWindow::AckWindow(int capacity) : ring_(std::size_t(capacity)), by_mid_(65536, -1) {}

void AckWindow::sent(int mid, std::int64_t seq) {
    ring_[std::size_t(tail_ % std::int64_t(ring_.size()))] = {seq, false};
    by_mid_[std::size_t(mid & 0xFFFF)] = tail_++;
}

std::int64_t AckWindow::acked(int mid, std::int64_t& count) {
    count = 0;
    std::int64_t& slot = by_mid_[std::size_t(mid & 0xFFFF)];
    const std::int64_t pos = slot;
    slot = -1;
    if (pos < head_ || pos >= tail_)
        return -1;
    const auto n = std::int64_t(ring_.size());
    ring_[std::size_t(pos % n)].acked = true;
    std::int64_t through = -1;
    while (head_ < tail_ && ring_[std::size_t(head_ % n)].acked) {
        through = ring_[std::size_t(head_++ % n)].seq;
        ++count;
    }
    return through;
}

void AckWindow::clear() {
    head_ = tail_ = 0;
    by_mid_.assign(by_mid_.size(), -1);
}
