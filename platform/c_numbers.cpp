/*
 * Prints and reads numbers with the "C" locale whatever the user's locale is. One "C" locale is
 * made for the whole process; CLocaleScope switches the calling thread to it and restores the
 * thread's previous locale when it ends. StrVPrintf formats inside such a scope, so a decimal
 * point is always '.'. ReadDecimal scans the number's extent by hand and converts it with
 * from_chars, falling back to strtod_l in the C locale only for values past a double's range.
 */
#include "platform/c_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace qx::platform {

locale_t CLocale() {
    // Made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

namespace {

bool IsBlank(char c) {
    // '\t' through '\r' is tab, LF, VT, FF and CR, the blanks of the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// uselocale returns the thread's locale before the switch, which the destructor puts back.
CLocaleScope::CLocaleScope() : previous_(CLocale() ? uselocale(CLocale()) : nullptr) {}

CLocaleScope::~CLocaleScope() {
    if (previous_) {
        uselocale(previous_);
    }
}

std::string StrVPrintf(const char* format, va_list args) {
    const CLocaleScope c;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    // The first pass works on a copy because vsnprintf uses up a va_list; the second pass needs
    // args untouched.
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return {};
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    // For a 300-character result needed is 300, so the string is sized 300 and vsnprintf is given
    // 301, the extra byte taking the NUL that std::string keeps past its end.
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string StrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrVPrintf(format, args);
    va_end(args);
    return out;
}

namespace {

// Takes the format unchecked: the caller of PrintOneNumber vouched for it.
std::string PrintUnchecked(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrVPrintf(format, args);
    va_end(args);
    return out;
}

}  // namespace

// The format goes straight to printf, so it must hold exactly one conversion, and that for a
// double.
std::string PrintOneNumber(const std::string& format, double value) {
    return PrintUnchecked(format.c_str(), value);
}

// Returns 0 with *used 0 when no digit comes before or after the point. "  -12.5e3x" gives -12500
// with *used 9; "5e" and "1e+" stop before the 'e', with *used 1.
double ReadDecimal(std::string_view text, std::size_t* used) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        if (used != nullptr) {
            *used = 0;
        }
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    if (used != nullptr) {
        *used = i;
    }
    double value = 0.0;
    const char* first = text.data() + start;
    // Only the unsigned digits, point and exponent from start to i are parsed; the sign is applied
    // afterwards.
    const auto [stop, error] = std::from_chars(first, text.data() + i, value);
    // from_chars leaves value unchanged on this error, so without the fallback an out-of-range
    // number would read as 0.
    if (error == std::errc::result_out_of_range) {
        // Past a double's range: what strtod gives, infinity or zero.
        const std::string number(first, text.data() + i);
        value = strtod_l(number.c_str(), nullptr, CLocale());
    }
    return negative ? -value : value;
}

}  // namespace qx::platform
