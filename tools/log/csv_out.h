#pragma once

#include "state/record_store.h"

#include <cstdint>
#include <string>

// Readings as rows of comma-separated values on a file descriptor (standard output), in the
// layout of the window's .csv export: the header row, then Index, Time, Main_Number,
// Main_Function, Sub_Number, Sub_Function, T_Number, T_Function; CR LF after every line.
// Rows are gathered and written in blocks; flush() writes what is gathered. When the reader
// goes away (a closed pipe) or the file cannot be written, writing stops and failed() says so.
class CsvOut {
public:
    explicit CsvOut(int fd);
    ~CsvOut() { flush(); }
    CsvOut(const CsvOut&) = delete;
    CsvOut& operator=(const CsvOut&) = delete;

    void row(std::int64_t index, const RecordView& r);
    void flush();
    bool failed() const { return failed_; }

private:
    void field(QByteArrayView text);

    int fd_;
    std::string buf_;
    bool failed_ = false;
};
