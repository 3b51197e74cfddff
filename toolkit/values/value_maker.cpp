#include "toolkit/values/value_maker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <vector>

#include "rvc/printf_format.h"
#include "toolkit/values/value_text.h"

namespace qx::values {

namespace {

void WriteSizedLines(DefinitionStream& out, const char* type, int size) {
    out.Line("VMType", type);
    out.Line("VMSize", std::to_string(size));
}

void WriteHexLines(DefinitionStream& out, int size, const char* layout) {
    WriteSizedLines(out, "VMHex", size);
    out.Line("VMHexFormat", layout);
}

// The framework's number field: "no data" and "error" codes, every value
// below them a value, shown through `format`.
rvc::Field NumberField(int width, std::string format) {
    rvc::Field field;
    field.width = width;
    field.codes = rvc::FieldCodes::kNoReserved;
    field.format = std::move(format);
    return field;
}

// A scaled kind's field, refused as a definition error when its format is
// not one real conversion (an integer one would show the value rounded) or
// would print for ever.
rvc::Field ScaledField(std::string format, double scale, double offset, int width) {
    rvc::Field field = NumberField(width, std::move(format));
    field.scale = scale;
    field.offset = offset;
    const std::vector<rvc::FormatConversion> conversions = rvc::ScanFormatConversions(field.format);
    std::size_t letter = conversions.empty() ? 0 : conversions.front().letter;
    while (letter < field.format.size() && field.format[letter] == 'L') {
        ++letter;  // a long double's modifier: the value is passed as a double
    }
    // A scale of 0 shows only the offset and takes no value: a field the
    // definition may hold, its format checked all the same.
    rvc::Field checked = field;
    if (checked.scale == 0) {
        checked.scale = 1;
    }
    if (!checked.Problem().empty() || conversions.size() != 1 || letter >= field.format.size() ||
        std::string_view("fFeEgGaA").find(field.format[letter]) == std::string_view::npos) {
        throw std::invalid_argument(
            "value format needs one real conversion, its width and precision of two digits at "
            "most: " +
            field.format);
    }
    return field;
}

}  // namespace

// ValueMaker

ValueMaker::ValueMaker(rvc::Field field, std::size_t bytes)
    : field_(std::move(field)), bytes_(bytes) {}

std::string ValueMaker::Format(std::span<const std::uint8_t> value) const {
    if (!field_) {
        return {};
    }
    const std::uint32_t raw = ReadLittleEndian(value, bytes_);
    if (raw > field_->AllOnes()) {
        // A byte that holds more than the kind's bits (a kind built for a
        // narrower field than its item's) shows its whole number.
        rvc::Field whole = *field_;
        whole.width = static_cast<int>(8 * bytes_);
        whole.codes = rvc::FieldCodes::kNone;
        return whole.Text(raw);
    }
    return field_->Text(raw);
}

bool ValueMaker::CopyChoices(ChoiceMap&) const {
    return false;
}

bool ValueMaker::Parse(std::string text, std::span<std::uint8_t> value) const {
    return field_ && Encode(*field_, text, value);
}

bool ValueMaker::IsSelection() const {
    return false;
}

bool ValueMaker::IsTwoBit() const {
    return false;
}

int ValueMaker::BitCount() const {
    return 0;
}

void ValueMaker::WriteDefinition(DefinitionStream& out) const {
    out.Line("VMType", "None");
}

const rvc::Field* ValueMaker::field() const {
    return field_ ? &*field_ : nullptr;
}

std::optional<rvc::Field> ValueMaker::FieldOfWidth(int field_bits) const {
    const rvc::Field* own = field();
    if (own == nullptr) {
        return std::nullopt;
    }
    rvc::Field narrowed = *own;
    if (field_bits >= 1 && field_bits < own->width) {
        narrowed.width = field_bits;
        // A list keeps the entries the narrower field can carry; one that
        // keeps none is no list of that field.
        std::erase_if(narrowed.list,
                      [&](const auto& entry) { return entry.first > narrowed.AllOnes(); });
        if (narrowed.list.empty() && !own->list.empty()) {
            return std::nullopt;
        }
    }
    return narrowed;
}

bool ValueMaker::Encode(const rvc::Field& field, std::string_view text,
                        std::span<std::uint8_t> value) const {
    std::array<std::uint8_t, 4> bytes{};
    if (value.size() < bytes_ || bytes_ > bytes.size()) {
        return false;  // refused, never overrun
    }
    const std::span<std::uint8_t> kept = std::span(bytes).first(bytes_);
    if (!field.Encode(text, kept)) {
        return false;
    }
    std::copy(kept.begin(), kept.end(), value.begin());
    return true;
}

bool ValueMaker::ParseField(std::string text, std::span<std::uint8_t> value, int field_bits) const {
    if (field_bits <= 0 || field_bits > 32 || (field_bits > 8 && field_bits % 8 != 0)) {
        return Parse(std::move(text), value);
    }
    if (const std::optional<rvc::Field> narrowed = FieldOfWidth(field_bits)) {
        return Encode(*narrowed, text, value);
    }
    // A kind of several numbers: its own parse, then the field's codes.
    const std::size_t width = static_cast<std::size_t>((field_bits + 7) / 8);
    if (value.size() < width) {
        return false;
    }
    std::vector<std::uint8_t> scratch(value.begin(), value.end());
    if (!Parse(std::move(text), scratch)) {
        return false;
    }
    rvc::Field codes = NumberField(field_bits, "%.0f");
    const std::uint32_t raw = ReadLittleEndian(scratch, width);
    if (raw > codes.AllOnes() || codes.KindOf(raw) != rvc::FieldRaw::kValue) {
        return false;
    }
    std::copy(scratch.begin(), scratch.end(), value.begin());
    return true;
}

bool ValueMaker::TakesText() const {
    // Room for the widest value of any kind (a 36-character text and its zero).
    std::vector<std::uint8_t> scratch(64, 0);
    ChoiceMap choices;
    if (CopyChoices(choices)) {
        return std::any_of(choices.begin(), choices.end(),
                           [&](const auto& choice) { return Parse(choice.second, scratch); });
    }
    // A raw 0, a raw 1, and every byte 1 (a date has no day or month 0).
    for (int sample = 0; sample < 3; ++sample) {
        std::vector<std::uint8_t> shown(64, sample == 2 ? 1 : 0);
        shown[0] = sample == 0 ? 0 : 1;
        if (Parse(Format(shown), scratch)) {
            return true;
        }
    }
    return false;
}

std::string ValueMaker::FieldRangeText(int field_bits) const {
    const std::optional<rvc::Field> narrowed = FieldOfWidth(field_bits);
    return narrowed ? narrowed->RangeText() : std::string{};
}

// Decimal kinds

ValueMakerDecByte::ValueMakerDecByte(std::uint8_t no_data_byte)
    : ValueMaker(NumberField(static_cast<int>(std::bit_width(no_data_byte)), "%d"), 1),
      no_data_byte_(no_data_byte) {}

void ValueMakerDecByte::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 1);
}

