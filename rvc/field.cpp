/*
 * Describes one value packed into a frame's bytes: where it sits (byte, bit, width), how its raw
 * bits become a number (two's complement or not) and a value (scale and offset, in float or
 * double), which top patterns are codes, and how it is shown (a printf format or a list of texts).
 * Reading runs RawIn, then Read, which classifies the pattern with KindOf and turns it to text
 * with Text. Writing runs the other way: Parse turns typed text into a raw pattern or a refusal
 * with its reason, and Place writes it into the frame; Encode does both. ReadFormat reads the
 * format again at every use.
 */
#include "rvc/field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/c_numbers.h"
#include "platform/text.h"
#include "rvc/numbers.h"
#include "rvc/printf_format.h"

namespace qx::rvc {

namespace {

// Conversion letters that print a real or an integer; any other letter leaves the format unusable.
constexpr std::string_view kRealLetters = "fFeEgGaA";
constexpr std::string_view kIntegerLetters = "diuxX";
// How far a refusal looks past codes and limits for the nearest values.
constexpr std::int64_t kNearReach = 8;

// The field's format as printf is given it: one conversion, with the text
// around it.
struct NumberFormat {
    // False when the format is not exactly one usable number conversion; Text then shows the
    // format as it stands and Rules adds no hex reading or unit.
    bool ok = false;
    bool integer = false;
    bool hex = false;
    bool unsignedText = false;  // u, x or X: no sign
    std::string printf;         // length modifiers replaced: a double, or "ll" for a long long
    std::string unit;           // the text after the conversion, "%%" read as "%"
    int precision = 0;          // of a real conversion (6 when it names none)
    // The decimals a value is held to as shown: the precision of an f
    // conversion; none for e and g, whose precision counts digits.
    int decimals = 0;
    // For a real conversion: the format up to its precision part, and from
    // its letter on, to give it other decimals.
    std::string head;
    std::string tail;
};

NumberFormat ReadFormat(std::string_view format) {
    NumberFormat read;
    const std::vector<FormatConversion> conversions = ScanFormatConversions(format);
    if (conversions.size() != 1) {
        return read;
    }
    const FormatConversion& c = conversions.front();
    if (c.widthDigits > 2 || c.precisionDigits > 2) {
        return read;  // "%.999999999f" would take seconds and gigabytes to print
    }
    std::size_t letter = c.letter;
    // 'L' (and a second 'l') before the letter are length modifiers too.
    while (letter + 1 < format.size() && (format[letter] == 'L' || format[letter] == 'l')) {
        ++letter;
    }
    if (letter >= format.size()) {
        return read;
    }
    const char kind = format[letter];
    read.integer = kIntegerLetters.find(kind) != std::string_view::npos;
    if (!read.integer && kRealLetters.find(kind) == std::string_view::npos) {
        return read;
    }
    read.ok = true;
    read.hex = kind == 'x' || kind == 'X';
    read.unsignedText = read.hex || kind == 'u';
    // before runs through the precision digits; anything between them and the letter is dropped,
    // and an integer conversion gets "ll" so the long long that Text passes matches it.
    const std::string before(
        format.substr(0, c.precision + (c.hasPrecision ? 1 : 0) + c.precisionDigits));
    read.printf = before + (read.integer ? "ll" : "") + std::string(format.substr(letter));
    read.head = std::string(format.substr(0, c.precision));
    read.tail = std::string(format.substr(letter));
    if (!read.integer) {
        // A '.' with no digits is precision 0, as printf reads it; the digits then accumulate,
        // "12" giving 12.
        read.precision = c.hasPrecision ? 0 : 6;
        for (std::size_t i = c.precision + 1; i < c.precision + 1 + c.precisionDigits; ++i) {
            read.precision = read.precision * 10 + (format[i] - '0');
        }
        read.decimals = kind == 'f' || kind == 'F' ? read.precision : 0;
    }
    std::string unit;
    for (std::size_t i = letter + 1; i < format.size(); ++i) {
        unit += format[i];
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
        }
    }
    read.unit = std::string(TrimmedBlanks(unit));
    return read;
}

// printf of one argument (a double or a long long, as the format's
// conversion takes), with a decimal point whatever the desktop's language.
template <typename Arg>
std::string PrintInCLocale(const std::string& format, Arg arg) {
    const platform::CLocaleScope c;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::string text(64, '\0');
    // snprintf returns the length it needed, so a result longer than 63 characters is printed
    // again into a buffer of exactly that length plus the terminator.
    int length = std::snprintf(text.data(), text.size(), format.c_str(), arg);
    if (length >= static_cast<int>(text.size())) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = std::snprintf(text.data(), text.size(), format.c_str(), arg);
    }
#pragma GCC diagnostic pop
    // A negative return is an output error and leaves empty text.
    text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return text;
}

