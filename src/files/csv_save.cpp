/*
 * Writes the table as CSV through a QSaveFile. First come the header cells as fields, then one CR
 * LF line per data row that starts with its row index, with value columns rewritten to use "." as
 * the separator. CsvLines gathers the output in a buffer that goes to the file in blocks of about
 * 1 MiB, and the file is committed only when every block was written.
 */
#include "files/csv_save.h"

#include "files/csv_field.h"
#include "files/file_progress.h"
#include "files/table_rows.h"
#include "presentation/measurement_table.h"
#include "protocol/number_text.h"

#include <QSaveFile>

#include <charconv>
#include <string>

namespace {

// A line_end that brings the buffer to this size writes it out; the extra 4096 bytes reserved let
// the line that crosses the mark usually fit without growing the buffer.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr int kRowsPerReport = 4096;

// One line after the other into a buffer that goes to the file in large blocks.
class CsvLines {
public:
    explicit CsvLines(QSaveFile& file) : file_(file) { buf_.reserve(kFlushBytes + 4096); }

    void field(QStringView text) {
        const std::size_t start = buf_.size();
        append_utf8(text, buf_);
        quote_csv_field(buf_, start);
    }
    // A number written with `sep` gets "." in its place; nothing else of it changes.
    void value(QStringView text, QChar sep) {
        double unused;
        // With sep ',', "1,5" parses and goes out as 1.5 unquoted; "OVL" does not parse and is
        // written as an ordinary field.
        if (sep == u'.' || !text_to_number(text, sep, unused))
            return field(text);
        // Swapped as a character, not a byte: a separator such as U+066B is several bytes.
        const qsizetype at = text.indexOf(sep);
        if (at < 0)
            return append_utf8(text, buf_);
        append_utf8(text.first(at), buf_);
        buf_.push_back('.');
        append_utf8(text.sliced(at + 1), buf_);
    }
    void number(std::int64_t n) {
        char digits[24];
        buf_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    }
    void comma() { buf_.push_back(','); }
    void line_end() {
        buf_.append("\r\n", 2);
        if (buf_.size() >= kFlushBytes)
            flush();
    }
    bool flush() {
        if (!buf_.empty() && file_.write(buf_.data(), qint64(buf_.size())) != qint64(buf_.size()))
            ok_ = false;
        buf_.clear();
        return ok_;
    }

private:
    QSaveFile& file_;
    std::string buf_;
    bool ok_ = true;
};

} // namespace

bool save_csv_file(const QString& file_name, const MeasurementTable& table, QChar dec_sep,
                   FileProgress* progress) {
    const int rows = rows_to_save(table);
    report(progress, 0, rows);
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    CsvLines out(file);
    for (int c = 0; c < MeasurementTable::kColumns; ++c) {
        if (c > 0)
            out.comma();
        out.field(table.cell(0, c));
    }
    out.line_end();
    for (int r = 1; r < rows; ++r) {
        out.number(table.row_index(r));
        for (int c = 1; c < MeasurementTable::kColumns; ++c) {
            out.comma();
            const QString text = table.cell(r, c);
            if (is_value_column(c))
                out.value(text, dec_sep);
            else
                out.field(text);
        }
        out.line_end();
        if (r % kRowsPerReport == 0)
            report(progress, r, rows);
    }
    if (!out.flush() || !file.commit())
        return false;
    report(progress, rows, rows);
    return true;
}
