/*
 * Reads numbers from text. ReadMagnitude is the one integer reader: it may replace "XX" with an
 * address, then skips blanks, takes a sign and "0x", gathers digits and checks the result against
 * the rules. ReadNumber and ReadClamped differ only in how they treat a minus. For typed values,
 * the path runs SplitValueText, then ReadOneValue, then TypedRefusal. TypedRefusal asks a field's
 * callbacks which raw value a text gives and what that raw value reads back as, and it refuses a
 * text the field would not hold exactly.
 */
#include "rvc/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/text.h"
#include "rvc/j1939.h"

namespace qx::rvc {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A character whose hexadecimal value is at or above the base gives -1, so 'A' is a digit only in
// base 16; callers take any negative as no digit.
int DigitValue(char c, int base) {
    const int digit = platform::HexDigitValue(c);
    return digit < base ? digit : -1;
}

// The reason quotes the text as the caller gave it, before any "XX" was replaced.
NumberRead Refuse(NumberRead::Refusal refusal, std::string_view text, const std::string& what) {
    NumberRead read;
    read.refusal = refusal;
    read.reason = "\"" + std::string(text) + "\" " + what;
    return read;
}

NumberRead Zero() {
    NumberRead read;
    read.value = 0;
    return read;
}

// The number's magnitude; `negativeOut` (when given) receives its minus,
// which is otherwise refused.
NumberRead ReadMagnitude(std::string_view text, const NumberRules& rules, bool* negativeOut) {
    using Refusal = NumberRead::Refusal;
    // The text is copied so that "XX" can be overwritten. Only the first upper-case "XX" is
    // replaced: address 0x4A turns "1FXX" into "1F4A".
    std::string expanded(text);
    if (rules.addressForXX) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        if (const std::size_t at = expanded.find("XX"); at != std::string::npos) {
            expanded[at] = kDigits[*rules.addressForXX >> 4];
            expanded[at + 1] = kDigits[*rules.addressForXX & 0x0F];
        }
    }
    const std::string_view number = expanded;
    std::size_t i = 0;
    while (rules.leadingBlanks && i < number.size() && IsBlank(number[i])) {
        ++i;
    }
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        if (!rules.sign) {
            // When no sign is allowed, a leading sign stops the reading before any digit, so under
            // kLeadingDigits "+5" reads 0 instead of being refused.
            if (rules.noDigitsReadZero) {
                return Zero();  // the text starts with no digit
            }
            return Refuse(Refusal::Sign, text, "has a sign");
        }
        negative = number[i] == '-';
        ++i;
    }
    if (negativeOut != nullptr) {
        *negativeOut = negative;
    }
    // "0x" counts as a prefix only before a digit: alone, its "0" is the number.
    int base = rules.base;
    // A hexadecimal digit must follow the "0x". So "0x" alone, or "0xG", reads the 0 and leaves
    // "x..." as the rest, which only restIgnored lets through.
    if (rules.hexPrefix && i + 2 < number.size() && number[i] == '0' &&
        (number[i + 1] == 'x' || number[i + 1] == 'X') && DigitValue(number[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    // Accumulation stops once the value passes max, so it never exceeds max × 16 + 15 and cannot
    // overflow 64 bits. The loop still counts digits for the maxDigits check.
    std::uint64_t value = 0;
    bool above = false;
    std::size_t digits = 0;
    for (; i < number.size(); ++i) {
        const int digit = DigitValue(number[i], base);
        if (digit < 0) {
            break;
        }
        ++digits;
        if (!above) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            above = value > rules.max;
        }
    }
    const char* kind = base == 16 ? "hexadecimal" : "decimal";
    if (digits == 0) {
        if (rules.noDigitsReadZero) {
            return Zero();
        }
        return Refuse(Refusal::NoDigits, text, std::string("is no ") + kind + " number");
    }
    if (!rules.restIgnored && i < number.size()) {
        return Refuse(Refusal::NotANumber, text, std::string("is no ") + kind + " number");
    }
    // "-0" passes because its value is 0. ReadClamped gives negativeOut, so there a minus is
    // handed back instead of refused.
    if (negative && value != 0 && negativeOut == nullptr) {
        return Refuse(Refusal::Sign, text, "is negative");
    }
    // Leading zeros count, so "0001" has four digits. This check comes before the above-max one,
    // so a long number is refused for its length.
    if (rules.maxDigits != 0 && digits > rules.maxDigits) {
        return Refuse(Refusal::TooManyDigits, text,
                      "has more than " + std::to_string(rules.maxDigits) + " digits");
    }
    if (above) {
        char limit[16];
        std::snprintf(limit, sizeof limit, rules.base == 16 ? "%X" : "%u", rules.max);
        return Refuse(Refusal::AboveMax, text, std::string("is above ") + limit);
    }
    NumberRead read;
    read.value = static_cast<std::uint32_t>(value);
    return read;
}

}  // namespace

