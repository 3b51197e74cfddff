// The address of one device and the destination-specific DGNs addressed to
// it. Plans, specifiers and setters hold pointers into these records (and
// into ByteConstants), never copies, so that they follow the record.
#pragma once

#include <array>
#include <cstdint>

class TargetRecord {
  public:
    explicit TargetRecord(std::uint8_t address);
    TargetRecord(const TargetRecord&) = delete;
    TargetRecord& operator=(const TargetRecord&) = delete;

    std::uint8_t address;
    std::uint32_t dgn_0ef;
    std::uint32_t dgn_17f;
    std::uint32_t dgn_17e;
    std::uint32_t dgn_17d;
    std::uint32_t dgn_17c;
    std::uint32_t dgn_17b;
    std::uint32_t dgn_0ea;

    // The member whose DGN has `dgn_bits` (a DGN AND 0x1FF00) as its upper
    // bits, or nullptr when no member has.
    std::uint32_t* MemberFor(std::uint32_t dgn_bits);
    const std::uint32_t* MemberFor(std::uint32_t dgn_bits) const;
    // True when `ref` points at one of this record's DGN members.
    bool Holds(const std::uint32_t* ref) const;

    // Asks the device to reboot (a command on its 0x17F00 DGN). Nothing
    // for the broadcast record; dropped unless the hub connection is up.
    void SendTargetRequest() const;
};

// The upper DGN bits of the seven record members, in member order.
inline constexpr std::array<std::uint32_t, 7> kRecordDgnBits = {0x0EF00, 0x17F00, 0x17E00, 0x17D00,
                                                                0x17C00, 0x17B00, 0x0EA00};

// Byte v holds v: a byte reference into this table is the fixed value v.
extern const std::array<std::uint8_t, 256> ByteConstants;

// DGNs addressed to the tool's own address 249.
extern const std::uint32_t kOwnDgn0EF;  // 0x0EFF9
extern const std::uint32_t kOwnDgn17E;  // 0x17EF9
extern const std::uint32_t kOwnDgn17B;  // 0x17BF9

// The address every frame the tool sends comes from.
inline constexpr std::uint8_t kOwnAddress = 249;
inline constexpr std::uint8_t kSendPriority = 6;
