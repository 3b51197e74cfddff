/*
 * Tests ReadNumber under NumberRules variants. The whole-text reading checks base, sign, "0x"
 * prefix, leading blanks, digit count and the maximum that Within sets. The strtol-like Leading
 * presets stop at the first non-digit, and WithAddress puts an address byte in place of "XX". Each
 * read is checked for its value, its Refusal kind and, where given, its reason text. ReadClamped
 * is checked against strtol-style input. TypedRefusal is driven by ValueField setups whose rawOf
 * and textOf lambdas turn typed text into a raw value and back. HoldsAsWritten and ReadOneValue
 * are tested on their own.
 */
#include "rvc/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using qx::rvc::kLeadingHex;
using qx::rvc::NumberRead;
using qx::rvc::NumberRules;
using qx::rvc::ReadNumber;
using Refusal = NumberRead::Refusal;

using qx::rvc::Within;

// Default rules read the whole text as hex, with no sign, no prefix, no blanks and a maximum of
// FFFFFFFF. So "-1" is a Sign refusal, "0x1A" is NotANumber and " 7" has NoDigits.
constexpr NumberRules kHex{};
// An immediately called lambda lets a constexpr rule set change one field of the defaults.
constexpr NumberRules kDecimal = [] {
    NumberRules rules;
    rules.base = 10;
    return rules;
}();
// Within only lowers the maximum: "100" is refused as above FF, while "0FF" is taken because
// leading zeros add no value.
constexpr NumberRules kByte = Within(kHex, 0xFF);
// Decimal reading that also takes a "0x" prefix. With Within(..., 253), "0x100" reads as 256 and
// is refused, and the reason gives the maximum in decimal.
constexpr NumberRules kDecimalOrHex = [] {
    NumberRules rules = kDecimal;
    rules.hexPrefix = true;
    return rules;
}();
// Blanks are allowed only in front, so "7 " is NotANumber.
constexpr NumberRules kBlanks = [] {
    NumberRules rules;
    rules.leadingBlanks = true;
    return rules;
}();
// The digit limit counts leading zeros: "0F" is taken, but "00F" is TooManyDigits.
constexpr NumberRules kTwoDigits = [] {
    NumberRules rules;
    rules.maxDigits = 2;
    return rules;
}();
// The frame texts' DGN: leading digits, "XX" for the target.
constexpr NumberRules DgnAt(std::uint8_t address) {
    return qx::rvc::WithAddress(qx::rvc::kLeadingDigits, address);
}
constexpr NumberRules kDgnAt45 = DgnAt(0x45);
constexpr NumberRules kDgnAt0A = DgnAt(0x0A);
// Leading reading still refuses values above FF, even a run of twenty F's that overflows.
constexpr NumberRules kLeadingByte = Within(kLeadingHex, 0xFF);

