#include "rvc/numbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qx::rvc::kLeadingHex;
using qx::rvc::NumberRead;
using qx::rvc::NumberRules;
using qx::rvc::ReadNumber;
using Refusal = NumberRead::Refusal;

using qx::rvc::Within;

constexpr NumberRules kHex{};
constexpr NumberRules kDecimal = [] {
    NumberRules rules;
    rules.base = 10;
    return rules;
}();
constexpr NumberRules kByte = Within(kHex, 0xFF);
constexpr NumberRules kDecimalOrHex = [] {
    NumberRules rules = kDecimal;
    rules.hexPrefix = true;
    return rules;
}();
constexpr NumberRules kBlanks = [] {
    NumberRules rules;
    rules.leadingBlanks = true;
    return rules;
}();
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
constexpr NumberRules kLeadingByte = Within(kLeadingHex, 0xFF);

TEST(ReadNumber, EdgeInputs) {
    struct Case {
        const char* text;
        const NumberRules& rules;
        std::optional<std::uint32_t> value;
        Refusal refusal = Refusal::None;
        const char* reason = "";
    };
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
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(read.reason, "");
        } else if (*c.reason != '\0') {
            EXPECT_EQ(read.reason, c.reason);
        }
    }
}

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

}  // namespace
