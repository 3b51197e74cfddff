// J1939 / RV-C identifier helpers and the numbers every part of the suite
// shares. Pure functions, so one table-driven test covers them all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace qx::j1939 {

// Data group numbers.
constexpr std::uint32_t kDgnAcknowledgement = 0xE800;  // + destination
constexpr std::uint32_t kDgnRequest = 0xEA00;          // + destination
constexpr std::uint32_t kDgnTpData = 0xEB00;           // TP.DT + destination
constexpr std::uint32_t kDgnTpConnection = 0xEC00;     // TP.CM + destination
constexpr std::uint32_t kDgnAddressClaim = 0xEE00;
constexpr std::uint32_t kDgnDm1 = 0xFECA;
constexpr std::uint32_t kDgnDmRv = 0x1FECA;
constexpr std::uint32_t kDgnProductId = 0xFEEB;

// TP.CM control bytes.
constexpr std::uint8_t kTpRequestToSend = 0x10;
constexpr std::uint8_t kTpClearToSend = 0x11;
constexpr std::uint8_t kTpEndOfMessage = 0x13;
constexpr std::uint8_t kTpBroadcastAnnounce = 0x20;
constexpr std::uint8_t kTpAbort = 0xFF;

constexpr std::uint8_t kGlobalAddress = 0xFF;
constexpr std::uint8_t kHubAddress = 0xF9;  // the service tool, 249

// The largest transport message: 255 packets of 7 bytes.
constexpr unsigned kMaxTransportLength = 1785;
constexpr unsigned kMaxTransportPackets = 255;

// The largest fields an identifier carries.
constexpr std::uint8_t kMaxPriority = 7;
constexpr std::uint32_t kMaxIdDgn = 0x3FFFF;  // with the extended data page bit
// The largest DGN as the hub records it: data page and PDU format/specific.
constexpr std::uint32_t kMaxDgn = 0x1FFFF;
// The largest CAN extended identifier: 29 bits.
constexpr std::uint32_t kMaxIdentifier = 0x1FFFFFFF;

// DGNs of PDU format below this are PDU1: sent to one node (or to all, as
// destination 0xFF); from it on they are PDU2, to every node.
constexpr std::uint8_t kFirstBroadcastFormat = 0xF0;
// The PDU format of a module's proprietary messages to one node (0xEF00 + destination).
constexpr std::uint8_t kProprietaryFormat = 0xEF;

// The identifier in a word whose bits above the 29 carry something else
// (an adapter's flags).
constexpr std::uint32_t IdentifierIn(std::uint32_t word) {
    return word & kMaxIdentifier;
}
// A DGN without the extended data page bit, as the hub records it.
constexpr std::uint32_t RecordedDgn(std::uint32_t dgn) {
    return dgn & kMaxDgn;
}

// ((priority << 18 | dgn) << 8) | source: priority in bits 26-28, the DGN
// (with its extended data page bit) in bits 8-25, the source in bits 0-7.
// For fields known to fit (constants, the simulator's own frames): one that
// does not stops a constant expression from compiling and throws at run
// time, never spilling into another field. Numbers from outside go through
// qx::rvc::MakeCheckedId, which says which field is wrong.
constexpr std::uint32_t MakeId(std::uint8_t priority, std::uint32_t dgn, std::uint8_t source) {
    if (priority > kMaxPriority || dgn > kMaxIdDgn) {
        throw std::out_of_range("identifier field out of range");
    }
    return ((static_cast<std::uint32_t>(priority) << 18 | dgn) << 8) | source;
}

// The 17-bit DGN as the hub records it (data page and PDU format/specific).
constexpr std::uint32_t DgnOf(std::uint32_t id) {
    return RecordedDgn(id >> 8);
}
constexpr std::uint8_t SourceOf(std::uint32_t id) {
    return static_cast<std::uint8_t>(id & 0xFFu);
}
constexpr std::uint8_t PriorityOf(std::uint32_t id) {
    return static_cast<std::uint8_t>((id >> 26) & 7u);
}
// Bit 25: the extended data page bit.
constexpr std::uint8_t ExtendedPageOf(std::uint32_t id) {
    return static_cast<std::uint8_t>((id >> 25) & 1u);
}

