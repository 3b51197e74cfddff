// Numbers read from outside (scripts, module files, typed values, command
// words): one reader that gives the number or the reason it was refused,
// so that no text is cut, wrapped or saturated into another number on its
// way to the bus. A reader's quirks are options of its rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- One value: typed into a box or read from a clone file ----

// The text without the blanks (spaces, tabs) around it.
std::string_view TrimmedBlanks(std::string_view text);

// What one value of a field may look like.
struct ValueRules {
    // The units the field shows after its number: the number may be
    // followed by one of them, or by its start ("V" for "Vdc"), in any
    // letter case.
    std::vector<std::string> units;
    // Hexadecimal digits, "0x" before them allowed.
    bool hex = false;
    // What may stand between a time's or a date's numbers (":", "/").
    std::string separators;
    // The most points the number may hold.
    std::size_t points = 1;
};

// A value text split into its leading number and what follows it.
struct ValueText {
    std::size_t digits = 0;
    std::size_t points = 0;
    std::string_view number;  // a sign, digits, points and separators
    std::string_view rest;    // blanks around it left off
};
// `text` (blanks around it left off) split as `rules` read a number.
ValueText SplitValueText(std::string_view text, const ValueRules& rules);

struct OneValue {
    bool ok = false;
    // The decimal numbers between the separators ("6:30" gives 6 and 30);
    // none for a hexadecimal number or one that holds several points.
    std::vector<double> parts;
    // How many decimals the last number is written with.
    int decimals = 0;

    explicit operator bool() const { return ok; }
};

// The text, blanks around it allowed, as one number and at most a unit: a
// sign, digits and points. "1e1", "0x10" (in a decimal field), "1,5",
// "2 h", "12abc" and "abc" are none.
OneValue ReadOneValue(std::string_view text, const ValueRules& rules);
// `"2 h" is not one number (optionally followed by "min"): nothing was sent`.
std::string NotOneValueText(std::string_view text, const ValueRules& rules);

// Whether a field that holds `held` (shown with `shownDecimals`) holds the
// number `written` as it is written: equal to its last decimal, and to the
// last decimal the field shows (3 is not 3.2, 1.69 is 1.6875 shown as 1.69).
bool HoldsAsWritten(double held, const OneValue& written, int shownDecimals);

// A field a typed value goes to, as its program knows it.
struct ValueField {
    ValueRules rules;
    // A list: the text must be one of its entries (`listed`).
    std::function<bool(std::string_view)> listed;
    // The raw value the field's writer makes of a text; nothing where it
    // cannot carry it. Without it, any one number goes to the writer.
    std::function<std::optional<std::int64_t>(std::string_view)> rawOf;
    // The field's text of a raw value ("13.60 Vdc"), and the value it holds
    // (by default the number of that text).
    std::function<std::string(std::int64_t)> textOf;
    std::function<std::optional<double>(std::int64_t)> heldOf;
    // The field's raw values, lowest to highest.
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    // The decimals the field shows a value with (-1: those of `textOf`).
    int shownDecimals = -1;
    // The program's words for a text the writer refuses, and for a number
    // past the field's ends; each ends the refusal.
    std::string notCarried;
    std::string outOfRange;
};

// Why a typed text is not sent, ending in "nothing was sent" (or the
// program's own words); empty when it goes out exactly as typed. For a
// value the field would round, the refusal names the nearest it holds.
std::string TypedRefusal(std::string_view text, const ValueField& field);

}  // namespace qx::rvc
