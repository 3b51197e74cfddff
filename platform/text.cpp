/*
 * Converts text between Windows-1252 bytes and UTF-8, and supplies ASCII-only case folding, hex
 * digit values and line splitting. Cp1252ToUtf8 maps each byte to a code point, using
 * kHighControls for 0x80 to 0x9F and the byte's own value otherwise, and encodes it with
 * AppendUtf8. Utf8ToCp1252 runs the other way: DecodeUtf8 reads one sequence at a time and
 * Cp1252ByteOf maps the code point back, with the replacement character standing in for malformed
 * or unmapped input. SplitLines hands its work to LineSplitter.
 */
#include "platform/text.h"

#include "platform/text_lines.h"

#include <cstdint>
#include <cstdio>

namespace qx::platform {

namespace {

// Unicode code points of the bytes 0x80 to 0x9F. The five bytes that
// Windows-1252 leaves undefined stand for the C1 control of the same number,
// so that every byte survives a round trip.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

std::string UnheldRefusal(std::string_view character) {
    return "The typed text holds " + std::string(character) +
           ", which this program cannot send: nothing was sent";
}

void AppendUtf8(std::string& out, char32_t cp) {
    // The code point's range picks 1 to 4 bytes; for example 0xE9 gives 0xC0|(0xE9>>6)=0xC3 and
    // 0x80|(0xE9&0x3F)=0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`. Returns the code point and advances
// `pos`, or returns -1 and advances one byte for anything malformed
// (overlong forms, surrogates, values past U+10FFFF, cut sequences).
long DecodeUtf8(std::string_view text, std::size_t& pos) {
    // The cast to unsigned char makes the range tests against 0x80 and above work where char is
    // signed.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t cp;
    char32_t least;
    // The lead byte's high bits give the sequence length, its payload bits and the least value a
    // sequence of that length may carry; continuation bytes and leads from 0xF8 up fall to the
    // else branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        // Every malformed case moves on by exactly one byte, so decoding picks up again at the
        // next byte and Utf8ToCp1252 writes one replacement per bad byte.
        ++pos;
        return -1;
    }
    // A sequence cut off by the end of the text is malformed.
    if (pos + length > text.size()) {
        ++pos;
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // least rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return -1;
    }
    pos += length;
    return static_cast<long>(cp);
}

int Cp1252ByteOf(char32_t cp) {
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; only 0x80 to 0x9F need the
    // table, searched linearly over its 32 entries.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    // Each byte from 0x80 up grows to 2 or 3 UTF-8 bytes, so an extra quarter is reserved up
    // front.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // Bytes 0xA0 to 0xFF are their own code point.
            AppendUtf8(out, b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        long cp = DecodeUtf8(text, pos);
        int b = cp < 0 ? -1 : Cp1252ByteOf(static_cast<char32_t>(cp));
        // A malformed sequence (-1) and a code point with no byte (-1) both become the
        // replacement.
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

int HexDigitValue(char c, HexLetters letters) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // With UpperOnly a lower-case letter is no digit and gives -1.
    if (letters == HexLetters::AnyCase && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Texts of different length never match; otherwise only the ASCII letters fold, and every
    // other byte must match exactly.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ToLowerAscii(c);
    }
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ToUpperAscii(c);
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Each line's text is moved out of its TextLine, and End passes on a last line that has no
    // line end.
    LineSplitter splitter([&](TextLine&& line) { lines.push_back(std::move(line.text)); });
    splitter.Feed(text);
    splitter.End();
    return lines;
}

}  // namespace qx::platform
