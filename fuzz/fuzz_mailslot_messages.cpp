// Mailslot messages as both sides read them: every request decoder the hub
// applies to what a module writes, and every record decoder a module
// applies to what the hub writes. Whatever a decoder accepts must encode
// back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "rvc/mailslot_protocol.h"

namespace {

void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    if (auto expected = qx::mailslot::ExpectedRequestSize(message)) {
        Check(*expected >= 1);
    }
    (void)qx::mailslot::DecodeRegisterName(message);
    (void)qx::mailslot::DecodeToken(message);
    if (auto request = qx::mailslot::DecodeSendFrame(message)) {
        Check(request->data.size() == request->length);
        Check(request->data.data() >= data &&
              request->data.data() + request->data.size() <= data + size);
    }
    // The decoders read the layout behind the code byte, which the caller
    // has dispatched on already.
    if (auto request = qx::mailslot::DecodeSendFromAddress(message)) {
        auto again = qx::mailslot::EncodeSendFromAddress(request->source, request->dgn,
                                                         request->priority, request->data);
        Check(again.size() == size && std::equal(again.begin() + 1, again.end(), data + 1));
    }
    for (auto header : {qx::mailslot::DecodeSendFrameHeader(message),
                        qx::mailslot::DecodeSendFromAddressHeader(message)}) {
        if (header) {
            Check(header->data.data() + header->data.size() == data + size);
        }
    }
    if (auto request = qx::mailslot::DecodeFilterRequest(message)) {
        const bool byDgn = request->code == qx::mailslot::kAddPGNFilter ||
                           request->code == qx::mailslot::kRemovePGNFilter;
        const auto again = byDgn ? qx::mailslot::EncodePgnFilterRequest(
                                       request->code, request->token, request->dgn)
                                 : qx::mailslot::EncodeAddressFilterRequest(
                                       request->code, request->token, request->address);
        Check(again.size() == size && std::equal(again.begin(), again.end(), data));
    }
    (void)qx::mailslot::DecodeSimulateReceive(message);
    (void)qx::mailslot::DecodeClientRegistered(message);
    if (auto cooked = qx::mailslot::DecodeCooked(message)) {
        std::vector<std::uint8_t> out(qx::mailslot::kMaxCookedRecordSize);
        const std::size_t n = qx::mailslot::EncodeCooked(*cooked, out);
        Check(n == size);
        Check(std::equal(out.begin() + 1, out.begin() + static_cast<std::ptrdiff_t>(n), data + 1));
    }
    if (auto raw = qx::mailslot::DecodeRaw(message)) {
        std::vector<std::uint8_t> out(qx::mailslot::kRawRecordSize);
        Check(qx::mailslot::EncodeRaw(*raw, out) <= qx::mailslot::kRawRecordSize);
    }
    return 0;
}
