// Text and byte helpers shared by the value formatters: C-locale printf,
// and access to value buffers that may be shorter than the formatter's
// width. Typed numbers are read by the one field description (rvc::Field),
// never here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qx::values {

// printf in the C locale: the window layer may switch the process locale,
// and a value must read "13.60 Vdc" whatever the desktop language is.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Fits `text` to `width` characters for the fixed-pitch columns of the
// lists: a shorter text gains blanks after it (before it when
// `right_align`), a longer one keeps its first width - 2 characters and
// ends in "..".
void PadText(std::string& text, int width, bool right_align);

// A received value shorter than the formatter's width reads as 0xFF beyond
// its end, the way a frame's missing bytes do.
inline std::uint8_t ByteAt(std::span<const std::uint8_t> value, std::size_t index) {
    return index < value.size() ? value[index] : 0xFF;
}

// `count` bytes (at most 4), least significant first, missing bytes 0xFF.
std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> value, std::size_t count);

// A value of several numbers (a date, a time, an address) whose `width`
// bits are together a field's code shows the code: "N/D" for all ones,
// "Err" for all ones minus one; otherwise `text`.
std::string CodeOr(std::string text, std::uint32_t raw, int width);

}  // namespace qx::values
