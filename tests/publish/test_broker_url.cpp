#include "publish/broker_url.h"
#include "publish/mqtt_publisher.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct GoodCase {
    const char* url;
    bool tls;
    const char *user, *password, *host;
    int port;
    const char* prefix;
};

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
        GoodCase{"mqtt://[fe80::1]", false, "", "", "fe80::1", 1883, "telvane"}));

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
                                         "mqtt://h/#", "mqtt://h/a\tb"));

TEST(BrokerUrl, PasswordComesFromTheEnvironmentWhenTheUrlHasNone) {
    setenv("TELVANE_MQTT_PASSWORD", "from-env", 1);
    EXPECT_EQ(parse_broker_url("mqtt://ann@h", nullptr)->password, "from-env");
    // The URL's own password wins; without a user there is nobody to log in.
    EXPECT_EQ(parse_broker_url("mqtt://ann:inline@h", nullptr)->password, "inline");
    EXPECT_EQ(parse_broker_url("mqtt://h", nullptr)->password, "");
    unsetenv("TELVANE_MQTT_PASSWORD");
}

} // namespace
