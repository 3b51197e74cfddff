#include "brisel/core/typed_number.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brisel {

std::optional<double> ReadTyped(const std::string& text, const TypedField& field) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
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
    // strtod also reads hexadecimal and "inf"; a technician types decimals.
    for (const char* p = begin; p != numberEnd; ++p) {
        if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N') {
            return std::nullopt;
        }
    }
    if (value < field.min || value > field.max || (field.whole && value != std::trunc(value))) {
        return std::nullopt;
    }
    return value;
}

std::string TypedRefusal(const TypedField& field, const std::string& name) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: enter %s from %g to %g%s%s.",
                  name.empty() ? field.name : name.c_str(),
                  field.whole ? "a whole number" : "a number", field.min, field.max,
                  *field.unit != '\0' ? " " : "", field.unit);
    return text;
}

}  // namespace brisel
