// printf-style text of one value, for the dialogs' display formats.
#pragma once

#include <string>

#include "toolkit/values/value_text.h"

namespace brisel {

// Always in the C locale: one decimal point everywhere, whatever the
// desktop's language.
template <class... Args>
std::string Formatted(const char* format, Args... args) {
    return qx::values::FormatC(format, args...);
}

}  // namespace brisel
