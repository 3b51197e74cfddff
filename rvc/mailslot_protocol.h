// The mailslot protocol between the hub and its modules: slot names, the
// request and record codes, and the byte images of every message. All
// integers are little-endian and the layouts are packed; everything here
// reads and writes byte by byte, so no struct layout ever reaches a slot.
// The hub, the tool framework and the stand-alone modules all speak through
// this one file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rvc/j1939.h"

namespace qx::mailslot {

// The hub's server slot; a module's slot is the prefix followed by its name.
inline constexpr std::string_view kServerSlotName = "\\\\.\\mailslot\\RVC\\RVCManager";
inline constexpr std::string_view kClientSlotPrefix = "\\\\.\\mailslot\\RVC\\";

// Requests, client to hub.
constexpr std::uint8_t kRegisterClient = 0xFF;
constexpr std::uint8_t kUnregisterClient = 0xFE;
constexpr std::uint8_t kSendFrame = 0x00;
constexpr std::uint8_t kSendFromAddress = 0x01;
constexpr std::uint8_t kSimulateReceive = 0x02;
constexpr std::uint8_t kSendHousekeeping = 0x08;
constexpr std::uint8_t kSendHousekeepingAlt = 0x09;
// A send request (0x00, 0x01, 0x08 or 0x09, whole) under the asker's token
// and the link epoch it was asked in: the hub sends it only in that epoch
// and answers a refusal (kSendRefusedRecord) to the asker.
constexpr std::uint8_t kSendInEpoch = 0x04;
constexpr std::uint8_t kAddSAFilter = 0x80;
constexpr std::uint8_t kRemoveSAFilter = 0x81;
constexpr std::uint8_t kAddPGNFilter = 0x82;
constexpr std::uint8_t kRemovePGNFilter = 0x83;
constexpr std::uint8_t kAddLegacyRawFilter = 0x84;
constexpr std::uint8_t kRemoveLegacyRawFilter = 0x85;
constexpr std::uint8_t kAddRawFilter = 0x86;
constexpr std::uint8_t kRemoveRawFilter = 0x87;
constexpr std::uint8_t kScanNetworkOff = 0xE0;
constexpr std::uint8_t kScanNetworkOn = 0xE1;

// Records, hub to client. Filter acknowledgements and removal notices repeat
// the code of the request that made or removed the filter.
constexpr std::uint8_t kClientRegistered = 0xFF;
constexpr std::uint8_t kClientUnregistered = 0xFE;
constexpr std::uint8_t kCookedRecord = 0x00;  // also the legacy raw record
constexpr std::uint8_t kRawRecord = 0x03;
// What the hub does with the frames its modules ask it to send: code, link,
// mute mode, then the link epoch (4 bytes; a 3-byte record is epoch 0).
// Written to every module when any changes, and to a module that registers
// while the hub is not in its first state. A module that does not know the
// code ignores it.
constexpr std::uint8_t kHubStateRecord = 0x10;
// A kSendInEpoch request the hub did not send: code, why (NotSent), link,
// mute, epoch (4), the frame's DGN (4) and source address (13 bytes).
constexpr std::uint8_t kSendRefusedRecord = 0x11;
// Whose writes a module's refusal can answer, as the hub saw them pass its
// gate: code, whose (RefusalOwner), the refusing module's address, the DGN
// the refusal names (4; bytes 5-7 of the acknowledgement). Written to a
// client just before the acknowledgement's frame record, to clients that
// send their writes stamped (kSendInEpoch) only: the hub knows the writer
// of a stamped write alone. It speaks of the next frame record only.
constexpr std::uint8_t kRefusalOwnerRecord = 0x12;

// Sizes and limits.
constexpr std::size_t kMaxDataLength = 1785;  // the largest J1939 transport message
constexpr std::size_t kRawDataLength = 8;     // one CAN frame
constexpr std::size_t kSendFrameHeader = 8;
constexpr std::size_t kSendFromAddressHeader = 9;
constexpr std::size_t kSendInEpochHeader = 9;  // code, token, epoch
constexpr std::size_t kHubStateRecordSize = 7;
constexpr std::size_t kSendRefusedRecordSize = 13;
constexpr std::size_t kRefusalOwnerRecordSize = 7;
constexpr std::size_t kCookedHeader = 8;
constexpr std::size_t kRawHeader = 14;
constexpr std::size_t kRawRecordSize = kRawHeader + kRawDataLength;  // 22
// Field offsets shared by the record layouts (code in byte 0).
constexpr std::size_t kRecordDgnOffset = 1;
constexpr std::size_t kRecordSourceOffset = 5;
constexpr std::size_t kCookedLengthOffset = 6;
constexpr std::size_t kRawTimestampOffset = 6;
constexpr std::size_t kRawLengthOffset = 10;
constexpr std::size_t kRawPriorityOffset = 12;
constexpr std::size_t kRawFlagOffset = 13;
constexpr std::size_t kMaxCookedRecordSize = kCookedHeader + kMaxDataLength;      // 1,793
constexpr std::size_t kMaxRequestSize = kSendFromAddressHeader + kMaxDataLength;  // 1,794
// A request names what an identifier can carry.
constexpr std::uint8_t kMaxPriority = j1939::kMaxPriority;
constexpr std::uint32_t kMaxTransmitDgn = j1939::kMaxIdDgn;
// Longest client name a module may register under.
constexpr std::size_t kMaxClientNameLength = 126;

// Little-endian field access.
inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A client name becomes one component of a socket path, so only names made
// of letters, digits, '.', '_' and '-' (not "." or "..", at most
// kMaxClientNameLength characters) are accepted.
bool IsValidClientName(std::string_view name);

// The slot name of a client: kClientSlotPrefix + name.
std::string ClientSlotName(std::string_view name);

}  // namespace qx::mailslot

