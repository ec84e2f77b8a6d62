/*
 * These tests check the text conversions that readings go through before publishing: a topic level
 * made from a serial, a reading row written as JSON, a UTC time stamp and the identity JSON. Each
 * JSON text is read back by Qt's parser and compared field by field, and each time stamp is also
 * compared with Qt's own formatting, so the two writers must agree exactly.
 */
#include "publish/reading_json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Empty input becomes "unknown", and '/', '+', '#', NUL and control bytes become '_'; for example
// the six bytes x, LF, y, 0x01, z, DEL give "x_y_z_". Valid UTF-8 is kept whole, and each byte
// that is not UTF-8 becomes one '_'.
TEST(TopicLevel, ReplacesWhatTopicsReserve) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"SN123", "SN123"},
        {"", "unknown"},
        {"a/b+c#d", "a_b_c_d"},
        {std::string("x\ny\x01z\x7f", 6), "x_y_z_"},
        {std::string("a\0b", 3), "a_b"},
        {"Ü-é 7", "Ü-é 7"},
        {"\xff\xc3(", "__("}, // no UTF-8: one '_' a byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(topic_level(c.in), c.out) << c.in;
}

// The JSON, read back by Qt's parser: every field as written, every number exactly.
QJsonObject parsed(const std::string& json) {
    // A parse error fails the test but still returns the document's object, so later checks see
    // missing fields rather than a crash.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// A non-finite value must arrive as JSON null. A finite one is compared bit for bit, so a written
// number that loses even the last bit fails.
void expect_number(const QJsonValue& v, double x) {
    if (!std::isfinite(x)) {
        EXPECT_TRUE(v.isNull());
        return;
    }
    ASSERT_TRUE(v.isDouble());
    if (x == 0) // Qt's parser keeps no negative zero; the text says "-0.0"
        EXPECT_EQ(v.toDouble(), 0.0);
    else
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v.toDouble()), std::bit_cast<std::uint64_t>(x)) << x;
}

TEST(ReadingJson, CarriesEveryFieldExactly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases cover infinities, NaN, negative zero, the smallest subnormal, the largest double
    // and 0.1 + 0.2, whose exact round trip needs 17 digits. The texts hold quotes, backslashes,
    // tabs, newlines, low control bytes and non-BMP characters.
    const struct {
        double main, sub;
        std::array<std::string, 7> text;
        int source;
    } cases[] = {
        {-1.23456E-05, 1.2E+10, {"12:00:01", "-1.23456E-05", "DCV", "1.2E+10", "Hz", "", ""}, 0},
        {inf, -inf, {"t", "+OVLD", "OHM", "-OVLD", "", "", ""}, 1},
        {nan, 0.1 + 0.2, {"t", "----", "DCV", "0.30000000000000004", "", "x", "y"}, 0},
        {-0.0,
         5e-324,
         {"\"quoted\" \\back\\", "µV", "Ω ℃ 中文 😀", "tab\there", "nl\nx",
          std::string("ctl\x01\x1f", 5), "end"},
         1},
        {1.7976931348623157e308, 123456789.0, {"", "", "", "", "", "", ""}, 0},
    };
    // Because `out` is reused, a call that kept the previous case's JSON in front of its own would
    // fail the parse.
    std::string out;
    std::int64_t seq = 1;
    for (const auto& c : cases) {
        ReadingRow r;
        r.seq = seq;
        r.idx = seq * 1000;
        r.received_ms = 1'796'875'506'789 + seq;
        for (std::size_t k = 0; k < 7; ++k)
            r.text[k] = c.text[k];
        r.main_value = c.main;
        r.sub_value = c.sub;
        r.source = c.source;
        reading_json(out, "session-20261213-040506", r);
        const QJsonObject o = parsed(out);
        // The 14 keys are session, seq, index, received, main, sub, the seven texts and source.
        EXPECT_EQ(o.size(), 14);
        EXPECT_EQ(o["session"].toString(), "session-20261213-040506");
        EXPECT_EQ(o["seq"].toInteger(), seq);
        EXPECT_EQ(o["index"].toInteger(), seq * 1000);
        EXPECT_EQ(o["received"].toString(),
                  QDateTime::fromMSecsSinceEpoch(r.received_ms, Qt::UTC)
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                      'Z');
        expect_number(o["main"], c.main);
        expect_number(o["sub"], c.sub);
        const char* keys[7] = {"time",         "main_text",  "main_function", "sub_text",
                               "sub_function", "third_text", "third_function"};
        for (std::size_t k = 0; k < 7; ++k)
            EXPECT_EQ(o[keys[k]].toString().toStdString(), c.text[k]) << keys[k];
        EXPECT_EQ(o["source"].toString(), c.source ? "read-back" : "live");
        ++seq;
    }
}

TEST(ReadingJson, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    ReadingRow r;
    // The literal is split so that the \xff escape does not swallow the following 'b'.
    const std::string bad = "a\xff"
                            "b\xc3";
    r.text[0] = bad;
    std::string out;
    // An empty session is written as null, not as an empty string.
    reading_json(out, {}, r);
    const QJsonObject o = parsed(out);
    EXPECT_TRUE(o["session"].isNull());
    EXPECT_EQ(o["time"].toString(), QString::fromUtf8("a\uFFFDb\uFFFD"));
}

// The cases cover the epoch, a negative count that rounds down into 1969, a leap day, 2100 (which
// is not a leap year) and the last millisecond of year 9999.
TEST(ReadingJson, ReceivedTimeIsUtcWithMilliseconds) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951'782'400'007, "2000-02-29T00:00:00.007Z"},
        {4'107'542'399'999, "2100-02-28T23:59:59.999Z"},
        {4'107'542'400'000, "2100-03-01T00:00:00.000Z"},
        {1'796'875'506'789, "2026-12-10T04:05:06.789Z"},
        {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_iso_utc(out, c.ms);
        EXPECT_EQ(out, c.text) << c.ms;
        EXPECT_EQ(QString::fromStdString(out),
                  QDateTime::fromMSecsSinceEpoch(c.ms, Qt::UTC)
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                      'Z');
    }
}

TEST(IdentityJson, HoldsIdentificationLinkAndSession) {
    const QJsonObject o =
        parsed(identity_json({"Maker \"A\"", "M-1", "SN/1", "fw 2.0"}, "udp 10.0.0.2:5025", ""));
    EXPECT_EQ(o["manufacturer"].toString(), "Maker \"A\"");
    EXPECT_EQ(o["model"].toString(), "M-1");
    EXPECT_EQ(o["serial"].toString(), "SN/1");
    EXPECT_EQ(o["information"].toString(), "fw 2.0");
    EXPECT_EQ(o["link"].toString(), "udp 10.0.0.2:5025");
    EXPECT_TRUE(o["session"].isNull());
}

} // namespace
