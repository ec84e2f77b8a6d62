#pragma once

#include <optional>
#include <string>

// A broker address as the user gives it: mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX], or
// mqtts:// for TLS. User and password may be percent-encoded (an '@' or ':' in a password).
struct BrokerUrl {
    bool tls = false;
    std::string user, password; // empty user: connect without one
    std::string host;           // without the brackets of an IPv6 address
    int port = 1883;
    std::string prefix = "telvane"; // first topic levels, no leading or trailing '/'
};

// The broker of `url`, or nothing with `error` set to one line that says what is wrong. A user
// without a password in the URL takes the password from TELVANE_MQTT_PASSWORD when it is set,
// so that it need not show in the process list.
std::optional<BrokerUrl> parse_broker_url(const std::string& url, std::string* error);