FieldParse Refused(FieldRefusal why, std::string text) {
    FieldParse parse;
    parse.why = why;
    parse.refusal = std::move(text);
    return parse;
}

FieldParse Taken(std::uint32_t raw) {
    FieldParse parse;
    parse.raw = raw;
    return parse;
}

}  // namespace

// ---- Raw values ----

std::uint32_t Field::AllOnes() const {
    // Shifting a 32-bit one by 32 is undefined, so full width is answered directly; width 4 gives
    // 0xF.
    if (width >= 32) {
        return 0xFFFFFFFFu;
    }
    return width <= 0 ? 0u : (std::uint32_t{1} << width) - 1u;
}

std::uint32_t Field::HighestPattern() const {
    const std::uint32_t ones = AllOnes();
    if (codes == FieldCodes::kNone || width <= 1) {
        return ones;
    }
    // With RVC codes on a field of 8 bits or more the top five patterns are no values, so an 8-bit
    // field ends at 0xFA; other coded fields lose only the top two, leaving a 2-bit field the
    // values 0 and 1.
    return codes == FieldCodes::kRvc && width >= 8 ? ones - 5u : ones - 2u;
}

FieldRaw Field::KindOf(std::uint32_t raw) const {
    raw &= AllOnes();
    if (codes == FieldCodes::kNone || width <= 1 || raw <= HighestPattern()) {
        return FieldRaw::kValue;
    }
    const std::uint32_t ones = AllOnes();
    // All ones is no data, the pattern below it an error, and anything between HighestPattern and
    // those is reserved, e.g. 0xFB to 0xFD in an 8-bit RVC field.
    if (raw == ones) {
        return FieldRaw::kNoData;
    }
    return raw == ones - 1u ? FieldRaw::kError : FieldRaw::kReserved;
}

std::int64_t Field::NumberOf(std::uint32_t raw) const {
    raw &= AllOnes();
    const std::int64_t number = raw;
    // Sign extension: with width 8, raw 0xFE has its top bit set and gives 254 - 256 = -2.
    if (twosComplement && width >= 1 && width <= 32 && (raw >> (width - 1)) != 0) {
        return number - (std::int64_t{1} << width);
    }
    return number;
}

double Field::ValueOf(std::int64_t number) const {
    // Single precision repeats the value's float arithmetic, as NearestNumber does, so reading and
    // writing round alike; number 3 with scale 0.5 and offset -40 gives -38.5.
    if (singlePrecision) {
        return static_cast<double>(static_cast<float>(number) * static_cast<float>(scale) +
                                   static_cast<float>(offset));
    }
    return static_cast<double>(number) * scale + offset;
}

