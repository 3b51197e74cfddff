/*
 * Implements the script language's text rules: trimming and cutting words at spaces, pulling out
 * delimited and brace-nested blocks, reading numbers, checking and applying printf number formats,
 * looking up enumeration tables and writing time values. Decimal reads go to
 * platform::ReadDecimal, and the strict word readers strip white space and then hand the whole
 * word to rvc::ReadNumber under rules that refuse trailing text. FormatEnumValue finds a "#n="
 * key, falls back to "#DEFAULT=" and then to "Error", and ReadEnumerationTable reuses it for each
 * key so both agree on every entry. The functions keep no state.
 */
#include "hub/script/script_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/c_numbers.h"
#include "rvc/numbers.h"
#include "rvc/printf_format.h"

namespace qx::hub {

namespace script {

namespace {

// A truncating conversion that stays defined for negative, huge and NaN
// numbers.
std::uint32_t TruncUnsigned(double value) {
    // Written as a negated comparison so that NaN, for which every comparison is false, returns 0
    // along with zero and negative values.
    if (!(value > 0)) {
        return 0;
    }
    // Values at or past the largest 32-bit unsigned saturate, because casting a double outside the
    // target's range is undefined behaviour.
    if (value >= 4294967295.0) {
        return 4294967295u;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string_view TrimLeft(std::string_view text) {
    // Only the space character is trimmed here; tabs and line ends stay, unlike in Blankless
    // below.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string ToUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Only a to z change; every other byte, including those above 127, is copied as it is.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// Example: rest "  SEND 1FEDB 01" returns "SEND" and leaves rest as "1FEDB 01".
std::string_view TakeWord(std::string_view& rest) {
    rest = TrimLeft(rest);
    // find gives npos when there is no space; the min turns that into the size, so the word is the
    // whole remainder.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    // With end equal to the size, substr yields an empty view, so rest becomes empty after the
    // last word.
    rest = TrimLeft(rest.substr(end));
    return word;
}

std::string ExtractBetween(std::string_view text, char open, char close) {
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    // The close is searched only after the open, so with '"' for both the opening quote is not
    // taken as its own close: "say \"hi\" \"x\"" gives "hi".
    const std::string_view after = text.substr(start + 1);
    const std::size_t end = after.find(close);
    // A close that appears only before the open also lands here: "a ] [b" gives empty.
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(after.substr(0, end));
}

std::string ExtractBraced(std::string_view text, bool* unclosed) {
    if (unclosed != nullptr) {
        *unclosed = false;
    }
    const std::size_t start = text.find('{');
    if (start == std::string_view::npos) {
        return {};
    }
    // Depth counts unclosed braces; for "{a{b}c}" the inner "}" takes depth to 1, and only the
    // last one takes it to 0.
    std::size_t depth = 1;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            // Starts one past the opening brace and stops before the closing one, so neither brace
            // is in the block.
            return std::string(text.substr(start + 1, i - start - 1));
        }
    }
    // Reaching the end with depth above zero means the first "{" was never closed.
    if (unclosed != nullptr) {
        *unclosed = true;
    }
    return {};
}

double ReadDecimal(std::string_view text, std::size_t* used) {
    return platform::ReadDecimal(text, used);
}

bool ReadsWhollyAsNumber(std::string_view text, double* value) {
    const std::string_view trimmed = Trim(text);
    std::size_t used = 0;
    const double number = ReadDecimal(trimmed, &used);
    // No characters read means no number; fewer than all means trailing text, so "12.5 V" reads
    // 12.5 but is not whole. Only spaces are trimmed, so a tab around the number also makes it not
    // whole.
    if (used == 0 || used != trimmed.size()) {
        return false;
    }
    if (value != nullptr) {
        *value = number;
    }
    return true;
}

long ReadInteger(std::string_view text) {
    return rvc::ReadClamped(text, rvc::kLeadingDecimal);
}

std::int64_t ReadIntegerWithin(std::string_view text, std::int64_t low, std::int64_t high,
                               bool* above) {
    const std::int64_t value = ReadInteger(text);
    if (above != nullptr) {
        *above = value > high;
    }
    // std::clamp needs low not above high; with low 0 and high 100 a text "250" returns 100 and
    // sets above.
    return std::clamp(value, low, high);
}

namespace {

// The script's numbers are read as C's strtoul reads them (blanks, a sign,
// for hexadecimal "0x"), but whole: never by their leading digits, never
// cut or wrapped.
rvc::NumberRules ScriptNumber(int base, std::uint32_t max) {
    // Base 16 selects the hexadecimal rules; any other base is read as decimal.
    rvc::NumberRules rules = rvc::Within(base == 16 ? rvc::kLeadingHex : rvc::kLeadingDecimal, max);
    rules.restIgnored = false;
    rules.noDigitsReadZero = false;
    return rules;
}

// The text without the white space around it.
std::string_view Blankless(std::string_view text) {
    // Tabs, carriage returns and line feeds count as blanks here, besides spaces.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

rvc::NumberRead ReadWord(std::string_view text, int base, std::uint32_t max) {
    const std::string_view word = Blankless(text);
    // An empty or all-blank text reads as 0 without consulting the number rules.
    if (word.empty()) {
        rvc::NumberRead zero;
        zero.value = 0;
        return zero;
    }
    return rvc::ReadNumber(word, ScriptNumber(base, max));
}

}  // namespace

rvc::NumberRead ReadHexWord(std::string_view text, std::uint32_t max) {
    return ReadWord(text, 16, max);
}

std::optional<std::uint32_t> ReadHexWithin(std::string_view text, std::uint32_t max) {
    // Keeps only the value of the read and drops the refusal reason that ReadHexWord returns.
    return ReadWord(text, 16, max).value;
}

std::optional<std::uint32_t> ReadDecimalWithin(std::string_view text, std::uint32_t max) {
    return ReadWord(text, 10, max).value;
}

bool HoldsNumber(std::string_view text, int base) {
    const std::string_view word = Blankless(text);
    const rvc::NumberRead::Refusal refusal =
        rvc::ReadNumber(word, ScriptNumber(base, 0xFFFFFFFF)).refusal;
    // The read uses the full 32-bit limit and counts only "no digits" and "not a number" as
    // failures, so an out-of-range number still holds a number. An empty word is refused
    // explicitly, although ReadWord would read it as 0.
    return !word.empty() && refusal != rvc::NumberRead::Refusal::NoDigits &&
           refusal != rvc::NumberRead::Refusal::NotANumber;
}

namespace {

// Where each conversion of a printf format begins, just after its "%"
// ("%%" is none).
std::vector<std::size_t> ConversionStarts(std::string_view format) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        ++i;
        // Each "%" steps i onto the next character, and for "%%" the loop's own increment then
        // skips the second "%". In "%%%5.1f" only index 3 is recorded.
        if (i == format.size() || format[i] != '%') {
            starts.push_back(i);  // a "%" at the end is a conversion cut short
        }
    }
    return starts;
}

}  // namespace

bool IsNumberFormat(std::string_view format) {
    // Every conversion must have at most two width and two precision digits and a letter from
    // "feEgG".
    const std::vector<rvc::FormatConversion> conversions = rvc::ScanFormatConversions(format);
    for (const rvc::FormatConversion& conversion : conversions) {
        if (conversion.widthDigits > 2 || conversion.precisionDigits > 2 ||
            !conversion.LetterIn(format, "feEgG")) {
            return false;
        }
    }
    // Exactly one conversion: "%f %f" passes the loop but fails here, and "%%" alone has none.
    return conversions.size() == 1;
}

void LowerLengthModifier(std::string& format) {
    for (std::size_t i : ConversionStarts(format)) {
        // Skips flags, width digits and the precision dot, so i lands on the length modifier or
        // the conversion letter: "%-8Lf" stops on the "L". A "%%L" is no conversion and keeps its
        // "L".
        while (i < format.size() &&
               std::string_view("-+ #0123456789.").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        if (i < format.size() && format[i] == 'L') {
            format[i] = 'l';
        }
    }
}

std::string FormatNumber(const std::string& format, double value) {
    // The format has passed IsNumberFormat: one double conversion.
    return platform::PrintOneNumber(format, value);
}

namespace {

constexpr std::string_view kDefaultKey = "#DEFAULT=";

// The entry that starts at `start` of the table: up to the next "#", or,
// for an entry with no text of its own, the rest of the table.
std::string EntryAt(std::string_view table, std::size_t start) {
    const std::string_view rest = table.substr(start);
    const std::size_t end = rest.find('#');
    // An end of 0 means the entry is empty because the next character is "#"; the whole rest is
    // returned then. For "#1=##2=b" and value 1 that gives "##2=b".
    if (end == 0 || end == std::string_view::npos) {
        return std::string(rest);
    }
    return std::string(rest.substr(0, end));
}

std::string OthersEntry(std::string_view table) {
    const std::size_t fallback = table.find(kDefaultKey);
    // The fallback key is case-sensitive, so "#default=" is not found and the text is "Error".
    return fallback == std::string_view::npos ? "Error"
                                              : EntryAt(table, fallback + kDefaultKey.size());
}

}  // namespace

std::string FormatEnumValue(std::string_view table, std::uint32_t value) {
    // Only the low byte is used: 257 looks up "#1=". find returns the first occurrence, so with
    // "#1=a#1=b" the entry is "a".
    const std::string key = "#" + std::to_string(value & 0xFF) + "=";
    const std::size_t start = table.find(key);
    if (start == std::string_view::npos) {
        return OthersEntry(table);
    }
    return EntryAt(table, start + key.size());
}

EnumerationTable ReadEnumerationTable(std::string_view table, std::uint32_t most) {
    EnumerationTable read;
    read.others = OthersEntry(table);
    // A key is "#", a number written as the value's own digits (no
    // leading zero, no blank) and "=".
    for (std::size_t hash = table.find('#'); hash != std::string_view::npos;
         hash = table.find('#', hash + 1)) {
        const std::size_t equals = table.find('=', hash + 1);
        // When no "=" follows, the length wraps but substr clamps it to the remainder; the npos
        // test below then skips this "#".
        const std::string_view digits = table.substr(hash + 1, equals - hash - 1);
        // Values above the byte or above most read as nullopt and are skipped.
        const std::optional<std::uint32_t> value = ReadDecimalWithin(digits, std::min(most, 0xFFu));
        // The exact-spelling check refuses "01", " 1" or "+1" although the number reader accepts
        // them. The duplicate check keeps only the first key of each value, matching
        // FormatEnumValue's first match.
        if (equals == std::string_view::npos || !value || digits != std::to_string(*value) ||
            std::any_of(read.entries.begin(), read.entries.end(),
                        [&](const auto& entry) { return entry.first == *value; })) {
            continue;
        }
        read.entries.emplace_back(*value, FormatEnumValue(table, *value));
    }
    return read;
}

std::string FormatTimeValue(FormatKind kind, double value) {
    const bool minutesGiven = kind == FormatKind::Minutes || kind == FormatKind::MinutesDecimal;
    // For 192 with Seconds: t 192, totalMinutes 3.2, seconds 192 - 180 = 12, hours 0, minutes 3.2,
    // giving "  0:03:12". With MinutesDecimal, t is 11520, totalMinutes 192, hours 3 and minutes
    // 12.0, giving "  3:12.00".
    const double t = minutesGiven ? 60.0 * value : value;
    const double totalMinutes = t / 60.0;
    const double seconds = t - 60.0 * TruncUnsigned(totalMinutes);
    const std::uint32_t hours = TruncUnsigned(totalMinutes / 60.0);
    const double minutes = totalMinutes - 60.0 * hours;
    if (kind == FormatKind::Seconds || kind == FormatKind::Minutes) {
        return platform::StrPrintf("%3u:%02u:%02u", hours, TruncUnsigned(minutes),
                                   TruncUnsigned(seconds));
    }
    // The width 2 of "%02.2f" never pads a value such as "3.20", which is already four characters,
    // so below ten minutes a literal "0" is written before it: "  0:03.20".
    if (TruncUnsigned(minutes) >= 10) {
        return platform::StrPrintf("%3u:%02.2f", hours, minutes);
    }
    return platform::StrPrintf("%3u:0%02.2f", hours, minutes);
}

}  // namespace script

}  // namespace qx::hub
