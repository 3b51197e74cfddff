// The data-model kinds that only definition files make: a matching rule
// that accepts nothing, a six-character text received in one frame and
// written back in one, a field of one bit, and the scaled formatter the
// file's value formats make.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "toolkit/model/datum.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/value_maker.h"

namespace qx::quexkit2 {

// For rules too short to name a DGN: the item never receives a value.
class SpecNever : public toolkit::Specifier {
  public:
    SpecNever();
    bool Matches(const toolkit::FrameRecord& /*record*/) const override { return false; }
    // A zero mask with an all-ones match: no frame is accepted.
    void WriteDefinition(values::DefinitionStream& out) const override;
};

// Six characters into data bytes 3 to 8, over whatever the plan put there.
class SetString6Char : public toolkit::Setter {
  public:
    explicit SetString6Char(std::unique_ptr<toolkit::PacketPlan> plan);
    int IsWriter() const override { return 1; }
    // Pending until the received text (up to six characters, ending at the
    // first zero byte) equals the written one.
    bool CheckPending(std::span<const std::uint8_t> received) override;

  protected:
    void WriteValue(std::span<std::uint8_t> data) const override;
};

// Six characters from data bytes 3 to 8 of frames of at least eight bytes.
class DatumString6Char : public toolkit::Datum {
  public:
    DatumString6Char(std::string title, toolkit::Specifier* specifier, toolkit::Setter* setter,
                     const values::ValueMaker* maker);
    void OnFrame(const toolkit::FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    void Invalidate() override;
    bool HoldsValue() const override { return update_count_ > 0; }
    // As DatumString36Char: no text shows as no data.
    std::string FormatValue() const override {
        return HoldsValue() ? toolkit::Datum::FormatValue() : "N/D";
    }
    std::string GetClassName() const override { return "Datum6Char"; }
    // A text of more than six characters is refused whole, never cut.
    bool ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const override;
};

// A field of one bit. Both its values are values: it has no room for the
// no-data and error codes of wider fields. Until a frame brings one it holds
// kNoValue, which lies outside the field and shows as no data.
class DatumBit : public toolkit::DatumBits {
  public:
    static constexpr std::uint8_t kNoValue = 0xFF;

    DatumBit(std::string title, int index, int position, toolkit::Specifier* specifier,
             toolkit::Setter* setter, const values::ValueMaker* maker);
    void OnFrame(const toolkit::FrameRecord& record) override;
    bool HoldsValue() const override { return value_[0] <= 1; }
    void Invalidate() override;
};

// True when a value format holds a conversion ('%' other than "%%").
bool HasConversion(const std::string& format);

// The framework's scaled formatter (Base: ValueMakerFlexByte, -Word or
// -Uint) as a definition file uses it: a format with no conversion in it
// ("volts") is shown as it stands, and a field of one bit (DatumBit) shows
// both its values and takes both.
template <class Base>
class ValueMakerDefinition final : public Base {
  public:
    // `rest`: the base's arguments after its format.
    template <class... Rest>
    explicit ValueMakerDefinition(const std::string& format, Rest... rest)
        : Base(HasConversion(format) ? format : std::string("%.0f"), rest...),
          literal_(HasConversion(format) ? std::string() : Unescaped(format)),
          plain_(!HasConversion(format)) {
        if constexpr (std::is_same_v<Base, values::ValueMakerFlexByte>) {
            one_bit_ = this->BitCount() == 1;
        }
    }

    // A one-bit field's both values are values (its base's field has no
    // codes in one bit); what lies outside it shows as no data.
    std::string Format(std::span<const std::uint8_t> value) const override {
        if (one_bit_ && (value.empty() || value[0] > 1)) {
            return "N/D";
        }
        const std::string shown = Base::Format(value);
        if (shown == "N/D" || shown == "Err") {
            return shown;
        }
        return plain_ ? literal_ : shown;
    }

  private:
    // The text printf would print for a format without conversions.
    static std::string Unescaped(const std::string& format) {
        std::string text;
        for (std::size_t i = 0; i < format.size(); ++i) {
            text += format[i];
            if (format[i] == '%') {
                ++i;  // "%%"
            }
        }
        return text;
    }

    std::string literal_;
    bool plain_;
    bool one_bit_ = false;
};

// The choices of a field of one bit (DatumBit): both values are choices.
class ValueMakerBitSelection final : public values::ValueMakerFlexSelection {
  public:
    ValueMakerBitSelection() : values::ValueMakerFlexSelection(1) {}
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
};

// The texts of two six-byte fields as the module compares them: up to six
// characters, ending at the first zero byte.
bool SameText6(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace qx::quexkit2
