#include <gtest/gtest.h>

#include "tests/kit/comma_locale.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::Hex;

struct ParseCase {
    const char* monitor;
    const char* command;
    char letterClass;  // 'B' byte, 'N' nibble, 'F' flag
    std::uint32_t monitorDgn;
    const char* instance;
    int monitorByte;
    int monitorBit;
    std::uint32_t commandDgn;
    const char* commandData;
    int commandByte;
    int commandBit;
};

std::unique_ptr<ReportItem> Make(VontarContext& context, char kind, std::string command,
                                 std::string monitor) {
    switch (kind) {
        case 'N':
            return std::make_unique<ReportNibble>(context, "x", "%3.0f", command, monitor, 1.0f,
                                                  0.0f, 8);
        case 'F':
            return std::make_unique<ReportFlag>(context, "x", command, monitor, "", "", 8);
        case 'V':
            return std::make_unique<Report6bit>(context, "x", "%3.0f", command, monitor, 1.0f, 0.0f,
                                                8);
        default:
            return std::make_unique<ReportByte>(context, "x", "%3.0f", command, monitor, 1.0f, 0.0f,
                                                8);
    }
}

// Rows of the notation's own examples and the edge cases around them, with
// the target at 0x80.
TEST(ItemNotation, ParsesMonitorAndCommandSpecs) {
    const ParseCase cases[] = {
        {"1FFE2:00 [N21]", "1FEF9 00 FF 2 1", 'N', 0x1FFE2, "00 FF FF", 1, 0, 0x1FEF9,
         "00 FF FF FF FF FF FF FF", 1, 0},
        {"0EFF9:10 [F81]", "0EF## 11 FF 8 1", 'F', 0xEFF9, "10 FF FF", 7, 0, 0xEF80,
         "11 FF FF FF FF FF FF FF", 7, 0},
        {"1FFE2:00 [W4]", "1FEF9 00 FF 4", 'B', 0x1FFE2, "00 FF FF", 3, 0, 0x1FEF9,
         "00 FF FF FF FF FF FF FF", 3, 0},
        {"1FFE4:FF [V23]", "1FFE3 FF 2 3", 'V', 0x1FFE4, "FF FF FF", 1, 2, 0x1FFE3,
         "FF FF FF FF FF FF FF FF", 1, 2},
        {"0EFF9:18:03 [B4]", "0EF## 19 03 4", 'B', 0xEFF9, "18 03 FF", 3, 0, 0xEF80,
         "19 03 FF FF FF FF FF FF", 3, 0},
        {"1FFE2:00 [B3]", "", 'B', 0x1FFE2, "00 FF FF", 2, 0, 0xFFFFFFFF, "FF FF FF FF FF FF FF FF",
         0, 0},
        {"00000:00:00 [B1]", "", 'B', 0, "00 00 FF", 0, 0, 0xFFFFFFFF, "FF FF FF FF FF FF FF FF", 0,
         0},
        // "##" after two digits is no target form.
        {"EF##:00 [B1]", "", 'B', 0xEF, "00 FF FF", 0, 0, 0xFFFFFFFF, "FF FF FF FF FF FF FF FF", 0,
         0},
        // A lower-case letter is no bit letter: all of "21" is the byte.
        {"1FFE2:00 [n21]", "", 'B', 0x1FFE2, "00 FF FF", 20, 0, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
        // No blank before the bracket: the instance part reads up to "[".
        {"1FFE2:00[N21]", "", 'N', 0x1FFE2, "00 FF FF", 1, 0, 0xFFFFFFFF, "FF FF FF FF FF FF FF FF",
         0, 0},
        // Instance parts keep their low 8 bits; FF is a wildcard.
        {"1FFE2:100:FF [B2]", "", 'B', 0x1FFE2, "00 FF FF", 1, 0, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
        // Under B the bit-letter command text reads differently.
        {"1FFE4:FF [B2]", "1FFE3 FF 2 3", 'B', 0x1FFE4, "FF FF FF", 1, 0, 0x1FFE3,
         "FF 02 FF FF FF FF FF FF", 2, 0},
        // Two blanks in a row give an empty part, read as 00.
        {"1FFE2:00 [B2]", "1FEF9  00 2", 'B', 0x1FFE2, "00 FF FF", 1, 0, 0x1FEF9,
         "00 00 FF FF FF FF FF FF", 1, 0},
        // No bracket, a plain letter alone, a bit letter alone, a bit letter
        // with one digit, a zero byte number.
        {"1FFE2:00", "", 'B', 0x1FFE2, "00 FF FF", 255, 0, 0xFFFFFFFF, "FF FF FF FF FF FF FF FF", 0,
         0},
        {"1FFE2:00 [B]", "", 'B', 0x1FFE2, "00 FF FF", 255, 0, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
        {"1FFE2:00 [F]", "", 'F', 0x1FFE2, "00 FF FF", 255, 255, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
        {"1FFE2:00 [F3]", "", 'F', 0x1FFE2, "00 FF FF", 255, 2, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
        {"1FFE2:00 [B0]", "", 'B', 0x1FFE2, "00 FF FF", 255, 0, 0xFFFFFFFF,
         "FF FF FF FF FF FF FF FF", 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.monitor) + " / " + c.command);
        VontarContext context;
        context.targetAddress = 0x80;
        auto item = Make(context, c.letterClass, c.command, c.monitor);
        EXPECT_EQ(item->MonitorDgn(), c.monitorDgn);
        EXPECT_EQ(Hex(item->InstanceBytes()), c.instance);
        EXPECT_EQ(item->MonitorByte(), c.monitorByte);
        EXPECT_EQ(item->MonitorBit(), c.monitorBit);
        EXPECT_EQ(item->CommandDgn(), c.commandDgn);
        EXPECT_EQ(Hex(item->CommandData()), c.commandData);
        EXPECT_EQ(item->CommandByte(), c.commandByte);
        EXPECT_EQ(item->CommandBit(), c.commandBit);
    }
}

TEST(ItemNotation, TargetAddressIsReadAtEachParse) {
    VontarContext context;
    context.targetAddress = 0;
    ReportByte item(context, "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    EXPECT_EQ(item.CommandDgn(), 0xEF00u);
    context.targetAddress = 0x81;
    item.ParseSpecs("%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 8);
    EXPECT_EQ(item.CommandDgn(), 0xEF81u);
}

TEST(ItemNotation, OptionLookups) {
    const std::string modes = "#0=Off#1=Cool#2=Heat#3=Auto#4=Fan";
    EXPECT_EQ(OptionText(modes, 3), "Auto");
    EXPECT_EQ(OptionText(modes, 7), "7");
    EXPECT_EQ(OptionText(modes, 4), "Fan");
    EXPECT_EQ(OptionText("#1=--#2=Heat", 0), "0");
}

// A text names an entry by its beginning; nothing is guessed: not a value
// for an empty text, nor one of two entries a beginning could mean.
TEST(ItemNotation, OptionValueFindsTheOneEntryATextNames) {
    using Kind = OptionMatch::Kind;
    const std::string modes = "#0=Off#1=Cool#2=Heat#3=Auto#4=Fan";
    const std::string rates = "#0=4 kHz#1=2 kHz#2=1 kHz#3=500 Hz#4=250 Hz#5=125 Hz";
    const struct {
        std::string options;
        const char* text;
        Kind kind;
        const char* value;
        std::vector<std::string> entries;
    } cases[] = {
        {modes, "Heat", Kind::kValue, "2", {}},
        {modes, "He", Kind::kValue, "2", {}},
        {modes, "Co", Kind::kValue, "1", {}},
        {modes, "Fan", Kind::kValue, "4", {}},
        {modes, "12", Kind::kValue, "12", {}},  // a number is its value, listed or not
        {modes, "x1", Kind::kNoEntry, "", {}},
        {modes, "", Kind::kEmpty, "", {}},
        {modes, "cool", Kind::kOtherCase, "", {"Cool"}},
        {modes, "AU", Kind::kOtherCase, "", {"Auto"}},
        {modes, "Cool ", Kind::kNoEntry, "", {}},
        {"#0=Off#1=Cool#2=Comfort#3=Cold", "Co", Kind::kAmbiguous, "", {"Cool", "Comfort", "Cold"}},
        {"#0=Off#1=Cool#2=Comfort", "Com", Kind::kValue, "2", {}},
        {"#0=Heat Pump#1=Heat", "Heat", Kind::kValue, "1", {}},  // the whole entry wins
        {"#0=Heat Pump#1=Heat", "Hea", Kind::kAmbiguous, "", {"Heat Pump", "Heat"}},
        {"#0=TBD#1=TBD", "TBD", Kind::kAmbiguous, "", {"TBD", "TBD"}},
        {"#0=TBD#0=TBD", "TBD", Kind::kValue, "0", {}},
        {"#0=Master#1=Slave", "master", Kind::kOtherCase, "", {"Master"}},
        {"#10=~4 Hz#13=~.5 Hz", "~.5 Hz", Kind::kValue, "13", {}},
        {"#10=~4 Hz#13=~.5 Hz", "~", Kind::kAmbiguous, "", {"~4 Hz", "~.5 Hz"}},
        // The program's own files carry the number: 2 is 1 kHz, never the
        // entries that begin with a 2.
        {rates, "2", Kind::kValue, "2", {}},
        {rates, "2 kHz", Kind::kValue, "1", {}},
        {rates, "2 ", Kind::kValue, "1", {}},
        {rates, "25", Kind::kValue, "25", {}},
        {rates, "1 k", Kind::kValue, "2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options + " / " + c.text);
        const OptionMatch match = OptionValue(c.options, c.text);
        EXPECT_EQ(match.kind, c.kind);
        EXPECT_EQ(match.value, c.value);
        EXPECT_EQ(match.entries, c.entries);
    }
    EXPECT_EQ(AmbiguousText(OptionValue("#0=Off#1=Cool#2=Comfort#3=Cold", "Co")),
              "could be more than one entry of the list (Cool, Comfort or Cold)");
}

TEST(ItemNotation, DialogOptionsAndSelection) {
    auto options = DialogOptions("#0=Off#1=Cool#2=Heat#3=Auto#4=Fan");
    ASSERT_EQ(options, (std::vector<std::string>{"Off", "Cool", "Heat", "Auto", "Fan"}));
    EXPECT_EQ(SelectedOption(options, "Heat"), 2);
    EXPECT_EQ(SelectedOption(options, "Nothing"), 0);
    EXPECT_EQ(DialogOptions("#0=TBD"), (std::vector<std::string>{"TBD"}));
    EXPECT_TRUE(DialogOptions("#").empty());
}

TEST(ItemNotation, AlignmentAndBrackets) {
    EXPECT_EQ(PadToWidth(5, "Err"), "  Err");
    EXPECT_EQ(PadToWidth(2, "Err"), "Err");

    EXPECT_EQ(BracketText("a [b] c", '[', ']'), "b");
    EXPECT_EQ(BracketText("a ]b[ c", '[', ']'), "");
    EXPECT_EQ(BracketText("a [b c", '[', ']'), "");
    EXPECT_EQ(BracketText("", '[', ']'), "");
    EXPECT_EQ(BracketText("] x [y] z", '[', ']'), "y");
}

// Under a desktop language whose decimal mark is a comma, an item's value
// still reads with a point, as the clone file and the module's texts do.
TEST(ItemNotation, FormatRealWritesAPointUnderACommaLocale) {
    const qx::kit::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no " << qx::kit::CommaLocale::kName << " locale";
    EXPECT_EQ(FormatReal("%5.1f V", 12.25), " 12.2 V");
    EXPECT_EQ(FormatReal("%.3f", 0.5), "0.500");
}

TEST(ItemNotation, FormatRealRefusesFormatsThatReadOtherArguments) {
    EXPECT_EQ(FormatReal("%3.0f %%", 12.0), " 12 %");
    EXPECT_EQ(FormatReal("%5.1f V", 12.25), " 12.2 V");
    EXPECT_EQ(FormatReal("%s", 1.0), "%s");
    EXPECT_EQ(FormatReal("%f %f", 1.0), "%f %f");
    EXPECT_EQ(FormatReal("%n", 1.0), "%n");
    // A length modifier would read another argument type; a cut-short
    // conversion none at all.
    EXPECT_EQ(FormatReal("%lf", 1.0), "%lf");
    EXPECT_EQ(FormatReal("%Lf", 1.0), "%Lf");
    EXPECT_EQ(FormatReal("%5.1f %", 1.0), "%5.1f %");
}

}  // namespace
}  // namespace qx::vontar