ValueMakerDecWord::ValueMakerDecWord() : ValueMaker(NumberField(16, "%u"), 2) {}

void ValueMakerDecWord::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 2);
}

ValueMakerDec3Byte::ValueMakerDec3Byte() : ValueMaker(NumberField(24, "%u"), 3) {}

bool ValueMakerDec3Byte::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (!ValueMaker::Parse(std::move(text), value)) {
        return false;
    }
    // The value travels in a four-byte buffer whose top byte is 0.
    if (value.size() >= 4) {
        value[3] = 0;
    }
    return true;
}

void ValueMakerDec3Byte::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 3);
}

namespace {

// The 32 bits as a signed number: negative numbers store their two's
// complement, as the display shows them; FFFFFFFF and FFFFFFFE (-1 and -2)
// stay the codes.
rvc::Field SignedField() {
    rvc::Field field = NumberField(32, "%d");
    field.twosComplement = true;
    return field;
}

}  // namespace

ValueMakerDecUint::ValueMakerDecUint() : ValueMaker(SignedField(), 4) {}

void ValueMakerDecUint::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 4);
}

// Hexadecimal kinds

ValueMakerHexByte::ValueMakerHexByte() : ValueMaker(NumberField(8, "%02X"), 1) {}

void ValueMakerHexByte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 1, "Literal");
}

