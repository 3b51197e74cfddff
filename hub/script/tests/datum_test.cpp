/*
 * Google Test cases for the script text helpers and the script variables: parsing of monitor
 * definitions (name, DGN, instances, bracketed field with scale and offset, $format$, quoted
 * title), taking fields from frames, value texts, integers, constants, buttons, reverse-Polish
 * formulas and the locked variable list. Record builds the cooked frames that the monitors are
 * fed, and FakeLookup gives formulas named variables without a list. Constants are read through
 * their title, so the formula cases change a variable's reading by assigning its title.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/script/rvc_datum.h"
#include "hub/script/script_text.h"

namespace qx::hub {

namespace {

using script::FormatKind;

// Builds a cooked frame whose length is the data's size. The data must fit the record's data
// array, because std::copy does not check.
rvc::CookedFrameRecord Record(std::uint32_t dgn, std::vector<std::uint8_t> data,
                              std::uint8_t source = 0x45) {
    rvc::CookedFrameRecord record;
    record.dgn = dgn;
    record.source = source;
    record.length = static_cast<std::uint16_t>(data.size());
    record.data.fill(0xEE);  // bytes past the length must never be read
    std::copy(data.begin(), data.end(), record.data.begin());
    return record;
}

// ExtractBetween yields empty for a missing close and for a close that comes only before the open.
TEST(ScriptText, ExtractBetweenAndNumbers) {
    EXPECT_EQ(script::ExtractBetween("a [b] c", '[', ']'), "b");
    EXPECT_EQ(script::ExtractBetween("a [b c", '[', ']'), "");
    EXPECT_EQ(script::ExtractBetween("a ] [b", '[', ']'), "");
    EXPECT_EQ(script::ExtractBetween("say \"hi\" \"x\"", '"', '"'), "hi");
    EXPECT_EQ(script::ExtractBetween("", '"', '"'), "");

    struct Case {
        const char* text;
        double value;
        bool whole;
    };
    // "1e" reads only the 1 because an exponent needs digits; "0x10" reads the leading 0 alone,
    // since only decimal is read; "N/D" and "" read 0 with nothing used, so they are not whole.
    const Case cases[] = {
        {"12", 12, true},  {"  12.5 V", 12.5, false}, {"-40", -40, true}, {"1e3", 1000, true},
        {"1e", 1, false},  {"N/D", 0, false},         {"", 0, false},     {" 7 ", 7, true},
        {".5", 0.5, true}, {"0x10", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(script::ReadDecimal(c.text), c.value) << c.text;
        EXPECT_EQ(script::ReadsWhollyAsNumber(c.text), c.whole) << c.text;
    }
}

TEST(ScriptText, NumberFormatsReachPrintfOnlyWhenSafe) {
    struct Case {
        const char* format;
        bool accepted;
    };
    // "%%%5.1f DEG f" passes because "%%" is literal text. "%5.1F" fails because only lower-case f
    // is allowed, and "%100f" and "%.100f" fail on three digits. A trailing lone "%" also makes a
    // format fail.
    const Case cases[] = {
        {"%8.3f", true},    {"%3.0f %%", true},      {"%-+ #012.2e V", true},
        {"%G", true},       {"%%%5.1f DEG f", true}, {"%.0f", true},
        {"%d", false},      {"%s", false},           {"%n", false},
        {"%f %f", false},   {"text", false},         {"%%", false},
        {"%*f", false},     {"%lf", true},           {"%100f", false},
        {"%.100f", false},  {"%Lf", false},          {"%hf", false},
        {"%5.1f %", false}, {"%5.1F", false},        {"%", false},
        {"%5.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script::IsNumberFormat(c.format), c.accepted) << c.format;
    }
    // Width 3 pads 42 to " 42", and "%%" prints one percent sign.
    EXPECT_EQ(script::FormatNumber("%3.0f %%", 42.0), " 42 %");
    // An upper-cased "%lf" (a dictionary line, FORMAT) must not reach printf
    // as a long double.
    std::string upper = "%5.1L LF %-8Lf %%L";
    script::LowerLengthModifier(upper);
    // The "L" after "5.1" and after "-8" is lowered. " LF" follows no "%" and "%%L" is literal, so
    // both keep their case.
    EXPECT_EQ(upper, "%5.1l LF %-8lf %%L");
    // 1e300 in fixed notation has 301 integer digits, plus ".000", making 305 characters; the full
    // text must come back, none of it cut.
    EXPECT_EQ(script::FormatNumber("%12.3f", 1e300).size(), 305u);
}

TEST(ScriptText, EnumerationAndTimeTexts) {
    // Value 2 has no key and the table has no "#DEFAULT=", so the literal "Error" is returned.
    EXPECT_EQ(script::FormatEnumValue("#1=On#0=Off#", 2), "Error");
    EXPECT_EQ(script::FormatEnumValue("#1=On#0=Off#", 0), "Off");
    EXPECT_EQ(script::FormatEnumValue("#1=On#0=Off#DEFAULT=?#", 2), "?");
    // "default=" in lower case is not the fallback key.
    EXPECT_EQ(script::FormatEnumValue("#1=one#2=two#255=N/D#default=other#", 3), "Error");
    // The blanks around "=" mean the key "#0=" is never found.
    EXPECT_EQ(script::FormatEnumValue("#0 = zero#", 0), "Error");
    EXPECT_EQ(script::FormatEnumValue("#1=##2=b", 1), "##2=b");  // an empty entry: the rest
    // A last entry with no closing "#" runs to the end of the table.
    EXPECT_EQ(script::FormatEnumValue("#1=last", 1), "last");
    EXPECT_EQ(script::FormatEnumValue("#1=x#", 257), "x");  // the value as a byte

    // 192 seconds is 3 minutes 12 seconds; the hours field is three wide.
    EXPECT_EQ(script::FormatTimeValue(FormatKind::Seconds, 192), "  0:03:12");
    // The decimal minutes 3.2 are written as "03.20" through the added "0".
    EXPECT_EQ(script::FormatTimeValue(FormatKind::SecondsDecimal, 192), "  0:03.20");
    // The value counts minutes, so 192 is 3 hours and 12.00 minutes.
    EXPECT_EQ(script::FormatTimeValue(FormatKind::MinutesDecimal, 192), "  3:12.00");
    EXPECT_EQ(script::FormatTimeValue(FormatKind::Minutes, 192), "  3:12:00");
    // A negative time saturates to zero in every field.
    EXPECT_EQ(script::FormatTimeValue(FormatKind::Seconds, -5), "  0:00:00");
}

TEST(RVCDatumMonitor, ParsesTheDatumNotation) {
    struct Case {
        const char* text;
        const char* name;
        std::int32_t dgn;
        std::uint8_t instance, second, typeCode, byteIndex, bitIndex;
        double multiplier, offset;
        const char* format;
        FormatKind kind;
        const char* title;
    };
    // The expected type codes are the field's width in bits: F 2, T 3, B 8, W 16, P 64. The digit
    // after the letter is a one-based byte or bit number, so W3 is byte index 2 and F13 is byte 0,
    // bit 2. An instance or secondary instance that is not given reads 0xFF. The default formats
    // are "%3.0f" for bytes and "%8.3f" for words, and a 2-bit field gets its fixed enumeration
    // table. A lower-case "sdec" is not the keyword and leaves Printf and the default format.
    const Case cases[] = {
        {"house_voltage 1FFFD:01 [W3 * 0.05]", "HOUSE_VOLTAGE", 0x1FFFD, 1, 0xFF, 16, 2, 0, 0.05, 0,
         "%8.3f", FormatKind::Printf, ""},
        {"  dm 1FECA:86 [B3]", "DM", 0x1FECA, 0x86, 0xFF, 8, 2, 0, 1, 0, "%3.0f",
         FormatKind::Printf, ""},
        {"t 1FFB7:2:3 [W1 *0.1 -40] \"Temp\"", "T", 0x1FFB7, 2, 3, 16, 0, 0, 0.1, -40, "%8.3f",
         FormatKind::Printf, "Temp"},
        {"a 1FFB7 [W1 +2 -3]", "A", 0x1FFB7, 0xFF, 0xFF, 16, 0, 0, 1, -3, "%8.3f",
         FormatKind::Printf, ""},
        {"m 1FFB7 [W1 *-2]", "M", 0x1FFB7, 0xFF, 0xFF, 16, 0, 0, -2, -2, "%8.3f",
         FormatKind::Printf, ""},
        {"f 1FFB7 [F13]", "F", 0x1FFB7, 0xFF, 0xFF, 2, 0, 2, 1, 0, "#0=0#1=1#2=Err#3=N/D#",
         FormatKind::Enumeration, ""},
        {"f 1FFB7 [f13]", "F", 0x1FFB7, 0xFF, 0xFF, 2, 0, 2, 1, 0, "#0=0#1=1#2=Err#3=N/D#",
         FormatKind::Enumeration, ""},
        {"f 1FFB7: [ F13]", "F", 0x1FFB7, 0, 0xFF, 0, 0, 0, 1, 0, "", FormatKind::Printf, ""},
        {"d 1FFB7 [B1] $%5.1F DEG F$", "D", 0x1FFB7, 0xFF, 0xFF, 8, 0, 0, 1, 0, "%5.1f DEG f",
         FormatKind::Printf, ""},
        {"D 1FFB7 [B1] $%5.1LF DEG F$", "D", 0x1FFB7, 0xFF, 0xFF, 8, 0, 0, 1, 0, "%5.1lf DEG f",
         FormatKind::Printf, ""},
        {"t 1FFB7 [T17] $%lf$", "T", 0x1FFB7, 0xFF, 0xFF, 3, 0, 6, 1, 0, "%lf", FormatKind::Printf,
         ""},
        {"s 1FFB7 [W1] $sdec$", "S", 0x1FFB7, 0xFF, 0xFF, 16, 0, 0, 1, 0, "%8.3f",
         FormatKind::Printf, ""},
        {"s 1FFB7 [W1] $SDEC$", "S", 0x1FFB7, 0xFF, 0xFF, 16, 0, 0, 1, 0, "%8.3f",
         FormatKind::SecondsDecimal, ""},
        {"s 1FFB7 [W1] $SECONDS$", "S", 0x1FFB7, 0xFF, 0xFF, 16, 0, 0, 1, 0, "%8.3f",
         FormatKind::Seconds, ""},
        {"e 1FFB7 [B1] $#1=one#2=two#255=N/D#default=other$", "E", 0x1FFB7, 0xFF, 0xFF, 8, 0, 0, 1,
         0, "#1=one#2=two#255=N/D#default=other#", FormatKind::Enumeration, ""},
        {"p 1FFB7 [P] \"Raw\"", "P", 0x1FFB7, 0xFF, 0xFF, 64, 0, 0, 1, 0, "", FormatKind::Printf,
         "Raw"},
        {"x", "X", 0, 0xFF, 0xFF, 0, 0, 0, 1, 0, "", FormatKind::Printf, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        // The definitions are parsed with false as the second argument; the refusal cases below
        // pass true.
        const RVCDatumMonitor d(c.text, false, &problems);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.dgn, c.dgn);
        EXPECT_EQ(d.instance, c.instance);
        EXPECT_EQ(d.secondaryInstance, c.second);
        EXPECT_EQ(d.typeCode, c.typeCode);
        EXPECT_EQ(d.byteIndex, c.byteIndex);
        EXPECT_EQ(d.bitIndex, c.bitIndex);
        EXPECT_DOUBLE_EQ(d.multiplier, c.multiplier);
        EXPECT_DOUBLE_EQ(d.offset, c.offset);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.formatKind, c.kind);
        EXPECT_EQ(d.title, c.title);
        // A problem line is expected exactly when no field was accepted, as in "[ F13]", with its
        // blank after the bracket, and in the bare "x".
        EXPECT_EQ(problems.empty(), c.typeCode != 0);
    }
}

TEST(RVCDatumMonitor, BadFieldsAndFormatsAreRefusedAndReported) {
    struct Case {
        const char* text;
        std::uint8_t typeCode;
        const char* format;
    };
    // B0, a bare B, bit 0 (F10), bit 9 (F19), the unknown letter Q and a field without brackets
    // are all refused. A refused $format$ keeps the field and its default format and adds one
    // problem.
    const Case cases[] = {
        {"v 1FFFD [B0]", 0, ""},           {"v 1FFFD [B]", 0, ""},
        {"v 1FFFD [F10]", 0, ""},          {"v 1FFFD [F19]", 0, ""},
        {"v 1FFFD [Q1]", 0, ""},           {"v 1FFFD B1", 0, ""},
        {"v 1FFFD [V13]", 6, "%2.0f"},     {"v 1FFFD [F17]", 2, "#0=0#1=1#2=Err#3=N/D#"},
        {"v 1FFFD [B8] $%s$", 8, "%3.0f"}, {"v 1FFFD [B1] $%n$", 8, "%3.0f"},
        {"v 1FFFD [B1] $%d$", 8, "%3.0f"}, {"v 1FFFD [B1] $%Ld$", 8, "%3.0f"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        RVCDatumMonitor d(c.text, true, &problems);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.typeCode, c.typeCode);
        EXPECT_EQ(d.format, c.format);
        // One problem for a refused field or for a given format (every format in these cases is
        // refused), none otherwise.
        ASSERT_EQ(
            problems.size(),
            (c.typeCode == 0 || std::string(c.text).find('$') != std::string::npos) ? 1u : 0u);
        if (c.typeCode == 0) {
            EXPECT_EQ(d.FormatValue(), "Parsing Error");
            // The problem line quotes the whole definition, so the log shows which line failed.
            EXPECT_NE(problems[0].find(c.text), std::string::npos) << problems[0];
            // A field that is not there takes no frames.
            d.OnFrame(Record(0x1FFFD, {1, 2, 3, 4, 5, 6, 7, 8}));
            EXPECT_EQ(d.updateCount, 0);
        }
    }
}

// Each definition's problem lines, in the order they are logged: a refused
// address is said alone however bad the field, a refused format after it.
TEST(RVCDatumMonitor, ProblemsAreSaidOnceEachInOrder) {
    struct Case {
        const char* text;
        std::int32_t dgn;
        std::uint8_t typeCode, byteIndex, bitIndex;
        std::vector<std::string> problems;
    };
    // An instance above FF or a DGN above 3FFFF clears the DGN to kNoDgn and is reported instead
    // of the bad field, but a bad format is still reported after it. F39 has a good byte but bit
    // 9, so it also keeps byte index 0.
    const Case cases[] = {
        {"v 1FFFD:1FF [Q9]",
         RVCDatum::kNoDgn,
         0,
         0,
         0,
         {"ERROR: Instance out of range (0 to FF) in v 1FFFD:1FF [Q9]"}},
        {"v 40000 [B2] $%s$",
         RVCDatum::kNoDgn,
         0,
         0,
         0,
         {"ERROR: DGN out of range (0 to 3FFFF) in v 40000 [B2] $%s$",
          "ERROR: Format [%s] refused: one f, e or g conversion expected in v 40000 [B2] $%s$"}},
        {"v 1FFFD [Q1] $%d$",
         0x1FFFD,
         0,
         0,
         0,
         {"ERROR: Invalid field [Q1] in v 1FFFD [Q1] $%d$",
          "ERROR: Format [%d] refused: one f, e or g conversion expected in v 1FFFD [Q1] $%d$"}},
        // A good byte with a bad bit keeps neither.
        {"v 1FFFD [F39]", 0x1FFFD, 0, 0, 0, {"ERROR: Invalid field [F39] in v 1FFFD [F39]"}},
        {"v 1FFFD [F38]", 0x1FFFD, 2, 2, 7, {}},
        {"v 1FFFD:05:06 [P]", 0x1FFFD, 64, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const RVCDatumMonitor d(c.text, true, &problems);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.dgn, c.dgn);
        EXPECT_EQ(d.typeCode, c.typeCode);
        EXPECT_EQ(d.byteIndex, c.byteIndex);
        EXPECT_EQ(d.bitIndex, c.bitIndex);
        // Ageing is expected to follow the variable only when its field was accepted.
        EXPECT_EQ(d.ageing.follows, c.typeCode != 0);
        EXPECT_EQ(problems, c.problems);
    }
}

TEST(RVCDatumMonitor, TakesItsFieldFromMatchingFrames) {
    struct Case {
        const char* definition;
        std::vector<std::uint8_t> data;
        std::uint32_t dgn;
        bool updates;
        std::uint32_t raw;
    };
    // Byte 0 must equal the instance and byte 1 the secondary instance, and the DGN must match. A
    // frame whose field is all ones (0xFF for a byte) updates nothing, and an untouched value
    // stays all ones of the field's width. For DM-RV the secondary instance 44 does not stop a
    // frame whose byte 0 is 00. F13 on 0b00001000 reads bits 2 and 3 as 2. T26 on 0b10100000 reads
    // bits 5 to 7 as 5. The field character counts from '0', so ':' is field 10 and 'A' field 17,
    // which needs a 17-byte record.
    const Case cases[] = {
        {"v 1FFFD:01 [B2]", {0x01, 0x07}, 0x1FFFD, true, 7},
        {"v 1FFFD:01 [B2]", {0x02, 0x07}, 0x1FFFD, false, 255},
        {"v 1FFFD:01 [B2]", {0x01, 0x07}, 0x1FFFC, false, 255},
        {"v 1FFFD:01 [B2]", {0x01, 0xFF}, 0x1FFFD, false, 255},  // not available
        {"v 1FFFD:01:02 [B3]", {0x01, 0x02, 9}, 0x1FFFD, true, 9},
        {"v 1FFFD:01:02 [B3]", {0x01, 0x03, 9}, 0x1FFFD, false, 255},
        // DM-RV: the instance is the reporter's default address, byte 2.
        {"dm 1FECA:86 [B3]", {0x33, 0x86, 0x05}, 0x1FECA, true, 5},
        {"dm 1FECA:86 [B3]", {0x86, 0x85, 0x05}, 0x1FECA, false, 255},
        {"dm 1FECA:86:44 [B3]", {0x00, 0x86, 0x05}, 0x1FECA, true, 5},
        {"f 1FFFD [F13]", {0b00001000}, 0x1FFFD, true, 2},
        {"f 1FFFD [F13]", {0b00001100}, 0x1FFFD, false, 3},
        {"t 1FFFD [T26]", {0, 0b10100000}, 0x1FFFD, true, 5},
        {"w 1FFFD [W2]", {0, 0x34, 0x12}, 0x1FFFD, true, 0x1234},
        {"l 1FFFD [L1]", {0x78, 0x56, 0x34, 0x12}, 0x1FFFD, true, 0x12345678},
        // Fields past the record's length are not read.
        {"w 1FFFD [W2]", {0, 0x34}, 0x1FFFD, false, 0xFFFF},
        {"l 1FFFD [L2]", {0, 1, 2, 3}, 0x1FFFD, false, 0xFFFFFFFF},
        {"b 1FFFD [B9]", {1, 2, 3, 4, 5, 6, 7, 8}, 0x1FFFD, false, 255},
        {"b 1FFFD:01 [B1]", {}, 0x1FFFD, false, 255},
        // Bit fields that start high in their byte read the bits it has.
        {"t 1FFFD [T17]", {0xC0}, 0x1FFFD, true, 3},
        {"f 1FFFD [F18]", {0x80}, 0x1FFFD, true, 1},
        {"v 1FFFD [V14]", {0xF8}, 0x1FFFD, true, 31},
        // The characters after "9" reach further bytes of long messages.
        {"b 1FFFD [B:]", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x1FFFD, true, 10},
        {"b 1FFFD [BA]", std::vector<std::uint8_t>(17, 0x21), 0x1FFFD, true, 0x21},
        {"b 1FFFD [BA]", {1, 2, 3, 4, 5, 6, 7, 8}, 0x1FFFD, false, 255},
    };
    for (const Case& c : cases) {
        RVCDatumMonitor d(c.definition, true, nullptr);
        // Cleared first, so that the check below sees only what the frame set.
        d.changed = false;
        d.OnFrame(Record(c.dgn, c.data));
        SCOPED_TRACE(c.definition);
        EXPECT_EQ(d.rawValue, c.raw);
        EXPECT_EQ(d.updateCount, c.updates ? 1 : 0);
        // A frame is expected to mark the variable changed exactly when it updates it.
        EXPECT_EQ(d.changed, c.updates);
    }
}

TEST(RVCDatumMonitor, PacketFieldPadsShortRecords) {
    RVCDatumMonitor d("p 1FFFD [P]", false, nullptr);
    EXPECT_EQ(d.FormatValue(), "FF.FF.FF.FF.FF.FF.FF.FF");
    d.OnFrame(Record(0x1FFFD, {0x01, 0xA2, 0x03}));
    // The three given bytes are shown, and the rest read FF rather than the record's 0xEE filler.
    EXPECT_EQ(d.FormatValue(), "01.A2.03.FF.FF.FF.FF.FF");
    EXPECT_EQ(d.updateCount, 1);
    EXPECT_FALSE(d.changed);  // invisible
}

TEST(RVCDatumMonitor, ValueTexts) {
    struct Case {
        const char* definition;
        std::uint32_t raw;
        const char* text;
    };
    // For bytes, 255 reads N/D, 251 to 254 read Err, and 250 and below read as numbers; the 3-bit
    // and 2-bit fields keep their top two values in the same way. An enumeration on a word field
    // shows the raw number in brackets. 700 * 0.1 - 40 = 30 is written with "%8.3f".
    const Case cases[] = {
        {"b 1 [B1]", 255, "N/D"},
        {"b 1 [B1]", 254, "Err"},
        {"b 1 [B1]", 251, "Err"},
        {"b 1 [B1]", 250, "250"},
        {"b 1 [B1] $#1=On#0=Off#$", 1, "On"},
        {"b 1 [B1] $#1=On#0=Off#$", 2, "Error"},
        {"b 1 [B1] $#1=On#0=Off#DEFAULT=?$", 2, "?"},
        {"b 1 [B1] $#1=one#2=two#255=N/D#default=other$", 3, "Error"},
        {"b 1 [B1] $S$", 192, "  0:03:12"},
        {"b 1 [B1] $SDEC$", 192, "  0:03.20"},
        {"b 1 [B1] $MDEC$", 192, "  3:12.00"},
        {"t 1 [T11]", 7, "N/D"},
        {"t 1 [T11]", 6, "Err"},
        {"t 1 [T11]", 5, " 5"},
        {"f 1 [F11]", 2, "Err"},
        {"f 1 [F11]", 3, "N/D"},
        {"f 1 [F11]", 1, "1"},
        {"f 1 [F11] $%3.0f$", 1, "Error"},  // a 2-bit field is always a table
        {"w 1 [W1 *0.1 -40]", 700, "  30.000"},
        {"w 1 [W1] $#1=a#$", 1, "[     1]"},
        {"w 1 [W1]", 65534, "Err"},
        {"w 1 [W1]", 65530, "65530.000"},
        {"l 1 [L1]", 0xFFFFFFFB, "Err"},
        {"h 1 [B1] \"Hour\"", 12, " 12"},
    };
    for (const Case& c : cases) {
        RVCDatumMonitor d(c.definition, true, nullptr);
        d.rawValue = c.raw;
        EXPECT_EQ(d.FormatValue(), c.text) << c.definition;
    }
    RVCDatumMonitor hour("hour 1FFFD [B1] \"Hour\"", true, nullptr);
    hour.rawValue = 12;
    hour.updateCount = 3;
    // The line is the title, a tab, the value text, a tab and the update count.
    EXPECT_EQ(hour.FormatLine(), "Hour\t 12\t3");
    hour.Zero();
    EXPECT_EQ(hour.rawValue, 0u);
    hour.Reset();
    EXPECT_EQ(hour.FormatValue(), "N/D");
    // Zero sets the raw value to 0, while Reset returns the reading to N/D and keeps the update
    // count.
    EXPECT_EQ(hour.updateCount, 3);
}

// Frames of exact bytes and the text each variable shows: the codes of
// every width, bits that stay in their byte, scaling, formats, enumeration
// tables and the time kinds. A "no data" field leaves the value as it was
// ("N/D" before any).
TEST(RVCDatumMonitor, FramesShowAsTheirTexts) {
    struct Case {
        const char* definition;
        std::vector<std::uint8_t> data;
        const char* text;
    };
    // 0x0110 = 272, times 0.05 gives 13.6. T12 on 0x0C reads bits 1 to 3 as 6, which is Err, and
    // on 0x0A reads 5. F17 on 0x80 reads 2, which is Err. The stored table gains a closing "#", so
    // "#1=##2=b" gives "##2=b#" for 1 and "b" for 2. "#01=" never matches 1, so the default entry
    // is shown. 100 - 40 = 60, 3 * 0.5 = 1.5, and 0x60 = 96 times 2 is 192 seconds.
    const Case cases[] = {
        {"b 1FFFD [B2]", {0x01, 0xFA}, "250"},
        {"b 1FFFD [B2]", {0x01, 0xFB}, "Err"},  // reserved
        {"b 1FFFD [B2]", {0x01, 0xFD}, "Err"},
        {"b 1FFFD [B2]", {0x01, 0xFE}, "Err"},  // error
        {"b 1FFFD [B2]", {0x01, 0xFF}, "N/D"},
        {"w 1FFFD [W2 *0.05]", {0x00, 0x10, 0x01}, "  13.600"},
        {"w 1FFFD [W2]", {0x00, 0xFA, 0xFF}, "65530.000"},
        {"w 1FFFD [W2]", {0x00, 0xFB, 0xFF}, "Err"},
        {"l 1FFFD [L1]", {0xFA, 0xFF, 0xFF, 0xFF}, "4294967290.000"},
        {"l 1FFFD [L1]", {0xFB, 0xFF, 0xFF, 0xFF}, "Err"},
        {"t 1FFFD [T12]", {0x0C}, "Err"},
        {"t 1FFFD [T12]", {0x0A}, " 5"},
        {"t 1FFFD [T17]", {0xC0, 0x01}, " 3"},  // the next byte's bit is not the field's
        {"f 1FFFD [F17]", {0x80}, "Err"},
        {"f 1FFFD [F11] $#0=Off#1=On#2=Fault#3=Gone$", {0x02}, "Fault"},
        {"f 1FFFD [F11] $#0=Off#1=On#2=Fault#3=Gone$", {0x03}, "Gone"},
        {"e 1FFFD [B1] $#1=On#0=Off$", {0x00}, "Off"},
        {"e 1FFFD [B1] $#1=On#0=Off$", {0xFB}, "Err"},
        {"e 1FFFD [B1] $#01=x#DEFAULT=other$", {0x01}, "other"},
        {"e 1FFFD [B1] $#DEFAULT=other$", {0x07}, "other"},
        {"e 1FFFD [B1] $#1=##2=b$", {0x01}, "##2=b#"},
        {"e 1FFFD [B1] $#1=##2=b$", {0x02}, "b"},
        {"e 1FFFD [B1] $#1=a#1=b$", {0x01}, "a"},
        {"e 1FFFD [W1 *0.1] $#1=a#$", {0x64, 0x00}, "[   100]"},  // too wide: its raw number
        {"e 1FFFD [L1] $#1=a#$", {0x00, 0x00, 0x00, 0x80}, "[2147483648]"},
        {"d 1FFFD [B1 -40] $%5.1F DEG F$", {0x64}, " 60.0 DEG f"},
        {"p 1FFFD [B1] $%3.0f %%$", {0x2A}, " 42 %"},
        {"p 1FFFD [B1 *0.5] $%g$", {0x03}, "1.5"},
        {"s 1FFFD [W1 *2] $S$", {0x60, 0x00}, "  0:03:12"},
        {"m 1FFFD [B1] $MDEC$", {0xC0}, "  3:12.00"},
        {"m 1FFFD [B1] $MDEC$", {0xFE}, "Err"},
    };
    for (const Case& c : cases) {
        RVCDatumMonitor d(c.definition, true, nullptr);
        d.OnFrame(Record(0x1FFFD, c.data));
        EXPECT_EQ(d.FormatValue(), c.text) << c.definition;
    }
    RVCDatumMonitor volts("v 1FFFD [W1 *0.05 +1]", true, nullptr);
    volts.OnFrame(Record(0x1FFFD, {0x10, 0x01}));
    // 272 * 0.05 + 1 = 14.6, returned as a float.
    EXPECT_FLOAT_EQ(volts.GetNumber(), 14.6f);
}

TEST(RVCDatum, OtherKinds) {
    // Only the first word names the integer, upper-cased; the rest of the text is ignored.
    RVCDatumInteger counter(" loops extra");
    EXPECT_EQ(counter.name, "LOOPS");
    EXPECT_EQ(counter.FormatLine(), "LOOPS\t0");
    counter.Increment();
    counter.Increment();
    EXPECT_EQ(counter.FormatValue(), "2");
    EXPECT_TRUE(counter.changed);
    counter.rawValue = 65535;
    // An integer reading 65535 shows N/D, yet 65536 prints as a number.
    EXPECT_EQ(counter.FormatValue(), "N/D");
    counter.rawValue = 65536;
    EXPECT_EQ(counter.FormatValue(), "65536");
    counter.Reset();
    EXPECT_EQ(counter.FormatValue(), "0");
    EXPECT_FLOAT_EQ(counter.GetNumber(), 0.0f);

    // The quoted text is the constant's value; the word after it is ignored.
    RVCDatumConstant constant("greeting \"Hello there\" rest");
    EXPECT_EQ(constant.FormatLine(), "GREETING\tHello there");
    EXPECT_EQ(constant.FormatValue(), "Hello there");
    EXPECT_TRUE(constant.changed);

    // The quoted text is the label and the braced text the command; a button gets no name.
    RVCDatumButton button("\"Press\" {SEND 1FEDB 01}");
    EXPECT_EQ(button.FormatLine(), "[ Press ]");
    EXPECT_EQ(button.buttonCommand, "SEND 1FEDB 01");
    EXPECT_TRUE(button.visible);
    EXPECT_TRUE(button.name.empty());
}

class FakeLookup : public DatumLookup {
  public:
    // Linear search with exact, case-sensitive names; the first match wins, and nullptr is
    // returned when none matches.
    RVCDatum* FindDatum(std::string_view name) const override {
        for (const auto& d : items) {
            if (d->name == name) {
                return d.get();
            }
        }
        return nullptr;
    }
    std::vector<std::unique_ptr<RVCDatum>> items;
};

TEST(RVCDatumFormula, EvaluatesReversePolish) {
    FakeLookup vars;
    auto a = std::make_unique<RVCDatumConstant>("A \"12.5 V\"");
    auto b = std::make_unique<RVCDatumConstant>("B \"0\"");
    vars.items.push_back(std::move(a));
    vars.items.push_back(std::move(b));
    vars.items.push_back(std::make_unique<RVCDatumConstant>("E \"Err\""));
    vars.items.push_back(std::make_unique<RVCDatumConstant>("ND \"N/D\""));
    struct Case {
        const char* expression;
        std::optional<double> result;
        const char* problem;
    };
    // Names are upper-cased before lookup, since "a" finds A, and a value is read from its leading
    // number ("12.5 V" gives 12.5, so "a 2 *" is 25). The result is the top of the stack, so "1 2
    // 3" gives 3. A missing operand counts as zero, so "+" gives 0 and "1 +" gives 1. Values
    // reading Err or N/D, unknown names and division by zero give no number and a problem text.
    const Case cases[] = {
        {"+", 0, ""},
        {"1 2 3", 3, ""},
        {"a 2 *", 25, ""},
        {"10 4 -", 6, ""},
        {"", 0, ""},
        {"3 b +", 3, ""},
        {"1 +", 1, ""},
        {"8 2 / 3 *", 12, ""},
        // No number is made of what is none, nor of a division by zero.
        {"A B /", std::nullopt, "division by zero"},
        {"1 0 /", std::nullopt, "division by zero"},
        {"N/D 1 +", std::nullopt, "N/D is neither a variable nor a number"},
        {"lvll 1 +", std::nullopt, "LVLL is neither a variable nor a number"},
        {"e 1 +", std::nullopt, "E reads Err, no number"},
        {"nd 1 +", std::nullopt, "ND reads N/D, no number"},
    };
    for (const Case& c : cases) {
        RVCDatumFormula f(std::string("F {") + c.expression + "}");
        const RVCDatumFormula::Result r = f.Evaluate(vars);
        EXPECT_EQ(r.value, c.result) << c.expression;
        EXPECT_EQ(r.problem, c.problem) << c.expression;
    }
    // Operands past the stack's 40 numbers are ignored, not written past it.
    std::string deep;
    for (int i = 1; i <= 45; ++i) {
        deep += std::to_string(i) + " ";
    }
    RVCDatumFormula f("DEEP {" + deep + "+}");
    // Only the first 40 numbers are pushed, so "+" adds 39 and 40.
    EXPECT_EQ(f.Evaluate(vars).value, 39.0 + 40.0);
}

// An update that gives no number leaves the formula reading N/D, says why
// once for as long as it lasts, and a good one brings the number back.
TEST(RVCDatumFormula, AnUpdateWithoutANumberReadsNotAvailable) {
    FakeLookup vars;
    vars.items.push_back(std::make_unique<RVCDatumConstant>("X \"4\""));
    RVCDatumFormula f("F {X 1 +}");
    f.Update(vars);
    EXPECT_EQ(f.FormatValue(), "       5.000");
    EXPECT_TRUE(f.TakeProblemLine().empty());
    vars.items[0]->title = "Err";
    f.Update(vars);
    f.UpdateSum(vars);
    // Err gives no number, so the formula reads N/D and one problem line is waiting.
    EXPECT_EQ(f.FormatValue(), "N/D");
    EXPECT_EQ(f.TakeProblemLine(),
              "ERROR: FORMULA F gives no number: X reads Err, no number; it reads N/D");
    f.Update(vars);
    // The same failure on the next update is not reported again.
    EXPECT_TRUE(f.TakeProblemLine().empty());
    vars.items[0]->title = "6";
    f.UpdateSum(vars);
    EXPECT_EQ(f.FormatValue(), "      12.000");  // the sum of its numbers alone
    // The failed updates added nothing, so the sum is the earlier 5 plus 6 + 1 and the count is 2.
    EXPECT_EQ(f.sampleCount, 2u);
    vars.items[0]->title = "N/D";
    f.Update(vars);
    EXPECT_FALSE(f.TakeProblemLine().empty());  // a new spell is said again
}

TEST(RVCDatumFormula, UpdateOperations) {
    FakeLookup vars;
    vars.items.push_back(std::make_unique<RVCDatumConstant>("X \"2\""));
    RVCDatumFormula f("MEAN {X}");
    EXPECT_EQ(f.FormatValue(), "N/D");
    EXPECT_EQ(f.FormatLine(), "MEAN\tN/D");
    for (const char* value : {"2", "4", "9"}) {
        vars.items[0]->title = value;
        f.UpdateMean(vars);
    }
    // The mean of 2, 4 and 9 is 15 / 3 = 5.
    EXPECT_DOUBLE_EQ(f.accumulator, 5.0);
    EXPECT_EQ(f.FormatValue(), "       5.000");
    // A graph plots a formula's accumulator.
    EXPECT_FLOAT_EQ(f.GetNumber(), 5.0f);
    EXPECT_FLOAT_EQ(RVCDatumFormula("NEW {X}").GetNumber(), 0.0f);
    f.accumulator = -1e300;
    // An accumulator below the float range is clamped to the most negative float.
    EXPECT_EQ(f.GetNumber(), -std::numeric_limits<float>::max());

    RVCDatumFormula low("LOW {X}");
    RVCDatumFormula high("HIGH {X}");
    RVCDatumFormula sum("SUM {X}");
    for (const char* value : {"4", "2", "9"}) {
        vars.items[0]->title = value;
        low.UpdateMin(vars);
        high.UpdateMax(vars);
        sum.UpdateSum(vars);
    }
    EXPECT_DOUBLE_EQ(low.accumulator, 2);
    EXPECT_DOUBLE_EQ(high.accumulator, 9);
    EXPECT_DOUBLE_EQ(sum.accumulator, 15);
    EXPECT_EQ(sum.sampleCount, 3u);
    sum.Update(vars);
    // A plain Update restarts the sum from the current value, with a count of 1.
    EXPECT_DOUBLE_EQ(sum.accumulator, 9);
    EXPECT_EQ(sum.sampleCount, 1u);
    sum.formatKind = FormatKind::Enumeration;
    // An enumeration kind still prints the number, while a time kind writes 9 as a time.
    EXPECT_EQ(sum.FormatValue(), "       9.000");
    sum.formatKind = FormatKind::Seconds;
    EXPECT_EQ(sum.FormatValue(), "  0:00:09");
    sum.Zero();
    EXPECT_EQ(sum.FormatValue(), "N/D");
}

TEST(DatumList, FindsTheFirstOfSharedNamesAndFeedsAll) {
    DatumList list;
    {
        // Lock returns an access object; the list is changed only through it, and this block ends
        // it before OnFrame runs.
        auto vars = list.Lock();
        vars.Add(std::make_shared<RVCDatumMonitor>("v 1FFFD [B1]", false, nullptr));
        vars.Add(std::make_shared<RVCDatumMonitor>("v 1FFFD [B2]", false, nullptr));
        vars.Add(std::make_shared<RVCDatumButton>("\"b\" {x}"));
    }
    // Each monitor receives the frame, so both rows take their own bytes.
    list.OnFrame(Record(0x1FFFD, {3, 4}));
    auto vars = list.Lock();
    EXPECT_EQ(vars.FindDatum("V"), vars.items()[0].get());
    EXPECT_EQ(vars.items()[0]->rawValue, 3u);
    EXPECT_EQ(vars.items()[1]->rawValue, 4u);
    // Lookup is case-sensitive against the upper-cased names, and the first of two "V" rows is
    // found.
    EXPECT_EQ(vars.FindDatum("v"), nullptr);
    EXPECT_EQ(vars.FindDatum(""), nullptr);  // a button has no name to be found by
}

TEST(DatumList, ARedefinitionKeepsItsRowAndFollowsItsNewDgn) {
    using Defined = DatumList::Access::Defined;
    DatumList list;
    auto monitor = [](const std::string& text) {
        auto datum = std::make_shared<RVCDatumMonitor>(text, false, nullptr);
        datum->definition = "MONITOR " + text;
        return datum;
    };
    {
        auto vars = list.Lock();
        // A new name is Added, the same definition again is Kept, and a new definition under an
        // existing name is Replaced in its old row.
        EXPECT_EQ(vars.Define(monitor("v 1FFFD [B1]")), Defined::Added);
        EXPECT_EQ(vars.Define(monitor("w 1FFFD [B2]")), Defined::Added);
        EXPECT_EQ(vars.Define(monitor("w 1FFFD [B2]")), Defined::Kept);
        EXPECT_EQ(vars.Define(monitor("v 1FECA [B1]")), Defined::Replaced);
    }
    list.OnFrame(Record(0x1FFFD, {3, 4}));
    list.OnFrame(Record(0x1FECA, {7}));
    auto vars = list.Lock();
    ASSERT_EQ(vars.items().size(), 2u);
    EXPECT_EQ(vars.FindDatum("V"), vars.items()[0].get());
    // After the replacement, row 0 takes its byte from the 1FECA frame.
    EXPECT_EQ(vars.items()[0]->rawValue, 7u) << "the new definition's DGN";
    EXPECT_EQ(vars.items()[1]->rawValue, 4u);
    vars.Clear();
    // Clear empties the list, so no name is found.
    EXPECT_EQ(vars.FindDatum("V"), nullptr);
}

}  // namespace

}  // namespace qx::hub
