// Standard input as the terminal's bridge hands it on: read in pieces and
// cut into lines; each line the node can take (at most 79 characters,
// without control bytes) becomes the typed line and is sent whole, the
// others are never sent; typed keys (Backspace, Enter, anything) go
// through the same line. Every request sent must be a whole 17-byte text
// frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tellmar/core/standard_streams.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_log.h"
#include "tellmar/core/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx::tellmar::TerminalLog log;  // not open: lines go nowhere
    std::size_t frames = 0;
    qx::tellmar::TerminalLine line(
        0x42,
        [&](const qx::toolkit::HubFrame& f) -> std::string {
            if (f.data.size() != 8 || !f.source || f.dgn != 0x17E42) {
                std::abort();
            }
            ++frames;
            return {};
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
            if (key == '\r' && length >= 1 && length <= qx::tellmar::kMaxLineLength &&
                frames - before != (length + 1 + 7) / 8) {
                std::abort();
            }
        }
        return 0;
    }
    qx::tellmar::BridgeLines lines;
    const auto sendLines = [&] {
        while (auto taken = lines.Next()) {
            if (!taken->Sendable()) {
                continue;  // named in the log, never sent in pieces
            }
            if (taken->text.size() > qx::tellmar::kMaxLineLength ||
                std::any_of(taken->text.begin(), taken->text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
                std::abort();
            }
            const std::size_t before = frames;
            line.SendApart(taken->text);
            if (!line.line().empty() ||
                (!taken->text.empty() && frames - before != (taken->text.size() + 1 + 7) / 8)) {
                std::abort();  // a bridge line always goes out, apart from the typed one
            }
        }
    };
    for (std::size_t at = 0; at < rest.size() && !lines.Refused();
         at += qx::tellmar::StdinBridge::kReadSize) {
        const std::size_t n = std::min(qx::tellmar::StdinBridge::kReadSize, rest.size() - at);
        lines.Feed(std::string_view(reinterpret_cast<const char*>(rest.data() + at), n));
        sendLines();
    }
    lines.End();
    sendLines();
    if (lines.Next()) {
        std::abort();  // every line was taken
    }
    return 0;
}
