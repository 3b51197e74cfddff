/*
 * Checks the named registry MakeSharedValueMakers builds against a table. Each name must be found
 * and must hold an object of exactly the listed class, plus where given the listed no-data code,
 * flex format, width, scale and offset, or the two flag texts. The table and the registry must
 * hold the same number of names, so an instance the table omits fails as well as a missing one.
 * Further tests tie named members to lookups, check the Off/On list, format sample values through
 * looked-up makers and show that Make adds a formatter that no name finds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <typeindex>
#include <typeinfo>

#include "toolkit/values/shared_value_makers.h"
#include "toolkit/values/tests/value_test_util.h"

namespace qx::values::test {
namespace {

// These are the expected settings of a flex maker, compared exactly with what the registered
// instance reports.
struct FlexParameters {
    std::string format;
    int bits;
    double scale;
    double offset;
};

// Each optional part stays empty unless a Row constructor fills it, so a row without one is
// checked for its class alone.
struct SharedRow {
    const char* name;
    std::type_index type;
    std::optional<int> no_data_byte = std::nullopt;
    std::optional<FlexParameters> flex = std::nullopt;
    std::optional<std::pair<std::string, std::string>> flag = std::nullopt;
};

// A tag argument that picks the Row constructor expecting a decimal byte kind with this no-data
// code.
struct DecByte {
    int no_data_byte;
};
// Wraps FlexParameters so a row can pass format, width, scale and offset in constructor order.
struct Flex {
    Flex(std::string format, int bits, double scale, double offset)
        : parameters{std::move(format), bits, scale, offset} {}
    FlexParameters parameters;
};
// The expected texts for codes 0 and 1 of a two-bit flag.
struct Flag {
    std::string text_for_0;
    std::string text_for_1;
};

// Rows in one of three shapes, so that the table reads as name, class, parameters.
struct Row : SharedRow {
    Row(const char* name, std::type_index type) : SharedRow{name, type} {}
    // Each shaped constructor first builds the bare row and then fills just the one optional its
    // tag stands for.
    Row(const char* name, std::type_index type, DecByte d) : SharedRow{name, type} {
        no_data_byte = d.no_data_byte;
    }
    Row(const char* name, std::type_index type, Flex f) : SharedRow{name, type} {
        flex = f.parameters;
    }
    Row(const char* name, std::type_index type, Flag f) : SharedRow{name, type} {
        flag = std::make_pair(f.text_for_0, f.text_for_1);
    }
};

// clang-format off
const Row kSharedTable[] = {
    {"VmPlain", typeid(ValueMaker)},
    {"VmDec4Bit", typeid(ValueMakerDecByte), DecByte{15}},
    {"VmDec5Bit", typeid(ValueMakerDecByte), DecByte{31}},
    {"VmDec6Bit", typeid(ValueMakerDecByte), DecByte{63}},
    {"VmDecByte", typeid(ValueMakerDecByte), DecByte{255}},
    {"VmSignedTenthPct", typeid(ValueMakerSignedTenthPctByte)},
    {"VmDecWord", typeid(ValueMakerDecWord)},
    {"VmDec3Byte", typeid(ValueMakerDec3Byte)},
    {"VmDecUint", typeid(ValueMakerDecUint)},
    {"VmHexByte", typeid(ValueMakerHexByte)},
    {"VmHexWord", typeid(ValueMakerHexWord)},
    {"VmHex3Byte", typeid(ValueMakerHex3Byte)},
    {"VmHexUint", typeid(ValueMakerHexUint)},
    {"VmHex5Byte", typeid(ValueMakerHex5Byte)},
    {"VmFullPacket", typeid(ValueMakerFullPacket)},
    {"VmRvcPct", typeid(ValueMakerRVCPct)},
    {"VmSecsPlusByte", typeid(ValueMakerSecsPlusByte)},
    {"VmTankLevel", typeid(ValueMakerTankLevel)},
    {"VmTimeOfDay", typeid(ValueMakerTimeOfDay)},
    {"VmString36Char", typeid(ValueMakerString36Char)},
    {"VmString6Char", typeid(ValueMakerString6Char)},
    {"VmGenRunTime", typeid(ValueMakerGenRunTime)},
    {"VmTimeYMD", typeid(ValueMakerTimeYMD)},
    {"VmTimeHMS", typeid(ValueMakerTimeHMS)},
    {"VmDiagFullCode", typeid(ValueMakerDiagFullCode)},
    {"VmVdcWord", typeid(ValueMakerFlexWord), Flex("%0.2f Vdc", 16, SinglePrecision(0.05f), 0)},
    {"VmVacWord", typeid(ValueMakerFlexWord), Flex("%0.2f Vac", 16, SinglePrecision(0.05f), 0)},
    {"VmAdcWord", typeid(ValueMakerFlexWord), Flex("%0.1f Adc", 16, SinglePrecision(0.05f), -1600)},
    {"VmAacWord", typeid(ValueMakerFlexWord), Flex("%0.1f Aac", 16, SinglePrecision(0.05f), -1600)},
    {"VmHzWord", typeid(ValueMakerFlexWord), Flex("%0.1f Hz", 16, 0.0078125, 0)},
    {"VmHzByte", typeid(ValueMakerFlexByte), Flex("%0.0f Hz", 8, 1, 0)},
    {"VmVarWord", typeid(ValueMakerFlexWord), Flex("%0.0f VAr", 16, 1, -32000)},
    {"VmWattWord", typeid(ValueMakerFlexWord), Flex("%0.0f W", 16, 1, 0)},
    {"VmAdcByte", typeid(ValueMakerFlexByte), Flex("%0.0f Adc", 8, 1, 0)},
    {"VmMilliAmpUint", typeid(ValueMakerFlexUint), Flex("%0.3Lf A", 32, 0.001, -2000000)},
    {"VmAacByte", typeid(ValueMakerFlexByte), Flex("%0.0f Aac", 8, 1, 0)},
    {"VmMilliVdcWord", typeid(ValueMakerFlexWord), Flex("%0.3f Vdc", 16, SinglePrecision(0.001f), 0)},
    {"VmTempFWord", typeid(ValueMakerFlexWord), Flex("%0.1f \260F", 16, SinglePrecision(0.05625f), SinglePrecision(-459.4f))},
    {"VmTempFByte", typeid(ValueMakerFlexByte), Flex("%0.1f \260F", 8, SinglePrecision(1.8f), -40)},
    {"VmTempCByte", typeid(ValueMakerFlexByte), Flex("%0.0f \260C", 8, 1, -40)},
    {"VmTenthTempCByte", typeid(ValueMakerFlexByte), Flex("%0.1f \260C", 8, SinglePrecision(0.1f), 0)},
    {"VmSecByte", typeid(ValueMakerFlexByte), Flex("%0.0f sec", 8, 1, 0)},
    {"VmSecWord", typeid(ValueMakerFlexWord), Flex("%0.0f sec", 16, 1, 0)},
    {"VmSec5Byte", typeid(ValueMakerFlexByte), Flex("%0.0f sec", 8, 5, 0)},
    {"VmTenthVoltByte", typeid(ValueMakerFlexByte), Flex("%0.1f V", 8, SinglePrecision(0.1f), 0)},
    {"VmTenthAmpByte", typeid(ValueMakerFlexByte), Flex("%0.1f A", 8, SinglePrecision(0.1f), 0)},
    {"VmTenthSecByte", typeid(ValueMakerFlexByte), Flex("%0.1f sec", 8, SinglePrecision(0.1f), 0)},
    {"VmMinByte", typeid(ValueMakerFlexByte), Flex("%0.0f min", 8, 1, 0)},
    {"VmMinWord", typeid(ValueMakerFlexWord), Flex("%0.0f min", 16, 1, 0)},
    {"VmTenthMinByte", typeid(ValueMakerFlexByte), Flex("%0.1f min", 8, SinglePrecision(0.1f), 0)},
    {"VmDaysByte", typeid(ValueMakerFlexByte), Flex("%0.0f days", 8, 1, 0)},
    {"VmLitreWord", typeid(ValueMakerFlexWord), Flex("%0.0f ltr", 16, 1, 0)},
    {"VmPsiWord", typeid(ValueMakerFlexWord), Flex("%0.1f PSI", 16, SinglePrecision(0.0145f), 0)},
    {"VmHalfSecWord", typeid(ValueMakerFlexWord), Flex("%.1f sec", 16, 0.5, 0)},
    {"VmMbarWord", typeid(ValueMakerFlexWord), Flex("%6.1f mBar", 16, SinglePrecision(0.1f), 0)},
    {"VmAngleWord", typeid(ValueMakerFlexWord), Flex("%3.0f\260", 16, 0.0078125, 0)},
    {"VmPsiKpaWord", typeid(ValueMakerFlexWord), Flex("%5.0f PSI", 16, SinglePrecision(0.1450377f), 0)},
    {"VmPsiByte", typeid(ValueMakerFlexByte), Flex("%3.0f PSI", 8, 1, 0)},
    {"VmAmpHourWord", typeid(ValueMakerFlexWord), Flex("%.0f A*h", 16, 1, 0)},
    {"VmMilliSecWord", typeid(ValueMakerFlexWord), Flex("%.0f ms", 16, 1, 0)},
    {"VmKelvinWord", typeid(ValueMakerFlexWord), Flex("%.0f \260K", 16, 1, 0)},
    {"VmFlagEnabled", typeid(ValueMakerFlexFlag), Flag{"Disabled", "Enabled"}},
    {"VmFlagOn", typeid(ValueMakerFlexFlag), Flag{"Off", "On"}},
    {"VmFlagYes", typeid(ValueMakerFlexFlag), Flag{"No", "Yes"}},
    {"VmFlagLeg", typeid(ValueMakerFlexFlag), Flag{"Leg 1", "Leg 2"}},
    {"VmFlagConnect", typeid(ValueMakerFlexFlag), Flag{"Disconnect", "Connect"}},
    {"VmFlagManual", typeid(ValueMakerFlexFlag), Flag{"Auto", "Manual"}},
    {"VmFlagOver", typeid(ValueMakerFlexFlag), Flag{"Under", "Over"}},
    {"VmFlagOne", typeid(ValueMakerFlexFlag), Flag{"Zero", "One"}},
    {"VmFlagLower", typeid(ValueMakerFlexFlag), Flag{"No Action", "Lower"}},
    {"VmFlagRaise", typeid(ValueMakerFlexFlag), Flag{"No Action", "Raise"}},
    {"VmFlagWarning", typeid(ValueMakerFlexFlag), Flag{"Ok", "Warning"}},
    {"VmFlagFault", typeid(ValueMakerFlexFlag), Flag{"Ok", "Fault"}},
    {"VmFlagExtended", typeid(ValueMakerFlexFlag), Flag{"Retracted", "Extended"}},
    {"VmFlagLoaded", typeid(ValueMakerFlexFlag), Flag{"No Load", "Loaded"}},
    {"VmFlagBelow", typeid(ValueMakerFlexFlag), Flag{"At or Above", "Below"}},
    {"VmFlagLow", typeid(ValueMakerFlexFlag), Flag{"Ok", "Low"}},
    {"VmFlagDoNotMove", typeid(ValueMakerFlexFlag), Flag{"Ok To Move", "Do Not Move"}},
    {"VmFlagLocked", typeid(ValueMakerFlexFlag), Flag{"Unlocked", "Locked"}},
    {"VmFlagRetracted", typeid(ValueMakerFlexFlag), Flag{"Not Retracted", "Retracted"}},
    {"VmFlagExtendedOnly", typeid(ValueMakerFlexFlag), Flag{"Not Extended", "Extended"}},
    {"VmFlagUnlocked", typeid(ValueMakerFlexFlag), Flag{"Not Unlocked", "Unlocked"}},
    {"VmFlagOnAuto", typeid(ValueMakerFlexFlag), Flag{"Auto", "On"}},
    {"VmFlagNotSine", typeid(ValueMakerFlexFlag), Flag{"Sine", "Not Sine"}},
    {"VmFlagOpen", typeid(ValueMakerFlexFlag), Flag{"Closed", "Open"}},
    {"VmFlagFlushing", typeid(ValueMakerFlexFlag), Flag{"Closed", "Flushing"}},
    {"VmFlagDelivered", typeid(ValueMakerFlexFlag), Flag{"Required", "Delivered"}},
    {"VmFlagBypass", typeid(ValueMakerFlexFlag), Flag{"Normal", "Bypass"}},
    {"VmFlagNotSecured", typeid(ValueMakerFlexFlag), Flag{"Secured", "Not Secured"}},
    {"VmFlagActive", typeid(ValueMakerFlexFlag), Flag{"Inactive", "Active"}},
    {"VmFlagParkBrake", typeid(ValueMakerFlexFlag), Flag{"None", "Park Brake"}},
    {"VmFlagDisabled", typeid(ValueMakerFlexFlag), Flag{"Enabled", "Disabled"}},
    {"VmFlagLimitReached", typeid(ValueMakerFlexFlag), Flag{"Not Reached", "Limit Reached"}},
    {"VmFlagDisconnected", typeid(ValueMakerFlexFlag), Flag{"Connected", "Disconnected"}},
    {"VmFlagLinked", typeid(ValueMakerFlexFlag), Flag{"Independent", "Linked"}},
    {"VmFlagPreCharging", typeid(ValueMakerFlexFlag), Flag{"Off", "PreCharging"}},
    {"VmFlagClearHistory", typeid(ValueMakerFlexFlag), Flag{"No Action", "Clear History"}},
    {"VmFlagBusOff", typeid(ValueMakerFlexFlag), Flag{"Normal", "Bus Off"}},
    {"VmFlagLocal", typeid(ValueMakerFlexFlag), Flag{"Remote", "Local"}},
    {"VmFlagIncrement", typeid(ValueMakerFlexFlag), Flag{"Decrement", "Increment"}},
    {"VmFlagWrvc", typeid(ValueMakerFlexFlag), Flag{"Non-WRV-C", "WRV-C"}},
    {"VmFlagSecure", typeid(ValueMakerFlexFlag), Flag{"Insecure", "Secure"}},
    {"VmFlagSearch", typeid(ValueMakerFlexFlag), Flag{"Stop", "Search"}},
    {"VmFlagVisible", typeid(ValueMakerFlexFlag), Flag{"Hidden", "Visible"}},
    {"VmFlagDenyNonSecure", typeid(ValueMakerFlexFlag), Flag{"AcceptNonSecure", "DenyNonSecure"}},
    {"VmFlagDerating", typeid(ValueMakerFlexFlag), Flag{"Ok", "Derating"}},
    {"VmFlagUnlock", typeid(ValueMakerFlexFlag), Flag{"Lock", "Unlock"}},
    {"VmMonth", typeid(ValueMakerMonth)},
    {"VmRevisionType", typeid(ValueMakerRevisionType)},
    {"VmDayOfWeek", typeid(ValueMakerDayOfWeek)},
    {"VmOffOnSelection", typeid(ValueMakerFlexSelection)},
    {"VmAGSCritType", typeid(ValueMakerAGSCritType)},
    {"VmExtendRetract", typeid(ValueMakerExtendRetract)},
    {"VmThermOpMode", typeid(ValueMakerThermOpMode)},
    {"VmACPhase", typeid(ValueMakerACPhase)},
    {"VmStackMode", typeid(ValueMakerStackMode)},
    {"VmChargerState", typeid(ValueMakerChargerState)},
    {"VmDCChargeState", typeid(ValueMakerDCChargeState)},
    {"VmBatteryType", typeid(ValueMakerBatteryType)},
    {"VmForceCharge", typeid(ValueMakerForceCharge)},
    {"VmACOpMode", typeid(ValueMakerACOpMode)},
    {"VmACVoltageFault", typeid(ValueMakerACVoltageFault)},
    {"VmQualificationStatus", typeid(ValueMakerQualificationStatus)},
    {"VmOpeningClosing", typeid(ValueMakerOpeningClosing)},
    {"VmMotorCommand", typeid(ValueMakerMotorCommand)},
    {"VmLoadCommand", typeid(ValueMakerLoadCommand)},
    {"VmDimmerCommand", typeid(ValueMakerDimmerCommand)},
    {"VmGenIndCommand", typeid(ValueMakerGenIndCommand)},
    {"VmChargeAlgorithm", typeid(ValueMakerChargeAlgorithm)},
    {"VmPreHeatStatus", typeid(ValueMakerPreHeatStatus)},
    {"VmWaterHeaterCommand", typeid(ValueMakerWaterHeaterCommand)},
    {"VmEntryStepMode", typeid(ValueMakerEntryStepMode)},
    {"VmCANProtocol", typeid(ValueMakerCANProtocol)},
    {"VmCANBitRate", typeid(ValueMakerCANBitRate)},
    {"VmCANTermination", typeid(ValueMakerCANTermination)},
    {"VmReferFuelSource", typeid(ValueMakerReferFuelSource)},
    {"VmReferOpMode", typeid(ValueMakerReferOpMode)},
    {"VmDCSourceFunction", typeid(ValueMakerDCSourceFunction)},
    {"VmDriverShutdown", typeid(ValueMakerDriverShutdown)},
    {"VmDriverTempWarning", typeid(ValueMakerDriverTempWarning)},
    {"VmDriverType", typeid(ValueMakerDriverType)},
    {"VmDriverCommand", typeid(ValueMakerDriverCommand)},
    {"VmNakCode", typeid(ValueMakerNakCode)},
    {"VmWirelessConnectionType", typeid(ValueMakerWirelessConnectionType)},
    {"VmWirelessPairingInitiatorStatus", typeid(ValueMakerWirelessPairingInitiatorStatus)},
    {"VmWirelessPairingInitiatorCommand", typeid(ValueMakerWirelessPairingInitiatorCommand)},
    {"VmWirelessPairingResponderStatus", typeid(ValueMakerWirelessPairingResponderStatus)},
    {"VmWirelessResponderLastCmd", typeid(ValueMakerWirelessResponderLastCmd)},
    {"VmWirelessPairingResponderCommand", typeid(ValueMakerWirelessPairingResponderCommand)},
    {"VmLoadDirection", typeid(ValueMakerLoadDirection)},
    {"VmDeratingCause", typeid(ValueMakerDeratingCause)},
    {"VmACCompressorSts", typeid(ValueMakerACCompressorSts)},
    {"VmACComponentMode", typeid(ValueMakerACComponentMode)},
    {"VmACComponentState", typeid(ValueMakerACComponentState)},
    {"VmExtremeUnderOver", typeid(ValueMakerExtremeUnderOver)},
    {"VmAwningInputFctn", typeid(ValueMakerAwningInputFctn)},
    {"VmRGBWColorFadeMode", typeid(ValueMakerRGBWColorFadeMode)},
    {"VmRGBWColorChasingPattern", typeid(ValueMakerRGBWColorChasingPattern)},
    {"VmRGBWColorChasingDirection", typeid(ValueMakerRGBWColorChasingDirection)},
    {"VmRGBWFadeType", typeid(ValueMakerRGBWFadeType)},
    {"VmRGBWOutputControlType", typeid(ValueMakerRGBWOutputControlType)},
};
// clang-format on

class SharedValueMakersTest : public testing::Test {
  protected:
    // Each test gets a fresh registry, so no test depends on state left by another.
    std::unique_ptr<SharedValueMakers> shared_ = MakeSharedValueMakers();
};

TEST_F(SharedValueMakersTest, EveryNameHoldsItsClassWithItsParameters) {
    std::set<std::string> names;
    for (const Row& row : kSharedTable) {
        // SCOPED_TRACE adds the row's name to any failure inside this iteration.
        SCOPED_TRACE(row.name);
        names.insert(row.name);
        const ValueMaker* maker = shared_->Find(row.name);
        ASSERT_NE(maker, nullptr);
        // typeid on the dereferenced pointer gives the object's dynamic class, so an instance of a
        // derived or sibling class in place of the listed one fails here.
        EXPECT_EQ(std::type_index(typeid(*maker)), row.type);
        if (row.no_data_byte) {
            // A dynamic_cast to a reference throws std::bad_cast when the class does not match,
            // which gtest reports as a failure of this test.
            EXPECT_EQ(dynamic_cast<const ValueMakerDecByte&>(*maker).no_data_byte(),
                      *row.no_data_byte);
        }
        if (row.flex) {
            // Every flex row, whether byte, word or uint, is read through this common class for
            // its format, width, scale and offset.
            const auto& flex = dynamic_cast<const ValueMakerFlexMaker&>(*maker);
            EXPECT_EQ(flex.format(), row.flex->format);
            EXPECT_EQ(flex.BitCount(), row.flex->bits);
            // Exact: a scale held as 0.05 instead of the widened 0.05f rounds differently.
            EXPECT_EQ(flex.scale(), row.flex->scale);
            // The offsets are compared exactly too; −459.4 is held in its widened single-precision
            // form.
            EXPECT_EQ(flex.offset(), row.flex->offset);
        }
        if (row.flag) {
            ChoiceMap choices;
            // Each flag must export exactly two choices, 0 and 1, with the listed texts, and
            // report itself as two-bit.
            ASSERT_TRUE(maker->CopyChoices(choices));
            EXPECT_EQ(choices, (ChoiceMap{{0, row.flag->first}, {1, row.flag->second}}));
            EXPECT_TRUE(maker->IsTwoBit());
        }
    }
    // The set drops repeats, so a name listed twice in the table leaves it smaller than the table.
    EXPECT_EQ(names.size(), std::size(kSharedTable)) << "a name is listed twice";
    // Every table name was found above, so equal counts mean the registry holds no name the table
    // leaves out.
    EXPECT_EQ(shared_->names().size(), std::size(kSharedTable)) << "unlisted instances";
}

TEST_F(SharedValueMakersTest, NamedMembersAndLookupsGiveTheSameInstance) {
    // Find returns the very instance the named member points to, not a copy.
    EXPECT_EQ(shared_->Find("VmVdcWord"), shared_->VmVdcWord);
    EXPECT_EQ(shared_->Find("VmVdcWord"), shared_->Find("VmVdcWord"));
    EXPECT_EQ(shared_->Find("VmMonth"), shared_->VmMonth);
    // An unknown name yields nullptr rather than throwing.
    EXPECT_EQ(shared_->Find("VmNoSuchThing"), nullptr);
    // The names list starts with the plain maker.
    EXPECT_EQ(shared_->names().front(), "VmPlain");
    // Every name the registry lists must be found by Find, so its names and its lookups agree.
    for (const std::string& name : shared_->names()) {
        EXPECT_NE(shared_->Find(name), nullptr) << name;
    }
}

// The Off/On selection holds its two choices as soon as the registry is built and is 8 bits wide,
// unlike the two-bit flags.
TEST_F(SharedValueMakersTest, OffOnListIsFilledAtStartUp) {
    ChoiceMap choices;
    ASSERT_TRUE(shared_->VmOffOnSelection->CopyChoices(choices));
    EXPECT_EQ(choices, (ChoiceMap{{0, "Off"}, {1, "On"}}));
    EXPECT_EQ(shared_->VmOffOnSelection->BitCount(), 8);
}

struct ShownCase {
    const char* name;
    Bytes value;
    std::string text;
};

class SharedValueMakersShow : public testing::TestWithParam<ShownCase> {};

TEST_P(SharedValueMakersShow, ShowsText) {
    // Each case builds its own registry, so the formatted text depends only on the named maker.
    const auto shared = MakeSharedValueMakers();
    const ShownCase& c = GetParam();
    const ValueMaker* maker = shared->Find(c.name);
    ASSERT_NE(maker, nullptr) << c.name;
    EXPECT_EQ(FormatOf(*maker, c.value), c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedValueMakersShow,
    testing::Values(
        ShownCase{"VmFlagEnabled", {1}, "Enabled"}, ShownCase{"VmFlagDisabled", {1}, "Disabled"},
        ShownCase{"VmAdcWord", {0x00, 0x7D}, "0.0 Adc"},
        ShownCase{"VmVarWord", {0x00, 0x7D}, "0 VAr"}, ShownCase{"VmTempFByte", {0}, "-40.0 \260F"},
        ShownCase{"VmTempFByte", {90}, "122.0 \260F"},
        ShownCase{"VmTempFWord", {0x20, 0x22}, "32.0 \260F"},
        ShownCase{"VmTempCByte", {65}, "25 \260C"},
        ShownCase{"VmMilliAmpUint", {0x00, 0x94, 0x35, 0x77}, "0.000 A"},
        ShownCase{"VmMilliAmpUint", {0xDC, 0x99, 0x35, 0x77}, "1.500 A"},
        ShownCase{"VmMilliAmpUint", {0, 0, 0, 0}, "-2000000.000 A"},
        ShownCase{"VmPsiByte", {30}, " 30 PSI"}, ShownCase{"VmAngleWord", {0x00, 0x2D}, " 90\260"},
        ShownCase{"VmMbarWord", {0x10, 0x27}, "1000.0 mBar"}, ShownCase{"VmDec4Bit", {15}, "N/D"},
        ShownCase{"VmDecByte", {254}, "Err"}, ShownCase{"VmString36Char", {'A', 0}, "A"},
        ShownCase{"VmPlain", {1}, ""}));

TEST(SharedValueMakers, MadeFormattersLiveWithTheSharedOnes) {
    const auto shared = MakeSharedValueMakers();
    // Make builds a formatter from the given arguments and returns a raw pointer. The test never
    // deletes it and uses it only while shared is alive.
    ValueMakerFlexByte* row_own = shared->Make<ValueMakerFlexByte>("%0.0f kW", 8, 1, 0);
    EXPECT_EQ(FormatOf(*row_own, {12}), "12 kW");
    // A made formatter gets no name, so even its format string finds nothing.
    EXPECT_EQ(shared->Find("%0.0f kW"), nullptr);
}

}  // namespace
}  // namespace qx::values::test
