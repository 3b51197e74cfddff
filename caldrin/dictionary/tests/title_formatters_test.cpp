/*
 * Checks each title formatter by giving it the name "nm" and a built frame, then comparing the
 * whole title it returns. The parameterized suite pairs a formatter with a frame and its expected
 * title, and covers the branches of the formatters. Some frames are shorter than the bytes a
 * formatter reads, and for those the missing bytes come in as 0xFF. Three plain tests then cover
 * the instance-number tag, a name that holds '%', and the lookup from kind to formatter.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "caldrin/dictionary/title_formatters.h"

namespace {

using namespace qx::caldrin::dict;

// A received message; a short one reads 0xFF past its end.
struct TestFrame {
    // Message identifier handed to FrameData; only the Destination and NamedPair formatters read
    // it, and then only its low byte.
    std::uint32_t dgn;
    std::vector<std::uint8_t> data;
    FrameData view() const { return FrameData(dgn, data); }
};

// Builds a frame from a brace list so the table below keeps one line per case.
TestFrame Frame(std::uint32_t dgn, std::initializer_list<std::uint8_t> data) {
    return TestFrame{dgn, data};
}

// One table row: the formatter under test, the frame it reads and the exact title expected for the
// name "nm".
struct TitleCase {
    InstanceTitleFormatter formatter;
    TestFrame record;
    const char* title;
};

class TitleFormat : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleFormat, TitlesTheLine) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(c.formatter("nm", c.record.view()), c.title);
}

// Identifier for the rows whose formatter ignores it; the Destination and NamedPair rows use their
// own values instead.
constexpr std::uint32_t kDgn = 0x1FFFD;

// Short frames exercise the 0xFF fill: Frame(kDgn, {}) gives instance 255. For Generator,
// Frame(kDgn, {0x03}) reads byte 1 as 0xFF, which is at least 0x80, so it falls back to instance
// 3. For Hex32, {0x78, 0x56} gives FFFF5678.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleFormat,
    testing::Values(
        TitleCase{&FormatTitlePlain, Frame(kDgn, {1}), "nm"},
        TitleCase{&FormatTitleInstance, Frame(kDgn, {1, 2}), "nm [  1]"},
        TitleCase{&FormatTitleInstance, Frame(kDgn, {}), "nm [255]"},
        TitleCase{&FormatTitleSecondInstance, Frame(kDgn, {1, 2}), "nm [  2]"},
        TitleCase{&FormatTitleSecondInstance, Frame(kDgn, {1}), "nm [255]"},
        TitleCase{&FormatTitleDestination, Frame(0x0EA42, {}), "nm [ 66]"},
        TitleCase{&FormatTitleGenerator, Frame(kDgn, {0x00, 0x05}), "nm [G05]"},
        TitleCase{&FormatTitleGenerator, Frame(kDgn, {0x03, 0x80}), "nm [  3]"},
        TitleCase{&FormatTitleGenerator, Frame(kDgn, {0x03}), "nm [  3]"},
        TitleCase{&FormatTitleInstancePair, Frame(kDgn, {1, 3}), "nm [  1:  3]"},
        TitleCase{&FormatTitleIndexedPair, Frame(kDgn, {7, 9, 0, 0, 0x0E}), "nm [  7]"},
        TitleCase{&FormatTitleIndexedPair, Frame(kDgn, {7, 9, 0, 0, 0x2D}), "nm [13:009]"},
        TitleCase{&FormatTitleIndexedPair, Frame(kDgn, {7, 9}), "nm [  7]"},
        TitleCase{&FormatTitleIndexedPair3, Frame(kDgn, {7, 9, 0, 0x01}), "nm [01:009]"},
        TitleCase{&FormatTitleDCSource, Frame(kDgn, {1, 0, 0}), "nm [  1:Vdc]"},
        TitleCase{&FormatTitleDCSource, Frame(kDgn, {1, 0, 5}), "nm [  1: QT]"},
        TitleCase{&FormatTitleDCSource, Frame(kDgn, {1, 0, 6}), "nm [  1:Sch]"},
        TitleCase{&FormatTitleDCSource, Frame(kDgn, {1, 0, 7}), "nm [  1:  7]"},
        TitleCase{&FormatTitleTriple, Frame(kDgn, {1, 2, 3}), "nm [  1:  2:  3]"},
        TitleCase{&FormatTitleTriple, Frame(kDgn, {1, 2, 0xFE}), "nm [  1:  2]"},
        TitleCase{&FormatTitleTriple, Frame(kDgn, {1, 2}), "nm [  1:  2]"},
        TitleCase{&FormatTitleSlideRoom, Frame(kDgn, {1}), "nm [SR1]"},
        TitleCase{&FormatTitleSlideRoom, Frame(kDgn, {7}), "nm [CVR]"},
        TitleCase{&FormatTitleSlideRoom, Frame(kDgn, {8}), "nm [  8]"},
        TitleCase{&FormatTitleSchedule, Frame(kDgn, {2, 250}), "nm [  2:Sto]"},
        TitleCase{&FormatTitleSchedule, Frame(kDgn, {2, 249}), "nm [  2:249]"},
        TitleCase{&FormatTitleSchedule, Frame(kDgn, {2, 1}), "nm [  2:Wak]"},
        TitleCase{&FormatTitleInputOutput, Frame(kDgn, {0x05}), "nm [ 5:I1]"},
        TitleCase{&FormatTitleInputOutput, Frame(kDgn, {0x73}), "nm [ 3:O2]"},
        TitleCase{&FormatTitleACLine, Frame(kDgn, {0x19}), "nm [1:Sec:Inp:L2]"},
        TitleCase{&FormatTitleACLine, Frame(kDgn, {0x02}), "nm [2:Pri:Out:L2]"},
        TitleCase{&FormatTitleACLeg, Frame(kDgn, {0x11}), "nm [SP:L1]"},
        TitleCase{&FormatTitleACLeg, Frame(kDgn, {0x12}), "nm [ 2:L1]"},
        TitleCase{&FormatTitleACLeg, Frame(kDgn, {0x35}), "nm [ 5: 3]"},
        TitleCase{&FormatTitleACLegBasic, Frame(kDgn, {0x11}), "nm [ 1:L1]"},
        TitleCase{&FormatTitleACLegBasic, Frame(kDgn, {0x23}), "nm [ 3:L2]"},
        TitleCase{&FormatTitleACFault, Frame(kDgn, {4, 0x00}), "nm [ 4: all ]"},
        TitleCase{&FormatTitleACFault, Frame(kDgn, {4, 0x30}), "nm [ 4:**: 3]"},
        TitleCase{&FormatTitleACFault, Frame(kDgn, {4, 0x22}), "nm [ 4:HS: 2]"},
        TitleCase{&FormatTitleACFault, Frame(kDgn, {4, 0x14}), "nm [ 4:OF: 1]"},
        TitleCase{&FormatTitleACFault, Frame(kDgn, {4, 0x15}), "nm [ 4: 5: 1]"},
        TitleCase{&FormatTitleFrontRear, Frame(kDgn, {0x03}), "nm [ 3:Re]"},
        TitleCase{&FormatTitleFrontRear, Frame(kDgn, {0x43}), "nm [ 3:Fr]"},
        TitleCase{&FormatTitleFrontRear, Frame(kDgn, {0xC3}), "nm [ 3: 3]"},
        TitleCase{&FormatTitleHex32, Frame(kDgn, {0x78, 0x56, 0x34, 0x12}), "nm [12345678]"},
        TitleCase{&FormatTitleHex32, Frame(kDgn, {0x78, 0x56}), "nm [FFFF5678]"},
        TitleCase{&FormatTitleAddressType, Frame(kDgn, {0xA5}), "nm [AA:T5]"},
        TitleCase{&FormatTitleAddress, Frame(kDgn, {0xA5}), "nm [AA]"},
        TitleCase{&FormatTitleInstance4, Frame(kDgn, {0x02, 0xF9}), "nm [ 258]"},
        TitleCase{&FormatTitleInstance5, Frame(kDgn, {0x01, 0x01, 7}), "nm [  257:  7]"},
        TitleCase{&FormatTitleNamedInstance, Frame(kDgn, {3, 0x40, 0, 0, 0, 9}),
                  "nm [GEN:  9   3]"},
        TitleCase{&FormatTitleNamedInstance, Frame(kDgn, {3, 12, 0, 0, 0, 0xFE}), "nm [ 12   3]"},
        TitleCase{&FormatTitleNamedInstance, Frame(kDgn, {3, 12}), "nm [ 12   3]"},
        TitleCase{&FormatTitleNamedPair, Frame(0x1FE41, {1, 2}), "nm [AGS   1:  2]"}));

// Addresses from 64 up come back as the device-category tag (0x40 as "GEN"), those below as a
// right-aligned three-digit number.
TEST(TitleFormatters, InstanceNumberTagsAddressesFrom64) {
    EXPECT_EQ(FormatInstanceNumber(0x40), "GEN");
    EXPECT_EQ(FormatInstanceNumber(63), " 63");
}

// The name is joined to the suffix, not used as a format, so "%s" and "%n" come through unchanged.
TEST(TitleFormatters, APercentInTheNameStaysText) {
    EXPECT_EQ(FormatTitleInstance("a%sb%n", Frame(kDgn, {1}).view()), "a%sb%n [  1]");
}

// Spot-checks the first, the last and a middle kind of the list from which both the enum and the
// lookup's switch are generated.
TEST(TitleFormatters, EveryKindHasItsFormatter) {
    EXPECT_EQ(TitleFormatterOf(TitleKind::Plain), &FormatTitlePlain);
    EXPECT_EQ(TitleFormatterOf(TitleKind::NamedPair), &FormatTitleNamedPair);
    EXPECT_EQ(TitleFormatterOf(TitleKind::ACLegBasic), &FormatTitleACLegBasic);
}

}  // namespace
