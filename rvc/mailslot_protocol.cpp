/*
 * Builds and reads the byte messages passed between the hub and its clients. Requests are client
 * registration, token and filter requests, frame sends, simulated receptions and sends stamped
 * with an epoch. Replies are registration and filter replies, cooked and raw frame records, hub
 * state, send refusals and refusal owners. Every message starts with a code byte, and multi-byte
 * numbers go through PutLe/GetLe. ExpectedRequestSize works out, from a request's first bytes, how
 * long the whole request must be. The filter and epoch decoders compare that size with the
 * message, and the send decoders check their declared data length through Whole.
 */
#include "rvc/mailslot_protocol.h"

#include <algorithm>

#include "rvc/j1939.h"

namespace qx::mailslot {

namespace {

// Tests ASCII ranges directly rather than calling a locale-dependent classifier, so only these
// letters, digits, '.', '_' and '-' pass, and any byte with the high bit set fails.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The vector comes back zero-filled at full size with the data already copied after `header`
// bytes, so callers only overwrite the header fields.
std::vector<std::uint8_t> FrameRequest(std::size_t header, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> message(header + data.size());
    std::copy(data.begin(), data.end(), message.begin() + static_cast<std::ptrdiff_t>(header));
    return message;
}

// A whole request: the header and exactly the data its length names.
std::optional<rvc::TransmitRequest> Whole(std::optional<rvc::TransmitRequest> request) {
    // Refuses truncated data and trailing bytes alike: a length of 8 with 10 data bytes gives
    // nothing. A request that is already empty passes through as empty.
    if (request && request->data.size() != request->length) {
        return std::nullopt;
    }
    return request;
}

// The cooked layout, shared by cooked and legacy raw records.
std::size_t PutCooked(std::span<std::uint8_t> out, std::uint32_t dgn, std::uint8_t source,
                      const std::uint8_t* data, std::uint16_t length) {
    // Writes nothing and returns 0 when `out` is short; otherwise returns the bytes written.
    // `data` must hold at least `length` bytes, and the record always carries the cooked code
    // byte.
    const std::size_t size = kCookedHeader + length;
    if (out.size() < size) {
        return 0;
    }
    out[0] = kCookedRecord;
    PutLe32(&out[kRecordDgnOffset], dgn);
    out[kRecordSourceOffset] = source;
    PutLe16(&out[kCookedLengthOffset], length);
    std::copy_n(data, length, out.begin() + kCookedHeader);
    return size;
}

}  // namespace

// "." and ".." consist only of name characters, so they are refused explicitly before the
// character test.
bool IsValidClientName(std::string_view name) {
    if (name.empty() || name.size() > kMaxClientNameLength || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), IsNameChar);
}

// Joins prefix and name without checking the name.
std::string ClientSlotName(std::string_view name) {
    std::string slot(kClientSlotPrefix);
    slot += name;
    return slot;
}

// The name is ended by a NUL, which DecodeRegisterName reads up to, so a name holding a NUL would
// be cut there.
std::vector<std::uint8_t> EncodeRegisterClient(std::string_view name) {
    std::vector<std::uint8_t> message;
    message.reserve(name.size() + 2);
    message.push_back(kRegisterClient);
    message.insert(message.end(), name.begin(), name.end());
    message.push_back(0);
    return message;
}

// Five bytes: the code and the token in bytes 1-4, the size ExpectedRequestSize gives the
// unregister and scan codes.
std::vector<std::uint8_t> EncodeTokenRequest(std::uint8_t code, std::uint32_t token) {
    std::vector<std::uint8_t> message(5);
    message[0] = code;
    PutLe32(&message[1], token);
    return message;
}

// Six bytes, the token followed by one address byte, as the address and raw filter codes are
// sized.
std::vector<std::uint8_t> EncodeAddressFilterRequest(std::uint8_t code, std::uint32_t token,
                                                     std::uint8_t address) {
    std::vector<std::uint8_t> message(6);
    message[0] = code;
    PutLe32(&message[1], token);
    message[5] = address;
    return message;
}

// Nine bytes: the token, then the DGN as four bytes from byte 5.
std::vector<std::uint8_t> EncodePgnFilterRequest(std::uint8_t code, std::uint32_t token,
                                                 std::uint32_t dgn) {
    std::vector<std::uint8_t> message(9);
    message[0] = code;
    PutLe32(&message[1], token);
    PutLe32(&message[5], dgn);
    return message;
}

