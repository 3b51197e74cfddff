// The definition lines of every formatter class, against a golden file in
// Windows-1252 bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/tests/value_test_util.h"
#include "toolkit/values/text_value_makers.h"

namespace qx::values::test {
namespace {

using Labelled = std::pair<std::string, std::unique_ptr<ValueMaker>>;

// Builds one instance of each formatter class under test, paired with the label written before its
// lines. Classes with parameters get fixed arguments; some appear several times, each labelled by
// its arguments, so every label names one golden block.
std::vector<Labelled> EveryClass() {
    std::vector<Labelled> makers;
    // The lambda takes ownership of each maker, and the vector's order becomes the order of blocks
    // in the written text.
    const auto add = [&makers](std::string label, std::unique_ptr<ValueMaker> maker) {
        makers.emplace_back(std::move(label), std::move(maker));
    };
    add("ValueMaker", std::make_unique<ValueMaker>());
    add("ValueMakerDecByte", std::make_unique<ValueMakerDecByte>(15));
    add("ValueMakerDecWord", std::make_unique<ValueMakerDecWord>());
    add("ValueMakerDec3Byte", std::make_unique<ValueMakerDec3Byte>());
    add("ValueMakerDecUint", std::make_unique<ValueMakerDecUint>());
    add("ValueMakerHexByte", std::make_unique<ValueMakerHexByte>());
    add("ValueMakerHexWord", std::make_unique<ValueMakerHexWord>());
    add("ValueMakerHex3Byte", std::make_unique<ValueMakerHex3Byte>());
    add("ValueMakerHexUint", std::make_unique<ValueMakerHexUint>());
    add("ValueMakerRawHex2Byte", std::make_unique<ValueMakerRawHex2Byte>());
    add("ValueMakerRawHex3Byte", std::make_unique<ValueMakerRawHex3Byte>());
    add("ValueMakerRawHex4Byte", std::make_unique<ValueMakerRawHex4Byte>());
    add("ValueMakerHex5Byte", std::make_unique<ValueMakerHex5Byte>());
    add("ValueMakerFlexByte 1.8f -40",
        std::make_unique<ValueMakerFlexByte>("%0.1f", 8, SinglePrecision(1.8f), -40));
    add("ValueMakerFlexByte 4 bits", std::make_unique<ValueMakerFlexByte>("%0.0f sec", 4, 1, 0));
    add("ValueMakerFlexByte 0.5 -459.4f",
        std::make_unique<ValueMakerFlexByte>("%0.1f", 8, 0.5, SinglePrecision(-459.4f)));
    add("ValueMakerFlexWord 0.05625f -459.4f",
        std::make_unique<ValueMakerFlexWord>("%0.1f", SinglePrecision(0.05625f),
                                             SinglePrecision(-459.4f)));
    add("ValueMakerFlexWord 0.05f -1600",
        std::make_unique<ValueMakerFlexWord>("%0.1f Adc", SinglePrecision(0.05f), -1600));
    add("ValueMakerFlexWord 1/128", std::make_unique<ValueMakerFlexWord>("%0.1f Hz", 1.0 / 128, 0));
    add("ValueMakerFlexUint 0.001 -2000000",
        std::make_unique<ValueMakerFlexUint>("%0.3Lf A", 0.001, -2000000));
    add("ValueMakerString6Char", std::make_unique<ValueMakerString6Char>());
    add("ValueMakerString36Char", std::make_unique<ValueMakerString36Char>());
    add("ValueMakerTerminalString", std::make_unique<ValueMakerTerminalString>());
    add("ValueMakerLongText", std::make_unique<ValueMakerLongText>());
    add("ValueMakerFullPacket", std::make_unique<ValueMakerFullPacket>());
    add("ValueMakerTimeOfDay", std::make_unique<ValueMakerTimeOfDay>());
    add("ValueMakerTimeYMD", std::make_unique<ValueMakerTimeYMD>());
    add("ValueMakerTimeHMS", std::make_unique<ValueMakerTimeHMS>());
    add("ValueMakerGenRunTime", std::make_unique<ValueMakerGenRunTime>());
    add("ValueMakerRVCPct", std::make_unique<ValueMakerRVCPct>());
    add("ValueMakerSignedTenthPctByte", std::make_unique<ValueMakerSignedTenthPctByte>());
    add("ValueMakerSecsPlusByte", std::make_unique<ValueMakerSecsPlusByte>());
    add("ValueMakerTankLevel", std::make_unique<ValueMakerTankLevel>());
    add("ValueMakerIPUint", std::make_unique<ValueMakerIPUint>());
    add("ValueMakerMAC", std::make_unique<ValueMakerMAC>());
    add("ValueMakerDiagFullCode", std::make_unique<ValueMakerDiagFullCode>());
    add("ValueMakerFlexFlag", std::make_unique<ValueMakerFlexFlag>("Off", "On", 2));
    // An empty flex list gets its own block, since no choice has been added to it.
    add("ValueMakerFlexSelection empty", std::make_unique<ValueMakerFlexSelection>(8));
    // Choices are added out of value order, 1 before 0, so the golden text fixes the order in
    // which the definition lists them.
    auto list = std::make_unique<ValueMakerFlexSelection>(8);
    list->AddChoice("On", 1);
    list->AddChoice("Off", 0);
    add("ValueMakerFlexSelection", std::move(list));
    add("ValueMakerAddressClaim", std::make_unique<ValueMakerAddressClaim>());
// Every class in QX_FRAMEWORK_SELECTIONS is added under its stringized class name, so a class
// added to that list needs a matching block in the golden file.
#define QX_ADD_SELECTION(Name) add(#Name, std::make_unique<Name>());
    QX_FRAMEWORK_SELECTIONS(QX_ADD_SELECTION)
#undef QX_ADD_SELECTION
    add("ValueMakerAGSCritType", std::make_unique<ValueMakerAGSCritType>());
    return makers;
}

// Splits on '\n' only, so any '\r' stays at the end of its line and line-ending differences still
// show in the per-line comparison. A final line with no newline is still returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DefinitionLines, EveryClassMatchesTheGoldenText) {
    std::ostringstream written;
    for (const auto& [label, maker] : EveryClass()) {
        // Each block is the bracketed label line followed by that maker's definition lines in the
        // default dialect.
        written << '[' << label << "]\n" << DefinitionOf(*maker);
    }
    // Opened in binary mode so the Windows-1252 bytes and the line endings reach the comparison
    // unchanged on every platform.
    std::ifstream golden_file(QX_VALUES_GOLDEN_DIR "/definitions.txt", std::ios::binary);
    ASSERT_TRUE(golden_file) << "golden file missing";
    std::ostringstream golden;
    golden << golden_file.rdbuf();