NumberRead ReadNumber(std::string_view text, const NumberRules& rules) {
    return ReadMagnitude(text, rules, nullptr);
}

// Example with kLeadingDecimal: "-12" gives -12, "99999999999" passes max and gives INT64_MAX,
// "-99999999999" gives INT64_MIN, and "abc" gives 0. Any other refusal also gives 0.
std::int64_t ReadClamped(std::string_view text, NumberRules rules) {
    rules.sign = true;
    bool negative = false;
    const NumberRead magnitude = ReadMagnitude(text, rules, &negative);
    if (magnitude.value) {
        const auto value = static_cast<std::int64_t>(*magnitude.value);
        return negative ? -value : value;
    }
    if (magnitude.refusal == NumberRead::Refusal::AboveMax) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    return 0;
}

// The fields are checked in the order priority, DGN, source, and only the first one out of range
// is named. The id is built only when all three fit.
CheckedId MakeCheckedId(std::uint32_t priority, std::uint32_t dgn, std::uint32_t source) {
    char reason[64] = "";
    if (priority > j1939::kMaxPriority) {
        std::snprintf(reason, sizeof reason, "priority %u is above %u", priority,
                      unsigned{j1939::kMaxPriority});
    } else if (dgn > j1939::kMaxIdDgn) {
        std::snprintf(reason, sizeof reason, "DGN %X is above %X", dgn, j1939::kMaxIdDgn);
    } else if (source > 0xFF) {
        std::snprintf(reason, sizeof reason, "source address %X is above FF", source);
    }
    CheckedId checked;
    if (reason[0] != '\0') {
        checked.reason = reason;
        return checked;
    }
    checked.id =
        j1939::MakeId(static_cast<std::uint8_t>(priority), dgn, static_cast<std::uint8_t>(source));
    return checked;
}

std::string_view TrimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

// The unit, or its start, in any letter case.
bool NamesUnit(std::string_view rest, const std::vector<std::string>& units) {
    // The rest must be a prefix of some unit, letters compared in any case: "v" and "VDC" match
    // "Vdc", but "Vdcx" does not.
    return std::any_of(units.begin(), units.end(), [&](const std::string& unit) {
        return rest.size() <= unit.size() &&
               std::equal(rest.begin(), rest.end(), unit.begin(), [](char a, char b) {
                   return platform::ToLowerAscii(a) == platform::ToLowerAscii(b);
               });
    });
}