TEST(ReadNumber, EdgeInputs) {
    struct Case {
        const char* text;
        const NumberRules& rules;
        std::optional<std::uint32_t> value;
        // A case that leaves refusal at None expects the value to be taken.
        Refusal refusal = Refusal::None;
        // An empty expected reason skips the check of a refusal's text.
        const char* reason = "";
    };
    // The Leading presets take a sign, but "-1" is still refused as negative while "-0" gives 0.
    // Leading reading returns 0 rather than refusing text without digits ("ZZ", "0x"), and it
    // stops at the first non-digit ("12G4" is 0x12).
    const Case cases[] = {
        {"FF", kHex, 0xFF},
        {"ff", kHex, 0xFF},
        {"aBc", kHex, 0xABC},
        {"FFFFFFFF", kHex, 0xFFFFFFFF},
        {"100000000", kHex, std::nullopt, Refusal::AboveMax, "\"100000000\" is above FFFFFFFF"},
        {"00000000000000000001", kHex, 1},  // 20 digits, small value
        {"99999999999999999999", kDecimal, std::nullopt, Refusal::AboveMax,
         "\"99999999999999999999\" is above 4294967295"},
        {"4294967295", kDecimal, 0xFFFFFFFF},
        {"4294967296", kDecimal, std::nullopt, Refusal::AboveMax},
        {"100", kByte, std::nullopt, Refusal::AboveMax, "\"100\" is above FF"},
        {"0FF", kByte, 0xFF},
        {"-1", kHex, std::nullopt, Refusal::Sign, "\"-1\" has a sign"},
        {"+1", kHex, std::nullopt, Refusal::Sign},
        {"-1", kLeadingHex, std::nullopt, Refusal::Sign, "\"-1\" is negative"},
        {"-0", kLeadingHex, 0},
        {"+1A", kLeadingHex, 0x1A},
        {"0x", kHex, std::nullopt, Refusal::NotANumber, "\"0x\" is no hexadecimal number"},
        {"0x", kLeadingHex, 0},
        {"0x1A", kHex, std::nullopt, Refusal::NotANumber},
        {"0x1A", kLeadingHex, 0x1A},
        {"0X1a", kLeadingHex, 0x1A},
        {"0x10", kDgnAt45, 0},  // no prefix there: the "0" is the number
        {"ZZ", kHex, std::nullopt, Refusal::NoDigits, "\"ZZ\" is no hexadecimal number"},
        {"", kHex, std::nullopt, Refusal::NoDigits},
        {"ZZ", kLeadingHex, 0},
        {"12G4", kHex, std::nullopt, Refusal::NotANumber},
        {"12G4", kLeadingHex, 0x12},
        {" 1FECA:86", kLeadingHex, 0x1FECA},
        {"1A", kDecimal, std::nullopt, Refusal::NotANumber, "\"1A\" is no decimal number"},
        {"0x1A", qx::rvc::kLeadingDecimal, 0},  // strtol's base 10 takes no "0x"
        {"0x1A", kDecimalOrHex, 0x1A},
        {"0x100", Within(kDecimalOrHex, 253), std::nullopt, Refusal::AboveMax,
         "\"0x100\" is above 253"},
        {" 7", kHex, std::nullopt, Refusal::NoDigits},
        {" \t7", kBlanks, 7},
        {"7 ", kBlanks, std::nullopt, Refusal::NotANumber},
        {"  1f zz", kLeadingHex, 0x1F},
        {"  1f zz", kDgnAt45, 0x1F},
        {"-1", kDgnAt45, 0},
        {"100", kLeadingByte, std::nullopt, Refusal::AboveMax},
        {"FFFFFFFFFFFFFFFFFFFF", kLeadingByte, std::nullopt, Refusal::AboveMax},
        {"0F", kTwoDigits, 0x0F},
        {"00F", kTwoDigits, std::nullopt, Refusal::TooManyDigits, "\"00F\" has more than 2 digits"},
        {"EFXX", kDgnAt45, 0xEF45},
        {"17FXX", kDgnAt45, 0x17F45},
        {"EFXX", DgnAt(0xFF), 0xEFFF},
        {"1FEDA", kDgnAt45, 0x1FEDA},
        {"ZZ", kDgnAt45, 0},
        {"XXEFXX", kDgnAt0A, 0x0AEF},  // the first "XX" only
        {"efxx", kDgnAt45, 0xEF},      // upper case only
        {"EFXX", kLeadingHex, 0xEF},   // no address given: "XX" is no digit
        {"123456789", kDgnAt45, std::nullopt, Refusal::AboveMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberRead read = ReadNumber(c.text, c.rules);
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(read.refusal, c.refusal);
        // A taken value must carry an empty reason.
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(read.reason, "");
        } else if (*c.reason != '\0') {
            EXPECT_EQ(read.reason, c.reason);
        }
    }
}

