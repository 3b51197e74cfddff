// One record as a tool's parsers receive it: the bytes the hub wrote (a
// CookedFrameRecord, LegacyRawFrameRecord or RawFrameRecord). Every read
// goes through one bounded accessor: a byte past what was received reads as
// 0xFF, the value the hub's records use for "no data", so a field that runs
// past a short record reads as no data instead of as stale memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rvc/mailslot_protocol.h"

namespace qx::toolkit {

class FrameRecord {
  public:
    FrameRecord() = default;
    explicit FrameRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // The hub's word on whose writes the refusal in this record can answer
    // (the record just before it); none when the hub said nothing.
    FrameRecord(std::span<const std::uint8_t> bytes, std::optional<rvc::RefusalOwner> owner)
        : bytes_(bytes), owner_(owner) {}
    std::optional<rvc::RefusalOwner> refusal_owner() const { return owner_; }

    std::uint8_t Byte(std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0xFF; }
    std::size_t size() const { return bytes_.size(); }

    std::uint8_t code() const { return Byte(0); }
    bool IsFrame() const {
        return code() == mailslot::kCookedRecord || code() == mailslot::kRawRecord;
    }
    std::uint32_t dgn() const { return Le(mailslot::kRecordDgnOffset, 4); }
    std::uint8_t source() const { return Byte(mailslot::kRecordSourceOffset); }
    // The length field; 0 for a record of neither frame code.
    std::uint16_t length() const {
        if (code() == mailslot::kCookedRecord) {
            return static_cast<std::uint16_t>(Le(mailslot::kCookedLengthOffset, 2));
        }
        if (code() == mailslot::kRawRecord) {
            return static_cast<std::uint16_t>(Le(mailslot::kRawLengthOffset, 2));
        }
        return 0;
    }
    // Where data byte 0 lies: 8 for code 0x00, 14 for code 0x03.
    std::size_t DataOffset() const {
        return code() == mailslot::kRawRecord ? mailslot::kRawHeader : mailslot::kCookedHeader;
    }
    std::uint8_t Data(std::size_t i) const { return Byte(DataOffset() + i); }
    // `count` data bytes from data byte `i`, little-endian (count at most 4).
    std::uint32_t DataLe(std::size_t i, std::size_t count) const {
        return Le(DataOffset() + i, count);
    }

  private:
    std::uint32_t Le(std::size_t at, std::size_t count) const {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            value |= static_cast<std::uint32_t>(Byte(at + k)) << (8 * k);
        }
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::optional<rvc::RefusalOwner> owner_;
};

}  // namespace qx::toolkit
