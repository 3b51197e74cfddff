#include "brisel/core/typed_number.h"

#include <locale.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/values/value_text.h"

namespace qx::brisel {

std::optional<double> ReadDecimal(const std::string& text) {
    // Read in the C locale: a comma is no decimal point here, whatever the
    // desktop's language, and every box reads and shows numbers alike.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(begin, &end, cLocale);
    if (end == begin || end == nullptr || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    const char* numberEnd = end;
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return std::nullopt;
    }
    // strtod also reads hexadecimal, exponents and "inf"; a technician types
    // plain decimals ("1e1" is no way to write 10 in a box).
    for (const char* p = begin; p != numberEnd; ++p) {
        if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N' || *p == 'e' || *p == 'E') {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<double> ReadTyped(const std::string& text, const TypedField& field) {
    const auto read = ReadDecimal(text);
    if (!read) {
        return std::nullopt;
    }
    const double value = *read;
    if (value < field.min || value > field.max || (field.whole && value != std::trunc(value)) ||
        (value != 0 && std::fabs(value) < field.step)) {
        return std::nullopt;
    }
    // A value between two steps would reach the module rounded.
    if (field.step > 0) {
        const double steps = value / field.step;
        if (std::fabs(steps - std::round(steps)) > 1e-6) {
            return std::nullopt;
        }
    }
    return value;
}

std::string TypedRefusal(const TypedField& field, const std::string& name) {
    if (field.step > 0 && field.min == 0) {
        return qx::values::FormatC("%s: enter 0 or a number from %g to %g%s%s.",
                                   name.empty() ? field.name : name.c_str(), field.step, field.max,
                                   *field.unit != '\0' ? " " : "", field.unit);
    }
    return qx::values::FormatC("%s: enter %s from %g to %g%s%s.",
                               name.empty() ? field.name : name.c_str(),
                               field.whole ? "a whole number" : "a number", field.min, field.max,
                               *field.unit != '\0' ? " " : "", field.unit);
}

}  // namespace qx::brisel