    // Line by line first, so that a difference names its place.
    const auto got = Lines(written.str());
    const auto want = Lines(golden.str());
    // Compares only as many lines as both texts have, and stops at the first mismatch so the
    // message gives that line's one-based number.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    }
    // A missing or extra block at the end shows up here as a count difference.
    EXPECT_EQ(got.size(), want.size());
    // The whole text is compared too, because Lines drops a trailing newline; texts that differ
    // only in it would otherwise pass.
    EXPECT_EQ(written.str(), golden.str());
}

// The test framework copies its parameters, so the maker is held by shared_ptr rather than
// unique_ptr.
struct DialectCase {
    std::shared_ptr<const ValueMaker> maker;
    std::string quexkit2_lines;
};

class Quexkit2DefinitionLines : public testing::TestWithParam<DialectCase> {};

// Quexkit2's dumps give scales as whole numbers, describe every scaled word
// with the common scaled lines and know no text or time-of-day types; the
// rest is as in the other tools' dumps.
TEST_P(Quexkit2DefinitionLines, DifferOnlyWhereThatToolsDumpsDo) {
    const DialectCase& c = GetParam();
    // Each case gives that tool's complete expected text with plain '\n' endings; only the dialect
    // argument differs from the golden test.
    EXPECT_EQ(DefinitionOf(*c.maker, DefinitionDialect::kQuexkit2), c.quexkit2_lines);
}

// Scales 1.8, 0.05, 0.05625 and 0.001 come out as 2, 0, 0 and 0, offset -459.4 as -459, and 4
// stays 4. The text and time-of-day makers write only VMType|None, and the selection writes its
// count, then one Sel line per choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Quexkit2DefinitionLines,
    testing::Values(
        DialectCase{std::make_shared<ValueMakerFlexByte>("%0.1f", 8, SinglePrecision(1.8f), -40),
                    "VMType|VMFlex\nVMFScale|2\nVMFOffset|-40\nVMSize|1\n"},
        DialectCase{
            std::make_shared<ValueMakerFlexWord>("%0.1f Adc", SinglePrecision(0.05f), -1600),
            "VMType|VMFlex\nVMFScale|0\nVMFOffset|-1600\nVMSize|2\n"},
        DialectCase{std::make_shared<ValueMakerFlexWord>("%0.1f", SinglePrecision(0.05625f),
                                                         SinglePrecision(-459.4f)),
                    "VMType|VMFlex\nVMFScale|0\nVMFOffset|-459\nVMSize|2\n"},
        DialectCase{std::make_shared<ValueMakerFlexUint>("%0.3Lf A", 0.001, -2000000),
                    "VMType|VMFlex\nVMFScale|0\nVMFOffset|-2000000\nVMSize|4\n"},
        DialectCase{std::make_shared<ValueMakerFlexWord>("%0.0f W", 4, 0),
                    "VMType|VMFlex\nVMFScale|4\nVMFOffset|0\nVMSize|2\n"},
        DialectCase{std::make_shared<ValueMakerString36Char>(), "VMType|None\n"},
        DialectCase{std::make_shared<ValueMakerTimeOfDay>(), "VMType|None\n"},
        DialectCase{std::make_shared<ValueMakerRVCPct>(),
                    "VMType|VMFlex\nVMFScale|0.5\nVMFOffset|0.0\nVMSize|1\n"},
        DialectCase{std::make_shared<ValueMakerDecByte>(255), "VMType|VMDecimal\nVMSize|1\n"},
        DialectCase{std::make_shared<ValueMakerRevisionType>(),
                    "VMType|VMSelection\nVMCount|3\nSel|0=Hardware\nSel|1=Firmware\n"
                    "Sel|2=Configuration\n"}));

// A DefinitionStream built with only an output stream ends each line with \r\n, as the expected
// text shows for every line, the last included.
TEST(DefinitionLines, TheStreamEndsLinesWithCrLfByDefault) {
    std::ostringstream out;
    DefinitionStream stream(out);
    ValueMakerRevisionType().WriteDefinition(stream);
    EXPECT_EQ(out.str(),
              "VMType|VMSelection\r\nVMCount|3\r\nSel|0=Hardware\r\nSel|1=Firmware\r\n"
              "Sel|2=Configuration\r\n");
}

}  // namespace
}  // namespace qx::values::test
