// J1939 / RV-C identifier helpers and the numbers every part of the suite
// shares. Pure functions, so one table-driven test covers them all.
#pragma once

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
    return (id >> 8) & 0x1FFFFu;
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

// PDU1 DGNs (PDU format below 0xF0) carry a destination in their low byte.
constexpr bool IsDestinationSpecific(std::uint32_t dgn) {
    return ((dgn >> 8) & 0xFFu) < 0xF0u;
}
constexpr std::uint8_t DestinationOf(std::uint32_t dgn) {
    return static_cast<std::uint8_t>(dgn & 0xFFu);
}
// The DGN without the destination of a frame to one node; a DGN to every
// node as it is.
constexpr std::uint32_t DgnGroupOf(std::uint32_t dgn) {
    return IsDestinationSpecific(dgn) ? dgn & ~0xFFu : dgn;
}

// What a frame of `dgn` is. A DGN of these PDU1 groups is on data page 0
// alone: the same PDU format on data page 1 is another message.
constexpr bool IsGroup(std::uint32_t dgn, std::uint32_t group) {
    return (dgn & 0x1FF00u) == group;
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

// A request (to one node or to all) for the nodes' address claims.
constexpr bool AsksForAddressClaim(std::uint32_t dgn, std::span<const std::uint8_t> data) {
    return IsRequest(dgn) && DgnAt(data, 0) == kDgnAddressClaim;
}

// Number of TP.DT packets for a message of `length` bytes.
constexpr unsigned PacketCount(unsigned length) {
    return length == 0 ? 0 : (length - 1) / 7 + 1;
}

}  // namespace qx::j1939