// Reads as strtol does in base 10: leading blanks, one sign, and a stop at the first non-digit ("
// -40x" is -40, "--1" is 0). The result is int64. As expected here, magnitudes above 4294967295
// come out as INT64_MIN when negative, and the twenty-nine word comes out as INT64_MAX.
TEST(ReadClamped, ReadsAsStrtolDoes) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    const Case cases[] = {
        {" -40x", -40},
        {"-0", 0},
        {"+7", 7},
        {"zz", 0},
        {"--1", 0},
        {"-4294967295", -4294967295LL},
        {"-4294967296", INT64_MIN},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
        {"4294967295", 4294967295LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx::rvc::ReadClamped(c.text, qx::rvc::kLeadingDecimal), c.value) << c.text;
    }
}

// ValueRules that accept the number followed by this one unit.
qx::rvc::ValueRules WithUnit(const char* unit) {
    qx::rvc::ValueRules rules;
    rules.units = {unit};
    return rules;
}

// A typed value goes out exactly as typed or is refused with the reason;
// the same reader takes a clone file's values.
TEST(TypedRefusal, ATypedValueIsOneNumberTheFieldHoldsOrRefusedWithTheReason) {
    // A word of 0.05 V steps shown "13.60 Vdc"; its top values mean no data.
    qx::rvc::ValueField volts;
    volts.rules.units = {"Vdc"};
    // Rounds the volts to 0.05 steps: 13.63 / 0.05 = 272.6 rounds to raw 273. Empty parts become
    // -1, so unreadable text, negative values and raw values above 0xFFFD all give no raw value.
    volts.rawOf = [](std::string_view text) -> std::optional<std::int64_t> {
        const qx::rvc::OneValue read = qx::rvc::ReadOneValue(text, WithUnit("Vdc"));
        const double raw = read.parts.empty() ? -1 : std::round(read.parts[0] / 0.05);
        if (raw < 0 || raw > 0xFFFD) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(raw);
    };
    // Shows the raw value times 0.05 with two decimals, and "N/D" above 0xFFFD. 13.63 comes back
    // as "13.65 Vdc", which does not hold 13.63, so the refusal names the neighbours at raw 272
    // and 273.
    volts.textOf = [](std::int64_t raw) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f Vdc", static_cast<double>(raw) * 0.05);
        return raw > 0xFFFD ? std::string("N/D") : std::string(text);
    };
    volts.highest = 0xFFFF;
    // "-0.05" rounds to raw -1, which rawOf refuses, so its refusal is this notCarried text.
    volts.notCarried = "out of range";
    volts.outOfRange = "past the ends";
    // Whole minutes.
    qx::rvc::ValueField minutes = volts;
    minutes.rules.units = {"min"};
    // Rounds to whole minutes and never returns empty. So "-1" and "250.4", which fall past 0 and
    // highest, get the outOfRange text, not notCarried. "2.5" rounds to 3 (llround rounds halves
    // away from zero), but "3 min" does not hold 2.5, so the neighbours 2 and 3 are named.
    minutes.rawOf = [](std::string_view text) -> std::optional<std::int64_t> {
        const qx::rvc::OneValue read = qx::rvc::ReadOneValue(text, WithUnit("min"));
        return std::llround(read.parts.at(0));
    };
    minutes.textOf = [](std::int64_t raw) { return std::to_string(raw) + " min"; };
    minutes.highest = 250;
    qx::rvc::ValueField hex = volts;
    // The rules are cleared to plain hex reading, and rawOf always gives 16. These cases test only
    // how the typed text is read, and the refusal has no unit clause because no unit is set.
    hex.rules = {};
    hex.rules.hex = true;
    hex.rawOf = [](std::string_view) { return std::optional<std::int64_t>(16); };
    qx::rvc::ValueField list;
    // A list field takes just the texts its listed predicate accepts.
    list.listed = [](std::string_view text) { return text == "On" || text == "Off"; };
    const std::string notOne =
        " is not one number (optionally followed by \"min\"): nothing was sent";
    const struct {
        const qx::rvc::ValueField& field;
        const char* typed;
        // Each case pairs a field and typed text with the full refusal expected.
        std::string refusal;  // empty: taken
    } cases[] = {
        {volts, "13.60", ""},
        {volts, " 13.6 V", ""},
        {volts, "13.65vdc", ""},
        {volts, "13.600 Vdc", ""},
        {volts, "", "No value was typed: nothing was sent"},
        {volts, " \t ", "No value was typed: nothing was sent"},
        {volts, "abc",
         "\"abc\" is not one number (optionally followed by \"Vdc\"): nothing was sent"},
        {volts, "13.6 A",
         "\"13.6 A\" is not one number (optionally followed by \"Vdc\"): nothing was sent"},
        {volts, "13.63",
         "13.63 is not a value this setting holds: the nearest are 13.60 Vdc and 13.65 Vdc; "
         "nothing was sent"},
        {volts, "13.6001",
         "13.6001 is not a value this setting holds: the nearest are 13.60 Vdc and 13.65 Vdc; "
         "nothing was sent"},
        {volts, "-0.05", "out of range"},
        {minutes, "120", ""},
        {minutes, "+120 min", ""},
        {minutes, "1e1", "\"1e1\"" + notOne},
        {minutes, "2 h", "\"2 h\"" + notOne},
        {minutes, "1,5", "\"1,5\"" + notOne},
        {minutes, "0x10", "\"0x10\"" + notOne},
        {minutes, "12abc", "\"12abc\"" + notOne},
        {minutes, "1.2.3", "\"1.2.3\"" + notOne},
        {minutes, "4 2", "\"4 2\"" + notOne},
        {minutes, "inf", "\"inf\"" + notOne},
        {minutes, "-1", "past the ends"},
        {minutes, "2.5",
         "2.5 is not a value this setting holds: the nearest are 2 min and 3 min; "
         "nothing was sent"},
        {minutes, "250.4", "past the ends"},
        {hex, "0x10", ""},
        {hex, "1F", ""},
        {hex, "1G", "\"1G\" is not one number: nothing was sent"},
        {list, "On", ""},
        {list, "Maybe", "\"Maybe\" is not one of the list's entries: nothing was sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(qx::rvc::TypedRefusal(c.typed, c.field), c.refusal);
    }
}

