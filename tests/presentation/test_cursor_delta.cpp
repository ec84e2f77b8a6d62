#include "presentation/cursor_delta.h"
#include "protocol/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(CursorDelta, ValueDifferencesReadAsTheReadingsDo) {
    struct Case {
        double a, b;
        const char* shown;
    };
    const Case cases[] = {
        {1.2345, 1.234, "0.0005"}, // the raw subtraction leaves 0.000499999999999945
        {0.3, 0.1, "0.2"},         // and 0.19999999999999998 here
        {1.5e-6, 1.2e-6, "3E-7"},  // tiny readings keep their digits
        {-2.5, 1, "-3.5"},         {1000000.001, 1000000, "0.001"}, {7, 7, "0"}, {1e20, 1, "1E20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(general_text(value_difference(c.a, c.b), QLatin1Char('.')),
                  QString::fromLatin1(c.shown))
            << c.a << " - " << c.b;
}

TEST(CursorDelta, TimeDifferencesShowWholeDaysInFront) {
    struct Case {
        std::int64_t seconds;
        const char* shown;
    };
    const Case cases[] = {
        {0, "0:00:00"},
        {12, "0:00:12"},
        {-12, "-0:00:12"},
        {7323, "2:02:03"},
        {86399, "23:59:59"},
        {86400, "1 d 0:00:00"},
        {205200, "2 d 9:00:00"},
        {-205201, "-2 d 9:00:01"},
        {INT64_MIN, "-106751991167300 d 15:30:08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_difference_text(c.seconds), QString::fromLatin1(c.shown)) << c.seconds;
}

} // namespace
