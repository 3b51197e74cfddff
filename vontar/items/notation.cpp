/*
 * Reads and writes the compact notation of report items: clamped numbers, DGN texts, "#value=text"
 * option lists and printf-style formats for one double. The option-list functions each scan the
 * list text on their own: OptionText finds one key, OptionEntries and OptionValue walk every "#",
 * and DialogOptions cuts tokens as the Change Setting box does. Each format helper first asks
 * IsSingleRealFormat, and gives back the format unchanged, an empty text or 0 unless the format
 * holds exactly one floating-point conversion; FormatToResolution builds on FormatDecimals and
 * WithDecimals.
 */
#include "vontar/items/notation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/c_numbers.h"
#include "platform/text.h"
#include "rvc/numbers.h"
#include "rvc/printf_format.h"

namespace qx::vontar {

namespace {

// Where a conversion's precision part starts (its "." or, without one, the
// conversion letter) and where the letter stands.
struct RealConversion {
    std::size_t precision = 0;
    std::size_t letter = 0;
};

// The floating-point conversions of a format, the first one's place in
// `first`; -1 when a conversion is of another kind ("%%" is no conversion).
int ScanRealConversions(std::string_view format, RealConversion* first) {
    const std::vector<rvc::FormatConversion> conversions = rvc::ScanFormatConversions(format);
    for (const rvc::FormatConversion& conversion : conversions) {
        // One conversion with the long modifier, or with a letter outside the floating-point set,
        // refuses the whole format: "%f and %d" gives -1.
        if (conversion.longModifier || !conversion.LetterIn(format, "fFeEgGaA")) {
            return -1;
        }
    }
    if (!conversions.empty() && first != nullptr) {
        *first = {conversions.front().precision, conversions.front().letter};
    }
    return static_cast<int>(conversions.size());
}

// One floating-point conversion and nothing else that consumes an argument.
bool IsSingleRealFormat(std::string_view format) {
    // Plain text (0), two real conversions (2) and any other conversion (-1) all fail.
    return ScanRealConversions(format, nullptr) == 1;
}

}  // namespace

long ReadHexNumber(std::string_view text) {
    return qx::rvc::ReadClamped(text, qx::rvc::kLeadingHex);
}

long ReadDecimalNumber(std::string_view text) {
    return qx::rvc::ReadClamped(text, qx::rvc::kLeadingDecimal);
}

// With "##" at places 3 and 4, "1FE##" and target 0x42 give 0x1FE * 256 + 0x42 = 0x1FE42; nothing
// after the "##" is read.
std::uint32_t ReadDgnText(std::string_view text, std::uint8_t targetAddress) {
    if (text.size() >= 5 && text[3] == '#' && text[4] == '#') {
        const long high = ReadHexNumber(text.substr(0, 3));
        return high < 0 ? kNoDgn : static_cast<std::uint32_t>(high) * 256 + targetAddress;
    }
    const long dgn = ReadHexNumber(text);
    return dgn < 0 || dgn > 0xFFFFFFFF ? kNoDgn : static_cast<std::uint32_t>(dgn);
}

std::string OptionText(std::string_view options, unsigned value) {
    // The closing "=" keeps value 1 from matching inside "#11="; the first matching entry is the
    // one used.
    std::string key = "#" + std::to_string(value) + "=";
    std::size_t at = options.find(key);
    if (at == std::string_view::npos) {
        return std::to_string(value);
    }
    // For "#0=Off#1=Cool" and value 1, "#1=" is found at 6 and the text starts at 9; with no later
    // "#" it runs to the end of the list: "Cool".
    std::size_t start = at + key.size();
    std::size_t end = options.find('#', start);
    return std::string(options.substr(start, end == std::string_view::npos ? end : end - start));
}

std::vector<std::pair<std::uint32_t, std::string>> OptionEntries(std::string_view options,
                                                                 std::uint32_t most) {
    // A value's key is "#", its own decimal digits and "=", as OptionText
    // looks it up: the first entry of a value is its entry.
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    for (std::size_t hash = options.find('#'); hash != std::string_view::npos;
         hash = options.find('#', hash + 1)) {
        // The "=" may lie past the next "#", as in "#x#1=On"; the digit check below then refuses
        // "x#1", and "#1" is read on its own turn.
        const std::size_t equals = options.find('=', hash + 1);
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string_view digits = options.substr(hash + 1, equals - hash - 1);
        qx::rvc::NumberRules decimal;
        decimal.base = 10;
        decimal.max = most;
        const std::optional<std::uint32_t> value = qx::rvc::ReadNumber(digits, decimal).value;
        // Only keys written as their value's own digits count, so "#01=", "#+1=" and
        // "#default=Error" are skipped; a repeated value keeps its first entry, as OptionText
        // does.
        if (!value || digits != std::to_string(*value) ||
            std::any_of(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.first == *value; })) {
            continue;
        }
        entries.emplace_back(*value, OptionText(options, *value));
    }
    return entries;
}

