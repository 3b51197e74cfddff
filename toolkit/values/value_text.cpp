/*
 * Text and byte helpers for the value formatters: C-locale printf, column padding that cuts long
 * texts with "..", little-endian reads that treat bytes past a short buffer as 0xFF, and the
 * choice between a value's text and its field code.
 */
#include "toolkit/values/value_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/c_numbers.h"
#include "platform/text.h"
#include "rvc/field.h"

namespace qx::values {

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The variadic arguments go on as one va_list, which must be closed with va_end before
    // returning.
    std::string text = platform::StrVPrintf(format, args);
    va_end(args);
    return text;
}

void PadText(std::string& text, int width, bool right_align) {
    const auto room = static_cast<std::size_t>(width < 0 ? 0 : width);
    if (text.size() > room) {
        // For width 5, "abcdefg" keeps "abc" and gains "..", giving "abc.."; for width 1 it
        // becomes "."; a negative width counts as 0 and empties it.
        text.resize(room >= 2 ? room - 2 : 0);
        text.append(room >= 2 ? 2 : room, '.');
    } else if (text.size() < room) {
        text.insert(right_align ? 0 : text.size(), room - text.size(), ' ');
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return platform::EqualsIgnoringAsciiCase(a, b);
}

std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> value, std::size_t count) {
    std::uint32_t number = 0;
    for (std::size_t i = count; i-- > 0;) {
        // The highest byte goes in first and is shifted up: bytes {0x34, 0x12} with count 2 give
        // 0x1234.
        number = (number << 8) | ByteAt(value, i);
    }
    return number;
}

std::string CodeOr(std::string text, std::uint32_t raw, int width) {
    rvc::Field codes;
    codes.width = width;
    codes.codes = rvc::FieldCodes::kNoReserved;
    // The field is built here with no reserved codes other than its own, so only a raw value that
    // KindOf calls a plain value shows `text`.
    return codes.KindOf(raw) == rvc::FieldRaw::kValue ? text : codes.Text(raw);
}

}  // namespace qx::values
