/*
 * Tests the list formatters that MakeMainDictionarySelection makes by class name. The
 * parameterised cases show a stored byte as text and parse typed text back into a byte. A last
 * test walks every class named by the QX_MAIN_DICTIONARY_SELECTIONS list, checks that each one's
 * choices avoid the reserved values, and checks that unknown names give nullptr.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "caldrin/dictionary/main_selections.h"
#include "caldrin/dictionary/tests/selection_test_util.h"

using namespace qx::caldrin;

using namespace qx::values;

namespace {

using qx::dictionary::test::ExpectUsableChoices;
using qx::dictionary::test::SelectionFormatCase;
using qx::dictionary::test::SelectionParseCase;
using qx::values::test::Bytes;
using qx::values::test::FormatOf;
using qx::values::test::ParseOf;

// Records a failure when no maker exists for the name, and returns whatever it got.
std::unique_ptr<ValueMakerSelection> Make(const char* name) {
    auto maker = MakeMainDictionarySelection(name);
    EXPECT_NE(maker, nullptr) << name;
    return maker;
}

class MainSelectionFormat : public testing::TestWithParam<SelectionFormatCase> {};

TEST_P(MainSelectionFormat, ShowsText) {
    const SelectionFormatCase& c = GetParam();
    // Formats a single stored byte.
    EXPECT_EQ(FormatOf(*Make(c.maker), Bytes{c.value}), c.text) << c.maker << " " << int(c.value);
}

// The top value of each width means N/D and the one below means Err. This is 7 and 6 for three
// bits, 15 and 14 for four, 63 and 62 for six, and 255 and 254 for a whole byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainSelectionFormat,
    testing::Values(
        // Reserved values follow each table's own width.
        SelectionFormatCase{"ValueMakerTirePressureStatus", 7, "N/D"},
        SelectionFormatCase{"ValueMakerTirePressureStatus", 6, "Err"},
        SelectionFormatCase{"ValueMakerTirePressureStatus", 5, "Invalid"},
        SelectionFormatCase{"ValueMakerTirePressureStatus", 4, "Ext. High"},
        SelectionFormatCase{"ValueMakerTireTemperatureStatus", 3, "Invalid"},
        SelectionFormatCase{"ValueMakerWaterHeaterEnginePreheat", 2, "Invalid"},
        SelectionFormatCase{"ValueMakerWaterHeaterEnginePreheat", 4, "Invalid"},
        SelectionFormatCase{"ValueMakerWaterHeaterEnginePreheat", 5, "Forced On"},
        SelectionFormatCase{"ValueMakerWaterHeaterEnginePreheat", 14, "Err"},
        SelectionFormatCase{"ValueMakerWaterHeaterEnginePreheat", 15, "N/D"},
        SelectionFormatCase{"ValueMakerLevelingOpModeCmd", 99, "Ack/Clear Err"},
        SelectionFormatCase{"ValueMakerLevelingOpModeCmd", 254, "Err"},
        SelectionFormatCase{"ValueMakerLevelingOpModeCmd", 15, "Invalid"},
        SelectionFormatCase{"ValueMakerDumpMode", 15, "N/D"},
        SelectionFormatCase{"ValueMakerAutoDumpCommand", 15, "Invalid"},
        SelectionFormatCase{"ValueMakerAutoDumpCommand", 255, "N/D"},
        SelectionFormatCase{"ValueMakerHeatSource", 63, "N/D"},
        SelectionFormatCase{"ValueMakerHeatSource", 62, "Err"},
        SelectionFormatCase{"ValueMakerHeatSource", 3, "Engine Heat"},
        SelectionFormatCase{"ValueMakerGenStatus", 10, "Config Mode"},
        SelectionFormatCase{"ValueMakerTurnSignalStatus", 3, "Hazard"},
        SelectionFormatCase{"ValueMakerAASOpMode", 4, "Reset"},
        SelectionFormatCase{"ValueMakerAASOpMode", 2, "Invalid"},
        SelectionFormatCase{"ValueMakerDomePosition", 1, "1/4 Open"},
        SelectionFormatCase{"ValueMakerTVLiftMotionCommand", 2, "Store"}));

class MainSelectionParse : public testing::TestWithParam<SelectionParseCase> {};

TEST_P(MainSelectionParse, AcceptsOrRefuses) {
    const SelectionParseCase& c = GetParam();
    // Matching ignores case, as "ext. low" and "AUTOMULTIPT" show. A prefix such as "Crank" does
    // not match "crank/stop", and reserved texts such as "N/D" cannot be typed.
    EXPECT_EQ(ParseOf(*Make(c.maker), c.text, 1), c.written) << c.maker << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainSelectionParse,
    testing::Values(SelectionParseCase{"ValueMakerTirePressureStatus", "ext. low", Bytes{1}},
                    SelectionParseCase{"ValueMakerLevelingOpModeCmd", "Careen Rt", Bytes{13}},
                    SelectionParseCase{"ValueMakerLevelingOpModeCmd", "AUTOMULTIPT", Bytes{84}},
                    SelectionParseCase{"ValueMakerDumpCommand", "Start Dump Cycle", Bytes{5}},
                    SelectionParseCase{"ValueMakerGensetType", "crank/stop", Bytes{5}},
                    // A text that names no choice leaves the value alone.
                    SelectionParseCase{"ValueMakerGensetType", "Crank", std::nullopt},
                    SelectionParseCase{"ValueMakerDumpMode", "Invalid", std::nullopt},
                    SelectionParseCase{"ValueMakerHeatSource", "N/D", std::nullopt}));

TEST(MainSelections, EveryClassIsMadeAndNoChoiceSitsOnAReservedValue) {
    int classes = 0;
// Counts each class named by the list and checks its choices.
#define QX_CHECK(Name)                                                        \
    {                                                                         \
        ++classes;                                                            \
        ExpectUsableChoices(MakeMainDictionarySelection(#Name).get(), #Name); \
    }
    QX_MAIN_DICTIONARY_SELECTIONS(QX_CHECK)
#undef QX_CHECK
    EXPECT_EQ(classes, 28);
    // An unknown class name yields nullptr.
    EXPECT_EQ(MakeMainDictionarySelection("ValueMakerNoSuchList"), nullptr);
    // Each row gets a fresh instance.
    EXPECT_NE(MakeMainDictionarySelection("ValueMakerDumpMode"),
              MakeMainDictionarySelection("ValueMakerDumpMode"));
}

}  // namespace