// ", " joins all but the last entry, which gets " or ": two entries give "Cool or Cold", one
// stands alone, none give an empty text.
std::string OptionMatch::Entries() const {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == entries.size() ? " or " : ", ") + entries[i];
    }
    return text;
}

std::string AmbiguousText(const OptionMatch& match) {
    return "could be more than one entry of the list (" + match.Entries() + ")";
}

OptionMatch OptionValue(std::string_view options, std::string_view text) {
    OptionMatch match;
    if (text.empty()) {
        match.kind = OptionMatch::Kind::kEmpty;
        return match;
    }
    // Digits alone name a value as written, without checking the list: "7" is kValue "7" even when
    // no entry has key 7.
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        match.kind = OptionMatch::Kind::kValue;
        match.value = std::string(text);
        return match;
    }
    // Each entry: "#", its value's digits, "=", its text up to the next "#".
    struct Entry {
        std::string_view value;
        std::string_view text;
    };
    std::vector<Entry> entries;
    for (std::size_t hash = options.find('#'); hash != std::string_view::npos;) {
        const std::size_t next = options.find('#', hash + 1);
        const std::string_view entry = options.substr(hash + 1, next - std::min(next, hash + 1));
        const std::size_t equals = entry.find('=');
        // The key must be non-empty digits, so "#default=Error" is skipped; only the first "="
        // splits, so an entry's text may hold "=".
        if (equals != std::string_view::npos && equals > 0 &&
            entry.substr(0, equals).find_first_not_of("0123456789") == std::string_view::npos) {
            entries.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
        }
        hash = next;
    }
    const auto upper = [](std::string_view t) { return qx::platform::ToUpperAscii(t); };
    // The entries a rule finds; the text names a value when they all give one.
    const auto decide = [&](auto&& finds) {
        std::vector<const Entry*> found;
        for (const Entry& entry : entries) {
            if (finds(entry)) {
                found.push_back(&entry);
            }
        }
        std::vector<std::string_view> values;
        for (const Entry* entry : found) {
            if (std::find(values.begin(), values.end(), entry->value) == values.end()) {
                values.push_back(entry->value);
            }
        }
        for (const Entry* entry : found) {
            match.entries.emplace_back(entry->text);
        }
        if (values.size() == 1) {
            match.value = std::string(values.front());
        }
        return !found.empty();
    };
    // Without a single value the kind is kAmbiguous, and the found entries are kept for
    // AmbiguousText; a kValue keeps none.
    const auto settle = [&match](OptionMatch::Kind one) {
        match.kind = match.value.empty() ? OptionMatch::Kind::kAmbiguous : one;
        if (one == OptionMatch::Kind::kValue && !match.value.empty()) {
            match.entries.clear();
        }
        return match;
    };
    // A whole text comes before a beginning: in "#1=Cool#2=Cooler" the text "Cool" names 1, while
    // "Co" finds both entries and is ambiguous.
    if (decide([&](const Entry& e) { return e.text == text; }) ||
        decide([&](const Entry& e) { return e.text.starts_with(text); })) {
        return settle(OptionMatch::Kind::kValue);
    }
    const std::string wanted = upper(text);
    // Case is folded only when both exact-case rules found nothing: "cool" then gives kOtherCase,
    // listing "Cool" as the list writes it.
    if (decide([&](const Entry& e) { return upper(e.text) == wanted; }) ||
        decide([&](const Entry& e) { return upper(e.text).starts_with(wanted); })) {
        // Written otherwise than the list writes it: named, not guessed.
        match.value.clear();
        match.kind = OptionMatch::Kind::kOtherCase;
        return match;
    }
    return match;
}

std::vector<std::string> DialogOptions(std::string_view options) {
    // The list is cut as the box has always cut it: a number token up to the
    // next "=" (discarded), then a text token up to the next "#"; delimiters
    // in a row count as one.
    std::vector<std::string> out;
    std::size_t pos = 0;
    auto token = [&](char delimiter) -> std::string_view {
        while (pos < options.size() && options[pos] == delimiter) {
            ++pos;
        }
        if (pos >= options.size()) {
            return {};
        }
        std::size_t end = options.find(delimiter, pos);
        std::string_view t = options.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? options.size() : end + 1;
        return t;
    };
    // For "#0=Off#1=Cool" the tokens are "#0", "Off", "1" and "Cool", then an empty number token
    // ends the loop: {"Off", "Cool"}. Keys are not checked, so "#default=Error" offers "Error".
    while (true) {
        if (token('=').empty()) {
            break;
        }
        std::string_view text = token('#');
        if (!text.empty()) {
            out.emplace_back(text);
        }
    }
    return out;
}

