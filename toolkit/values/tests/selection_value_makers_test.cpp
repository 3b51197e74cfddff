/*
 * Tests for the selection value makers, which map the codes of a bit field to texts. Formatting
 * shows a code's text, "N/D" or "Err" for the field's two top codes, and "Invalid" or a numbered
 * text for other codes. Parsing matches a choice's text without regard to case and writes its
 * code, but never a reserved code or a code wider than the field. Other tests cover lists filled
 * with AddChoice, CopyChoices, the width of every framework list and the two-byte address-claim
 * kind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/tests/value_test_util.h"

namespace qx::values::test {
namespace {

const ValueMakerBatteryType kBattery;  // 4 bits, choices 0-3, 12 and 13
const ValueMakerMonth kMonth;
const ValueMakerWirelessConnectionType kConnection;  // 6 bits
const ValueMakerMotorCommand kMotor;
const ValueMakerACPhase kPhase;
const ValueMakerAGSCritType kCritType;
const ValueMakerExtremeUnderOver kUnderOver;  // 3 bits
const ValueMakerAddressClaim kClaim;
// Its arguments are the texts for 0 and 1 and a width of 2, so 2 shows "Err" and 3 shows "N/D".
const ValueMakerFlexFlag kFlag("Off", "On", 2);

class SelectionFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(SelectionFormat, ShowsText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatOf(*c.maker, c.value), c.text);
}

// The battery kind's width of 4 puts N/D at 15 and Err at 14, not 255 and 254. Month shows an
// empty value as N/D and 0 as Invalid. The claim kind reads two bytes low first, so {0xFF, 0x28}
// is 0x28FF. A one-byte claim value shows "Invalid", not a reserved text. The crit kind shows some
// codes with a generated text carrying the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionFormat,
    testing::Values(
        // The reserved values follow the field's width, not the byte's.
        FormatCase{&kBattery, {15}, "N/D"}, FormatCase{&kBattery, {14}, "Err"},
        FormatCase{&kBattery, {9}, "Invalid"}, FormatCase{&kBattery, {12}, "Vendor [12]"},
        FormatCase{&kMonth, {0}, "Invalid"}, FormatCase{&kMonth, {12}, "December"},
        FormatCase{&kMonth, {0xFE}, "Err"}, FormatCase{&kMonth, {}, "N/D"},
        FormatCase{&kConnection, {63}, "N/D"}, FormatCase{&kConnection, {62}, "Err"},
        FormatCase{&kConnection, {61}, "Unspec.Wired"}, FormatCase{&kMotor, {129}, "Forward"},
        FormatCase{&kMotor, {5}, "Invalid"}, FormatCase{&kPhase, {2}, "180\xF8 Phase"},
        FormatCase{&kUnderOver, {7}, "N/D"}, FormatCase{&kUnderOver, {4}, "Extreme Hi"},
        FormatCase{&kFlag, {0}, "Off"}, FormatCase{&kFlag, {1}, "On"},
        FormatCase{&kFlag, {2}, "Err"}, FormatCase{&kFlag, {3}, "N/D"},
        FormatCase{&kCritType, {3}, "Ambient Temp"}, FormatCase{&kCritType, {7}, "Unknwn Type 7"},
        FormatCase{&kCritType, {200}, "Prop Type 200"}, FormatCase{&kCritType, {254}, "Err"},
        FormatCase{&kCritType, {255}, "N/D"}, FormatCase{&kClaim, {0xFF, 0x28}, "KV2200"},
        FormatCase{&kClaim, {0x07, 0xDB}, "GRX318"}, FormatCase{&kClaim, {0x34, 0x12}, "Invalid"},
        FormatCase{&kClaim, {0xFE, 0xFF}, "Err"}, FormatCase{&kClaim, {0xFF, 0xFF}, "N/D"},
        FormatCase{&kClaim, {0x07}, "Invalid"}));

class SelectionParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SelectionParse, AcceptsOrRefuses) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseOf(*c.maker, c.text, c.size), c.written) << "text '" << c.text << "'";
}

// Case is ignored ("march", "ON", "kv2200"), but a leading space is refused, unlike the numeric "
// 12 ". "Invalid" and "N/D" never parse. The flag refuses "1", since only its texts are accepted.
// PX530 writes 0xAE50 low byte first and needs a two-byte buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionParse,
    testing::Values(
        ParseCase{&kBattery, "vendor [13]", 1, Bytes{13}},
        ParseCase{&kBattery, "Lithium", 1, kRefused}, ParseCase{&kBattery, "Invalid", 1, kRefused},
        ParseCase{&kBattery, "N/D", 1, kRefused}, ParseCase{&kMonth, "march", 1, Bytes{3}},
        ParseCase{&kMonth, " March", 1, kRefused}, ParseCase{&kMonth, "March", 0, kRefused},
        ParseCase{&kPhase, "180\xF8 PHASE", 1, Bytes{2}}, ParseCase{&kFlag, "ON", 1, Bytes{1}},
        ParseCase{&kFlag, "1", 1, kRefused}, ParseCase{&kCritType, "DC Voltage", 1, kRefused},
        ParseCase{&kClaim, "kv2200", 2, Bytes{0xFF, 0x28}},
        ParseCase{&kClaim, "PX530", 2, Bytes{0x50, 0xAE}}, ParseCase{&kClaim, "PX530", 1, kRefused},
        ParseCase{&kClaim, "Unknown", 2, kRefused}));

// Choices on reserved values exist only in lists filled at run time; no
// text may produce them, nor a value wider than the field.
TEST(Selection, NoTextProducesAReservedOrWiderValue) {
    // With a width of 4, 14 and 15 are the Err and N/D codes and 20 needs five bits. AddChoice
    // takes all of them, but only "thirteen" parses.
    ValueMakerFlexSelection list(4);
    list.AddChoice("Thirteen", 13);
    list.AddChoice("Fourteen", 14);
    list.AddChoice("Fifteen", 15);
    list.AddChoice("Twenty", 20);
    EXPECT_EQ(ParseOf(list, "thirteen", 1), Bytes{13});
    EXPECT_EQ(ParseOf(list, "Fourteen", 1), kRefused);
    EXPECT_EQ(ParseOf(list, "Fifteen", 1), kRefused);
    EXPECT_EQ(ParseOf(list, "Twenty", 1), kRefused);
}

// A second AddChoice on value 5 replaces its text, so "First" no longer parses. "Same" (9) and
// "same" (2) both match "SAME" because case is ignored, and the lower value, 2, is written.
TEST(Selection, AddChoiceReplacesAndTheLowerValueWinsATie) {
    ValueMakerFlexSelection list(8);
    list.AddChoice("First", 5);
    list.AddChoice("Second", 5);
    list.AddChoice("Same", 9);
    list.AddChoice("same", 2);
    EXPECT_EQ(FormatOf(list, {5}), "Second");
    EXPECT_EQ(ParseOf(list, "First", 1), kRefused);
    EXPECT_EQ(ParseOf(list, "SAME", 1), Bytes{2});
}

// The stale entry at 100 does not survive: the map ends with exactly the list's seven entries,
// from 0 up to 249 and then "Custom #1".
TEST(Selection, CopyChoicesReplacesTheCallersMap) {
    ChoiceMap choices{{100, "stale"}};
    ASSERT_TRUE(ValueMakerChargeAlgorithm().CopyChoices(choices));
    ASSERT_EQ(choices.size(), 7u);
    EXPECT_EQ(choices.begin()->first, 0);
    EXPECT_EQ(std::prev(choices.end(), 2)->first, 249);
    EXPECT_EQ(std::prev(choices.end())->second, "Custom #1");
}

// The flag built with width 2 counts as two-bit, while the 3-bit kind does not; the month and crit
// kinds report themselves as selections.
TEST(Selection, WidthAndKind) {
    EXPECT_TRUE(kFlag.IsTwoBit());
    EXPECT_EQ(kFlag.BitCount(), 2);
    EXPECT_FALSE(kUnderOver.IsTwoBit());
    EXPECT_EQ(kUnderOver.BitCount(), 3);
    EXPECT_FALSE(kMonth.IsTwoBit());
    EXPECT_TRUE(kMonth.IsSelection());
    EXPECT_TRUE(kCritType.IsSelection());
}

struct WidthCase {
    // Each maker is held by shared_ptr, so gtest can copy the parameter without copying the maker.
    std::shared_ptr<const ValueMakerSelection> maker;
    int bits;
};

class SelectionWidth : public testing::TestWithParam<WidthCase> {};

// The width decides which values are no data and error and which texts can
// be set, so a list built one bit too wide or narrow shows and sets wrong values.
TEST_P(SelectionWidth, FollowsItsField) {
    const WidthCase& c = GetParam();
    // This is the field's no-data code: 3 bits gives 7 and 8 bits gives 255; the shift is done in
    // unsigned int so 8 bits does not overflow before the cast.
    const auto all_ones = static_cast<std::uint8_t>((1u << c.bits) - 1);
    EXPECT_EQ(c.maker->BitCount(), c.bits);
    // No list here is two-bit, since every width in the table is 3 or more.
    EXPECT_FALSE(c.maker->IsTwoBit());
    EXPECT_EQ(FormatOf(*c.maker, {all_ones}), "N/D");
    // Err is one below the all-ones code, for example 6 for a 3-bit list and 254 for an 8-bit one.
    EXPECT_EQ(FormatOf(*c.maker, {static_cast<std::uint8_t>(all_ones - 1)}), "Err");
}

// Each row pairs a list with the width it must report; a wrong width moves its N/D and Err codes.
INSTANTIATE_TEST_SUITE_P(
    EveryFrameworkList, SelectionWidth,
    testing::Values(WidthCase{std::make_shared<ValueMakerMonth>(), 8},
                    WidthCase{std::make_shared<ValueMakerRevisionType>(), 3},
                    WidthCase{std::make_shared<ValueMakerDayOfWeek>(), 8},
                    WidthCase{std::make_shared<ValueMakerAGSCritType>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessBatteryStatus>(), 3},
                    WidthCase{std::make_shared<ValueMakerExtendRetract>(), 8},
                    WidthCase{std::make_shared<ValueMakerThermOpMode>(), 4},
                    WidthCase{std::make_shared<ValueMakerACPhase>(), 4},
                    WidthCase{std::make_shared<ValueMakerStackMode>(), 8},
                    WidthCase{std::make_shared<ValueMakerChargerState>(), 8},
                    WidthCase{std::make_shared<ValueMakerDCChargeState>(), 8},
                    WidthCase{std::make_shared<ValueMakerBatteryType>(), 4},
                    WidthCase{std::make_shared<ValueMakerForceCharge>(), 4},
                    WidthCase{std::make_shared<ValueMakerACOpMode>(), 8},
                    WidthCase{std::make_shared<ValueMakerACVoltageFault>(), 8},
                    WidthCase{std::make_shared<ValueMakerQualificationStatus>(), 8},
                    WidthCase{std::make_shared<ValueMakerOpeningClosing>(), 8},
                    WidthCase{std::make_shared<ValueMakerMotorCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerLoadCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerDimmerCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerGenIndCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerChargeAlgorithm>(), 8},
                    WidthCase{std::make_shared<ValueMakerPreHeatStatus>(), 4},
                    WidthCase{std::make_shared<ValueMakerWaterHeaterCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerEntryStepMode>(), 8},
                    WidthCase{std::make_shared<ValueMakerCANProtocol>(), 4},
                    WidthCase{std::make_shared<ValueMakerCANBitRate>(), 4},
                    WidthCase{std::make_shared<ValueMakerCANTermination>(), 4},
                    WidthCase{std::make_shared<ValueMakerReferFuelSource>(), 4},
                    WidthCase{std::make_shared<ValueMakerReferOpMode>(), 4},
                    WidthCase{std::make_shared<ValueMakerDCSourceFunction>(), 4},
                    WidthCase{std::make_shared<ValueMakerDriverShutdown>(), 4},
                    WidthCase{std::make_shared<ValueMakerDriverTempWarning>(), 4},
                    WidthCase{std::make_shared<ValueMakerDriverType>(), 4},
                    WidthCase{std::make_shared<ValueMakerDriverCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerNakCode>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessConnectionType>(), 6},
                    WidthCase{std::make_shared<ValueMakerWirelessPairingInitiatorStatus>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessPairingInitiatorCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessPairingResponderStatus>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessResponderLastCmd>(), 8},
                    WidthCase{std::make_shared<ValueMakerWirelessPairingResponderCommand>(), 8},
                    WidthCase{std::make_shared<ValueMakerLoadDirection>(), 4},
                    WidthCase{std::make_shared<ValueMakerDeratingCause>(), 8},
                    WidthCase{std::make_shared<ValueMakerACCompressorSts>(), 4},
                    WidthCase{std::make_shared<ValueMakerACComponentMode>(), 4},
                    WidthCase{std::make_shared<ValueMakerACComponentState>(), 4},
                    WidthCase{std::make_shared<ValueMakerExtremeUnderOver>(), 3},
                    WidthCase{std::make_shared<ValueMakerAwningInputFctn>(), 4},
                    WidthCase{std::make_shared<ValueMakerRGBWColorFadeMode>(), 4},
                    WidthCase{std::make_shared<ValueMakerRGBWColorChasingPattern>(), 8},
                    WidthCase{std::make_shared<ValueMakerRGBWColorChasingDirection>(), 8},
                    WidthCase{std::make_shared<ValueMakerRGBWFadeType>(), 8},
                    WidthCase{std::make_shared<ValueMakerRGBWOutputControlType>(), 8}));

// The two-byte claim kind answers CopyChoices with false and leaves the caller's map alone, while
// still counting as a 16-bit selection.
TEST(WordSelection, KeepsItsChoicesOutOfTheByteList) {
    ChoiceMap choices{{1, "kept"}};
    EXPECT_FALSE(kClaim.CopyChoices(choices));
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_EQ(kClaim.BitCount(), 16);
    EXPECT_FALSE(kClaim.IsTwoBit());
    EXPECT_TRUE(kClaim.IsSelection());
}

}  // namespace
}  // namespace qx::values::test