ValueMakerHexWord::ValueMakerHexWord() : ValueMaker(NumberField(16, "%04X"), 2) {}

void ValueMakerHexWord::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 2, "Literal");
}

ValueMakerHex3Byte::ValueMakerHex3Byte() : ValueMaker(NumberField(24, "%X"), 3) {}

bool ValueMakerHex3Byte::Parse(std::string, std::span<std::uint8_t>) const {
    return false;
}

void ValueMakerHex3Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 3, "Literal");
}

ValueMakerHexUint::ValueMakerHexUint() : ValueMaker(NumberField(32, "%08X"), 4) {}

void ValueMakerHexUint::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 4, "Literal");
}

// Hexadecimal kinds that show the bytes in storage order, with no no-data texts

std::string ValueMakerRawHex2Byte::Format(std::span<const std::uint8_t> value) const {
    return FormatC("%02X:%02X", ByteAt(value, 0), ByteAt(value, 1));
}

void ValueMakerRawHex2Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 2, "RawSpaced");
}

std::string ValueMakerRawHex3Byte::Format(std::span<const std::uint8_t> value) const {
    return FormatC("%02X:%02X:%02X", ByteAt(value, 0), ByteAt(value, 1), ByteAt(value, 2));
}

void ValueMakerRawHex3Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 3, "RawSpaced");
}

std::string ValueMakerRawHex4Byte::Format(std::span<const std::uint8_t> value) const {
    return FormatC("%02X:%02X:%02X:%02X", ByteAt(value, 0), ByteAt(value, 1), ByteAt(value, 2),
                   ByteAt(value, 3));
}

void ValueMakerRawHex4Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 4, "RawSpaced");
}

std::string ValueMakerHex5Byte::Format(std::span<const std::uint8_t> value) const {
    return FormatC("%02X%02X%02X%02X%02X", ByteAt(value, 0), ByteAt(value, 1), ByteAt(value, 2),
                   ByteAt(value, 3), ByteAt(value, 4));
}

void ValueMakerHex5Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 5, "RawPacked");
}

// Scaled kinds

ValueMakerFlexMaker::ValueMakerFlexMaker(std::string format, double scale, double offset, int width,
                                         std::size_t bytes)
    : ValueMaker(ScaledField(std::move(format), scale, offset, width), bytes) {}

void ValueMakerFlexMaker::WriteDefinition(DefinitionStream& out) const {
    out.Line("VMType", "VMFlex");
    out.Line("VMFScale", FormatC(out.quexkit2() ? "%.f" : "%.5f", scale()));
    out.Line("VMFOffset", FormatC("%.f", offset()));
}

ValueMakerFlexByte::ValueMakerFlexByte(std::string format, int bit_count, double scale,
                                       double offset)
    : ValueMakerFlexMaker(std::move(format), scale, offset,
                          bit_count >= 1 && bit_count < 8 ? bit_count : 8, 1),
      bit_count_(bit_count) {}

void ValueMakerFlexByte::WriteDefinition(DefinitionStream& out) const {
    ValueMakerFlexMaker::WriteDefinition(out);
    out.Line("VMSize", "1");
}

void ValueMakerFlexWord::WriteDefinition(DefinitionStream& out) const {
    if (out.quexkit2()) {
        ValueMakerFlexMaker::WriteDefinition(out);
        out.Line("VMSize", "2");
        return;
    }
    // Word formatters describe their offset with two decimals.
    out.Line("VMType", "VMFlex");
    out.Line("VMFScale", FormatC("%.5f", scale()));
    out.Line("VMFOffset", FormatC("%.2f", offset()));
    out.Line("VMSize", "2");
}

void ValueMakerFlexUint::WriteDefinition(DefinitionStream& out) const {
    ValueMakerFlexMaker::WriteDefinition(out);
    out.Line("VMSize", "4");
}

}  // namespace qx::values