// The PDU format: the DGN's byte above its low byte.
constexpr std::uint8_t PduFormatOf(std::uint32_t dgn) {
    return static_cast<std::uint8_t>((dgn >> 8) & 0xFFu);
}
// PDU1 DGNs carry a destination in their low byte.
constexpr bool IsDestinationSpecific(std::uint32_t dgn) {
    return PduFormatOf(dgn) < kFirstBroadcastFormat;
}
constexpr std::uint8_t DestinationOf(std::uint32_t dgn) {
    return static_cast<std::uint8_t>(dgn & 0xFFu);
}
// The DGN without the destination of a frame to one node; a DGN to every
// node as it is.
constexpr std::uint32_t DgnGroupOf(std::uint32_t dgn) {
    return IsDestinationSpecific(dgn) ? dgn & ~0xFFu : dgn;
}
// The data page and PDU format of a DGN, its low byte (a destination or a
// group extension) dropped: what names a kind of frame whatever its
// destination.
constexpr std::uint32_t FormatGroupOf(std::uint32_t dgn) {
    return dgn & 0x1FF00u;
}
// A DGN sent to `destination`: a PDU1 DGN's group with that destination, a
// DGN to every node as it is.
constexpr std::uint32_t AddressedTo(std::uint32_t dgn, std::uint8_t destination) {
    return IsDestinationSpecific(dgn) ? FormatGroupOf(dgn) | destination : dgn;
}

// What a frame of `dgn` is. A DGN of these PDU1 groups is on data page 0
// alone: the same PDU format on data page 1 is another message.
constexpr bool IsGroup(std::uint32_t dgn, std::uint32_t group) {
    return FormatGroupOf(dgn) == group;
}
// A node's address claim: it has just (re)started.
constexpr bool IsAddressClaim(std::uint32_t dgn) {
    return IsGroup(dgn, kDgnAddressClaim);
}
constexpr bool IsAcknowledgement(std::uint32_t dgn) {
    return IsGroup(dgn, kDgnAcknowledgement);
}
constexpr bool IsRequest(std::uint32_t dgn) {
    return IsGroup(dgn, kDgnRequest);
}
// A frame of the transport protocol: a connection frame (TP.CM) or a data
// packet (TP.DT), whatever its destination.
constexpr bool IsTransport(std::uint32_t dgn) {
    return IsGroup(dgn, kDgnTpConnection) || IsGroup(dgn, kDgnTpData);
}

// Never a DGN: what DgnAt reads where the data ends first.
constexpr std::uint32_t kNoDgn = 0xFFFFFFFFu;

// The DGN a frame's data names in three bytes from `at`, least significant
// first: a request's bytes 0-2, an acknowledgement's or a transport
// announcement's bytes 5-7.
constexpr std::uint32_t DgnAt(std::span<const std::uint8_t> data, std::size_t at) {
    if (data.size() < 3 || at > data.size() - 3) {
        return kNoDgn;
    }
    return data[at] | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16;
}

// Writes `dgn` in three bytes from `at`, least significant first, as DgnAt
// reads it. For places known to fit: one past the data's end is an error,
// never a write beyond it.
constexpr void PutDgn(std::span<std::uint8_t> data, std::size_t at, std::uint32_t dgn) {
    if (data.size() < 3 || at > data.size() - 3 || dgn > 0xFFFFFFu) {
        throw std::out_of_range("DGN does not fit the data");
    }
    data[at] = static_cast<std::uint8_t>(dgn & 0xFFu);
    data[at + 1] = static_cast<std::uint8_t>((dgn >> 8) & 0xFFu);
    data[at + 2] = static_cast<std::uint8_t>((dgn >> 16) & 0xFFu);
}

// A request's data: the DGN asked for in bytes 0-2, the rest 0xFF.
constexpr std::array<std::uint8_t, 8> RequestData(std::uint32_t dgn) {
    std::array<std::uint8_t, 8> data = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PutDgn(data, 0, dgn);
    return data;
}

// A request (to one node or to all) for the nodes' address claims.
constexpr bool AsksForAddressClaim(std::uint32_t dgn, std::span<const std::uint8_t> data) {
    return IsRequest(dgn) && DgnAt(data, 0) == kDgnAddressClaim;
}

// Number of TP.DT packets for a message of `length` bytes.
constexpr unsigned PacketCount(unsigned length) {
    return length == 0 ? 0 : (length - 1) / 7 + 1;
}

}  // namespace qx::j1939
