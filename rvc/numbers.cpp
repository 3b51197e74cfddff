#include "rvc/numbers.h"

#include <cstdio>
#include <limits>

#include "platform/text.h"
#include "rvc/j1939.h"

namespace qx::rvc {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int DigitValue(char c, int base) {
    const int digit = platform::HexDigitValue(c);
    return digit < base ? digit : -1;
}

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
    if (rules.hexPrefix && i + 2 < number.size() && number[i] == '0' &&
        (number[i + 1] == 'x' || number[i + 1] == 'X') && DigitValue(number[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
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
    if (negative && value != 0 && negativeOut == nullptr) {
        return Refuse(Refusal::Sign, text, "is negative");
    }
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

}  // namespace qx::rvc