std::string Field::Problem() const {
    // The checks run in order and the first failing one is the answer; an empty string means the
    // field can be read and written.
    if (width < 1 || width > 32) {
        return "a field is 1 to 32 bits wide, not " + std::to_string(width);
    }
    if (bit < 0 || bit > 7) {
        return "a field starts at bit 0 to 7 of its byte, not " + std::to_string(bit);
    }
    if (byte < 0) {
        return "a field's byte is 0 or more, not " + std::to_string(byte);
    }
    if (!std::isfinite(scale) || scale == 0 || !std::isfinite(offset)) {
        return "a field's scale is a number other than 0, and its offset a number";
    }
    for (const auto& entry : list) {
        if (entry.first > AllOnes()) {
            return "the list's entry " + std::to_string(entry.first) + " does not fit " +
                   std::to_string(width) + " bits";
        }
    }
    // A list field shows texts, so its format is checked only when there is no list.
    if (list.empty()) {
        const NumberFormat number = ReadFormat(format);
        if (!number.ok) {
            return "the format \"" + format + "\" is not one number conversion";
        }
        if (twosComplement && number.unsignedText) {
            return "the signed field's format \"" + format + "\" shows no sign";
        }
    }
    return {};
}

// ---- Reading ----

std::optional<std::uint32_t> Field::RawIn(std::span<const std::uint8_t> data) const {
    if (width < 1 || width > 32 || bit < 0 || bit > 7 || byte < 0) {
        return std::nullopt;
    }
    const auto first = static_cast<std::size_t>(byte);
    // The last byte touched: byte 2, bit 4, width 8 spans bits 4 to 11 and ends at byte 2 + 11 / 8
    // = 3.
    const std::size_t last = first + static_cast<std::size_t>(bit + width - 1) / 8;
    if (last >= data.size()) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    // Bytes are gathered from the last down to the first, so the first byte holds the lowest bits;
    // at most five bytes are read (bit 7, width 32), which fit the 64-bit accumulator.
    for (std::size_t i = last + 1; i-- > first;) {
        bits = (bits << 8) | data[i];
    }
    return static_cast<std::uint32_t>((bits >> bit) & AllOnes());
}

FieldReading Field::Decode(std::span<const std::uint8_t> data) const {
    const std::optional<std::uint32_t> raw = RawIn(data);
    // A field outside the frame, or with bad geometry, shows only the no-data text.
    if (!raw) {
        FieldReading absent;
        absent.text = noDataText;
        return absent;
    }
    return Read(*raw);
}

FieldReading Field::Read(std::uint32_t raw) const {
    FieldReading reading;
    reading.raw = raw & AllOnes();
    reading.kind = KindOf(reading.raw);
    if (reading.kind == FieldRaw::kValue) {
        // A list field's value is its unscaled number, the key its entries use; other fields are
        // scaled.
        reading.value = list.empty() ? ValueOf(NumberOf(reading.raw))
                                     : static_cast<double>(NumberOf(reading.raw));
    }
    reading.text = Text(reading.raw);
    return reading;
}

std::string Field::Text(std::uint32_t raw) const {
    raw &= AllOnes();
    const FieldRaw kind = KindOf(raw);
    // Codes go through the list only when listNamesCodes is set; otherwise they fall to the code
    // texts below.
    const bool listed = !list.empty() && (kind == FieldRaw::kValue || listNamesCodes);
    if (listed) {
        for (const auto& [value, text] : list) {
            if (value == raw) {
                return text;
            }
        }
        // The first entry equal to the pattern wins; a pattern no entry names shows in decimal
        // unless an unlisted text is set.
        return unlisted.empty() ? std::to_string(raw) : unlisted;
    }
    const NumberFormat number = ReadFormat(format);
    const auto print = [&](double value) {
        if (!number.ok) {
            return format;  // never printf with an argument the format does not take
        }
        return number.integer ? PrintInCLocale(number.printf, std::llround(value))
                              : PrintInCLocale(number.printf, value);
    };
    if (kind == FieldRaw::kValue) {
        return print(ValueOf(NumberOf(raw)));
    }
    std::string text = kind == FieldRaw::kNoData  ? noDataText
                       : kind == FieldRaw::kError ? errorText
                                                  : reservedText;
    if (alignCodeTexts && list.empty()) {
        // Padding a code text on the left to the width of zero as printed lines up columns: with
        // "%6.1f" zero prints as "   0.0", so "n/a" becomes "   n/a".
        const std::size_t room = print(0.0).size();
        if (room > text.size()) {
            text.insert(0, room - text.size(), ' ');
        }
    }
    return text;
}