// The decimal numbers between the separators; none when one does not read.
std::vector<double> Parts(std::string_view number, std::string_view separators) {
    // from_chars takes no leading '+', so one is removed first. An empty part, as in "6::30" or
    // "6:", or a part that does not read to its end, as in "1.2.3", empties the whole result.
    // "6:30" gives 6 and 30.
    std::vector<double> parts;
    for (std::size_t start = 0;;) {
        const std::size_t next = number.find_first_of(separators, start);
        std::string_view part = number.substr(
            start, next == std::string_view::npos ? std::string_view::npos : next - start);
        if (!part.empty() && part[0] == '+') {
            part.remove_prefix(1);
        }
        double value = 0;
        const auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || stop != part.data() + part.size()) {
            return {};
        }
        parts.push_back(value);
        if (next == std::string_view::npos) {
            return parts;
        }
        start = next + 1;
    }
}

bool SameParts(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
           });
}

}  // namespace

// The number runs over a sign, "0x" in hex mode, then digits, points and separators, up to the
// first other character. "13.6 Vdc" gives number "13.6", three digits, one point and rest "Vdc".
// Points are counted over all parts together.
ValueText SplitValueText(std::string_view text, const ValueRules& rules) {
    ValueText split;
    text = TrimmedBlanks(text);
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        i = 1;
    }
    // Here "0x" is taken even with no digit after it, so "0x" alone splits with zero digits.
    if (rules.hex && text.size() >= i + 2 && text[i] == '0' &&
        platform::ToLowerAscii(text[i + 1]) == 'x') {
        i += 2;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (DigitValue(c, rules.hex ? 16 : 10) >= 0) {
            ++split.digits;
        } else if (c == '.') {
            ++split.points;
        } else if (rules.separators.find(c) == std::string::npos) {
            break;
        }
    }
    split.number = text.substr(0, i);
    split.rest = TrimmedBlanks(text.substr(i));
    return split;
}

// A text is accepted when it has a digit, no more points than allowed, and a rest that is empty or
// names a unit. Its parts may still be empty. Decimals count only the last part, so "6:30.25"
// gives 2.
OneValue ReadOneValue(std::string_view text, const ValueRules& rules) {
    OneValue read;
    const ValueText split = SplitValueText(text, rules);
    if (split.digits == 0 || split.points > rules.points) {
        return read;
    }
    if (!split.rest.empty() && !NamesUnit(split.rest, rules.units)) {
        return read;
    }
    read.ok = true;
    const std::string_view number = split.number;
    if (!rules.hex) {
        read.parts = Parts(number, rules.separators);
    }
    const std::size_t last = number.find_last_of(rules.separators);
    const std::string_view tail = last == std::string_view::npos ? number : number.substr(last + 1);
    if (const std::size_t point = tail.find('.'); point != std::string_view::npos) {
        read.decimals = static_cast<int>(tail.size() - point - 1);
    }
    return read;
}

std::string NotOneValueText(std::string_view text, const ValueRules& rules) {
    std::string line = "\"" + std::string(TrimmedBlanks(text)) + "\" is not one number";
    if (rules.units.size() == 1) {
        line += " (optionally followed by \"" + rules.units.front() + "\")";
    } else if (!rules.units.empty()) {
        line += " (optionally followed by the unit)";
    }
    return line + ": nothing was sent";
}

// Example: held 1.6875, written "1.69", shown with 2 decimals: the half step is 0.005 and the
// difference 0.0025, so it holds. Held 3.2, written "3", shown with 1: the half step is 0.05 and
// the difference 0.2, so it does not. The 1e-6 allows for binary rounding at exactly half a step.
bool HoldsAsWritten(double held, const OneValue& written, int shownDecimals) {
    if (written.parts.size() != 1) {
        return false;
    }
    const int decimals = std::max(written.decimals, shownDecimals);
    const double halfStep = 0.5 * std::pow(10.0, -decimals);
    return std::fabs(held - written.parts.front()) <= halfStep * (1.0 + 1e-6);
}

