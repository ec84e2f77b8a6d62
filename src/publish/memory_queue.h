#pragma once

#include "journal/journal_batch.h"
#include "publish/reading_json.h"

#include <cstdint>
#include <deque>
#include <string>

// Readings waiting for the broker when there is no journal, numbered 1, 2, ... in the order
// they came. Held in chunks of back-to-back texts (no allocation per reading); beyond
// `capacity` readings the oldest go. Not thread-safe: the publisher guards it.
class MemoryQueue {
public:
    explicit MemoryQueue(std::int64_t capacity) : capacity_(capacity) {}

    // Numbers the next reading `seq`; only while none is held.
    void start_at(std::int64_t seq) {
        if (size_ == 0)
            first_ = seq;
    }
    // Adds a reading as seq last() + 1; true when the oldest had to go to make room.
    bool push(const RecordView& r, std::int64_t idx, std::int64_t received_ms, RecordSource source);
    // The same for a record of a journal's batch, with its own time of arrival.
    bool push(const JournalBatch& batch, const JournalBatch::Record& r);
    // Forgets the readings up to seq `seq`, acknowledged by the broker.
    void pop_through(std::int64_t seq);

    std::int64_t first() const { return first_; } // oldest held (first() > last(): none)
    std::int64_t last() const { return first_ + size_ - 1; }
    std::int64_t size() const { return size_; }
    // The reading of seq `seq`, first() <= seq <= last(); valid until the next push or pop.
    ReadingRow row(std::int64_t seq) const;

private:
    static constexpr std::int64_t kChunk = 4096;
    void pop_front();
    // Room for one more reading at the end of the last chunk, counted; true when the oldest went.
    bool make_room();

    std::int64_t capacity_;
    std::deque<JournalBatch> chunks_; // all full but the last
    std::int64_t front_used_ = 0;     // readings of chunks_.front() already gone
    std::int64_t first_ = 1, size_ = 0;
};

// Readings of one session waiting in memory: a run without a journal (no session), or the
// readings of a journal that failed, numbered on after what it committed.
struct MemorySegment {
    MemorySegment(std::string session_name, std::int64_t capacity, std::int64_t first_seq)
        : session(std::move(session_name)), queue(capacity) {
        queue.start_at(first_seq);
    }
    std::string session;
    MemoryQueue queue;
};
