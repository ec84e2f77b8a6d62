/*
 * Fills a JournalBatch: each record's seven texts are appended end to end to one shared string,
 * and the record keeps only where they start and how long each is.
 */
#include "journal/journal_batch.h"

#include <algorithm>

void JournalBatch::add(const RecordView& r, std::int64_t idx, std::int64_t received_ms,
                       RecordSource source) {
    Record rec{idx, received_ms, texts_.size(), {}, r.main_value, r.sub_value, source};
    const QByteArrayView t[7] = {r.Time,      r.Main_No, r.Main_Range, r.Sub_No,
                                 r.Sub_range, r.T_no,    r.T_Range};
    for (int k = 0; k < 7; ++k) {
        // Texts of a reading are short; a longer one (a loaded file's cell) keeps 64 KiB.
        const auto n = std::size_t(std::min<qsizetype>(t[k].size(), 0xFFFF));
        // A 70000-byte text keeps its first 65535 bytes, so its length fits the uint16_t.
        rec.text_len[k] = std::uint16_t(n);
        texts_.append(t[k].data(), n);
    }
    records_.push_back(rec);
}

void JournalBatch::add(const JournalBatch& from, const Record& r) {
    Record rec = r;
    rec.text_at = texts_.size();
    std::size_t length = 0;
    for (const std::uint16_t n : r.text_len)
        length += n;
    // One append of the summed length copies all seven texts, since they lie back to back in
    // from.texts_.
    texts_.append(from.texts_, r.text_at, length);
    records_.push_back(rec);
}

void JournalBatch::set_value(std::string key, std::string value) {
    values_.emplace_back(std::move(key), std::move(value));
}

void JournalBatch::clear_and_shrink(std::size_t records) {
    // Capacity within `records` is reused; larger storage is freed by assigning a fresh batch.
    if (records_.capacity() <= records) {
        clear();
        return;
    }
    *this = JournalBatch();
}

void JournalBatch::clear() {
    records_.clear();
    texts_.clear();
    values_.clear();
}

std::string_view JournalBatch::text(const Record& r, int k) const {
    std::size_t at = r.text_at;
    // Text 2 starts at text_at + text_len[0] + text_len[1].
    for (int i = 0; i < k; ++i)
        at += r.text_len[i];
    return std::string_view(texts_).substr(at, r.text_len[k]);
}
