// One field of an RV-C frame, described once: where its bits lie, how its
// raw value reads as a number or a list entry, and which raw values are
// codes rather than values. Decoding, the text shown, the check of a typed
// or file value and the bits written into a frame are the field's, so a
// reserved value or a rounding rule is decided in one place for every
// program. A program's own conventions (its words for "no data", its
// arithmetic, its limits) are named options below, each said where it
// differs from the plain RV-C field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rvc/numbers.h"

namespace qx::rvc {

// What one raw value of a field is.
enum class FieldRaw {
    kValue,
    kNoData,    // all ones
    kError,     // all ones minus one
    kReserved,  // between the largest valid value and "error"
    kAbsent,    // the frame ends before the field's last byte
};

// Which raw values of a field are codes. A one-bit field has no room for
// codes: both its values are values, whatever the option.
enum class FieldCodes {
    // RV-C's rule: all ones is "no data", all ones minus one "error"; in a
    // field of 8 bits or more the three values below "error" are reserved
    // (FB to FD of a byte), so its largest value is all ones minus five
    // (250 for a byte, FFFA for a word).
    kRvc,
    // "No data" and "error" as above, and every value below them a value,
    // the reserved ones included (a byte takes 0 to 253): the framework
    // and Vontar show and take them.
    kNoReserved,
    // No codes: every raw value is a value (raw bit fields, counters of
    // bits).
    kNone,
};

// Why a typed or file text gives no raw value.
enum class FieldRefusal {
    kNone,
    kEmpty,        // nothing but blanks
    kNotOneValue,  // not one number with at most the field's unit
    kNotListed,    // not one entry of the field's list
    kNotHeld,      // between two values the field holds: it would round
    kBelow,        // below the field's lowest value
    kAbove,        // above its highest value
    kBadField,     // the description is wrong, or the frame has no room for it
};

// The raw value a text gives, or why it gives none.
struct FieldParse {
    std::optional<std::uint32_t> raw;
    FieldRefusal why = FieldRefusal::kNone;
    std::string refusal;  // for a refusal: the text to show, ending the sentence

    explicit operator bool() const { return raw.has_value(); }
};

// A raw value read from a frame, and how it shows.
struct FieldReading {
    FieldRaw kind = FieldRaw::kAbsent;
    std::uint32_t raw = 0;
    // For a value: its number (the raw number scaled; for a list, the raw
    // number itself).
    double value = 0;
    std::string text;
};

struct Field {
    // ---- Where its bits lie ----
    // `width` bits (1 to 32) from bit `bit` (0 to 7) of data byte `byte`,
    // running on into the following bytes, least significant first: a
    // 16-bit word at byte 3 is bytes 3 and 4, a 10-bit field at bit 6 takes
    // two bits of its byte and all eight of the next.
    int byte = 0;
    int bit = 0;
    int width = 8;

    FieldCodes codes = FieldCodes::kRvc;

    // ---- Its number ----
    // The value is the raw number times `scale` plus `offset`.
    double scale = 1.0;
    double offset = 0.0;
    // The value computed in single precision, as a float field of Vontar's
    // items and of Brisel's module state holds it (0.05f times 273 is
    // 13.6500006, not 13.65). A float holds 24 bits: raw numbers past 2^24
    // share their values, so a wider field is exact only in double.
    bool singlePrecision = false;
    // The raw bits read as a two's complement number (the framework's
    // signed 32-bit kind): FFFFFFFD is -3. "No data" and "error" stay the
    // all-ones patterns. Its format shows a sign: a real conversion, d or i.
    bool twosComplement = false;
    // A printf format with one conversion and any literal text around it:
    // a real conversion (f, e, g) shows the value, an integer conversion
    // (d, i, u, x, X) the value rounded to a whole number; the text after
    // it is the field's unit, which a typed value may carry ("%0.2f Vdc"
    // takes "13.6 V"). x and X read typed values as hexadecimal; g suits a
    // field without offset (a value an offset leaves a hair from 0 would
    // show with an exponent). A length
    // modifier is ignored (the value is always passed as a double or a
    // long long); a width or precision of more than two digits, or any
    // other conversion, makes the field show its format as it stands.
    std::string format = "%.0f";
    // The raw numbers a typed value may give, when narrower than the codes
    // leave (a percentage in tenths that takes 0 to 200 of its byte, a
    // setting of 1 to 250). Decoding shows every value whatever its limits.
    std::optional<std::int64_t> lowest{};
    std::optional<std::int64_t> highest{};

