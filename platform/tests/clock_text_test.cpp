/*
 * Checks the platform layer's time and text helpers: English clock text under any process locale,
 * today's date in the local zone, the clocks, printf into strings of any length, Windows-1252 to
 * and from UTF-8, ASCII case and line splitting. LocalTimeTest pins TZ to UTC0 for each of its
 * tests, so the worked instant reads as the same wall time on any machine.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/clock.h"
#include "platform/tests/scratch.h"
#include "platform/text.h"

namespace qx::platform {
namespace {

constexpr std::time_t kTuesday = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

class LocalTimeTest : public ::testing::Test {
  protected:
    // The tz member is set before SetUp runs; tzset makes the C time functions read that TZ rather
    // than one they read earlier.
    void SetUp() override { ::tzset(); }
    void TearDown() override { ::tzset(); }
    kit::ScopedEnv tz{"TZ", "UTC0"};
};

TEST_F(LocalTimeTest, TextIsEnglishWhateverTheLocale) {
    // The process locale does not matter; set one that is not "C" if there is one.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(FormatLocalTime("%A, %B %d, %Y %H:%M:%S", kTuesday),
              "Tuesday, November 14, 2023 22:13:20");
    EXPECT_EQ(FormatLocalTime("%a %b %p", kTuesday), "Tue Nov PM");
    std::setlocale(LC_ALL, "C");
    // strftime returns 0 both for an empty result and for a buffer that is too small, so an empty
    // format must still give empty text.
    EXPECT_EQ(FormatLocalTime("", kTuesday), "");
    // The 500 characters ahead of the year make a result longer than a small first buffer would
    // hold.
    std::string longFormat(500, 'x');
    longFormat += "%Y";
    EXPECT_EQ(FormatLocalTime(longFormat.c_str(), kTuesday), std::string(500, 'x') + "2023");
}

TEST_F(LocalTimeTest, TodayFollowsTheLocalZone) {
    EXPECT_EQ(TodayAsNumber(kTuesday), 20231114);
    // No tzset follows, so TodayAsNumber and FormatLocalTime are expected to pick up the new TZ
    // themselves; 22:13 UTC plus three hours is 01:13 on the next day.
    kit::ScopedEnv east("TZ", "XST-3");  // three hours ahead: already the 15th
    EXPECT_EQ(TodayAsNumber(kTuesday), 20231115);
    EXPECT_EQ(FormatLocalTime("%H:%M", kTuesday), "01:13");
}

TEST(Clocks, MoveForward) {
    std::uint64_t a = PerformanceCounter();
    std::uint64_t b = PerformanceCounter();
    EXPECT_LE(a, b);
    SystemClock& clock = SystemClock::Instance();
    EXPECT_GT(clock.WallSeconds(), kTuesday);
    // Starting from 100 and 999, one millisecond takes the monotonic count to 1000 and the wall
    // seconds to 101.
    FakeClock fake(100, 999);
    fake.AdvanceMs(1);
    EXPECT_EQ(fake.MonotonicMs(), 1000u);
    EXPECT_EQ(fake.WallSeconds(), 101);
}

TEST(Text, PrintfOfAnyLength) {
    // 0x1FEDA already has five hex digits, so %05X adds no leading zero.
    EXPECT_EQ(StrPrintf("%05X Len:%d", 0x1FEDA, 3), "1FEDA Len:3");
    std::string big(10000, 'q');
    EXPECT_EQ(StrPrintf("<%s>", big.c_str()), "<" + big + ">");
    EXPECT_EQ(StrPrintf("%s", ""), "");
}

TEST(Text, Windows1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);

    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character; they map to the C1 control
    // of the same number, which is what lets all 256 bytes round-trip.
    const Case cases[] = {
        {0x41, "A"},      {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x8D, "\u008D"}, {0x8F, "\u008F"},
        {0x90, "\u0090"}, {0x9D, "\u009D"}, {0x92, "\u2019"}, {0x99, "\u2122"}, {0x9F, "\u0178"},
        {0xA0, "\u00A0"}, {0xB0, "\u00B0"}, {0xE9, "\u00E9"}, {0xFF, "\u00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        std::string one(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf8(one), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), one);
    }
}

TEST(Text, Utf8WithoutAWindows1252ByteIsReplaced) {
    struct Case {
        std::string utf8;
        std::string cp1252;
    };
    const Case cases[] = {
        {"25\u00B0C",
         "25\xB0"
         "C"},
        {"\u65E5\u672C", "??"},   // no such characters
        {"\u0080", "?"},          // a C1 control Windows-1252 gives a character to
        {"\xC3", "?"},            // cut short
        {"\xC0\xAF", "??"},       // overlong '/'
        {"\xED\xA0\x80", "???"},  // surrogate
        {"a\xFF"
         "b",
         "a?b"},
        {"\xF0\x9F\x98\x80", "?"},  // outside the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
    // The second argument takes the place of the default '?'.
    EXPECT_EQ(Utf8ToCp1252("\u65E5", '_'), "_");
}

TEST(Text, CaseAndLines) {
    EXPECT_EQ(ToLowerAscii("RVC\\RVCManager \xC9"), "rvc\\rvcmanager \xC9");
    EXPECT_EQ(ToUpperAscii("-noupdates \xE9"), "-NOUPDATES \xE9");

    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        Lines lines;
    };
    // A final line terminator adds no empty line, an empty line between two others is kept, and a
    // lone CR ends a line just as LF and CRLF do.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\r\n", {""}},
        {"old\rmac\r", {"old", "mac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

}  // namespace
}  // namespace qx::platform