namespace {

// The raw number nearest to a value, rounded half up as the programs
// always rounded (in the field's arithmetic); nothing for a value no raw
// number comes near.
std::optional<std::int64_t> NearestNumber(const Field& field, double value) {
    double raw = 0;
    if (field.singlePrecision) {
        raw = static_cast<double>((static_cast<float>(value) - static_cast<float>(field.offset)) /
                                      static_cast<float>(field.scale) +
                                  0.5f);
    } else {
        // Adding 0.5 and flooring rounds halves up: with scale 0.5, 2.25 gives 4.5 + 0.5 = 5.
        raw = (value - field.offset) / field.scale + 0.5;
    }
    raw = std::floor(raw);
    constexpr double kFar = 1e15;  // far past every field's 32 bits
    // A NaN or huge quotient would overflow the cast to int64, so it gives nothing first.
    if (!std::isfinite(raw) || raw > kFar || raw < -kFar) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(raw);
}

}  // namespace

std::string Field::ExactText(std::uint32_t raw) const {
    raw &= AllOnes();
    const NumberFormat number = ReadFormat(format);
    // Lists, codes, unusable formats and integer conversions have no decimals to widen, so they
    // keep Text.
    if (!list.empty() || KindOf(raw) != FieldRaw::kValue || !number.ok || number.integer) {
        return Text(raw);
    }
    const std::int64_t n = NumberOf(raw);
    const double value = ValueOf(n);
    const ValueRules rules = Rules();
    // The first print, widening by one digit up to six more, that reads back to the same raw
    // number is kept: with scale 0.01 and "%.1f", raw 1 prints "0.0", which is raw 0, so "0.01" is
    // returned.
    for (int digits = number.precision; digits <= number.precision + 6; ++digits) {
        const std::string text =
            PrintInCLocale(number.head + "." + std::to_string(digits) + number.tail, value);
        const OneValue back = ReadOneValue(text, rules);
        if (back.parts.size() == 1 && NearestNumber(*this, back.parts.front()) == n) {
            return text;
        }
    }
    return Text(raw);
}

namespace {

// The raw numbers a typed value may give, lowest and highest; codes and
// reserved patterns inside them are no values all the same.
std::pair<std::int64_t, std::int64_t> NumberRange(const Field& field) {
    std::int64_t low = 0;
    std::int64_t high = field.HighestPattern();
    if (field.twosComplement) {
        // A signed field spans -2^(w-1) to 2^(w-1)-1, -128 to 127 for 8 bits, before lowest and
        // highest narrow it.
        low = -(std::int64_t{1} << (field.width - 1));
        high = (std::int64_t{1} << (field.width - 1)) - 1;
    }
    return {std::max(low, field.lowest.value_or(low)),
            std::min(high, field.highest.value_or(high))};
}

bool IsValueNumber(const Field& field, std::int64_t n) {
    const auto [low, high] = NumberRange(field);
    // The pattern is checked too, since a number in range can still be a code: in a signed 8-bit
    // RVC field, -1 is 0xFF, no data.
    return n >= low && n <= high &&
           field.KindOf(static_cast<std::uint32_t>(n) & field.AllOnes()) == FieldRaw::kValue;
}

// The lowest and highest value numbers, looking inward past codes.
std::optional<std::pair<std::int64_t, std::int64_t>> ValueEnds(const Field& field) {
    auto [low, high] = NumberRange(field);
    // Each end steps inward until it lands on a value; none at all gives nothing, which Parse
    // refuses as above.
    while (low <= high && !IsValueNumber(field, low)) {
        ++low;
    }
    while (high >= low && !IsValueNumber(field, high)) {
        --high;
    }
    if (low > high) {
        return std::nullopt;
    }
    return std::pair{low, high};
}

std::uint32_t PatternOf(const Field& field, std::int64_t n) {
    // Masking keeps the two's-complement bits of a negative number: -2 in 8 bits is 0xFE.
    return static_cast<std::uint32_t>(n) & field.AllOnes();
}

}  // namespace