// The checks run in this order: empty text, list entry, shape of one number, writer's raw value
// and its range. Only then is the raw value read back and compared with the typed number. On a
// mismatch, the neighbouring raw values give the nearest held numbers.
std::string TypedRefusal(std::string_view text, const ValueField& field) {
    const std::string typed(TrimmedBlanks(text));
    if (typed.empty()) {
        return "No value was typed: nothing was sent";
    }
    if (field.listed) {
        // listed and rawOf receive the text untrimmed; only the messages use the trimmed form.
        return field.listed(text)
                   ? std::string()
                   : "\"" + typed + "\" is not one of the list's entries: nothing was sent";
    }
    const OneValue written = ReadOneValue(typed, field.rules);
    if (!written) {
        return NotOneValueText(typed, field.rules);
    }
    if (!field.rawOf) {
        return {};
    }
    const std::optional<std::int64_t> raw = field.rawOf(text);
    if (!raw) {
        return field.notCarried;
    }
    if (*raw < field.lowest || *raw > field.highest) {
        return field.outOfRange;
    }
    if (field.rules.hex) {
        return {};  // whole numbers only, and the writer refuses what does not fit
    }
    auto textAt = [&](std::int64_t r) { return std::string(TrimmedBlanks(field.textOf(r))); };
    // The numbers the field holds at a raw value, and the decimals it shows.
    auto heldAt = [&](std::int64_t r) -> std::optional<std::vector<double>> {
        if (field.heldOf) {
            const std::optional<double> held = field.heldOf(r);
            return held ? std::optional(std::vector<double>{*held}) : std::nullopt;
        }
        OneValue shown = ReadOneValue(textAt(r), field.rules);
        if (!shown || shown.parts.empty()) {
            return std::nullopt;
        }
        return std::move(shown.parts);
    };
    const std::optional<std::vector<double>> held = heldAt(*raw);
    if (held && held->size() == 1) {
        // A negative shownDecimals takes the decimals from the field's text at that raw value.
        const int shown = field.shownDecimals >= 0
                              ? field.shownDecimals
                              : ReadOneValue(textAt(*raw), field.rules).decimals;
        if (HoldsAsWritten(held->front(), written, shown)) {
            return {};
        }
    } else if (held && SameParts(*held, written.parts)) {
        return {};
    }
    const std::string line = typed + " is not a value this setting holds";
    // Nearest values are sought only for one-part numbers. For a time, a date or an unreadable
    // field text, the refusal shows what the value would become instead.
    if (!held || held->size() != 1 || written.parts.size() != 1) {
        return line + ": it would be " + textAt(*raw) + "; nothing was sent";
    }
    const double want = written.parts.front();
    const std::optional<std::vector<double>> low = heldAt(field.lowest);
    const std::optional<std::vector<double>> high = heldAt(field.highest);
    // min and max take the two ends in either order, since the lowest raw value need not hold the
    // lowest number.
    if (low && high && low->size() == 1 && high->size() == 1 &&
        (want < std::min(low->front(), high->front()) ||
         want > std::max(low->front(), high->front()))) {
        return field.outOfRange;
    }
    // The nearest the field holds on either side, from the raw value the
    // text gave and its neighbours.
    std::optional<std::pair<double, std::string>> below;
    std::optional<std::pair<double, std::string>> above;
    // Only the raw value the text gave and its two neighbours are looked at, each kept within
    // lowest to highest.
    for (std::int64_t r = *raw - 1; r <= *raw + 1; ++r) {
        if (r < field.lowest || r > field.highest) {
            continue;
        }
        const std::optional<std::vector<double>> near = heldAt(r);
        if (!near || near->size() != 1) {
            continue;  // "N/D", "Err"
        }
        const double n = near->front();
        if (n <= want && (!below || n > below->first)) {
            below.emplace(n, textAt(r));
        }
        if (n >= want && (!above || n < above->first)) {
            above.emplace(n, textAt(r));
        }
    }
    if (below && above) {
        return line + ": the nearest are " + below->second + " and " + above->second +
               "; nothing was sent";
    }
    return field.outOfRange;  // past the field's lowest or highest value
}

}  // namespace qx::rvc