namespace qx::rvc {

// One CAN frame as a conduit received it (or as the hub echoes its own
// transmission): the raw record, 14 header bytes and up to 8 data bytes.
struct RawFrameRecord {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::uint32_t timestamp = 0;
    std::uint16_t length = 0;
    std::uint8_t priority = 0;
    std::uint8_t flag = 0;  // the extended data page bit
    std::array<std::uint8_t, mailslot::kRawDataLength> data{};
};

// One complete message: a single frame or a reassembled transport message.
// Only the first `length` data bytes are meaningful; code that builds one
// from a short frame fills the rest of the first 8 with 0xFF.
struct CookedFrameRecord {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, mailslot::kMaxDataLength> data;

    std::span<const std::uint8_t> payload() const { return {data.data(), length}; }
};

// A transmission request as the hub reads it (SendFrameRequest,
// SendHousekeepingRequest and SendFromAddressRequest): the data view points
// into the message it was decoded from.
struct TransmitRequest {
    std::uint8_t source = 0;
    std::uint32_t dgn = 0;
    std::uint8_t priority = 0;
    std::uint16_t length = 0;
    std::span<const std::uint8_t> data;
};

// A filter request as the hub reads it (0x80 to 0x87): the address filters
// name an address, the DGN filters (0x82, 0x83) a DGN; the other field is 0.
struct FilterRequest {
    std::uint8_t code = 0;
    std::uint32_t token = 0;
    std::uint8_t address = 0;
    std::uint32_t dgn = 0;
};

// The hub's way onto the bus, as its modules are told it.
enum class HubLink : std::uint8_t {
    kOnBus = 0,         // an adapter (or the relay) is open
    kNotConnected = 1,  // none is: never connected, or Connect > Disconnect
    kAdapterLost = 2,   // the open adapter went away on its own (unplugged)
};

// What the hub's Mute Mode lets through (the hub's own menu values).
enum class HubMute : std::uint8_t {
    kTransmitNormally = 0,
    kHousekeepingOnly = 1,  // only housekeeping requests and the hub's own answers
    kTransmitNothing = 2,
};

struct HubState {
    HubLink link = HubLink::kOnBus;
    HubMute mute = HubMute::kTransmitNormally;
    // Every change of the link or the mute mode starts a new epoch; a frame
    // asked for in an earlier one is never sent.
    std::uint32_t epoch = 0;
    bool operator==(const HubState&) const = default;
    // Whether the hub puts a module's SendFrame or SendFromAddress request
    // on the bus.
    bool TakesFrames() const {
        return link == HubLink::kOnBus && mute == HubMute::kTransmitNormally;
    }
};

// Why the hub's send gate did not put a frame on the bus.
enum class NotSent : std::uint8_t {
    kNotConnected = 1,  // no adapter open (never connected, or Disconnect)
    kAdapterLost = 2,   // the open adapter (or relay) went away
    kMuted = 3,         // the Mute Mode holds it back
    kEarlierLink = 4,   // asked before the link last changed
};

// The gate's answer to a kSendInEpoch request it did not send.
struct SendRefusal {
    NotSent why = NotSent::kNotConnected;
    HubState state;  // the hub's state when it refused
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    bool operator==(const SendRefusal&) const = default;
};

// Whose writes a refusal can answer: every program sends from the hub's
// address, so only the hub, which saw each program's writes to the module
// on the DGN within the answer bound, can tell.
enum class RefusalOwner : std::uint8_t {
    kOthers = 0,  // none of this client's: another program's write
    kOwn = 1,     // this client's writes alone
    kShared = 2,  // this client's or another program's
};

// The hub's word on the refusal in the frame record that follows it.
struct RefusalWord {
    RefusalOwner whose = RefusalOwner::kOwn;
    std::uint8_t module = 0;  // the refusing module
    std::uint32_t dgn = 0;    // as the acknowledgement names it
    bool operator==(const RefusalWord&) const = default;
};

// A stamped request as the hub reads it: the token and epoch, and the
// whole send request inside.
struct EpochRequest {
    std::uint32_t token = 0;
    std::uint32_t epoch = 0;
    std::span<const std::uint8_t> request;
};

}  // namespace qx::rvc

