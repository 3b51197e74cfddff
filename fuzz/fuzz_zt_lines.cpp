// The ZT-series adapter's serial bytes as the conduit's reader takes them:
// cut into reads where the input says, split into lines, each line read as
// a frame line. A frame taken has at most 8 data bytes and comes back from
// its own transmit line unchanged, its identifier within 29 bits; a whole
// frame line behind noise of any length without a line end comes out, once
// and unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hub/adapters/zt_series_conduit.h"

using namespace qx::rvc;

using namespace qx::hub;

using fuzz::Check;

namespace {

void TakeLine(std::string_view line) {
    Check(line.size() <= ZtLineSplitter::kMaxLine);
    const std::optional<RawFrameRecord> frame = zt::ParseFrameLine(line);
    if (!frame) {
        return;
    }
    Check(frame->length <= 8 && frame->priority <= 7 && frame->dgn <= 0x3FFFF);
    // Only an identifier of 29 bits: its first digit is 0 or 1.
    Check(line[1] == '0' || line[1] == '1');
    const std::string sent = zt::TransmitLine(*frame);
    Check(sent.size() == 1 + 8 + 2 * std::size_t{frame->length} + 1);
    Check(sent.front() == 'T' && sent.back() == '\n');
    const std::optional<RawFrameRecord> again =
        zt::ParseFrameLine("R" + sent.substr(1, sent.size() - 2));
    Check(again.has_value());
    Check(again->dgn == frame->dgn && again->source == frame->source &&
          again->priority == frame->priority && again->length == frame->length);
    Check(
        std::equal(again->data.begin(), again->data.begin() + again->length, frame->data.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // First byte: the read size (1 to 256 bytes).
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    ZtLineSplitter splitter;
    std::uint64_t dropped = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        splitter.Feed(stream.substr(at, piece), [&](std::string_view line, bool overflowed) {
            TakeLine(line);
            dropped += zt::TakeWholeLines(line, overflowed, [](const zt::AdapterLine&) {});
        });
    }

    // The stream as a line cut short (no line end, of any length), then a
    // whole frame line with up to 8 of its bytes.
    std::string cut;
    for (char c : stream) {
        if (c != '\r' && c != '\n') {
            cut += c;
        }
    }
    RawFrameRecord sent;
    sent.dgn = 0x1FFB7;
    sent.source = 0x42;
    sent.priority = 6;
    for (std::size_t i = 0; i < stream.size() && i < 8; ++i) {
        sent.data[sent.length++] = static_cast<std::uint8_t>(stream[i]);
    }
    const std::string line = zt::TransmitLine(sent);
    std::string spliced = cut + "R" + line.substr(1, line.size() - 2) + "\r";
    int taken = 0;
    ZtLineSplitter fresh;
    fresh.Feed(spliced, [&](std::string_view whole, bool overflowed) {
        zt::TakeWholeLines(whole, overflowed, [&](const zt::AdapterLine& got) {
            ++taken;
            Check(got.kind == zt::AdapterLine::Kind::Frame);
            Check(got.frame.dgn == sent.dgn && got.frame.source == sent.source &&
                  got.frame.length == sent.length &&
                  std::equal(sent.data.begin(), sent.data.begin() + sent.length,
                             got.frame.data.begin()));
        });
    });
    Check(taken == 1);
    return 0;
}
