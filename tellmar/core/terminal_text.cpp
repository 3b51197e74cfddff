#include "tellmar/core/terminal_text.h"

#include <algorithm>

#include "rvc/mailslot_protocol.h"

using namespace qx::toolkit;

namespace qx::tellmar {

std::vector<std::vector<std::uint8_t>> BuildTextFrames(std::string_view line, std::uint8_t own,
                                                       std::uint8_t target) {
    std::string text(line);
    text.push_back('\r');
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at < text.size(); at += kTextFrameChars) {
        std::uint8_t data[kTextFrameChars] = {};
        std::size_t n = std::min(kTextFrameChars, text.size() - at);
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), n, data);
        frames.push_back(mailslot::EncodeSendFromAddress(own, kTerminalDgn + target, kTextPriority,
                                                         std::span<const std::uint8_t>(data)));
    }
    return frames;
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
        if (byte == 0 || byte >= 0x80) {
            break;
        }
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
        if (byte >= 0x20 || c == '\t' || c == '\b' || c == '\n' || c == '\r') {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace qx::tellmar
