// Text helpers. Texts below the windows are Windows-1252 bytes in
// std::string (the degree sign is the byte 0xB0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// StrPrintf, which callers of these helpers use beside them.
#include "platform/c_numbers.h"

namespace qx::platform {

// Windows-1252 <-> UTF-8. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D (undefined in
// Windows-1252) map to U+0081 etc. and back, so every byte round-trips.
// Characters with no Windows-1252 byte become `replacement`.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// The refusal of a typed text holding a character Windows-1252 cannot
// hold (`character`, as named: "the character U+4E2D"): nothing of it is
// sent, rather than the character as '?'.
std::string UnheldRefusal(std::string_view character);
// Appends the UTF-8 bytes of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes one UTF-8 sequence at `pos`: its code point, advancing `pos`;
// -1, advancing one byte, for anything malformed.
long DecodeUtf8(std::string_view text, std::size_t& pos);
// The Windows-1252 byte of a code point, or -1.
int Cp1252ByteOf(char32_t cp);

// The one case fold for every name, keyword and list text the programs
// compare: only the ASCII letters A-Z and a-z change, as in the C locale,
// whatever the desktop's language (a C-library case call follows it, and
// in Turkish leaves "I" and "i" as they are).
char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Character classes of the C locale, whatever the desktop's language.
constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// A blank, tab, line end, vertical tab or form feed.
constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Which letters count as hexadecimal digits: some wire formats write only
// upper-case ones, and a lower-case letter there is no digit.
enum class HexLetters { AnyCase, UpperOnly };
// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c, HexLetters letters = HexLetters::AnyCase);

// Splits text into lines as the one line reader does (text_lines.h): LF,
// CR LF or a CR alone, and a last line without a line end. Line ends are
// not kept; nothing else is changed.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace qx::platform
