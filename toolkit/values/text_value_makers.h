// Value formatters for values that are neither plain numbers nor lists:
// character fields, whole packets, times and dates, run times, RV-C
// percentages, tank levels, IP and MAC addresses and diagnostic codes.
#pragma once

#include <cstddef>

#include "toolkit/values/value_maker.h"

namespace qx::values {

// A zero-padded character field of `Width` characters. Any text is accepted
// (no no-data texts); Parse writes the first `Width` characters, zero-padded,
// followed by a terminating zero when `Terminated`.
template <std::size_t Width, bool Terminated>
class ValueMakerCharField : public ValueMaker {
  public:
    static constexpr std::size_t kBytesWritten = Width + (Terminated ? 1 : 0);
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    bool IsText() const override { return true; }
};

class ValueMakerString6Char : public ValueMakerCharField<6, true> {};

class ValueMakerString36Char : public ValueMakerCharField<36, true> {
  public:
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerTerminalString : public ValueMakerCharField<100, true> {};

// 255 characters; a full field has no terminator.
class ValueMakerLongText : public ValueMakerCharField<255, false> {};

// The eight data bytes of a frame as sixteen hexadecimal digits.
class ValueMakerFullPacket : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

// Hour, minute.
class ValueMakerTimeOfDay : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

// Year (two digits), month, day, in a four-byte buffer whose top byte is 0.
class ValueMakerTimeYMD : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
};

// Hour, minute, second, in a four-byte buffer whose top byte is 0.
class ValueMakerTimeHMS : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

// A 32-bit count of minutes shown as hours:minutes.
class ValueMakerGenRunTime : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

// RV-C percentage: 0.5 % per count.
class ValueMakerRVCPct : public ValueMaker {
  public:
    ValueMakerRVCPct();
    void WriteDefinition(DefinitionStream& out) const override;
};

// Signed percentage in tenths; 100 means 0.0 %, and -10.0 % to +10.0 % are
// what it takes.
class ValueMakerSignedTenthPctByte : public ValueMaker {
  public:
    ValueMakerSignedTenthPctByte();
};

// 0-240 seconds, then 241-253 for 5 to 17 minutes: two fields of one byte,
// each limited to its own values.
class ValueMakerSecsPlusByte : public ValueMaker {
  public:
    ValueMakerSecsPlusByte();
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;

  private:
    rvc::Field seconds_;
    rvc::Field minutes_;
};

// Level and resolution of an RV-C tank status.
class ValueMakerTankLevel : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

// IPv4 address, first octet first.
class ValueMakerIPUint : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
};

// MAC address bytes in display order.
class ValueMakerMAC : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

// RV-C diagnostic code: high and middle parts of the SPN, then the low three
// SPN bits (bits 5-7) with the failure mode (bits 0-4).
class ValueMakerDiagFullCode : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
};

extern template class ValueMakerCharField<6, true>;
extern template class ValueMakerCharField<36, true>;
extern template class ValueMakerCharField<100, true>;
extern template class ValueMakerCharField<255, false>;

}  // namespace qx::values