// Carries no source: DecodeSendFrameHeader fills in the hub's address. `code` lets the
// housekeeping codes share this layout.
std::vector<std::uint8_t> EncodeSendFrame(std::uint32_t dgn, std::uint8_t priority,
                                          std::span<const std::uint8_t> data, std::uint8_t code) {
    std::vector<std::uint8_t> message = FrameRequest(kSendFrameHeader, data);
    message[0] = code;
    PutLe32(&message[1], dgn);
    message[5] = priority;
    PutLe16(&message[6], static_cast<std::uint16_t>(data.size()));
    return message;
}

// The source byte at 1 pushes the DGN, priority and length one byte on, so the length sits at 7
// rather than 6.
std::vector<std::uint8_t> EncodeSendFromAddress(std::uint8_t source, std::uint32_t dgn,
                                                std::uint8_t priority,
                                                std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> message = FrameRequest(kSendFromAddressHeader, data);
    message[0] = kSendFromAddress;
    message[1] = source;
    PutLe32(&message[2], dgn);
    message[6] = priority;
    PutLe16(&message[7], static_cast<std::uint16_t>(data.size()));
    return message;
}

// Laid out like a cooked record (DGN at 1, source at 5, length at 6), which lets
// DecodeSimulateReceive read it with DecodeCooked.
std::vector<std::uint8_t> EncodeSimulateReceive(std::uint32_t dgn, std::uint8_t source,
                                                std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> message = FrameRequest(kCookedHeader, data);
    message[0] = kSimulateReceive;
    PutLe32(&message[1], dgn);
    message[5] = source;
    PutLe16(&message[6], static_cast<std::uint16_t>(data.size()));
    return message;
}

namespace {

// The requests a send-in-epoch may wrap.
bool IsSendCode(std::uint8_t code) {
    return code == kSendFrame || code == kSendFromAddress || code == kSendHousekeeping ||
           code == kSendHousekeepingAlt;
}

}  // namespace

// Gives the total size a whole request must have, given at least its code byte. It gives nothing
// for an empty message or an unknown code. When the header is not all present, it gives the header
// size, so a reader knows how much to fetch before the length field can be read.
std::optional<std::size_t> ExpectedRequestSize(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return std::nullopt;
    }
    // Header size and, for frame requests, where the length field sits.
    std::size_t header = 0;
    std::size_t lengthAt = 0;
    switch (message[0]) {
        case kRegisterClient:
            // A registration has no length field, so whatever size it arrived at counts as whole.
            return message.size();
        case kUnregisterClient:
        case kScanNetworkOff:
        case kScanNetworkOn:
            return 5;
        case kAddSAFilter:
        case kRemoveSAFilter:
        case kAddLegacyRawFilter:
        case kRemoveLegacyRawFilter:
        case kAddRawFilter:
        case kRemoveRawFilter:
            return 6;
        case kAddPGNFilter:
        case kRemovePGNFilter:
            return 9;
        case kSendFrame:
        case kSimulateReceive:
        case kSendHousekeeping:
        case kSendHousekeepingAlt:
            // These codes share the send-frame header, with the 16-bit data length in bytes 6-7.
            header = kSendFrameHeader;
            lengthAt = 6;
            break;
        case kSendFromAddress:
            header = kSendFromAddressHeader;
            lengthAt = 7;
            break;
        case kSendInEpoch: {
            // Until the wrapped code byte is present, it asks for one byte past the header, so the
            // caller can learn which request is inside.
            if (message.size() <= kSendInEpochHeader) {
                return kSendInEpochHeader + 1;
            }
            const std::span<const std::uint8_t> inner = message.subspan(kSendInEpochHeader);
            // Nesting is refused, so the recursion below goes at most one level deep.
            if (inner[0] == kSimulateReceive || inner[0] == kSendInEpoch) {
                return std::nullopt;  // only sends are stamped
            }
            const std::optional<std::size_t> size =
                IsSendCode(inner[0]) ? ExpectedRequestSize(inner) : std::nullopt;
            if (!size) {
                return std::nullopt;
            }
            // The wrapped request's size plus the epoch header: a send frame with 8 data bytes
            // gives kSendInEpochHeader + kSendFrameHeader + 8.
            return kSendInEpochHeader + *size;
        }
        default:
            return std::nullopt;
    }
    if (message.size() < header) {
        return header;
    }
    // The length field is little-endian: bytes 08 00 give the header plus 8.
    return header + GetLe16(&message[lengthAt]);
}

