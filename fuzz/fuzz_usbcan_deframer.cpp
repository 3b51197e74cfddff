// The USB-CAN adapter's byte stream as the link's reader takes it: any bytes,
// cut into reads where the input says, through the de-framer, each payload
// into a record. Every payload the adapter sends whole must come out whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hub/adapters/apox_link.h"

using namespace qx::hub;

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // First byte: the read size (1 to 256 bytes).
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    apox::Deframer deframer;
    auto take = [](std::span<const std::uint8_t> payload) {
        Check(payload.size() <= apox::Deframer::kMaxFrame);
        if (std::optional<LinkRecord> record = apox::RecordFromPayload(payload)) {
            Check(record->kind == LinkRecord::kCanFrame || record->kind == LinkRecord::kReply);
        }
    };
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        deframer.Feed(stream.subspan(at, std::min(piece, stream.size() - at)), take);
    }

    // The same bytes as one frame, read in the same pieces by a fresh link,
    // come out unchanged.
    const auto payload = stream.first(std::min<std::size_t>(stream.size(), 300));
    const std::vector<std::uint8_t> wire = apox::Frame(payload);
    apox::Deframer fresh;
    int frames = 0;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        const std::span<const std::uint8_t> bytes(wire.data() + at,
                                                  std::min(piece, wire.size() - at));
        fresh.Feed(bytes, [&](std::span<const std::uint8_t> out) {
            ++frames;
            Check(std::equal(out.begin(), out.end(), payload.begin(), payload.end()));
        });
    }
    Check(frames == 1);
    return 0;
}
