// The USB-CAN adapter's byte stream as the link's reader takes it: any bytes,
// cut into reads where the input says, through the de-framer, each payload
// into a record. Every payload the adapter sends whole must come out whole,
// also behind a frame cut short anywhere or a frame spliced from two.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hub/adapters/apox_link.h"

using namespace qx::hub;

using fuzz::Check;

namespace {

bool Take(std::span<const std::uint8_t> payload) {
    Check(payload.size() <= apox::Deframer::kMaxFrame);
    std::optional<LinkRecord> record = apox::RecordFromPayload(payload);
    if (record) {
        Check(record->kind == LinkRecord::kCanFrame || record->kind == LinkRecord::kReply);
        if (record->kind == LinkRecord::kCanFrame) {
            Check(record->dataLength <= 8 && payload.size() == 11u + record->dataLength);
        }
    }
    return record.has_value();
}

// `bytes` into a fresh de-framer in reads of `piece` bytes.
template <class Done>
void FeedInPieces(std::span<const std::uint8_t> bytes, std::size_t piece, Done&& done) {
    apox::Deframer deframer;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        deframer.Feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), done);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // First byte: the read size (1 to 256 bytes); second: where the stream's
    // own frame is cut.
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const std::span<const std::uint8_t> stream(data + 2, size - 2);

    FeedInPieces(stream, piece, Take);

    // A whole CAN frame record behind the stream's bytes as one frame cut
    // short at any point (after its DLE STX): the whole one comes out, once
    // and unchanged, read in the same pieces by a fresh link.
    const std::vector<std::uint8_t> whole = {0x80, 0x42, 0xB7, 0xFF, 0x19, 0x07, 0x00,
                                             0x00, 0x00, 0x10, 0x03, 0x10, 0x02, 0xEE};
    const auto payload = stream.first(std::min<std::size_t>(stream.size(), 300));
    const std::vector<std::uint8_t> cutFrame = apox::Frame(payload);
    const std::size_t cutAt = 2 + data[1] % (cutFrame.size() - 2);
    std::vector<std::uint8_t> wire(cutFrame.begin(),
                                   cutFrame.begin() + static_cast<std::ptrdiff_t>(cutAt));
    const std::vector<std::uint8_t> wholeFrame = apox::Frame(whole);
    wire.insert(wire.end(), wholeFrame.begin(), wholeFrame.end());
    int wholeOnes = 0;
    FeedInPieces(wire, piece, [&](std::span<const std::uint8_t> out) {
        if (std::equal(out.begin(), out.end(), whole.begin(), whole.end())) {
            ++wholeOnes;
        }
        return Take(out);
    });
    // Cut after a lone DLE, the whole frame's DLE STX reads as a doubled DLE
    // and a data byte, as it would inside any frame: once in 256 times the
    // check then fits, and a reply swallows the whole frame. Elsewhere it
    // always comes out.
    std::size_t dles = 0;
    while (dles < cutAt - 2 && cutFrame[cutAt - 1 - dles] == apox::kDle) {
        ++dles;
    }
    Check(dles % 2 == 1 ? wholeOnes <= 1 : wholeOnes == 1);

    // The stream's bytes as one whole frame come out unchanged.
    int frames = 0;
    FeedInPieces(cutFrame, piece, [&](std::span<const std::uint8_t> out) {
        ++frames;
        Check(std::equal(out.begin(), out.end(), payload.begin(), payload.end()));
        return true;
    });
    Check(frames == 1);
    return 0;
}