    // ---- Its list ----
    // A list field shows the entry of its raw value and takes an entry's
    // text (any letter case; the first entry of that text) or, with
    // `listNumbers`, its number.
    std::vector<std::pair<std::uint32_t, std::string>> list{};
    // The text of a value the list lacks; empty: the value in decimal.
    std::string unlisted = "Invalid";
    enum class ListNumbers {
        kNone,    // entries by their text only (the framework)
        kListed,  // an entry's number too (Vontar's option lists)
        kAny,     // any number the field carries (Vontar's lists still to be defined)
    };
    ListNumbers listNumbers = ListNumbers::kNone;
    // The list names the codes too (the hub's two-bit fields, whose list
    // says "Err" and "N/D" or whatever a script's table says).
    bool listNamesCodes = false;
    // An entry's text is matched as typed, blanks around it included: the
    // framework's lists may hold an entry that itself ends in a blank
    // ("Auto "), and " March" is no month of them.
    bool listTextsAsTyped = false;

    // ---- Its words ----
    std::string noDataText = "N/D";
    std::string errorText = "Err";
    std::string reservedText = "Err";
    // A code's text is set right within the width the format gives the
    // value 0 (Vontar's "  N/A" under "%5.1f").
    bool alignCodeTexts = false;
    // The program's words for a typed number past the field's ends, given
    // the typed text (blanks around it left off) and which end; by default
    // "\"300\" is out of range (0 to 253): nothing was sent".
    std::function<std::string(std::string_view typed, FieldRefusal end)> rangeWords{};

    // ---- Reading ----
    // What is wrong with the description, empty when nothing is.
    std::string Problem() const;
    // The raw bits from a frame's data; nothing when the data end first.
    std::optional<std::uint32_t> RawIn(std::span<const std::uint8_t> data) const;
    FieldReading Decode(std::span<const std::uint8_t> data) const;
    FieldReading Read(std::uint32_t raw) const;
    FieldRaw KindOf(std::uint32_t raw) const;
    // The text shown for a raw value.
    std::string Text(std::uint32_t raw) const;
    // The value as the shortest text, from the format's own decimals on,
    // that reads back as the same raw value: what a file carries, and how a
    // refusal names the values the field holds.
    std::string ExactText(std::uint32_t raw) const;
    // "0 to 253", "0.00 Vdc to 3276.65 Vdc": the lowest and highest value a
    // typed text may give; empty for a list.
    std::string RangeText() const;

    // ---- Writing ----
    // The one check of a typed or file value and its raw value: one number,
    // optionally followed by the field's unit, that the field holds as it
    // is written (never a leading number, never rounded: a value between
    // two the field holds is refused naming them), or one entry of its
    // list. Codes are never given.
    FieldParse Parse(std::string_view text) const;
    // Places `raw` in the field's bits of `data`, leaving every other bit as
    // it is; false, and nothing written, when the data end first or the
    // value is wider than the field.
    bool Place(std::uint32_t raw, std::span<std::uint8_t> data) const;
    // Parse, then Place.
    FieldParse Encode(std::string_view text, std::span<std::uint8_t> data) const;
    // What one typed number of the field looks like to the one value
    // reader: its unit, and hexadecimal digits for an x or X conversion.
    // A list, or a format that shows no number, has the plain rules.
    ValueRules Rules() const;

    // ---- Its raw values ----
    std::uint32_t AllOnes() const;
    // The largest raw pattern that is a value by the codes.
    std::uint32_t HighestPattern() const;
    // The raw number of a pattern (signed under `twosComplement`).
    std::int64_t NumberOf(std::uint32_t raw) const;
    // The value of a raw number, in the field's arithmetic.
    double ValueOf(std::int64_t number) const;
};

}  // namespace qx::rvc
