/*
 * Formats readings as comma-separated rows in a string buffer and writes the buffer to a file
 * descriptor once it holds a block of 64 KiB, or whenever flush() is called. Once a write fails,
 * row() appends nothing more.
 */
#include "csv_out.h"

#include "files/csv_field.h"

#include <cerrno>
#include <charconv>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

} // namespace

CsvOut::CsvOut(int fd) : fd_(fd) {
    buf_.reserve(kBlock + 1024);
    buf_ = "Index,Time,Main_Number,Main_Function,Sub_Number,Sub_Function,T_Number,T_Function\r\n";
}

void CsvOut::field(QByteArrayView text) {
    const std::size_t start = buf_.size();
    buf_.append(text.data(), std::size_t(text.size()));
    // quote_csv_field gets the offset where this field's text begins, so only the bytes just
    // appended are treated as the field.
    quote_csv_field(buf_, start);
}

void CsvOut::row(std::int64_t index, const RecordView& r) {
    if (failed_)
        return;
    char digits[24];
    buf_.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    for (QByteArrayView text :
         {r.Time, r.Main_No, r.Main_Range, r.Sub_No, r.Sub_range, r.T_no, r.T_Range}) {
        buf_.push_back(',');
        field(text);
    }
    buf_.append("\r\n", 2);
    if (buf_.size() >= kBlock)
        flush();
}

void CsvOut::flush() {
    std::size_t done = 0;
    // A short write advances done and writes the rest, and EINTR simply retries. Any other error
    // sets failed_, which ends the loop and every later row().
    while (!failed_ && done < buf_.size()) {
        const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            failed_ = true;
    }
    // The buffer is emptied even after a failure, so rows that could not be written are dropped
    // rather than kept.
    buf_.clear();
}
