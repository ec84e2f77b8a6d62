#include "instrument/instrument.h"

#include "link/com_io.h"
#include "link/link_session.h"
#include "protocol/commands.h"

#include <QDateTime>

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
    v_.rx_len = 0;
    v_.rx_pos = 0;
    v_.reply_lines.clear();

    send_fixed("btn_Check");
    wait_(1500);
    if (gone(port))
        return Check::abandoned;
    if (link_.receive(port)) {
        v_.reply_lines.clear();
        interpret_();
    }
    if (v_.reply_lines.isEmpty())
        return Check::silent;
    fields = parse_identification(v_.reply_lines.constFirst());
    v_.reply_lines.removeFirst();
    return Check::identified;
}

bool Instrument::start_reading() {
    if (v_.port_no == kNoLink)
        return false;
    v_.reply_lines.clear();
    v_.rx_len = 0;
    v_.rx_pos = 0;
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
