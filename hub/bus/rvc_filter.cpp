/*
 * Implements matching, delivery and removal notices for the filter kinds. Cooked kinds (source
 * address and DGN) only answer whether the caller should write its single cooked record to the
 * owner. Raw kinds encode and write their own record through the owner and always answer false, so
 * the caller writes nothing more for them. Removal matching compares the request's code and key
 * with the filter's own, and the notice echoes that code and key back to the owner with the longer
 * control wait.
 */
#include "hub/bus/rvc_filter.h"

#include <array>

#include "hub/bus/rvc_client.h"
#include "platform/text.h"

namespace qx::hub {

using qx::platform::StrPrintf;

namespace {

// Removal notices go out on the control path, which may wait a little longer
// than frame delivery.
constexpr auto kNoticeWait = qx::platform::MailslotWriter::kDefaultWriteWait;

// Only these two codes let the address and DGN kinds match by key.
bool IsFrameRecord(const FilterFrame& frame) {
    return frame.code == mailslot::kCookedRecord || frame.code == mailslot::kRawRecord;
}

// The raw kinds write their own record, built by `encode`, for every single
// frame they match.
template <std::size_t N, class Encode>
void WriteRaw(RVCClient& owner, const FilterFrame& frame, Encode encode) {
    std::array<std::uint8_t, N> record;
    // The buffer is sized per kind at compile time, and `encode` returns how many of its bytes to
    // write. A refused or timed-out write is not reported back to the caller.
    const std::size_t size = encode(*frame.raw, record);
    owner.Write(std::span(record.data(), size), frame.writeWait);
}

}  // namespace

// The base kind matches no removal request.
bool RVCFilter::MatchesRemoveRequest(const rvc::FilterRequest&) const {
    return false;
}

// The base kind asks for every frame it is offered to be written.
bool RVCFilter::Deliver(const FilterFrame&) {
    return true;
}

std::string RVCFilter::Report() const {
    return "Base Class\r\n";
}

void RVCAddressFilter::WriteRemovedNotice() const {
    owner().Write(mailslot::EncodeAddressFilterReply(removeCode_, address_), kNoticeWait);
}

bool RVCAddressFilter::MatchesRemoveRequest(const rvc::FilterRequest& request) const {
    return request.code == removeCode_ && request.address == address_;
}

bool RVCFilterSA::Deliver(const FilterFrame& frame) {
    // Address 0xFF accepts any code, while a single address also needs a frame record. For
    // example, address 0x42 with code kRawRecord and source 0x42 delivers.
    return address() == 0xFF || (IsFrameRecord(frame) && frame.source == address());
}

std::string RVCFilterSA::Report() const {
    return StrPrintf("== %04X  Address: %02X\r\n", id(), address());
}

void RVCFilterPGN::WriteRemovedNotice() const {
    owner().Write(mailslot::EncodePgnFilterReply(mailslot::kRemovePGNFilter, dgn_), kNoticeWait);
}

bool RVCFilterPGN::MatchesRemoveRequest(const rvc::FilterRequest& request) const {
    // Only the DGN removal code together with the same full 32-bit DGN, destination byte included,
    // removes this filter.
    return request.code == mailslot::kRemovePGNFilter && request.dgn == dgn_;
}

bool RVCFilterPGN::Deliver(const FilterFrame& frame) {
    return IsFrameRecord(frame) && frame.dgn == dgn_;
}

std::string RVCFilterPGN::Report() const {
    return StrPrintf("== %04X  PGN: %05X\r\n", id(), dgn_);
}

bool RVCFilterLegacyRaw::Deliver(const FilterFrame& frame) {
    // The raw pointer is required as well as the code, because the encoder reads *frame.raw.
    if (frame.code == mailslot::kRawRecord && frame.raw != nullptr && Matches(frame.source)) {
        WriteRaw<mailslot::kCookedHeader + mailslot::kRawDataLength>(owner(), frame,
                                                                     mailslot::EncodeLegacyRaw);
    }
    return false;
}

std::string RVCFilterLegacyRaw::Report() const {
    return StrPrintf("== %04X  Legacy Raw Filter  Address: %02X\r\n", id(), address());
}

bool RVCFilterRaw::Deliver(const FilterFrame& frame) {
    if (frame.code == mailslot::kRawRecord && frame.raw != nullptr && Matches(frame.source)) {
        WriteRaw<mailslot::kRawRecordSize>(owner(), frame, mailslot::EncodeRaw);
    }
    return false;
}

std::string RVCFilterRaw::Report() const {
    return StrPrintf("== %04X  Filter  Address: %02X\r\n", id(), address());
}

}  // namespace qx::hub
