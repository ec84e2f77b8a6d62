// The window against an instrument that is already streaming readings: a run of the logger or
// an earlier session left it so. Check names it between its readings.
#include "e2e/e2e_window.h"

namespace {

class StreamingCheck : public E2eWindow, public ::testing::WithParamInterface<Link> {
protected:
    void expect_identified() {
        EXPECT_EQ(field("edt_Manu_F"), QStringLiteral("Telvane Instruments"));
        EXPECT_EQ(field("edt_Model"), QStringLiteral("TDL-20"));
        EXPECT_EQ(field("edt_SN"), QStringLiteral("0451207"));
        EXPECT_EQ(field("edt_Remark"), QStringLiteral("FW1.03"));
    }

    // Whether the reply memo shows at least `n` reading lines ("M+..." lines of DCV).
    bool memo_shows_readings(int n) {
        return memo().filter(QRegularExpression(QStringLiteral("^M[+-]\\d"))).size() >= n;
    }
};

TEST_P(StreamingCheck, CheckTakesTheAnswerFromBetweenTheReadings) {
    ASSERT_NO_FATAL_FAILURE(start(sim_args(GetParam(), {"--rate", "50"})));
    ASSERT_NO_FATAL_FAILURE(connect_to(GetParam()));
    // The instrument streams before anything asks it who it is.
    ASSERT_NO_FATAL_FAILURE(send_line(QStringLiteral("READ:GOON")));
    ASSERT_TRUE(wait_for([&] { return memo_shows_readings(10); }, 15000));
    EXPECT_EQ(rows(), 0); // readings are not on in the window yet

    ASSERT_NO_FATAL_FAILURE(click("btn_Check"));
    ASSERT_NO_FATAL_FAILURE(expect_identified());

    // Quick Start against the same stream: every row is a whole reading, none the tail of
    // one cut off by the start; then Check again while the readings are on.
    ASSERT_NO_FATAL_FAILURE(quick_start(20));
    for (int r = 1; r <= rows(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, Col::ColMainFunc), QStringLiteral("DCV"));
        EXPECT_NEAR(cell(r, Col::ColMain).toDouble(), 1.2345, 0.2);
    }
    ASSERT_NO_FATAL_FAILURE(click("btn_Check"));
    ASSERT_NO_FATAL_FAILURE(expect_identified());
}

INSTANTIATE_TEST_SUITE_P(E2e, StreamingCheck, ::testing::Values(Link::Serial, Link::Network),
                         link_name);

} // namespace
