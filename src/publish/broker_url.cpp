#include "publish/broker_url.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX decoded; false on a broken escape.
bool percent_decode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        const int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char want, char got) {
               return std::tolower(static_cast<unsigned char>(got)) == want;
           });
}

// The scheme of `url` for a message: only when it is one, letters, digits, '+', '-' and '.'
// before "://". Whatever else stands there may be a user's password that lacks its scheme.
std::string scheme_for_message(std::string_view url) {
    const std::size_t end = url.find("://");
    if (end == std::string_view::npos || end == 0)
        return {};
    const std::string_view scheme = url.substr(0, end);
    for (const char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    return std::string(scheme);
}

// A port that the user wrote as a number, for a message. Other text there may be part of a
// password (a user's "mqtt://bob:Secr3t" without its host) and is not repeated.
bool shows_as_number(std::string_view text) {
    return !text.empty() && text.size() <= 12 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+';
    });
}

// The UTF-8 sequence at the start of `text`: its length in bytes (1 for a byte that begins
// none) and its code point, or -1 when the bytes are not a well-formed sequence.
std::size_t next_sequence(std::string_view text, long& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t n = 1;
    code = lead;
    if (lead >= 0xF0 && lead <= 0xF7) {
        n = 4;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        n = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        n = 2;
        code = lead & 0x1F;
    } else if (lead >= 0x80) {
        code = -1;
        return 1;
    }
    if (lead > 0xF7 || n > text.size()) {
        code = -1;
        return std::min(n, text.size());
    }
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) {
            code = -1;
            return i;
        }
        code = (code << 6) | (b & 0x3F);
    }
    return n;
}

// Why the broker library would refuse to publish on a topic under `prefix`, or "" when it
// would not. Before it publishes it checks the topic (wildcards, length) and its UTF-8, which
// refuses control characters (U+0000 to U+001F, U+007F to U+009F), non-characters (U+FDD0 to
// U+FDEF and each plane's last two, U+xFFFE and U+xFFFF) and bytes that are not UTF-8. Each
// character is put to the library's own UTF-8 check, so that the two never disagree, and the
// first one it refuses is named.
std::string refused_in_topic(std::string_view prefix) {
    for (std::size_t at = 0; at < prefix.size();) {
        long code = 0;
        const std::size_t n = next_sequence(prefix.substr(at), code);
        if (code < 0 || mosquitto_validate_utf8(prefix.data() + at, int(n)) != MOSQ_ERR_SUCCESS) {
            char text[96];
            if (code < 0)
                std::snprintf(text, sizeof text,
                              "the topic prefix is not UTF-8 (byte 0x%02X at position %zu)",
                              static_cast<unsigned>(static_cast<unsigned char>(prefix[at])),
                              at + 1);
            else
                std::snprintf(text, sizeof text,
                              "the topic prefix may not hold the character U+%04lX", code);
            return text;
        }
        at += n;
    }
    if (mosquitto_pub_topic_check2(prefix.data(), prefix.size()) != MOSQ_ERR_SUCCESS)
        return "the topic prefix is not one that MQTT brokers take (too long)";
    return {};
}

std::optional<BrokerUrl> fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<BrokerUrl> parse_broker_url(const std::string& url, std::string* error) {
    BrokerUrl b;
    std::string_view rest(url);
    // A scheme is the same in any case, as in every URL.
    if (starts_with_nocase(rest, "mqtt://")) {
        rest.remove_prefix(7);
    } else if (starts_with_nocase(rest, "mqtts://")) {
        rest.remove_prefix(8);
        b.tls = true;
        b.port = 8883;
    } else {
        // The address may hold a password: only a scheme is repeated, never the rest.
        const std::string scheme = scheme_for_message(url);
        return fail(error, "the broker address must begin with mqtt:// or mqtts://" +
                               (scheme.empty() ? std::string() : ", not " + scheme + "://"));
    }

    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    // A password that holds a '/' ends the host part early: what follows would be taken for a
    // host, a port and a topic prefix, and shown as such. An '@' after a '/' is therefore
    // refused, whatever it belongs to.
    if (path.find('@') != std::string_view::npos)
        return fail(error, "the broker address has an '@' after a '/': write a '/' in the user "
                           "name or password as %2F (a topic prefix cannot hold an '@')");

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const std::size_t colon = userinfo.find(':');
        if (!percent_decode(userinfo.substr(0, colon), b.user) ||
            (colon != std::string_view::npos &&
             !percent_decode(userinfo.substr(colon + 1), b.password)))
            return fail(error, "the user or password of the broker address has a broken %-escape");
        if (b.user.empty())
            return fail(error, "the broker address has an '@' but no user name before it");
    }

    std::string_view port_text;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return fail(error, "the IPv6 address of the broker lacks its closing ']'");
        b.host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return fail(error, "unexpected text after the broker's IPv6 address");
        if (!after.empty())
            port_text = after.substr(1);
        if (after == ":")
            return fail(error, "the broker address has a ':' but no port number");
    } else {
        const std::size_t colon = authority.find(':');
        b.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty())
                return fail(error, "the broker address has a ':' but no port number");
        }
    }
    if (b.host.empty())
        return fail(error, "the broker address has no host name");
    if (!port_text.empty()) {
        int port = 0;
        const auto [end, ec] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
            port > 65535)
            return fail(error, "the broker's port must be a number from 1 to 65535" +
                                   (shows_as_number(port_text) ? ", not " + std::string(port_text)
                                                               : std::string()));
        b.port = port;
    }

    while (path.ends_with('/'))
        path.remove_suffix(1);
    if (!path.empty()) {
        for (const char c : path)
            if (c == '+' || c == '#')
                return fail(error, "the topic prefix may not hold the wildcards '+' or '#'");
        if (std::string why = refused_in_topic(path); !why.empty())
            return fail(error, std::move(why));
        b.prefix = path;
    }

    if (!b.user.empty() && b.password.empty())
        if (const char* env = std::getenv("TELVANE_MQTT_PASSWORD"))
            b.password = env;
    return b;
}
