/*
 * Writes whole dumps of the clock, main and kv2200 dictionaries into strings. Checks the header,
 * the number of definition blocks, and a few titles and identifiers. The expected counts follow
 * the dictionaries' rows and change when they do.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "caldrin/dump/dictionary_dump.h"
#include "caldrin/kv2200/kv2200_dictionary.h"

namespace qx::dictionary::test {
namespace {

// Counts non-overlapping occurrences of `line` anywhere in the text, searching on from the end of
// each match, so "DTitle|" counts one per definition block.
int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

class DumpTest : public DictionaryTest {};

TEST_F(DumpTest, HeaderThenOneBlockPerName) {
    caldrin::ClockDictionary clock;
    std::ostringstream out;
    caldrin::WriteDictionaryDump(clock, caldrin::DumpLookup::kInstances, out);
    const std::string text = out.str();
    // rfind at position 0 can only match at the start, so this checks that the dump begins with
    // these header lines.
    EXPECT_EQ(text.rfind("Tool|KV2200TOOL\r\nStages|0\r\nSettings|7\r\nVersion|1.25.5\r\n", 0), 0u);
    EXPECT_NE(text.find("RebootWhenDone|1\r\n\r\nDType|Datum\r\nDTitle|Clock_120000XM\r\n"),
              std::string::npos);
    EXPECT_EQ(CountLines(text, "DTitle|"), 7);
}

TEST_F(DumpTest, MainNamesAreLookedUpWithThreeInstanceBytes) {
    caldrin::MainDictionary main;
    std::ostringstream out;
    caldrin::WriteDictionaryDump(main, caldrin::DumpLookup::kInstances, out);
    const std::string text = out.str();
    EXPECT_EQ(CountLines(text, "DTitle|"), 1754);
    EXPECT_NE(text.find("DTitle|whOpMode [  1]\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTitle|gv_version [  3]\r\n"), std::string::npos);
    EXPECT_NE(text.find("DIdentifier|64ea\r\n"), std::string::npos);
}

TEST_F(DumpTest, PropertiesTakeNoInstanceOthersOne) {
    caldrin::KV2200Dictionary kv2200;
    std::ostringstream out;
    caldrin::WriteDictionaryDump(kv2200, caldrin::DumpLookup::kProperties, out);
    const std::string text = out.str();
    EXPECT_EQ(CountLines(text, "DTitle|"), 1454);
    // With kProperties, property entries get no instance and show a bare title, while the others
    // get instance 1.
    EXPECT_NE(text.find("DTitle|DC Source Instance\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTitle|Heat Level [  1]\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTitle|Alarm 03 Ready\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qx::dictionary::test
