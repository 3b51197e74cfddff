// Value formatters: each turns the raw bytes of one data item's value into
// the text a technician reads, and typed or chosen text back into bytes.
// A formatter keeps no per-item state, so one instance serves every item
// that shows its kind of value.
//
// Conventions of every kind:
// - Values are passed least significant byte first, with the buffer's size.
//   Format reads bytes the buffer does not hold as 0xFF (no data), so a
//   short value never reads past its buffer. Parse refuses (returns false,
//   writes nothing) when the buffer is too small for what the kind writes.
// - The all-ones value of a field shows "N/D" and all-ones minus one "Err";
//   no typed text gives either.
// - A number or list kind stands on one field description (rvc::Field):
//   its text is the field's, and a typed value is checked and converted by
//   the field's one Parse: one number, optionally with the kind's unit, that
//   the field holds as it is written, or one entry of its list. Nothing is
//   read as its leading digits, rounded or clamped.
// - Texts are Windows-1252 bytes; the degree sign is the byte 0xB0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "rvc/field.h"
#include "toolkit/values/definition_stream.h"

namespace qx::values {

using ChoiceMap = std::map<std::uint8_t, std::string>;

// A scale or offset that was always held in single precision, widened to
// double: 0.05f is 0.0500000007450581. Holding the widened value keeps
// rounding at half-way points as technicians have always seen it.
constexpr double SinglePrecision(float value) {
    return value;
}

class ValueMaker {
  public:
    ValueMaker() = default;
    virtual ~ValueMaker() = default;
    ValueMaker(const ValueMaker&) = delete;
    ValueMaker& operator=(const ValueMaker&) = delete;

    // A kind that stands on a field shows the field's text and parses with
    // the field; the plain kind shows nothing and takes nothing.
    virtual std::string Format(std::span<const std::uint8_t> value) const;
    // Fills `choices` and answers true when the value is picked from a list.
    virtual bool CopyChoices(ChoiceMap& choices) const;
    virtual bool Parse(std::string text, std::span<std::uint8_t> value) const;
    virtual bool IsSelection() const;
    virtual bool IsTwoBit() const;
    // A character field: its value is a text whatever characters it holds.
    virtual bool IsText() const { return false; }
    // The field width the formatter is built for, or 0 for any width.
    virtual int BitCount() const;
    virtual void WriteDefinition(DefinitionStream& out) const;

    // Parse for a field `field_bits` wide (1 to 8, 16, 24 or 32; other widths
    // parse as Parse does). A value that does not fit the field is refused,
    // since a bits setter would shift its high bits into the neighbouring
    // bits, and so is one whose raw form is the field's "no data" (all ones)
    // or "error" (all ones minus one) code, whatever the formatter's own width.
    bool ParseField(std::string text, std::span<std::uint8_t> value, int field_bits) const;
    // True when the formatter takes typed or chosen text at all: one of its
    // choices, or the text it shows for a small value, reads back. A formatter
    // that only shows values (a hex dump, a run time) answers false.
    bool TakesText() const;
    // The usable range of a field `field_bits` wide as this formatter shows
    // it ("0 to 61", "0 sec to 13 sec"); empty for a list, which offers only
    // what it takes, and for a kind that stands on no field.
    std::string FieldRangeText(int field_bits) const;

    // The field description the kind stands on, when its value is one
    // number or one list entry and it takes typed values: its text is the
    // field's and its Parse the field's. Nothing for the kinds that show
    // several numbers or a text (times, dates, addresses, character fields)
    // and for those that only show a value.
    virtual const rvc::Field* field() const;
    // That field as a bit field `field_bits` wide (narrower than the kind's
    // own width: its own top two values are its codes); the field as it
    // stands for any other width.
    std::optional<rvc::Field> FieldOfWidth(int field_bits) const;

  protected:
    // A kind that stands on `field` (at bit 0 of byte 0), its value kept in
    // `bytes` bytes (1 to 4) of which the field takes the low bits.
    ValueMaker(rvc::Field field, std::size_t bytes);
    // The field's raw value of `text` written into the kind's bytes (the
    // bits above a narrower field 0); false, and nothing written, when the
    // field refuses the text or the buffer is too small.
    bool Encode(const rvc::Field& field, std::string_view text,
                std::span<std::uint8_t> value) const;

