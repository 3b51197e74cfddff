/*
 * Tests the KV2200 selection value makers created by name through MakeKV2200Selection. One set of
 * cases formats a single byte to text, and another parses text back to the bytes written or
 * refuses it. It also checks that every class named in QX_KV2200_SELECTIONS can be made with
 * usable choices. Finally, it checks the size and first and last entries of several choice lists
 * in value order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "caldrin/dictionary/tests/selection_test_util.h"
#include "caldrin/kv2200/kv2200_selections.h"

using namespace qx::caldrin;

using namespace qx::values;

namespace {

using qx::dictionary::test::ExpectUsableChoices;
using qx::dictionary::test::SelectionFormatCase;
using qx::dictionary::test::SelectionParseCase;
using qx::values::test::Bytes;
using qx::values::test::FormatOf;
using qx::values::test::ParseOf;

// An unknown name is recorded as a failure through EXPECT_NE.
std::unique_ptr<ValueMakerSelection> Make(const char* name) {
    auto maker = MakeKV2200Selection(name);
    EXPECT_NE(maker, nullptr) << name;
    return maker;
}

class KV2200SelectionFormat : public testing::TestWithParam<SelectionFormatCase> {};

TEST_P(KV2200SelectionFormat, ShowsText) {
    const SelectionFormatCase& c = GetParam();
    // Each case formats a single byte value.
    EXPECT_EQ(FormatOf(*Make(c.maker), Bytes{c.value}), c.text) << c.maker << " " << int(c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KV2200SelectionFormat,
    testing::Values(SelectionFormatCase{"ValueMakerKV2200DCASensor", 5, "Enabled"},
                    SelectionFormatCase{"ValueMakerKV2200DCASensor", 0, "Disabled"},
                    SelectionFormatCase{"ValueMakerKV2200DCASensor", 6, "Disabled"},
                    SelectionFormatCase{"ValueMakerKV2200DCASensor", 7, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200DCASensor", 14, "Err"},
                    SelectionFormatCase{"ValueMakerKV2200DCASensor", 15, "N/D"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 0, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 2, "Anonymous"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 3, "Shore 1"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 18, "Shore 16"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 19, "Gen 1"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 50, "AC 16"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 51, "AC Load 1"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 82, "Grid 16"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 83, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 252, "All"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 253, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 254, "Err"},
                    SelectionFormatCase{"ValueMakerKV2200ACInput", 255, "N/D"},
                    SelectionFormatCase{"ValueMakerKV2200TankType", 2, "Err"},
                    SelectionFormatCase{"ValueMakerKV2200TankType", 3, "N/D"},
                    SelectionFormatCase{"ValueMakerShedType3Bits", 2, "Invalid"},
                    SelectionFormatCase{"ValueMakerShedType3Bits", 5, "Invalid"},
                    SelectionFormatCase{"ValueMakerShedType3Bits", 6, "Err"},
                    SelectionFormatCase{"ValueMakerShedType3Bits", 7, "N/D"},
                    SelectionFormatCase{"ValueMakerKV2200LoadType", 10, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200LoadType", 29, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200LoadType", 30, "Err"},
                    SelectionFormatCase{"ValueMakerKV2200LoadType", 31, "N/D"},
                    SelectionFormatCase{"ValueMakerKV2200InputActionEvent", 6, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200InputActionEvent", 7, "Stateless"},
                    SelectionFormatCase{"ValueMakerKV2200SolarCtl", 3, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200SolarCtl", 6, "Float"},
                    SelectionFormatCase{"ValueMakerKV2200InputOwner", 250, "TR480 Action Key"},
                    SelectionFormatCase{"ValueMakerKV2200InputOwner", 251, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200InputOwner", 253, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200OutputOwner", 14, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200OutputOwner", 53, "PWM Cool Fan"},
                    SelectionFormatCase{"ValueMakerKV2200InputActionID", 1, "Invalid"},
                    SelectionFormatCase{"ValueMakerKV2200InputActionID", 196, "Genset Template"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 0, "0 - Engine"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 1, "1"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 249, "249"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 251, "251 - Data Logger"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 253, "None"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 254, "Err"},
                    SelectionFormatCase{"ValueMakerJ1939Address", 255, "N/D"}));

class KV2200SelectionParse : public testing::TestWithParam<SelectionParseCase> {};

TEST_P(KV2200SelectionParse, AcceptsOrRefuses) {
    const SelectionParseCase& c = GetParam();
    // Matching of text ignores letter case, as "enabled" and "lfp 1" show.
    EXPECT_EQ(ParseOf(*Make(c.maker), c.text, 1), c.written) << c.maker << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KV2200SelectionParse,
    testing::Values(
        // A text that several values carry gives the lowest of them.
        SelectionParseCase{"ValueMakerKV2200DCASensor", "Disabled", Bytes{0}},
        SelectionParseCase{"ValueMakerKV2200DCASensor", "enabled", Bytes{5}},
        SelectionParseCase{"ValueMakerXantrexBatteryType", "LFP 1", Bytes{20}},
        SelectionParseCase{"ValueMakerXantrexBatteryType", "lfp 1", Bytes{20}},
        SelectionParseCase{"ValueMakerKV2200ACInput", "grid 3", Bytes{69}},
        // The AC input list offers its code 0 as "Invalid": choosing it writes 0.
        SelectionParseCase{"ValueMakerKV2200ACInput", "Invalid", Bytes{0}},
        SelectionParseCase{"ValueMakerKV2200ACInput", "invalid", Bytes{0}},
        SelectionParseCase{"ValueMakerKV2200ACInput", "Err", std::nullopt},
        SelectionParseCase{"ValueMakerKV2200DCASensor", "Invalid", std::nullopt},
        SelectionParseCase{"ValueMakerJ1939Address", "None", Bytes{253}},
        SelectionParseCase{"ValueMakerJ1939Address", "37 - Gateway", Bytes{37}},
        SelectionParseCase{"ValueMakerJ1939Address", "37", std::nullopt},
        SelectionParseCase{"ValueMakerJ1939Address", "38", Bytes{38}},
        SelectionParseCase{"ValueMakerKV2200InputOwner", "Tr480 action key", Bytes{250}},
        SelectionParseCase{"ValueMakerKV2200LoadType", "Heat Pump", std::nullopt}));

TEST(KV2200Selections, EveryClassIsMadeAndNoChoiceSitsOnAReservedValue) {
    int classes = 0;
// QX_KV2200_SELECTIONS applies this macro to every class name, counting each one and checking its
// choices.
#define QX_CHECK(Name)                                                \
    {                                                                 \
        ++classes;                                                    \
        ExpectUsableChoices(MakeKV2200Selection(#Name).get(), #Name); \
    }
    QX_KV2200_SELECTIONS(QX_CHECK)
#undef QX_CHECK
    EXPECT_EQ(classes, 46);  // 45 lists and the J1939 addresses
    // A name outside the KV2200 list gives no maker.
    EXPECT_EQ(MakeKV2200Selection("ValueMakerTurnSignalStatus"), nullptr);
}

// ChoiceMap orders its choices by value, so begin() holds the lowest value and rbegin() the
// highest.
TEST(KV2200Selections, ListsOfferTheirChoicesInValueOrder) {
    struct Count {
        const char* maker;
        std::size_t choices;
        const char* first;
        const char* last;
    };
    for (const Count& c :
         {Count{"ValueMakerKV2200InputOwner", 27, "None", "TR480 Action Key"},
          Count{"ValueMakerKV2200InputActionID", 25, "Dimmer Toggle", "Genset Template"},
          Count{"ValueMakerKV2200OutputOwner", 35, "None", "PWM Cool Fan"},
          Count{"ValueMakerKV2200ACInput", 84, "Invalid", "All"},
          Count{"ValueMakerKV2200DCASensor", 7, "Disabled", "Disabled"},
          Count{"ValueMakerJ1939Address", 254, "0 - Engine", "None"}}) {
        ChoiceMap choices;
        Make(c.maker)->CopyChoices(choices);
        ASSERT_EQ(choices.size(), c.choices) << c.maker;
        EXPECT_EQ(choices.begin()->second, c.first) << c.maker;
        EXPECT_EQ(choices.rbegin()->second, c.last) << c.maker;
    }
    ChoiceMap addresses;
    Make("ValueMakerJ1939Address")->CopyChoices(addresses);
    int named = 0;
    for (const auto& [value, text] : addresses) {
        // Only named addresses contain " - " in their text.
        named += text.find(" - ") != std::string::npos;
    }
    EXPECT_EQ(named, 42);
}

}  // namespace
