// Standard input as the terminal's bridge hands it on: pieces of up to 32
// bytes, each cut at its first zero byte, become the typed line and are
// sent; typed keys (Backspace, Enter, anything) go through the same line.
// Every request sent must be a whole 17-byte text frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "hub/rvc/mailslot_protocol.h"
#include "tellmar/core/standard_streams.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_log.h"
#include "tellmar/core/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tellmar::TerminalLog log;  // not open: lines go nowhere
    std::size_t frames = 0;
    tellmar::TerminalLine line(
        0x42,
        [&](std::span<const std::uint8_t> m) {
            auto request = mailslot::DecodeSendFromAddress(m);
            if (m.size() != 17 || !request || request->length != 8 || request->dgn != 0x17E42) {
                std::abort();
            }
            ++frames;
        },
        log);
    // The first byte picks the mode: bridge pieces or typed keys.
    if (size == 0) {
        return 0;
    }
    const bool typed = (data[0] & 1) != 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (typed) {
        for (std::uint8_t key : rest) {
            const std::size_t before = frames;
            const std::size_t length = line.line().size();
            line.Type(static_cast<char>(key));
            if (key == '\r' && length >= 1 && length <= tellmar::kMaxLineLength &&
                frames - before != (length + 1 + 7) / 8) {
                std::abort();
            }
        }
        return 0;
    }
    for (std::size_t at = 0; at < rest.size(); at += tellmar::StdinBridge::kReadSize) {
        const std::size_t n = std::min(tellmar::StdinBridge::kReadSize, rest.size() - at);
        std::string piece(reinterpret_cast<const char*>(rest.data() + at), n);
        piece.resize(std::min(piece.size(), piece.find('\0')));
        line.Replace(piece);
        line.Send();
        if (!line.line().empty()) {
            std::abort();  // a piece of 32 bytes or fewer always goes out
        }
    }
    return 0;
}
