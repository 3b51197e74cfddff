// printf-style text of one value, for the dialogs' display formats.
#pragma once

#include <optional>
#include <string>

#include "brisel/core/field_rules.h"
#include "toolkit/values/value_text.h"

namespace qx::brisel {

// Always in the C locale: one decimal point everywhere, whatever the
// desktop's language.
template <class... Args>
std::string Formatted(const char* format, Args... args) {
    return qx::values::FormatC(format, args...);
}

// What a box shows for a value the module has not reported yet: its
// initial 0 would read as a value.
inline constexpr const char* kNotReceived = "---";
// What a field shows while the module answers "no data" or "error" for it.
inline constexpr const char* kNoDataText = "No Data";
inline constexpr const char* kErrorText = "Err";

// The field's value as `text` writes it, or kNotReceived.
template <class T, class Text>
std::string ReceivedText(const ModuleValue<T>& field, Text&& text) {
    if (field.noValue()) {
        return field.error ? kErrorText : kNoDataText;
    }
    return field.received() ? std::string(text(field.value)) : kNotReceived;
}

// A whole number's decimal text, or kNotReceived.
template <class T>
std::string UnsignedText(const ModuleValue<T>& field) {
    return ReceivedText(field, [](unsigned value) { return std::to_string(value); });
}

// A check box's state for a 0/1 setting: 0 clear, 1 ticked, 2 (neither)
// before the module reported it.
inline int CheckState(const Byte& field) {
    return field.received() ? (field.value != 0 ? 1 : 0) : 2;
}

// One of two texts by a 0/1 setting, or kNotReceived.
inline std::string ChoiceText(const Byte& field, const char* on, const char* off) {
    return field.received() ? (field.value != 0 ? on : off) : kNotReceived;
}

}  // namespace qx::brisel
