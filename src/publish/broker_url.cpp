#include "publish/broker_url.h"

#include <charconv>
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

std::optional<BrokerUrl> fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<BrokerUrl> parse_broker_url(const std::string& url, std::string* error) {
    BrokerUrl b;
    std::string_view rest(url);
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        b.tls = true;
        b.port = 8883;
    } else {
        return fail(error, "the broker address must begin with mqtt:// or mqtts://: " + url);
    }

    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash + 1);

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
            return fail(error, "the broker's port must be a number from 1 to 65535, not \"" +
                                   std::string(port_text) + "\"");
        b.port = port;
    }

    while (path.ends_with('/'))
        path.remove_suffix(1);
    if (!path.empty()) {
        for (const char c : path) {
            if (c == '+' || c == '#')
                return fail(error, "the topic prefix may not hold the wildcards '+' or '#'");
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return fail(error, "the topic prefix may not hold control characters");
        }
        b.prefix = path;
    }

    if (!b.user.empty() && b.password.empty())
        if (const char* env = std::getenv("TELVANE_MQTT_PASSWORD"))
            b.password = env;
    return b;
}