namespace qx::mailslot {

// ---- Requests (client to hub) ----

std::vector<std::uint8_t> EncodeRegisterClient(std::string_view name);
// UnregisterClient, ScanNetworkOff, ScanNetworkOn: code and token.
std::vector<std::uint8_t> EncodeTokenRequest(std::uint8_t code, std::uint32_t token);
// Filter requests on a source address: 0x80, 0x81, 0x84 to 0x87.
std::vector<std::uint8_t> EncodeAddressFilterRequest(std::uint8_t code, std::uint32_t token,
                                                     std::uint8_t address);
// Filter requests on a DGN: 0x82, 0x83.
std::vector<std::uint8_t> EncodePgnFilterRequest(std::uint8_t code, std::uint32_t token,
                                                 std::uint32_t dgn);
// SendFrameRequest (0x00) or SendHousekeepingRequest (0x08, 0x09). The
// length field is the data's size; callers keep data within kMaxDataLength
// (a larger size is written as given and the hub refuses it).
std::vector<std::uint8_t> EncodeSendFrame(std::uint32_t dgn, std::uint8_t priority,
                                          std::span<const std::uint8_t> data,
                                          std::uint8_t code = kSendFrame);
std::vector<std::uint8_t> EncodeSendFromAddress(std::uint8_t source, std::uint32_t dgn,
                                                std::uint8_t priority,
                                                std::span<const std::uint8_t> data);
// A send request (EncodeSendFrame or EncodeSendFromAddress) stamped with the
// asker's token and the epoch it was asked in.
std::vector<std::uint8_t> EncodeSendInEpoch(std::uint32_t token, std::uint32_t epoch,
                                            std::span<const std::uint8_t> request);
// nullopt unless the message is a whole kSendInEpoch around a whole send
// request of one of the four send codes.
std::optional<rvc::EpochRequest> DecodeSendInEpoch(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> EncodeSimulateReceive(std::uint32_t dgn, std::uint8_t source,
                                                std::span<const std::uint8_t> data);

// The size a request must have, judged from its code and, for the frame
// requests, from the length field in its header. A message too short to hold
// its header gets the header size (so it never matches). RegisterClient
// matches any size of at least 1. nullopt for a code that is no request.
std::optional<std::size_t> ExpectedRequestSize(std::span<const std::uint8_t> message);

// The client name of a RegisterClient: from byte 1 to the first NUL or the
// end of the message.
std::string DecodeRegisterName(std::span<const std::uint8_t> message);
// The token in bytes 1-4; nullopt for a message shorter than 5 bytes.
std::optional<std::uint32_t> DecodeToken(std::span<const std::uint8_t> message);

// SendFrameRequest / SendHousekeepingRequest (the source is the hub's 249)
// and SendFromAddressRequest. nullopt unless the message is exactly its
// header plus the data its length field names.
std::optional<rvc::TransmitRequest> DecodeSendFrame(std::span<const std::uint8_t> message);
std::optional<rvc::TransmitRequest> DecodeSendFromAddress(std::span<const std::uint8_t> message);
// Their headers alone, whatever follows: the data view is the rest of the
// message, which need not match the length field. nullopt for a message
// shorter than its header. For judging or reporting a request as it came.
std::optional<rvc::TransmitRequest> DecodeSendFrameHeader(std::span<const std::uint8_t> message);
std::optional<rvc::TransmitRequest> DecodeSendFromAddressHeader(
    std::span<const std::uint8_t> message);

// A filter request of any of the eight codes; nullopt unless the message has
// exactly the size its code calls for.
std::optional<rvc::FilterRequest> DecodeFilterRequest(std::span<const std::uint8_t> message);

// SimulateReceiveRequest: the layout of a cooked record after the code byte.
std::optional<rvc::CookedFrameRecord> DecodeSimulateReceive(std::span<const std::uint8_t> message);

// ---- Records (hub to client) ----

std::array<std::uint8_t, 5> EncodeClientRegistered(std::uint32_t token);
std::array<std::uint8_t, 1> EncodeClientUnregistered();
// FilterAck and FilterRemovedNotice: {code, address} or {code, DGN}.
std::array<std::uint8_t, 2> EncodeAddressFilterReply(std::uint8_t code, std::uint8_t address);
std::array<std::uint8_t, 5> EncodePgnFilterReply(std::uint8_t code, std::uint32_t dgn);

// CookedFrameRecord (and LegacyRawFrameRecord, the same layout with at most
// 8 data bytes). Returns the record's size, 8 + length; 0 when the length
// exceeds kMaxDataLength or `out` is too small.
std::size_t EncodeCooked(const rvc::CookedFrameRecord& record, std::span<std::uint8_t> out);
// A whole CookedFrameRecord of `data` from `source`, as the hub sends it;
// empty when the data exceeds kMaxDataLength.
std::vector<std::uint8_t> EncodeCookedMessage(std::uint32_t dgn, std::uint8_t source,
                                              std::span<const std::uint8_t> data);
// LegacyRawFrameRecord from a raw record: at most the 8 data bytes it holds.
std::size_t EncodeLegacyRaw(const rvc::RawFrameRecord& record, std::span<std::uint8_t> out);
// RawFrameRecord: 14 + length bytes, the length cut to the 8 bytes a raw
// record can hold.
std::size_t EncodeRaw(const rvc::RawFrameRecord& record, std::span<std::uint8_t> out);

std::array<std::uint8_t, kHubStateRecordSize> EncodeHubState(const rvc::HubState& state);
std::array<std::uint8_t, kSendRefusedRecordSize> EncodeSendRefused(const rvc::SendRefusal& refusal);
std::array<std::uint8_t, kRefusalOwnerRecordSize> EncodeRefusalOwner(const rvc::RefusalWord& word);

// nullopt unless the message is a whole record of that kind. DecodeCooked
// leaves the code byte alone: cooked, legacy raw and simulated receptions
// share the layout.
std::optional<std::uint32_t> DecodeClientRegistered(std::span<const std::uint8_t> message);
std::optional<rvc::CookedFrameRecord> DecodeCooked(std::span<const std::uint8_t> message);
std::optional<rvc::RawFrameRecord> DecodeRaw(std::span<const std::uint8_t> message);
// Also nullopt for a link or mute value this side does not know. A record
// of the older 3-byte layout reads as epoch 0.
std::optional<rvc::HubState> DecodeHubState(std::span<const std::uint8_t> message);
std::optional<rvc::SendRefusal> DecodeSendRefused(std::span<const std::uint8_t> message);
// Also nullopt for an owner value this side does not know.
std::optional<rvc::RefusalWord> DecodeRefusalOwner(std::span<const std::uint8_t> message);

}  // namespace qx::mailslot
