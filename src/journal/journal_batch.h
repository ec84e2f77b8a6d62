#pragma once

#include "state/record_store.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Where a journaled record came from: the `source` column of the reading table.
enum class RecordSource : int { live = 0, read_back = 1 };

// Records and session values on their way from the window thread to the journal's writer.
// The window thread appends; the writer takes the whole batch at once. Texts are copied into
// one buffer, so a record costs no allocation of its own.
class JournalBatch {
public:
    struct Record {
        std::int64_t idx;
        std::int64_t received_ms;
        std::size_t text_at; // the seven texts, back to back in texts_
        // Time, main, main function, sub, sub function, third, third function.
        std::uint16_t text_len[7];
        double main_value, sub_value;
        RecordSource source;
    };

    void add(const RecordView& r, std::int64_t idx, std::int64_t received_ms, RecordSource source);
    // A record of another batch, copied with its texts.
    void add(const JournalBatch& from, const Record& r);
    void set_value(std::string key, std::string value);

    bool empty() const { return records_.empty() && values_.empty(); }
    std::size_t size() const { return records_.size(); }
    void clear();
    // Empties the batch and gives back its memory when it holds room for more than `records`
    // records: a commit that once took long (a checkpoint, a slow disk) leaves no lasting
    // growth behind.
    void clear_and_shrink(std::size_t records);

    const std::vector<Record>& records() const { return records_; }
    const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }
    // Text k (0..6) of a record.
    std::string_view text(const Record& r, int k) const;
    // When the first record of the batch arrived; only with one.
    std::int64_t first_received_ms() const { return records_.front().received_ms; }

private:
    std::vector<Record> records_;
    std::string texts_;
    std::vector<std::pair<std::string, std::string>> values_;
};
