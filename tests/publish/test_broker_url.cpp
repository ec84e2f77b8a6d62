#include "publish/broker_url.h"
#include "publish/mqtt_publisher.h"

#include <mosquitto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string_view>

namespace {

struct GoodCase {
    const char* url;
    bool tls;
    const char *user, *password, *host;
    int port;
    const char* prefix;
};

void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.url;
}

class BrokerUrlGood : public testing::TestWithParam<GoodCase> {};

TEST_P(BrokerUrlGood, GivesEachPart) {
    const GoodCase& c = GetParam();
    unsetenv("TELVANE_MQTT_PASSWORD");
    std::string error = "untouched";
    const auto b = parse_broker_url(c.url, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->tls, c.tls);
    EXPECT_EQ(b->user, c.user);
    EXPECT_EQ(b->password, c.password);
    EXPECT_EQ(b->host, c.host);
    EXPECT_EQ(b->port, c.port);
    EXPECT_EQ(b->prefix, c.prefix);
    EXPECT_EQ(MqttPublisher::check_url(c.url), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerUrlGood,
    testing::Values(
        GoodCase{"mqtt://broker", false, "", "", "broker", 1883, "telvane"},
        GoodCase{"mqtts://broker", true, "", "", "broker", 8883, "telvane"},
        GoodCase{"mqtt://10.0.0.5:1884/lab", false, "", "", "10.0.0.5", 1884, "lab"},
        GoodCase{"mqtts://ann:s3cret@h.example:9000/lab/bench2/", true, "ann", "s3cret",
                 "h.example", 9000, "lab/bench2"},
        GoodCase{"mqtt://ann@h", false, "ann", "", "h", 1883, "telvane"},
        // An '@' and a ':' in a password, percent-encoded; the host follows the last '@'.
        GoodCase{"mqtt://a%40b:p%3Aw%40d@h/", false, "a@b", "p:w@d", "h", 1883, "telvane"},
        GoodCase{"mqtt://[::1]:1999/x", false, "", "", "::1", 1999, "x"},
        GoodCase{"mqtt://[fe80::1]", false, "", "", "fe80::1", 1883, "telvane"},
        // A scheme in any case, as in every URL.
        GoodCase{"MQTT://bob:Secr3t@h:1999/lab", false, "bob", "Secr3t", "h", 1999, "lab"},
        GoodCase{"Mqtts://h", true, "", "", "h", 8883, "telvane"},
        // A '/' in a password, percent-encoded.
        GoodCase{"mqtt://bob:a%2Fb@h", false, "bob", "a/b", "h", 1883, "telvane"},
        // Characters that brokers take in a topic, next to ones they refuse.
        GoodCase{"mqtt://h/caf\xC3\xA9/\xC2\xA0/\xEF\xB7\x8F\xEF\xB7\xB0/\xEF\xBF\xBD", false, "",
                 "", "h", 1883, "caf\xC3\xA9/\xC2\xA0/\xEF\xB7\x8F\xEF\xB7\xB0/\xEF\xBF\xBD"}));

class BrokerUrlBad : public testing::TestWithParam<const char*> {};

TEST_P(BrokerUrlBad, SaysWhatIsWrongOnOneLine) {
    const std::string error = MqttPublisher::check_url(GetParam());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokerUrlBad,
                         testing::Values("", "broker:1883", "http://broker", "MQTT//broker",
                                         "mqtt://", "mqtt://:1883", "mqtt://h:", "mqtt://h:0",
                                         "mqtt://h:65536", "mqtt://h:12ab", "mqtt://h:-1",
                                         "mqtt://@h", "mqtt://u:%4@h", "mqtt://u:%zz@h",
                                         "mqtt://[::1", "mqtt://[::1]x", "mqtt://h/a/+/b",
                                         "mqtt://h/#", "mqtt://h/a\tb", "mqtt://h/a@b"));

// The messages go to the system's log under the service: no part of a password may show in
// one, wherever the password stands and whatever it holds.
struct Secret {
    const char* url;
    const char* password;
};

void PrintTo(const Secret& c, std::ostream* os) {
    *os << c.url;
}

class BrokerUrlSecret : public testing::TestWithParam<Secret> {};

TEST_P(BrokerUrlSecret, NoPartOfThePasswordShows) {
    const Secret& c = GetParam();
    unsetenv("TELVANE_MQTT_PASSWORD");
    std::string error;
    const auto b = parse_broker_url(c.url, &error);
    // Every piece of three characters of the password, and the digits of a numeric one.
    const std::string_view password(c.password);
    const auto shows = [&](const std::string& text) {
        for (std::size_t i = 0; i + 3 <= password.size(); ++i)
            if (text.find(password.substr(i, 3)) != std::string::npos)
                return true;
        return false;
    };
    if (!b) {
        EXPECT_FALSE(shows(error)) << error;
        return;
    }
    // Taken: the password went nowhere else, where a message would show it.
    EXPECT_EQ(b->password, c.password);
    EXPECT_FALSE(shows(b->host + ":" + std::to_string(b->port) + "/" + b->prefix + " " + b->user))
        << b->host << " " << b->prefix;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerUrlSecret,
    testing::Values(
        Secret{"MQTT://bob:Zq8Jx3@broker:1883/lab", "Zq8Jx3"},
        Secret{"MQTTS://bob:Zq8Jx3@broker", "Zq8Jx3"}, Secret{"http://bob:Zq8Jx3@broker", "Zq8Jx3"},
        Secret{"bob:Zq8Jx3@broker", "Zq8Jx3"}, Secret{"mqtt:/bob:Zq8Jx3@broker", "Zq8Jx3"},
        Secret{"mqtt//bob:Zq8Jx3@broker", "Zq8Jx3"}, Secret{"mqtt://bob:Zq8/Jx3@broker", "Zq8/Jx3"},
        Secret{"MQTT://bob:Zq8/Jx3@broker/lab", "Zq8/Jx3"},
        Secret{"mqtt://bob:/Zq8Jx3@broker", "/Zq8Jx3"},
        Secret{"mqtt://bob:Zq8Jx3/@broker", "Zq8Jx3/"},
        Secret{"mqtt://bob:Zq8/Jx3/Wv5@broker:1999/lab", "Zq8/Jx3/Wv5"},
        Secret{"mqtt://bob:4711/0815@broker", "4711/0815"},
        Secret{"mqtt://bob:99999/1@broker", "99999/1"}, Secret{"mqtt://bob:Zq8Jx3", "Zq8Jx3"},
        Secret{"mqtt://bob:Zq8Jx3@", "Zq8Jx3"}, Secret{"mqtt://bob:Zq8Jx3@broker:12ab", "Zq8Jx3"},
        Secret{"mqtt://bob:Zq8%zzJx3@broker", "Zq8%zzJx3"},
        Secret{"mqtt://bob:Zq8Jx3@[::1", "Zq8Jx3"},
        Secret{"mqtt://bob:Zq8Jx3@broker/a+b", "Zq8Jx3"},
        Secret{"mqtt://bob:Zq8Jx3@broker/a\xC2\x85z", "Zq8Jx3"},
        Secret{"mqtt://bob:Zq8@Jx3@broker", "Zq8@Jx3"},
        Secret{"mqtt://bob:Zq8@Jx3/Wv5@broker", "Zq8@Jx3/Wv5"}));

// A topic prefix holds only what the broker library takes in a topic: each character it
// refuses is refused here, when the address is given, and named.
struct Refused {
    const char* character; // UTF-8
    const char* named;
};

TEST(BrokerUrl, APrefixWithACharacterBrokersRefuseIsRefusedNamingIt) {
    const Refused cases[] = {
        {"\x07", "U+0007"},
        {"\x7F", "U+007F"},
        {"\xC2\x80", "U+0080"},
        {"\xC2\x85", "U+0085"},
        {"\xC2\x9F", "U+009F"},
        {"\xEF\xB7\x90", "U+FDD0"},
        {"\xEF\xB7\xAF", "U+FDEF"},
        {"\xEF\xBF\xBE", "U+FFFE"},
        {"\xEF\xBF\xBF", "U+FFFF"},
        {"\xF0\x9F\xBF\xBE", "U+1FFFE"},
        {"\xF4\x8F\xBF\xBF", "U+10FFFF"},
        {"\xFF", "not UTF-8"},
        {"\xC3", "not UTF-8"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string url = std::string("mqtt://h/lab/a") + c.character + "b";
        const std::string error = MqttPublisher::check_url(url);
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

// Every code point, put in a prefix, is refused exactly when the library refuses it in a topic
// to publish on ('@' aside: it is refused in any prefix for the password's sake).
TEST(BrokerUrl, ThePrefixCheckAgreesWithTheBrokerLibraryOnEveryCharacter) {
    std::string url, topic;
    int disagree = 0;
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        if ((code >= 0xD800 && code <= 0xDFFF) || code == U'@')
            continue;
        std::string utf8;
        if (code < 0x80) {
            utf8 = char(code);
        } else if (code < 0x800) {
            utf8 = {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
        } else if (code < 0x10000) {
            utf8 = {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)),
                    char(0x80 | (code & 0x3F))};
        } else {
            utf8 = {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                    char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        }
        topic = "lab/a" + utf8 + "b";
        url = "mqtt://h/" + topic;
        // What the library's publish checks before it sends.
        const bool library_takes =
            mosquitto_pub_topic_check(topic.c_str()) == MOSQ_ERR_SUCCESS &&
            mosquitto_validate_utf8(topic.c_str(), int(topic.size())) == MOSQ_ERR_SUCCESS;
        const bool we_take = parse_broker_url(url, nullptr).has_value();
        if (library_takes != we_take && ++disagree <= 5)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(code)
                          << (library_takes ? " taken by the library, refused here"
                                            : " refused by the library, taken here");
    }
    EXPECT_EQ(disagree, 0);
}

TEST(BrokerUrl, PasswordComesFromTheEnvironmentWhenTheUrlHasNone) {
    setenv("TELVANE_MQTT_PASSWORD", "from-env", 1);
    EXPECT_EQ(parse_broker_url("mqtt://ann@h", nullptr)->password, "from-env");
    // The URL's own password wins; without a user there is nobody to log in.
    EXPECT_EQ(parse_broker_url("mqtt://ann:inline@h", nullptr)->password, "inline");
    EXPECT_EQ(parse_broker_url("mqtt://h", nullptr)->password, "");
    unsetenv("TELVANE_MQTT_PASSWORD");
}

} // namespace
