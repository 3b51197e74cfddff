/*
 * Checks that DateTimeFrame::AtWallSecond turns a count of seconds since 1970 into the eight frame
 * bytes each case lists, and that ClockUnread gives the same bytes as a second no calendar can
 * hold. The fixture forces the process time zone to UTC before each case and restores the earlier
 * setting afterwards, so the expected calendar fields hold on any machine.
 */
#include "rvc/date_time_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

using qx::rvc::DateTimeFrame;
using Data = std::array<std::uint8_t, 8>;

// The local time zone is UTC for these cases; the previous one comes back.
class DateTimeFrameTest : public ::testing::Test {
  protected:
    // The old TZ is copied into a string before setenv overwrites it. tzset makes the C library
    // re-read the zone.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            savedTz_ = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            // With no saved value, TZ is removed rather than set to anything, and tzset runs again
            // so later tests see the process's own zone.
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> savedTz_;
};

TEST_F(DateTimeFrameTest, ExactBytesForAWallClockSecond) {
    struct Case {
        const char* what;
        std::int64_t when;
        Data data;
    };
    // The year byte is the year modulo 100 (1850 gives 50, 2100 gives 0). The weekday runs from 1
    // for Sunday to 7 for Saturday. 0x1F and 0x0E are simply 31 and 14.
    const Case cases[] = {
        {"1999-12-31 23:59:59, a Friday", 946684799, {99, 12, 31, 6, 23, 59, 59, 0xFF}},
        {"2000-01-01 00:00:00, a Saturday", 946684800, {0, 1, 1, 7, 0, 0, 0, 0xFF}},
        {"2000-02-29 12:30:45, a Tuesday", 951827445, {0, 2, 29, 3, 12, 30, 45, 0xFF}},
        {"2031-01-05 14:07:09, a Sunday", 1925388429, {0x1F, 1, 5, 1, 0x0E, 7, 9, 0xFF}},
        {"2099-12-31 23:59:59, a Thursday", 4102444799, {99, 12, 31, 5, 23, 59, 59, 0xFF}},
        {"2100-01-01 00:00:00, a Friday", 4102444800, {0, 1, 1, 6, 0, 0, 0, 0xFF}},
        {"1850-06-01, a year before 1900", -3773779200, {50, 6, 1, 7, 0, 0, 0, 0xFF}},
        {"a second no calendar holds",
         std::numeric_limits<std::int64_t>::max(),
         {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DateTimeFrame::AtWallSecond(c.when).data, c.data);
    }
    EXPECT_EQ(DateTimeFrame::ClockUnread().data, (Data{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
