// Text rules shared by every part of the hub's script language: words cut
// at spaces, texts between delimiters, numbers read from the start of a
// text, and the value formats of script variables (printf-style numbers,
// enumeration tables and time words).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rvc/numbers.h"

namespace qx::hub {

namespace script {

std::string_view TrimLeft(std::string_view text);
std::string_view Trim(std::string_view text);
// ASCII letters only: Windows-1252 letters keep their case.
std::string ToUpper(std::string_view text);
// The next word (up to a space) taken off the front of `rest`, with the
// spaces before and after it.
std::string_view TakeWord(std::string_view& rest);

// The text between the first `open` and the next `close` after it; empty
// when either is missing. With one character for both, the text between the
// first two of them.
std::string ExtractBetween(std::string_view text, char open, char close);

// The command block of an IF, an event or a button: the text between the
// first "{" and the "}" that closes it, braces inside nesting as pairs, so
// that a nested IF keeps its own block. `unclosed` (when given) tells
// whether a "{" has no "}" to close it; the block is then empty.
std::string ExtractBraced(std::string_view text, bool* unclosed = nullptr);

// A decimal number read from the start of `text`: leading white space, a
// sign, digits, a fraction and an exponent; reading stops at the first
// character that cannot continue the number, and no number reads 0. `used`
// receives how many characters were read (0 when there was no number).
double ReadDecimal(std::string_view text, std::size_t* used = nullptr);
// True when the text, spaces around it aside, is one decimal number.
bool ReadsWhollyAsNumber(std::string_view text, double* value = nullptr);
// A decimal integer read the same way (strtol rules, base 10; a number
// past 32 bits reads as the largest of its sign).
long ReadInteger(std::string_view text);
// ReadInteger kept within [low, high]; `above` (when given) tells whether
// the text asked for more than `high`.
std::int64_t ReadIntegerWithin(std::string_view text, std::int64_t low, std::int64_t high,
                               bool* above = nullptr);
// A hexadecimal number word (white space around it, a sign and "0x"
// allowed), only when the whole word is the number and it lies within 0 to
// `max`: nullopt for a word with anything after its digits ("1FEDAQ" is no
// DGN, never 1FEDA), for a negative number and for one above `max` (however
// many digits it has), which a narrower field would silently cut. An empty
// text reads 0, as ever.
std::optional<std::uint32_t> ReadHexWithin(std::string_view text, std::uint32_t max);
// The same for a decimal number (strtol rules).
std::optional<std::uint32_t> ReadDecimalWithin(std::string_view text, std::uint32_t max);
// ReadHexWithin with the reason of a refusal ("\"1FEDAQ\" is no hexadecimal
// number").
rvc::NumberRead ReadHexWord(std::string_view text, std::uint32_t max);
// Whether `text`, white space around it aside, is one number of `base`: an
// address that is no number at all (or only starts with one) would be read
// as some other, and send from or to another node.
bool HoldsNumber(std::string_view text, int base);

// How a variable's value text is made from its number.
enum class FormatKind : std::uint8_t {
    Printf = 0,
    Enumeration = 1,
    Seconds = 2,         // "S"
    SecondsDecimal = 3,  // "SDEC"
    Minutes = 4,         // "M"
    MinutesDecimal = 5,  // "MDEC"
};

// A number format that is safe to hand to printf with one double: exactly
// one conversion f, e, g, E or G (flags "-+ #0", a width and a precision of
// at most two digits each, no "*", no length modifier but "l") and any
// number of "%%".
bool IsNumberFormat(std::string_view format);
// Turns the length modifier "L" of a conversion (a long double, as an
// upper-cased "%lf" reads) into "l", which a double takes.
void LowerLengthModifier(std::string& format);
// `format` applied to `value`; the format must pass IsNumberFormat.
std::string FormatNumber(const std::string& format, double value);

// The entry of an enumeration table ("#1=On#0=Off#") for `value` (as an
// unsigned byte), the "#DEFAULT=" entry, or "Error".
std::string FormatEnumValue(std::string_view table, std::uint32_t value);
// An enumeration table read whole, as a field's list: the entry of each
// value from 0 to `most` (a byte at most) that the table names, each as
// FormatEnumValue gives it, and the text of every value it does not name.
struct EnumerationTable {
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    std::string others;
};
EnumerationTable ReadEnumerationTable(std::string_view table, std::uint32_t most);
// Hours, minutes and seconds of `value` counted in seconds (kinds 2, 3) or
// minutes (4, 5).
std::string FormatTimeValue(FormatKind kind, double value);

}  // namespace script

}  // namespace qx::hub