    // Set by the kinds that stand on a field.
    std::optional<rvc::Field> field_;
    std::size_t bytes_ = 0;
};

// Decimal kinds.
class ValueMakerDecByte : public ValueMaker {
  public:
    // `no_data_byte` is the all-ones value of the field served: 7, 15, 31, 63 or 255.
    explicit ValueMakerDecByte(std::uint8_t no_data_byte);
    void WriteDefinition(DefinitionStream& out) const override;
    std::uint8_t no_data_byte() const { return no_data_byte_; }

  private:
    std::uint8_t no_data_byte_;
};

class ValueMakerDecWord : public ValueMaker {
  public:
    ValueMakerDecWord();
    void WriteDefinition(DefinitionStream& out) const override;
};

// A 24-bit value, kept in a four-byte buffer whose top byte is 0.
class ValueMakerDec3Byte : public ValueMaker {
  public:
    ValueMakerDec3Byte();
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

// Shows the 32 bits as a signed number.
class ValueMakerDecUint : public ValueMaker {
  public:
    ValueMakerDecUint();
    void WriteDefinition(DefinitionStream& out) const override;
};

// Hexadecimal kinds that show the number, most significant digit first.
class ValueMakerHexByte : public ValueMaker {
  public:
    ValueMakerHexByte();
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerHexWord : public ValueMaker {
  public:
    ValueMakerHexWord();
    void WriteDefinition(DefinitionStream& out) const override;
};

// Only shown: a 24-bit hexadecimal number takes no typed value.
class ValueMakerHex3Byte : public ValueMaker {
  public:
    ValueMakerHex3Byte();
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    const rvc::Field* field() const override { return nullptr; }
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerHexUint : public ValueMaker {
  public:
    ValueMakerHexUint();
    void WriteDefinition(DefinitionStream& out) const override;
};

// Hexadecimal kinds that show the bytes in storage order, with no no-data texts.
class ValueMakerRawHex2Byte : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerRawHex3Byte : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerRawHex4Byte : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerHex5Byte : public ValueMaker {
  public:
    std::string Format(std::span<const std::uint8_t> value) const override;
    void WriteDefinition(DefinitionStream& out) const override;
};

// Scaled kinds: the shown number is raw x scale + offset, computed in double,
// printed through a printf format with exactly one real conversion (and any
// literal text, usually the unit). Scales and offsets that were single
// precision constants are passed widened, so rounding at half-way points
// stays as it always was.
class ValueMakerFlexMaker : public ValueMaker {
  public:
    void WriteDefinition(DefinitionStream& out) const override;

    const std::string& format() const { return field_->format; }
    double scale() const { return field_->scale; }
    double offset() const { return field_->offset; }

  protected:
    // Throws std::invalid_argument for a format without exactly one real
    // conversion (anything else would make printf read the wrong argument)
    // or with a width or precision of more than two digits.
    ValueMakerFlexMaker(std::string format, double scale, double offset, int width,
                        std::size_t bytes);
};

class ValueMakerFlexByte : public ValueMakerFlexMaker {
  public:
    // Below 8 bits the no-data byte is 2^bits - 1, else 0xFF; the error byte
    // is one less.
    ValueMakerFlexByte(std::string format, int bit_count, double scale, double offset);
    int BitCount() const override { return bit_count_; }
    void WriteDefinition(DefinitionStream& out) const override;
    std::uint8_t no_data_byte() const { return static_cast<std::uint8_t>(field_->AllOnes()); }

  private:
    int bit_count_;
};

class ValueMakerFlexWord : public ValueMakerFlexMaker {
  public:
    ValueMakerFlexWord(std::string format, double scale, double offset)
        : ValueMakerFlexMaker(std::move(format), scale, offset, 16, 2) {}
    int BitCount() const override { return 16; }
    void WriteDefinition(DefinitionStream& out) const override;
};

class ValueMakerFlexUint : public ValueMakerFlexMaker {
  public:
    ValueMakerFlexUint(std::string format, double scale, double offset)
        : ValueMakerFlexMaker(std::move(format), scale, offset, 32, 4) {}
    int BitCount() const override { return 32; }
    void WriteDefinition(DefinitionStream& out) const override;
};

}  // namespace qx::values
