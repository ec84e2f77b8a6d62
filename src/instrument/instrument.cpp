#include "instrument/instrument.h"

#include "link/com_io.h"
#include "link/link_session.h"
#include "protocol/commands.h"
#include "protocol/split_reading.h"
#include "state/text_fields.h"

#include <QDateTime>

namespace {

// The most queued blocks read after the wait for the answer.
constexpr int kLastBlocks = 64;

// Drops the pending bytes of rx_buf that were read away, up to the last CR LF among them. The
// CR LF and what follows stay: the line the instrument is half-way through is framed whole
// when its end arrives, rather than its tail being framed as a line of its own, which reads
// as no reading and would pass for the answer.
void drop_to_line_start(ReceptionState& rx) {
    if (rx.rx_pos < 0 || rx.rx_len < 0 || rx.rx_pos > kRxBufSize ||
        rx.rx_len > kRxBufSize - rx.rx_pos) {
        rx.rx_pos = 0;
        rx.rx_len = 0;
        return;
    }
    const std::uint8_t* const begin = rx.rx_buf.data() + rx.rx_pos;
    std::int32_t keep_from = rx.rx_len;
    for (std::int32_t k = rx.rx_len - 2; k >= 0; --k) {
        if (begin[k] == '\r' && begin[k + 1] == '\n') {
            keep_from = k;
            break;
        }
    }
    rx.rx_pos += keep_from;
    rx.rx_len -= keep_from;
    if (rx.rx_len == 0)
        rx.rx_pos = 0;
}

} // namespace

Instrument::Instrument(ALL_V& v, LinkSession& link, std::function<void()> interpret, Wait wait)
    : v_(v), link_(link), interpret_(std::move(interpret)), wait_(std::move(wait)) {}

void Instrument::send(const QString& text) {
    v_.send_str = text;
    link_.com_io().com_write(v_.port_no, v_.send_str);
}

void Instrument::send_fixed(const char* control) {
    send(fixed_command(QString::fromLatin1(control)));
}

bool Instrument::gone(std::int32_t port) const {
    return (abandon_ && abandon_()) || v_.port_no != port;
}

Instrument::Check Instrument::identify(std::array<QString, 4>& fields) {
    v_.check_hold = true;
    v_.reply_lines.clear();
    const std::int32_t port = v_.port_no;
    if (port == kNoLink)
        return Check::abandoned;

    // Whatever the instrument is still sending (readings, an earlier reply) is read away
    // first, for at most about a second, so that the reply taken below is the answer.
    bool got = link_.receive(port);
    for (int reads = 1; got && reads < 6; ++reads) {
        wait_(200);
        if (gone(port))
            return Check::abandoned;
        got = link_.receive(port);
    }
    drop_to_line_start(v_);
    v_.reply_lines.clear();

    send_fixed("btn_Check");
    wait_(1500);
    if (gone(port))
        return Check::abandoned;
    // The receive steps may have framed the answer during the wait already; what is still
    // queued joins the lines they framed (a bounded number of blocks: the queue of an
    // instrument that streams never runs dry). Readings come before and after the answer.
    for (int blocks = 0; blocks < kLastBlocks && link_.receive(port); ++blocks)
        interpret_();
    // The answer is a line that is no reading. Its fields are separated by commas: on a rough
    // line, a junk line between the readings is none, so a line with a comma goes first; an
    // instrument that names itself in one field is still taken, when nothing better came.
    const QChar sep = v_.separator();
    qsizetype answer = -1;
    for (qsizetype i = 0; i < v_.reply_lines.size(); ++i) {
        const QString& line = v_.reply_lines.at(i);
        if (trim_blanks(line).isEmpty() || is_reading_line(line, sep))
            continue;
        if (line.contains(u',')) {
            answer = i;
            break;
        }
        if (answer < 0)
            answer = i;
    }
    if (answer < 0)
        return Check::silent;
    fields = parse_identification(v_.reply_lines.at(answer));
    v_.reply_lines.removeAt(answer);
    return Check::identified;
}

bool Instrument::start_reading() {
    if (v_.port_no == kNoLink)
        return false;
    v_.reply_lines.clear();
    // A streaming instrument may be half-way through a reading: its tail alone could read as
    // a reading of another value ("19E+03 DCV" of "M+8.319E+03 DCV").
    drop_to_line_start(v_);
    if (link_.receive(v_.port_no))
        interpret_();
    v_.check_hold = false;
    send(QString::fromLatin1(kReadGoonCommand));
    v_.goon_active = true;
    v_.start_time = QDateTime::currentDateTime();
    return true;
}

const std::array<const char*, 12>& Instrument::function_names() {
    static const std::array<const char*, 12> names = {
        "DCV", "ACV", "DCA", "ACA", "DCmA", "ACmA", "RES", "FRE", "TCK", "TCJ", "PT100", "PT1000"};
    return names;
}
