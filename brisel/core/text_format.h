// printf-style text of one value, for the dialogs' display formats.
#pragma once

#include <cstdio>
#include <string>

namespace brisel {

template <class... Args>
std::string Formatted(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace brisel