int SelectedOption(const std::vector<std::string>& options, std::string_view current) {
    int selected = 0;
    // There is no break, so the last equal entry wins; no match gives 0, as a match at the first
    // entry does.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == current) {
            selected = static_cast<int>(i);
        }
    }
    return selected;
}

std::string FormatReal(std::string_view format, double value) {
    if (!IsSingleRealFormat(format)) {
        return std::string(format);
    }
    return platform::PrintOneNumber(std::string(format), value);
}

std::string WithDecimals(std::string_view format, int decimals) {
    if (!IsSingleRealFormat(format)) {
        return std::string(format);
    }
    RealConversion at;
    ScanRealConversions(format, &at);
    // For "%5.2f" and 3, "%5" + ".3" + "f" gives "%5.3f"; "%5f" gives the same, since its
    // precision place is its letter.
    return std::string(format.substr(0, at.precision)) + "." + std::to_string(decimals) +
           std::string(format.substr(at.letter));
}

std::string FormatToResolution(std::string_view format, double scale) {
    RealConversion at;
    if (!IsSingleRealFormat(format) || !std::isfinite(scale) || scale == 0.0) {
        return std::string(format);
    }
    ScanRealConversions(format, &at);
    if (format[at.letter] != 'f' && format[at.letter] != 'F') {
        return std::string(format);  // e and g count digits, not decimals
    }
    constexpr int kMostDecimals = 6;
    const double step = std::fabs(scale);
    int decimals = 0;
    // A float scale such as 0.1f is a hair above its decimal.
    while (decimals < kMostDecimals && std::pow(10.0, -decimals) > step * (1.0 + 1e-6)) {
        ++decimals;
    }
    // Decimals are only ever added: with scale 0.1, "%.3f" stays as it is and "%.0f" becomes
    // "%.1f".
    return decimals > FormatDecimals(format) ? WithDecimals(format, decimals) : std::string(format);
}

std::string FormatUnit(std::string_view format) {
    if (!IsSingleRealFormat(format)) {
        return {};
    }
    RealConversion at;
    ScanRealConversions(format, &at);
    std::string unit;
    const std::string_view tail = format.substr(at.letter + 1);
    for (std::size_t i = 0; i < tail.size(); ++i) {
        unit += tail[i];
        if (tail[i] == '%' && i + 1 < tail.size() && tail[i + 1] == '%') {
            ++i;
        }
    }
    return TrimBlanks(unit);
}

int FormatDecimals(std::string_view format) {
    if (!IsSingleRealFormat(format)) {
        return 0;
    }
    RealConversion at;
    ScanRealConversions(format, &at);
    // Without a "." the precision place is the letter itself, and printf's default of 6 decimals
    // applies.
    if (format[at.precision] != '.') {
        return 6;
    }
    // "%.f" reads no digits and gives 0, as printf takes a lone point.
    return static_cast<int>(ReadDecimalNumber(format.substr(at.precision + 1)));
}

std::string PadToWidth(int width, std::string text) {
    if (width > 0 && static_cast<std::size_t>(width) > text.size()) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

std::string BracketText(std::string_view text, char open, char close) {
    // For "00000:00:00 [B1]" with '[' and ']' the result is "B1"; a missing open or close gives an
    // empty text, as empty brackets do.
    std::size_t at = text.find(open);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t end = text.find(close, at + 1);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(at + 1, end - at - 1));
}

std::string TrimBlanks(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(start, end - start + 1));
}

std::string TrimLeadingSpace(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string_view LeadingRun(std::string_view text, std::string_view allowed) {
    std::size_t end = text.find_first_not_of(allowed);
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::string CutDecimalTail(std::string_view text) {
    // For "12.500 V" the run "12.500 " becomes "12.500", then "12.5"; "20.0" becomes "20". Zeros
    // are cut even with no point before them, so "100" would give "1".
    std::string t(LeadingRun(text, " 0123456789."));
    while (!t.empty() && t.back() == ' ') {
        t.pop_back();
    }
    while (!t.empty() && t.back() == '0') {
        t.pop_back();
    }
    while (!t.empty() && t.back() == '.') {
        t.pop_back();
    }
    return t;
}

std::string EditableNumber(std::string_view valueText) {
    // " -12.5 V" gives "-12.5": the run stops at "V" and the outer blanks are trimmed.
    return TrimBlanks(LeadingRun(valueText, kNumberCharacters));
}

}  // namespace qx::vontar
