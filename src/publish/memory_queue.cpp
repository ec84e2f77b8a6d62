/*
 * Appends readings to the last of a deque of JournalBatch chunks of kChunk readings each and drops
 * them from the front, with first_ the seq of the oldest and front_used_ counting spent slots in
 * the front chunk.
 */
#include "publish/memory_queue.h"

bool MemoryQueue::make_room() {
    bool dropped = false;
    // At capacity the oldest goes before a slot is counted, so size_ never passes capacity_.
    if (size_ >= capacity_) {
        pop_front();
        dropped = true;
    }
    if (chunks_.empty() || std::int64_t(chunks_.back().size()) == kChunk)
        chunks_.emplace_back();
    ++size_;
    return dropped;
}

bool MemoryQueue::push(const RecordView& r, std::int64_t idx, std::int64_t received_ms,
                       RecordSource source) {
    const bool dropped = make_room();
    chunks_.back().add(r, idx, received_ms, source);
    return dropped;
}

bool MemoryQueue::push(const JournalBatch& batch, const JournalBatch::Record& r) {
    const bool dropped = make_room();
    chunks_.back().add(batch, r);
    return dropped;
}

void MemoryQueue::pop_front() {
    ++first_;
    --size_;
    // A chunk is freed only once all kChunk of its readings have gone.
    if (++front_used_ == kChunk) {
        chunks_.pop_front();
        front_used_ = 0;
    }
}

void MemoryQueue::pop_through(std::int64_t seq) {
    while (size_ > 0 && first_ <= seq)
        pop_front();
    if (size_ == 0 && !chunks_.empty()) {
        // Nothing held: start the next reading in a fresh chunk instead of a spent one.
        chunks_.clear();
        front_used_ = 0;
    }
}

ReadingRow MemoryQueue::row(std::int64_t seq) const {
    // Position across chunks. Example: first_ 10, front_used_ 4094 and seq 12 give k 4096, which
    // is record 0 of chunk 1.
    const std::int64_t k = seq - first_ + front_used_;
    const JournalBatch& chunk = chunks_[std::size_t(k / kChunk)];
    const JournalBatch::Record& rec = chunk.records()[std::size_t(k % kChunk)];
    ReadingRow r;
    r.seq = seq;
    r.idx = rec.idx;
    r.received_ms = rec.received_ms;
    for (int i = 0; i < 7; ++i)
        r.text[std::size_t(i)] = chunk.text(rec, i);
    r.main_value = rec.main_value;
    r.sub_value = rec.sub_value;
    r.source = static_cast<int>(rec.source);
    return r;
}
