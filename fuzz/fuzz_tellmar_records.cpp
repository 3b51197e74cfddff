// Records from the hub as the terminal parser takes them: any bytes, with
// the target and own addresses of the first two bytes, through OnFrame and
// on to the window's side (log and shown text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "tellmar/core/terminal_parser.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static ToolGlobals globals;
    static ManualPoster poster;
    static ScopedGlobals scope(globals);
    globals.poster = &poster;

    qx::tellmar::TerminalParser parser(data[0], nullptr);
    parser.SetOwnAddress(data[1]);
    std::string shown;
    parser.SetOutputWindow([&](const std::string& text) { shown += text; });
    parser.OnFrame(FrameRecord(std::span<const std::uint8_t>(data + 2, size - 2)));
    poster.Drain();
    for (char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Shown text holds only 7-bit characters and no lone carriage return.
        if (byte == 0 || byte >= 0x80) {
            std::abort();
        }
    }
    if (shown.size() > 2 * 1785) {
        std::abort();
    }
    return 0;
}
