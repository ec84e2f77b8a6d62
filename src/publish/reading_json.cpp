#include "publish/reading_json.h"

#include <charconv>
#include <cmath>

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, 0 when it is none (overlong forms,
// surrogates and values past U+10FFFF are none).
std::size_t utf8_length(std::string_view s) {
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

void append_int(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

} // namespace

std::string topic_level(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = utf8_length(text);
        const char c = text.front();
        if (n == 0 || c == '+' || c == '#' || c == '/' || static_cast<unsigned char>(c) < 0x20 ||
            c == 0x7F) {
            out += '_';
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out.empty() ? std::string("unknown") : out;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        // Plain ASCII goes over in runs: readings are mostly that.
        std::size_t run = 0;
        while (run < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                break;
            ++run;
        }
        out.append(text.data(), run);
        text.remove_prefix(run);
        if (text.empty())
            break;
        const unsigned char c = static_cast<unsigned char>(text.front());
        const std::size_t n = utf8_length(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    out += '"';
}

void append_json_number(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    if (x == 0 && std::signbit(x)) {
        out += "-0.0"; // "-0" reads back as the integer 0 in many parsers
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

void append_iso_utc(std::string& out, std::int64_t unix_ms) {
    // Civil date from days since the epoch (Howard Hinnant's algorithm): no time zone, no
    // locale, no lock, as this runs for every reading.
    std::int64_t ms = unix_ms % 1000, secs = unix_ms / 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    std::int64_t days = secs / 86400, sod = secs % 86400;
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    char buf[32];
    const auto two = [](char* p, std::int64_t v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    char* p = buf;
    if (year >= 0 && year <= 9999) {
        for (std::int64_t d = 1000; d > 0; d /= 10)
            *p++ = char('0' + year / d % 10);
    } else {
        p = std::to_chars(p, buf + 12, year).ptr;
    }
    *p++ = '-';
    two(p, month);
    p[2] = '-';
    two(p + 3, day);
    p[5] = 'T';
    two(p + 6, sod / 3600);
    p[8] = ':';
    two(p + 9, sod / 60 % 60);
    p[11] = ':';
    two(p + 12, sod % 60);
    p[14] = '.';
    p[15] = char('0' + ms / 100);
    two(p + 16, ms % 100);
    p[18] = 'Z';
    out.append(buf, std::size_t(p + 19 - buf));
}

void reading_json(std::string& out, std::string_view session, const ReadingRow& r) {
    out.clear();
    out += "{\"session\":";
    if (session.empty())
        out += "null";
    else
        append_json_string(out, session);
    out += ",\"seq\":";
    append_int(out, r.seq);
    out += ",\"index\":";
    append_int(out, r.idx);
    out += ",\"received\":\"";
    append_iso_utc(out, r.received_ms);
    out += "\",\"time\":";
    append_json_string(out, r.text[0]);
    out += ",\"main\":";
    append_json_number(out, r.main_value);
    out += ",\"sub\":";
    append_json_number(out, r.sub_value);
    static constexpr const char* kTextKeys[6] = {
        ",\"main_text\":",    ",\"main_function\":", ",\"sub_text\":",
        ",\"sub_function\":", ",\"third_text\":",    ",\"third_function\":"};
    for (int k = 0; k < 6; ++k) {
        out += kTextKeys[k];
        append_json_string(out, r.text[std::size_t(k) + 1]);
    }
    out += r.source == 1 ? ",\"source\":\"read-back\"}" : ",\"source\":\"live\"}";
}

std::string identity_json(const std::array<std::string, 4>& identification, std::string_view link,
                          std::string_view session) {
    static constexpr const char* kKeys[4] = {
        "{\"manufacturer\":", ",\"model\":", ",\"serial\":", ",\"information\":"};
    std::string out;
    for (std::size_t k = 0; k < 4; ++k) {
        out += kKeys[k];
        append_json_string(out, identification[k]);
    }
    out += ",\"link\":";
    append_json_string(out, link);
    out += ",\"session\":";
    if (session.empty())
        out += "null";
    else
        append_json_string(out, session);
    out += '}';
    return out;
}