std::string Field::RangeText() const {
    const auto ends = ValueEnds(*this);
    if (!list.empty() || !ends) {
        return {};
    }
    return std::string(TrimmedBlanks(ExactText(PatternOf(*this, ends->first)))) + " to " +
           std::string(TrimmedBlanks(ExactText(PatternOf(*this, ends->second))));
}

// ---- Writing ----

FieldParse Field::Parse(std::string_view text) const {
    const std::string typed(TrimmedBlanks(text));
    if (typed.empty()) {
        return Refused(FieldRefusal::kEmpty, "No value was typed: nothing was sent");
    }
    // The field is checked before the typed text, so a broken definition is never written,
    // whatever is typed.
    if (const std::string problem = Problem(); !problem.empty()) {
        return Refused(FieldRefusal::kBadField, problem + ": nothing was sent");
    }
    const auto pastEnd = [&](FieldRefusal end) {
        // A caller's rangeWords words the message for values past an end; otherwise the field's
        // own range text is quoted.
        if (rangeWords) {
            return Refused(end, rangeWords(typed, end));
        }
        return Refused(end,
                       "\"" + typed + "\" is out of range (" + RangeText() + "): nothing was sent");
    };
    const auto carried = [&](std::int64_t n) { return IsValueNumber(*this, n); };

    if (!list.empty()) {
        std::optional<std::uint32_t> chosen;
        // With listTextsAsTyped the untrimmed text is compared, so surrounding blanks must match
        // the entry.
        const std::string_view wanted = listTextsAsTyped ? text : std::string_view(typed);
        for (const auto& [value, entry] : list) {
            if (platform::EqualsIgnoringAsciiCase(entry, wanted) &&
                KindOf(value) == FieldRaw::kValue && (!chosen || value < *chosen)) {
                chosen = value;
            }
        }
        // A decimal number can stand for an entry: kAny takes any value pattern, otherwise it must
        // be a value the list names.
        if (!chosen && listNumbers != ListNumbers::kNone) {
            NumberRules decimal;
            decimal.base = 10;
            decimal.max = AllOnes();
            if (const NumberRead number = ReadNumber(typed, decimal);
                number && KindOf(*number.value) == FieldRaw::kValue &&
                (listNumbers == ListNumbers::kAny ||
                 std::any_of(list.begin(), list.end(),
                             [&](const auto& entry) { return entry.first == *number.value; }))) {
                chosen = *number.value;
            }
        }
        if (!chosen) {
            return Refused(FieldRefusal::kNotListed,
                           "\"" + typed + "\" is not one of the list's entries: nothing was sent");
        }
        return Taken(*chosen);
    }

    const NumberFormat number = ReadFormat(format);
    const ValueRules rules = Rules();
    const OneValue written = ReadOneValue(typed, rules);
    if (!written) {
        return Refused(FieldRefusal::kNotOneValue, NotOneValueText(typed, rules));
    }
    const auto ends = ValueEnds(*this);
    if (!ends) {
        return pastEnd(FieldRefusal::kAbove);
    }

    // The sign is taken off, the rest read with an optional 0x and the sign put back, so "-0x2" is
    // -2 and, in a signed 8-bit field, pattern 0xFE.
    if (number.hex) {
        std::string_view digits = SplitValueText(typed, rules).number;
        const bool negative = digits.front() == '-';
        if (digits.front() == '-' || digits.front() == '+') {
            digits.remove_prefix(1);
        }
        NumberRules hex;
        hex.hexPrefix = true;
        const NumberRead read = ReadNumber(digits, hex);
        if (!read) {
            return pastEnd(FieldRefusal::kAbove);  // past 32 bits
        }
        const std::int64_t n = negative ? -std::int64_t{*read.value} : std::int64_t{*read.value};
        if (n < ends->first) {
            return pastEnd(FieldRefusal::kBelow);
        }
        if (n > ends->second || !carried(n)) {
            return pastEnd(FieldRefusal::kAbove);
        }
        return Taken(PatternOf(*this, n));
    }

    if (written.parts.size() != 1) {  // digits past every double
        return pastEnd(typed.front() == '-' ? FieldRefusal::kBelow : FieldRefusal::kAbove);
    }
    const double want = written.parts.front();
    const double lowValue = ValueOf(ends->first);
    const double highValue = ValueOf(ends->second);
    const bool rising = highValue >= lowValue;
    const auto side = [&](bool belowTheValues) {
        return pastEnd(belowTheValues == rising ? FieldRefusal::kBelow : FieldRefusal::kAbove);
    };
    const std::optional<std::int64_t> nearest = NearestNumber(*this, want);
    if (!nearest) {
        return side((want - offset) / scale < 0);
    }
    // Clamping lets a value that rounds just past an end still be tested against that end before
    // it is refused.
    const std::int64_t n = std::clamp(*nearest, ends->first, ends->second);
    if (carried(n) && HoldsAsWritten(ValueOf(n), written, number.decimals)) {
        return Taken(PatternOf(*this, n));
    }
    // The nearest values the field holds on either side.
    std::optional<std::int64_t> below;
    std::optional<std::int64_t> above;
    // Eight numbers either way are compared by value, so the neighbours are found whatever the
    // scale's sign; codes and numbers past the ends are passed over.
    for (std::int64_t r = n - kNearReach; r <= n + kNearReach; ++r) {
        if (r < ends->first || r > ends->second || !carried(r)) {
            continue;
        }
        const double held = ValueOf(r);
        if (held <= want && (!below || held > ValueOf(*below))) {
            below = r;
        }
        if (held >= want && (!above || held < ValueOf(*above))) {
            above = r;
        }
    }
    if (!below || !above) {
        return side(!below);
    }
    return Refused(FieldRefusal::kNotHeld,
                   typed + " is not a value this setting holds: the nearest are " +
                       std::string(TrimmedBlanks(ExactText(PatternOf(*this, *below)))) + " and " +
                       std::string(TrimmedBlanks(ExactText(PatternOf(*this, *above)))) +
                       "; nothing was sent");
}