// Does not check the code byte. An empty or code-only message gives an empty name, and a missing
// NUL takes the name to the message's end.
std::string DecodeRegisterName(std::span<const std::uint8_t> message) {
    if (message.size() < 2) {
        return {};
    }
    auto begin = message.begin() + 1;
    auto end = std::find(begin, message.end(), std::uint8_t{0});
    return std::string(begin, end);
}

// Reads bytes 1-4 whatever the code, ignoring any bytes after them.
std::optional<std::uint32_t> DecodeToken(std::span<const std::uint8_t> message) {
    if (message.size() < 5) {
        return std::nullopt;
    }
    return GetLe32(&message[1]);
}

// Splits header from data without comparing them, so a partly received request can be inspected.
// Whole does that comparison for DecodeSendFrame.
std::optional<rvc::TransmitRequest> DecodeSendFrameHeader(std::span<const std::uint8_t> message) {
    if (message.size() < kSendFrameHeader) {
        return std::nullopt;
    }
    rvc::TransmitRequest request;
    request.source = j1939::kHubAddress;
    request.dgn = GetLe32(&message[1]);
    request.priority = message[5];
    request.length = GetLe16(&message[6]);
    request.data = message.subspan(kSendFrameHeader);
    return request;
}

std::optional<rvc::TransmitRequest> DecodeSendFromAddressHeader(
    std::span<const std::uint8_t> message) {
    if (message.size() < kSendFromAddressHeader) {
        return std::nullopt;
    }
    rvc::TransmitRequest request;
    request.source = message[1];
    request.dgn = GetLe32(&message[2]);
    request.priority = message[6];
    request.length = GetLe16(&message[7]);
    request.data = message.subspan(kSendFromAddressHeader);
    return request;
}

std::optional<rvc::TransmitRequest> DecodeSendFrame(std::span<const std::uint8_t> message) {
    return Whole(DecodeSendFrameHeader(message));
}

std::optional<rvc::TransmitRequest> DecodeSendFromAddress(std::span<const std::uint8_t> message) {
    return Whole(DecodeSendFromAddressHeader(message));
}

// The range test assumes the filter codes run from kAddSAFilter to kRemoveRawFilter. The size test
// then holds each filter code to its exact 6 or 9 bytes.
std::optional<rvc::FilterRequest> DecodeFilterRequest(std::span<const std::uint8_t> message) {
    if (message.empty() || message[0] < kAddSAFilter || message[0] > kRemoveRawFilter ||
        ExpectedRequestSize(message) != message.size()) {
        return std::nullopt;
    }
    rvc::FilterRequest request;
    request.code = message[0];
    request.token = GetLe32(&message[1]);
    // A DGN filter has the DGN in bytes 5-8. Every other filter has one address byte at 5, and the
    // member it does not use keeps its default.
    if (request.code == kAddPGNFilter || request.code == kRemovePGNFilter) {
        request.dgn = GetLe32(&message[5]);
    } else {
        request.address = message[5];
    }
    return request;
}

// DecodeCooked does not check the code byte, so the simulate-receive code passes.
std::optional<rvc::CookedFrameRecord> DecodeSimulateReceive(std::span<const std::uint8_t> message) {
    // A simulated reception is a cooked record under another code.
    return DecodeCooked(message);
}

std::array<std::uint8_t, 5> EncodeClientRegistered(std::uint32_t token) {
    std::array<std::uint8_t, 5> record{kClientRegistered};
    PutLe32(&record[1], token);
    return record;
}

std::array<std::uint8_t, 1> EncodeClientUnregistered() {
    return {kClientUnregistered};
}

std::array<std::uint8_t, 2> EncodeAddressFilterReply(std::uint8_t code, std::uint8_t address) {
    return {code, address};
}

std::array<std::uint8_t, 5> EncodePgnFilterReply(std::uint8_t code, std::uint32_t dgn) {
    std::array<std::uint8_t, 5> record{code};
    PutLe32(&record[1], dgn);
    return record;
}

// A length past kMaxDataLength is refused with 0 before any data is copied. Otherwise this returns
// PutCooked's count, which is also 0 when `out` is too small.
std::size_t EncodeCooked(const rvc::CookedFrameRecord& record, std::span<std::uint8_t> out) {
    if (record.length > kMaxDataLength) {
        return 0;
    }
    return PutCooked(out, record.dgn, record.source, record.data.data(), record.length);
}

