#include "rvc/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <streambuf>

#include "rvc/j1939.h"

namespace {

// Editors may save a file with a UTF-8 byte-order mark: it is not part of
// the first line's key. The line read `taken` bytes of `buffer`; it was the
// first when the buffer is now that far into the file.
void SkipByteOrderMark(std::string& line, std::streambuf& buffer, std::streamoff taken) {
    if (line.starts_with("\xEF\xBB\xBF") &&
        buffer.pubseekoff(0, std::ios::cur, std::ios::in) == taken) {
        line.erase(0, 3);
    }
}

}  // namespace

bool ReadFileLine(std::istream& in, std::string& line) {
    bool longer = false;
    return ReadFileLine(in, line, std::numeric_limits<std::size_t>::max(), &longer);
}

bool ReadFileLine(std::istream& in, std::string& line, std::size_t limit, bool* longer) {
    line.clear();
    *longer = false;
    std::streambuf* buffer = in.good() ? in.rdbuf() : nullptr;
    if (buffer == nullptr) {
        return false;
    }
    // Bytes taken from the stream, so that a line can tell whether it was
    // the file's first without asking the file where it is on every line
    // (one system call a line made a file of short lines take seconds).
    std::streamoff taken = 0;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            SkipByteOrderMark(line, *buffer, taken);
            return false;
        }
        ++taken;
        if (c == '\n') {
            SkipByteOrderMark(line, *buffer, taken);
            return true;
        }
        if (!IsFileLineByte(static_cast<unsigned char>(c))) {
            continue;
        }
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            *longer = true;
        }
    }
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::uint32_t ParseHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > kMax) {
            value = kMax;  // saturates; further digits cannot lower it
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t ParseHexWithAddress(std::string_view text, std::uint8_t address) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string copy(text);
    if (const std::size_t at = copy.find("XX"); at != std::string::npos) {
        copy[at] = kDigits[address >> 4];
        copy[at + 1] = kDigits[address & 0x0F];
    }
    return ParseHex(copy);
}

namespace {

// Takes the next word (up to a space) off the front of `rest`, together
// with the spaces after it.
std::string_view NextWord(std::string_view& rest) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return word;
}

}  // namespace

void ParseFrameData(std::string_view words, FrameText& frame) {
    std::string_view rest = words;
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    frame.data.clear();
    frame.wordsAllHex = true;
    frame.wordsWithinByte = true;
    while (!rest.empty()) {
        if (frame.data.size() == j1939::kMaxTransportLength) {
            frame.result = FrameText::Result::TooLong;
            frame.data.clear();
            return;
        }
        const std::string_view word = NextWord(rest);
        if (!std::all_of(word.begin(), word.end(), [](char c) { return HexDigitValue(c) >= 0; })) {
            frame.wordsAllHex = false;
        }
        const std::uint32_t value = ParseHex(word);
        frame.wordsWithinByte = frame.wordsWithinByte && value <= 0xFF;
        frame.data.push_back(static_cast<std::uint8_t>(value));
    }
    frame.result = frame.data.empty() ? FrameText::Result::NoData : FrameText::Result::Ok;
}

FrameText ParseFrameText(std::string_view text, std::uint8_t target) {
    FrameText frame;
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const std::string_view dgnText = NextWord(rest);
    frame.dgn = ParseHexWithAddress(dgnText, target);
    if (frame.dgn == 0 && dgnText != "00000") {
        frame.result = FrameText::Result::BadDgn;
        return frame;
    }
    ParseFrameData(rest, frame);
    return frame;
}
