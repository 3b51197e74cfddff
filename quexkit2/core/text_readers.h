// The readers with which the definition file's lines and the SCP clone
// files' setting lines are taken apart. Each takes what it reads from the
// front of the caller's text where it says so; numbers that cannot be read
// count as 0; a hexadecimal number too large for its field is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::quexkit2 {

// Skips the characters of `delimiters` at the front of `line`, then takes
// the word up to (not including) the next one, or to the end. The word and
// what was skipped leave `line`; the delimiter after the word stays.
std::string NextToken(std::string& line, std::string_view delimiters);

// Discards `line` up to and including the next `open`, takes the text up to
// the following `close` and discards through it. When either is missing the
// whole rest of the line goes and the text is empty.
std::string TakeDelimited(std::string& line, char open, char close);

// Without leading and trailing blanks (only ' ').
std::string TrimBlanks(std::string_view text);

// An optional sign, an optional 0x, then hexadecimal digits up to the first
// other character (none reads 0); nothing for a negative number or one above
// `max`, which the field it is meant for would cut into another.
std::optional<std::uint32_t> ParseDefHex(std::string_view word, std::uint32_t max = 0xFFFFFFFF);

// A decimal integer kept as a byte: "264" is 8, "-1" is 255.
std::uint8_t ParseDefByte(std::string_view word);

// A whole decimal number, optionally signed, and nothing else around it
// but blanks; nothing for any other word. Past the range of a long it
// saturates, so it is still outside every range a caller allows.
std::optional<long> ParseDefWholeNumber(std::string_view word);

// A real in the usual notation, single precision; nothing readable is 0.
float ParseDefFloat(std::string_view word);

// A 1-based position character as an index: its code minus '1'. Each
// answers 0 when the text is too short to hold the character; a character
// outside '1'..'8' gives an index outside 0..7, which callers must refuse.
int LastDigitIndex(std::string_view text);
int ThirdFromEndDigitIndex(std::string_view text);
// The second and third characters inside the first pair of square
// brackets (0 when the brackets or the character are missing).
int BracketDigit1(std::string_view text);
int BracketDigit2(std::string_view text);

}  // namespace qx::quexkit2
