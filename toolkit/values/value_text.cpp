#include "toolkit/values/value_text.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rvc/numbers.h"

namespace qx::values {

namespace {

locale_t CLocale() {
    // Made once and kept for the life of the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c_locale;
}

// Switches this thread to the C locale for the scope.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

std::int32_t ClampToInt32(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// The length of the leading real-number text after leading blanks, or 0.
std::size_t RealPrefix(std::string_view text, std::size_t start) {
    std::size_t pos = start;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    std::size_t digits = 0;
    while (pos < text.size() && IsDecimalDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDecimalDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) {
            ++exp;
        }
        if (exp < text.size() && IsDecimalDigit(text[exp])) {
            while (exp < text.size() && IsDecimalDigit(text[exp])) {
                ++exp;
            }
            pos = exp;
        }
    }
    return pos - start;
}

template <typename Real, typename Convert>
std::optional<Real> ReadRealWith(std::string_view text, Convert convert) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    const std::size_t length = RealPrefix(text, start);
    if (length == 0) {
        return std::nullopt;
    }
    const std::string number(text.substr(start, length));
    return convert(number.c_str(), nullptr, CLocale());
}

}  // namespace

std::string FormatC(const char* format, ...) {
    CLocaleScope c_locale;
    char small[128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        return std::string(small, length);
    }
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    return std::string(large.data(), length);
}

void PadText(std::string& text, int width, bool right_align) {
    const auto room = static_cast<std::size_t>(width < 0 ? 0 : width);
    if (text.size() > room) {
        text.resize(room >= 2 ? room - 2 : 0);
        text.append(room >= 2 ? 2 : room, '.');
    } else if (text.size() < room) {
        text.insert(right_align ? 0 : text.size(), room - text.size(), ' ');
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        // Only ASCII letters fold, as in the C locale.
        const auto fa = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto fb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (fa != fb) {
            return false;
        }
    }
    return true;
}

void KeepOnly(std::string& text, std::string_view allowed) {
    std::erase_if(text, [allowed](char c) { return allowed.find(c) == std::string_view::npos; });
}

std::int32_t ReadSignedDecimal(std::string_view text) {
    return ClampToInt32(qx::rvc::ReadClamped(text, qx::rvc::kLeadingDecimal));
}

std::int32_t ReadSignedHex(std::string_view text) {
    return ClampToInt32(qx::rvc::ReadClamped(text, qx::rvc::kLeadingHex));
}

std::optional<double> ReadReal(std::string_view text) {
    return ReadRealWith<double>(text, strtod_l);
}

std::optional<float> ReadRealSingle(std::string_view text) {
    return ReadRealWith<float>(text, strtof_l);
}

std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> value, std::size_t count) {
    std::uint32_t number = 0;
    for (std::size_t i = count; i-- > 0;) {
        number = (number << 8) | ByteAt(value, i);
    }
    return number;
}

void WriteLittleEndian(std::span<std::uint8_t> value, std::uint32_t number, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        value[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
}

std::string NoDataOr(std::string text, std::uint32_t raw, std::uint32_t all_ones) {
    if (raw == all_ones) {
        return "N/D";
    }
    if (raw == all_ones - 1) {
        return "Err";
    }
    return text;
}

}  // namespace qx::values