ValueRules Field::Rules() const {
    ValueRules rules;
    const NumberFormat number = ReadFormat(format);
    if (!list.empty() || !number.ok) {
        return rules;
    }
    rules.hex = number.hex;
    if (!number.unit.empty()) {
        rules.units.push_back(number.unit);
    }
    return rules;
}

bool Field::Place(std::uint32_t raw, std::span<std::uint8_t> data) const {
    if (!RawIn(data) || (raw & ~AllOnes()) != 0) {
        return false;
    }
    const auto first = static_cast<std::size_t>(byte);
    const std::size_t last = first + static_cast<std::size_t>(bit + width - 1) / 8;
    const std::uint64_t mask = std::uint64_t{AllOnes()} << bit;
    const std::uint64_t bits = std::uint64_t{raw} << bit;
    for (std::size_t i = first; i <= last; ++i) {
        const auto shift = 8 * (i - first);
        const auto keep = static_cast<std::uint8_t>(~(mask >> shift));
        data[i] = static_cast<std::uint8_t>((data[i] & keep) | ((bits >> shift) & ~keep & 0xFF));
    }
    return true;
}

FieldParse Field::Encode(std::string_view text, std::span<std::uint8_t> data) const {
    FieldParse parse = Parse(text);
    // Only a successful parse is placed; a refusal from Parse is returned unchanged with its own
    // reason.
    if (parse && !Place(*parse.raw, data)) {
        return Refused(FieldRefusal::kBadField,
                       "the frame has no room for the field: nothing was sent");
    }
    return parse;
}

}  // namespace qx::rvc