// A field shown with fewer decimals than it holds takes a value as written
// to the decimals shown or typed, and no coarser.
TEST(TypedRefusal, AValueIsHeldToTheDecimalsTypedAndShown) {
    // The third argument is the decimals shown. A value holds when it rounds to the typed number
    // at the larger of the shown and typed decimals. 1.6875 at the two typed decimals is 1.69, and
    // 2.025 at 0 decimals is 2. 3.2 with one decimal shown is not 3.0, 18 at one typed decimal is
    // not 17.9, and 0.36 at three typed decimals is not 0.355.
    const auto one = [](const char* text) { return qx::rvc::ReadOneValue(text, WithUnit("F")); };
    EXPECT_TRUE(qx::rvc::HoldsAsWritten(1.6875, one("1.69 F"), 0));
    EXPECT_TRUE(qx::rvc::HoldsAsWritten(2.025, one("2"), 0));
    EXPECT_FALSE(qx::rvc::HoldsAsWritten(3.2, one("3"), 1));
    EXPECT_FALSE(qx::rvc::HoldsAsWritten(18, one("17.9"), 0));
    EXPECT_FALSE(qx::rvc::HoldsAsWritten(0.36, one("0.355"), 2));
    qx::rvc::ValueRules clock = WithUnit("h");
    // A separator splits one value into parts, so "6:30 h" reads as the parts 6 and 30.
    clock.separators = ":";
    const qx::rvc::OneValue time = qx::rvc::ReadOneValue("6:30 h", clock);
    ASSERT_TRUE(time);
    EXPECT_EQ(time.parts, (std::vector<double>{6, 30}));
}

}  // namespace