// An empty vector means refusal: a real record always has at least its header.
std::vector<std::uint8_t> EncodeCookedMessage(std::uint32_t dgn, std::uint8_t source,
                                              std::span<const std::uint8_t> data) {
    if (data.size() > kMaxDataLength) {
        return {};
    }
    std::vector<std::uint8_t> out(kCookedHeader + data.size());
    PutCooked(out, dgn, source, data.data(), static_cast<std::uint16_t>(data.size()));
    return out;
}

// Writes a raw frame in the cooked layout under the cooked code, dropping its timestamp, priority
// and flag. The length is clamped to kRawDataLength.
std::size_t EncodeLegacyRaw(const rvc::RawFrameRecord& record, std::span<std::uint8_t> out) {
    return PutCooked(out, record.dgn, record.source, record.data.data(),
                     std::min<std::uint16_t>(record.length, kRawDataLength));
}

// A length above kRawDataLength is clamped, and the clamped value is what the record's length
// field says.
std::size_t EncodeRaw(const rvc::RawFrameRecord& record, std::span<std::uint8_t> out) {
    const std::uint16_t length = std::min<std::uint16_t>(record.length, kRawDataLength);
    const std::size_t size = kRawHeader + length;
    if (out.size() < size) {
        return 0;
    }
    out[0] = kRawRecord;
    PutLe32(&out[kRecordDgnOffset], record.dgn);
    out[kRecordSourceOffset] = record.source;
    PutLe32(&out[kRawTimestampOffset], record.timestamp);
    PutLe16(&out[kRawLengthOffset], length);
    out[kRawPriorityOffset] = record.priority;
    out[kRawFlagOffset] = record.flag;
    std::copy_n(record.data.begin(), length, out.begin() + kRawHeader);
    return size;
}

// Wraps `request` as given, without checking it. DecodeSendInEpoch checks it through
// ExpectedRequestSize.
std::vector<std::uint8_t> EncodeSendInEpoch(std::uint32_t token, std::uint32_t epoch,
                                            std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> message(kSendInEpochHeader + request.size());
    message[0] = kSendInEpoch;
    PutLe32(&message[1], token);
    PutLe32(&message[5], epoch);
    std::copy(request.begin(), request.end(), message.begin() + kSendInEpochHeader);
    return message;
}

// The exact-size test means the tail is one whole send request of a known send code. It is
// returned undecoded, with the token from bytes 1-4 and the epoch from bytes 5-8.
std::optional<rvc::EpochRequest> DecodeSendInEpoch(std::span<const std::uint8_t> message) {
    if (message.empty() || message[0] != kSendInEpoch ||
        ExpectedRequestSize(message) != message.size()) {
        return std::nullopt;
    }
    return rvc::EpochRequest{GetLe32(&message[1]), GetLe32(&message[5]),
                             message.subspan(kSendInEpochHeader)};
}

std::array<std::uint8_t, kHubStateRecordSize> EncodeHubState(const rvc::HubState& state) {
    std::array<std::uint8_t, kHubStateRecordSize> record{kHubStateRecord,
                                                         static_cast<std::uint8_t>(state.link),
                                                         static_cast<std::uint8_t>(state.mute)};
    // The epoch follows the code, link and mute bytes from byte 3.
    PutLe32(&record[3], state.epoch);
    return record;
}

std::array<std::uint8_t, kSendRefusedRecordSize> EncodeSendRefused(
    const rvc::SendRefusal& refusal) {
    // Layout: code, reason, link and mute in bytes 0-3, the epoch at 4, the DGN at 8 and the
    // source at 12.
    std::array<std::uint8_t, kSendRefusedRecordSize> record{
        kSendRefusedRecord, static_cast<std::uint8_t>(refusal.why),
        static_cast<std::uint8_t>(refusal.state.link),
        static_cast<std::uint8_t>(refusal.state.mute)};
    PutLe32(&record[4], refusal.state.epoch);
    PutLe32(&record[8], refusal.dgn);
    record[12] = refusal.source;
    return record;
}

std::array<std::uint8_t, kRefusalOwnerRecordSize> EncodeRefusalOwner(const rvc::RefusalWord& word) {
    // Code, owner and module in bytes 0-2, the DGN from byte 3.
    std::array<std::uint8_t, kRefusalOwnerRecordSize> record{
        kRefusalOwnerRecord, static_cast<std::uint8_t>(word.whose), word.module};
    PutLe32(&record[3], word.dgn);
    return record;
}

