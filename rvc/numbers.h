// Numbers read from outside (scripts, module files, typed values, command
// words): one reader that gives the number or the reason it was refused,
// so that no text is cut, wrapped or saturated into another number on its
// way to the bus. A reader's quirks are options of its rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::rvc {

struct NumberRules {
    int base = 16;  // 16 or 10
    // A larger number is refused, however many digits it has.
    std::uint32_t max = 0xFFFFFFFF;
    // White space before the number is skipped.
    bool leadingBlanks = false;
    // A "+" or "-" may come first; a negative number is still refused, so
    // only "-0" reads through a minus.
    bool sign = false;
    // "0x" or "0X" before hexadecimal digits makes the number hexadecimal,
    // whatever the base.
    bool hexPrefix = false;
    // Reading stops at the first character that is no digit and the rest
    // is not looked at; otherwise the whole text must be the number.
    bool restIgnored = false;
    // A text with no digit reads 0 instead of being refused.
    bool noDigitsReadZero = false;
    // The first "XX" (upper case) stands for this address as two digits.
    std::optional<std::uint8_t> addressForXX;
    // More digits than this are refused (0: any number of digits).
    std::size_t maxDigits = 0;
};

// The leading hexadecimal number of a text, as a C reader takes it: blanks,
// a sign and "0x" allowed, no digit reads 0; still refused above its max.
constexpr NumberRules kLeadingHex = [] {
    NumberRules rules;
    rules.leadingBlanks = true;
    rules.sign = true;
    rules.hexPrefix = true;
    rules.restIgnored = true;
    rules.noDigitsReadZero = true;
    return rules;
}();

// The same for a decimal number (strtol's rules in base 10: no "0x").
constexpr NumberRules kLeadingDecimal = [] {
    NumberRules rules = kLeadingHex;
    rules.base = 10;
    rules.hexPrefix = false;
    return rules;
}();

// The hexadecimal digits a text starts with, blanks before them skipped;
// no digit reads 0. No sign and no "0x": "0x10" reads 0.
constexpr NumberRules kLeadingDigits = [] {
    NumberRules rules;
    rules.leadingBlanks = true;
    rules.restIgnored = true;
    rules.noDigitsReadZero = true;
    return rules;
}();

// `rules` with a lower largest number.
constexpr NumberRules Within(NumberRules rules, std::uint32_t max) {
    rules.max = max;
    return rules;
}
// `rules` with the first "XX" standing for `address`.
constexpr NumberRules WithAddress(NumberRules rules, std::uint8_t address) {
    rules.addressForXX = address;
    return rules;
}

struct NumberRead {
    enum class Refusal {
        None,
        NoDigits,    // nothing that reads as a number
        Sign,        // a negative number, or a sign where none may be
        NotANumber,  // a character after the digits that is none
        TooManyDigits,
        AboveMax,
    };
    std::optional<std::uint32_t> value;
    Refusal refusal = Refusal::None;
    std::string reason;  // for a refusal: the text and what is wrong with it

    explicit operator bool() const { return value.has_value(); }
};

NumberRead ReadNumber(std::string_view text, const NumberRules& rules = {});

// C's strtol over `rules` (a sign allowed), for the few formats whose
// callers range-check the number or keep its low bits as the format says:
// a magnitude past the rules' max reads as the largest 64-bit number of its
// sign, and a text that holds no number reads 0.
std::int64_t ReadClamped(std::string_view text, NumberRules rules);

// A 29-bit identifier made from fields that came from outside, or the field
// that does not fit, named with its value ("priority 8 is above 7").
struct CheckedId {
    std::optional<std::uint32_t> id;
    std::string reason;

    explicit operator bool() const { return id.has_value(); }
};
CheckedId MakeCheckedId(std::uint32_t priority, std::uint32_t dgn, std::uint32_t source);

}  // namespace qx::rvc
