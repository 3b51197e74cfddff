/*
 * Checks the clock formatters against one fixed eight-byte clock value, against all-0xFF "no data"
 * values, and against single bytes changed from the fixed value. A value-parameterized suite
 * compares formatted text for each formatter and case. A separate test confirms that parsing text
 * into a clock value is refused. The byte roles the cases rely on are year at 0, month at 1, day
 * at 2, weekday at 3, hour at 4, minute at 5, second at 6 and time zone at 7.
 */
#include <gtest/gtest.h>

#include "caldrin/dictionary/clock_formatters.h"
#include "toolkit/values/tests/value_test_util.h"

using namespace qx::caldrin;

using namespace qx::values;

namespace {

using qx::values::test::Bytes;
using qx::values::test::FormatOf;

// One formatter of each clock kind, shared by all cases; ClockCase keeps raw pointers to them, so
// they must outlive the suite.
const ValueMakerClock_2400 k2400;
const ValueMakerClock_1200XM k1200;
const ValueMakerClock_240000 k240000;
const ValueMakerClock_120000XM k120000;
const ValueMakerClock_DOWMONDDYYYY kLongDate;
const ValueMakerClock_MMDDYY kShortDate;
const ValueMakerClockAll kAll;

// 2036, March 15, Thursday, 13:30:45, time zone byte 252.
const Bytes kThursday = {0x24, 0x03, 0x0F, 0x05, 0x0D, 0x1E, 0x2D, 0xFC};
// Eight 0xFF bytes, the value each clock byte holds before any frame; every format turns it into
// its dashed placeholder.
const Bytes kNoData(8, 0xFF);

// Takes the bytes by value, so kThursday stays unchanged and each case gets its own copy with one
// byte replaced; index must lie inside the value.
Bytes With(Bytes bytes, std::size_t index, std::uint8_t value) {
    bytes[index] = value;
    return bytes;
}

struct ClockCase {
    const ValueMaker* maker;
    Bytes value;
    const char* text;
};

class ClockFormat : public testing::TestWithParam<ClockCase> {};

// FormatOf runs the case's formatter over its bytes; the text must match exactly, including
// leading spaces on single-digit twelve-hour hours.
TEST_P(ClockFormat, ShowsText) {
    EXPECT_EQ(FormatOf(*GetParam().maker, GetParam().value), GetParam().text);
}

// The changed-byte cases show that the twelve-hour clock maps hour 0 to "12 AM", 12 to "12 PM",
// and takes 25 as 1 PM. A weekday byte of 0 or 8 names no day. An empty value prints the no-data
// form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockFormat,
    testing::Values(
        ClockCase{&kAll, kThursday, "Thu Mar 15, 2036  1:30:45 PM [252]"},
        ClockCase{&k1200, kThursday, " 1:30 PM"}, ClockCase{&k2400, kThursday, "13:30"},
        ClockCase{&k240000, kThursday, "13:30:45"}, ClockCase{&k120000, kThursday, " 1:30:45 PM"},
        ClockCase{&kShortDate, kThursday, " 3:15:36"},
        ClockCase{&kLongDate, kThursday, "Thu Mar 15, 2036"},
        // Before any frame every byte is 0xFF.
        ClockCase{&kAll, kNoData, "---"}, ClockCase{&k2400, kNoData, "--:--"},
        ClockCase{&k1200, kNoData, "--:-- --"}, ClockCase{&k240000, kNoData, "--:--:--"},
        ClockCase{&k120000, kNoData, "--:--:-- --"}, ClockCase{&kShortDate, kNoData, "--//--//--"},
        ClockCase{&kLongDate, kNoData, "--- --- --, ----"},
        // Midnight and noon on the twelve-hour clock; hour 25 is not refused.
        ClockCase{&k1200, With(kThursday, 4, 0), "12:30 AM"},
        ClockCase{&k1200, With(kThursday, 4, 12), "12:30 PM"},
        ClockCase{&k1200, With(kThursday, 4, 25), " 1:30 PM"},
        // Month 0 names "---"; 13 fails the date test.
        ClockCase{&kLongDate, With(kThursday, 1, 0), "Thu --- 15, 2036"},
        ClockCase{&kLongDate, With(kThursday, 1, 13), "--- --- --, ----"},
        ClockCase{&kShortDate, With(kThursday, 1, 13), "--//--//--"},
        ClockCase{&kLongDate, With(kThursday, 3, 0), "--- Mar 15, 2036"},
        ClockCase{&kLongDate, With(kThursday, 3, 8), "--- Mar 15, 2036"},
        // Each format guards only its own test.
        ClockCase{&kAll, With(kThursday, 5, 0xFF), "Thu Mar 15, 2036  1:255:45 PM [252]"},
        ClockCase{&k2400, With(kThursday, 1, 0xFF), "13:30"}, ClockCase{&k2400, Bytes{}, "--:--"}));

// Both formatters refuse text, so a clock value can be shown but not set from typed input.
TEST(ClockFormatters, ParseNothing) {
    Bytes value(8, 0);
    EXPECT_FALSE(kAll.Parse("13:30", value));
    EXPECT_FALSE(k2400.Parse("13:30", value));
}

}  // namespace