namespace {

// Link and mute bytes at `at`, as this side knows them.
std::optional<rvc::HubState> LinkAndMute(std::span<const std::uint8_t> message, std::size_t at) {
    // Refuses link and mute values past the last ones this side knows, so an unknown value never
    // becomes an enumerator. The caller must have checked that bytes `at` and `at`+1 exist. The
    // epoch is left at its default.
    if (message[at] > static_cast<std::uint8_t>(rvc::HubLink::kAdapterLost) ||
        message[at + 1] > static_cast<std::uint8_t>(rvc::HubMute::kTransmitNothing)) {
        return std::nullopt;
    }
    return rvc::HubState{static_cast<rvc::HubLink>(message[at]),
                         static_cast<rvc::HubMute>(message[at + 1])};
}

}  // namespace

std::optional<rvc::HubState> DecodeHubState(std::span<const std::uint8_t> message) {
    // Takes a 3-byte record with no epoch, which leaves the epoch at its default, as well as the
    // full record.
    if ((message.size() != 3 && message.size() != kHubStateRecordSize) ||
        message[0] != kHubStateRecord) {
        return std::nullopt;
    }
    std::optional<rvc::HubState> state = LinkAndMute(message, 1);
    if (state && message.size() == kHubStateRecordSize) {
        state->epoch = GetLe32(&message[3]);
    }
    return state;
}

std::optional<rvc::SendRefusal> DecodeSendRefused(std::span<const std::uint8_t> message) {
    // The reason must lie between kNotConnected and kEarlierLink, and the size must be exact.
    if (message.size() != kSendRefusedRecordSize || message[0] != kSendRefusedRecord ||
        message[1] < static_cast<std::uint8_t>(rvc::NotSent::kNotConnected) ||
        message[1] > static_cast<std::uint8_t>(rvc::NotSent::kEarlierLink)) {
        return std::nullopt;
    }
    const std::optional<rvc::HubState> state = LinkAndMute(message, 2);
    if (!state) {
        return std::nullopt;
    }
    rvc::SendRefusal refusal{static_cast<rvc::NotSent>(message[1]), *state, GetLe32(&message[8]),
                             message[12]};
    // The epoch is set after construction because LinkAndMute reads only link and mute.
    refusal.state.epoch = GetLe32(&message[4]);
    return refusal;
}

std::optional<rvc::RefusalWord> DecodeRefusalOwner(std::span<const std::uint8_t> message) {
    // The owner must be at most kShared.
    if (message.size() != kRefusalOwnerRecordSize || message[0] != kRefusalOwnerRecord ||
        message[1] > static_cast<std::uint8_t>(rvc::RefusalOwner::kShared)) {
        return std::nullopt;
    }
    return rvc::RefusalWord{static_cast<rvc::RefusalOwner>(message[1]), message[2],
                            GetLe32(&message[3])};
}

std::optional<std::uint32_t> DecodeClientRegistered(std::span<const std::uint8_t> message) {
    // Exactly five bytes: the code and the token.
    if (message.size() != 5 || message[0] != kClientRegistered) {
        return std::nullopt;
    }
    return GetLe32(&message[1]);
}

// Does not check the code byte, so cooked records, legacy raw records and simulated receptions all
// decode here. A declared length of 8 requires exactly kCookedHeader + 8 bytes.
std::optional<rvc::CookedFrameRecord> DecodeCooked(std::span<const std::uint8_t> message) {
    if (message.size() < kCookedHeader) {
        return std::nullopt;
    }
    rvc::CookedFrameRecord record;
    record.dgn = GetLe32(&message[1]);
    record.source = message[5];
    record.length = GetLe16(&message[6]);
    if (record.length > kMaxDataLength || message.size() != kCookedHeader + record.length) {
        return std::nullopt;
    }
    std::copy_n(message.begin() + kCookedHeader, record.length, record.data.begin());
    return record;
}

// Unlike DecodeCooked, this checks the code. The declared length must not exceed kRawDataLength
// and must account exactly for the bytes after the header.
std::optional<rvc::RawFrameRecord> DecodeRaw(std::span<const std::uint8_t> message) {
    if (message.size() < kRawHeader || message[0] != kRawRecord) {
        return std::nullopt;
    }
    rvc::RawFrameRecord record;
    record.dgn = GetLe32(&message[1]);
    record.source = message[5];
    record.timestamp = GetLe32(&message[6]);
    record.length = GetLe16(&message[10]);
    record.priority = message[12];
    record.flag = message[13];
    if (record.length > kRawDataLength || message.size() != kRawHeader + record.length) {
        return std::nullopt;
    }
    std::copy_n(message.begin() + kRawHeader, record.length, record.data.begin());
    return record;
}

}  // namespace qx::mailslot
