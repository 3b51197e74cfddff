/*
 * Implements the terminal's text rules, each function standing alone on the shared constants. A
 * typed line is split into eight-byte frames for the target. A typed character is mapped to the
 * byte the line holds. The notes shown for lines not sent are built here. Received frame bytes are
 * decoded for display, and control bytes are stripped from text bound for a terminal on standard
 * output.
 */
#include "tellmar/core/terminal_text.h"

#include <algorithm>

#include "platform/c_numbers.h"
#include "platform/text.h"

using namespace qx::toolkit;

namespace qx::tellmar {

std::vector<HeldFrame> BuildTextFrames(std::string_view line, std::uint8_t own,
                                       std::uint8_t target) {
    std::string text(line);
    // The carriage return is added before splitting, so it counts toward the frames: a 7-character
    // line fills one frame, while an 8-character line needs two, the second holding the CR and
    // seven zeros.
    text.push_back('\r');
    std::vector<HeldFrame> frames;
    for (std::size_t at = 0; at < text.size(); at += kTextFrameChars) {
        std::vector<std::uint8_t> data(kTextFrameChars, 0);
        std::size_t n = std::min(kTextFrameChars, text.size() - at);
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), n, data.begin());
        frames.push_back({.dgn = kTerminalDgn + target,
                          .priority = kTextPriority,
                          .data = std::move(data),
                          .source = own});
    }
    return frames;
}

TypedCharacter TypeCharacter(char32_t character) {
    // A tab is turned into a blank before the control check, which would otherwise drop it as a C0
    // control (0x09).
    if (character == U'\t') {
        return {' ', {}};
    }
    // C0 and C1 controls and DEL: the window shows nothing for them.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
        return {};
    }
    // A negative answer refuses the character, and the note gives its code point in at least four
    // hex digits, such as U+4E2D.
    const int byte = qx::platform::Cp1252ByteOf(character);
    if (byte < 0) {
        return {std::nullopt,
                qx::platform::StrPrintf("(the character U+%04lX cannot be sent: the terminal "
                                        "sends Windows-1252 text)",
                                        static_cast<unsigned long>(character))};
    }
    return {static_cast<char>(byte), {}};
}

std::string LineTooLongNote(std::size_t length) {
    return "(line too long: " + std::to_string(length) + " > " + std::to_string(kMaxLineLength) +
           ", not sent)";
}

std::string NoTargetNote() {
    return NotSentNote(kNoTargetStatus);
}

std::string NotSentNote(std::string_view why) {
    return "(" + std::string(why) + ": the line was not sent)";
}

std::string DecodeTerminalText(std::span<const std::uint8_t> data) {
    std::string text;
    for (std::uint8_t byte : data) {
        // Decoding stops at the first zero, which is the padding of a short last frame, or at any
        // byte with the high bit set; readable bytes after it are not shown.
        if (byte == 0 || byte >= 0x80) {
            break;
        }
        // "ab\n" shows as "ab\r\n", "ab\r\n" as "ab\r\n" too, and a lone "ab\r" as "ab".
        if (byte == '\n') {
            text += "\r\n";
        } else if (byte != '\r') {
            text.push_back(static_cast<char>(byte));
        }
    }
    return text;
}

std::string FilterForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes 0x20 and above pass unchanged, DEL and high bytes included; so "\x1b[2J\x07"
        // becomes "[2J", as the mirror test expects.
        if (byte >= 0x20 || c == '\t' || c == '\b' || c == '\n' || c == '\r') {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace qx::tellmar
