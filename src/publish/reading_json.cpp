#include "publish/reading_json.h"

#include <charconv>
#include <cmath>
#include <ctime>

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
    std::int64_t s = unix_ms / 1000, ms = unix_ms % 1000;
    if (ms < 0) {
        ms += 1000;
        --s;
    }
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    out.append(buf, n);
    out += '.';
    out += char('0' + ms / 100);
    out += char('0' + ms / 10 % 10);
    out += char('0' + ms % 10);
    out += 'Z';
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
