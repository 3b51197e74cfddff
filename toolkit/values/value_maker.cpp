#include "toolkit/values/value_maker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "rvc/numbers.h"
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

// Reads a signed decimal from a digits-only text and writes it as `width`
// bytes when it lies in 0..max.
bool ParseDecimal(std::string& text, std::span<std::uint8_t> value, std::size_t width,
                  std::int64_t max) {
    const std::int32_t number = ReadSignedDecimal(text);
    if (number < 0 || number > max) {
        return false;
    }
    WriteLittleEndian(value, static_cast<std::uint32_t>(number), width);
    return true;
}

bool ParseHex(const std::string& text, std::span<std::uint8_t> value, std::size_t width,
              std::int64_t max) {
    const std::int32_t number = qx::values::ReadSignedHex(text);
    if (number < 0 || number > max) {
        return false;
    }
    WriteLittleEndian(value, static_cast<std::uint32_t>(number), width);
    return true;
}

// Checks a scaled format and returns it without its length modifier: the
// value is always passed as a double, and "%Lf" would read a long double.
std::string PrintfFormatFor(const std::string& format) {
    std::string result;
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        result += format[i];
        if (format[i] != '%') {
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            result += format[++i];
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            result += format[j++];
        }
        // Width and precision of at most two digits each: a definition
        // file's "%.999999999f" would make every value take seconds and
        // gigabytes to print.
        const auto digits = [&] {
            const std::size_t from = j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                result += format[j++];
            }
            if (j - from > 2) {
                throw std::invalid_argument("value format's width or precision is too large: " +
                                            format);
            }
        };
        digits();
        if (j < format.size() && format[j] == '.') {
            result += format[j++];
            digits();
        }
        if (j < format.size() && (format[j] == 'L' || format[j] == 'l')) {
            ++j;
        }
        if (j >= format.size() ||
            std::string_view("fFeEgGaA").find(format[j]) == std::string_view::npos) {
            throw std::invalid_argument("value format needs one real conversion: " + format);
        }
        result += format[j];
        i = j;
        ++conversions;
    }
    if (conversions != 1) {
        throw std::invalid_argument("value format needs one real conversion: " + format);
    }
    return result;
}

}  // namespace

// ValueMaker

std::string ValueMaker::Format(std::span<const std::uint8_t>) const {
    return {};
}

bool ValueMaker::CopyChoices(ChoiceMap&) const {
    return false;
}

bool ValueMaker::Parse(std::string, std::span<std::uint8_t>) const {
    return false;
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

std::string ValueMaker::NullText() const {
    return "null";
}

bool ValueMaker::ParseField(std::string text, std::span<std::uint8_t> value, int field_bits) const {
    if (field_bits <= 0 || field_bits > 32 || (field_bits > 8 && field_bits % 8 != 0)) {
        return Parse(std::move(text), value);
    }
    const std::size_t width = static_cast<std::size_t>((field_bits + 7) / 8);
    if (value.size() < width) {
        return false;
    }
    std::vector<std::uint8_t> scratch(value.begin(), value.end());
    if (!Parse(std::move(text), scratch)) {
        return false;
    }
    if (ReadLittleEndian(scratch, width) > MaxFieldValue(field_bits)) {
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

std::uint32_t ValueMaker::MaxFieldValue(int field_bits) {
    if (field_bits <= 0 || field_bits > 32) {
        return 0xFFFFFFFDu;
    }
    const std::uint32_t all_ones =
        field_bits == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << field_bits) - 1u;
    // A one-bit field has no room for the two codes: both its values are usable.
    return field_bits == 1 ? all_ones : all_ones - 2u;
}

std::string ValueMaker::FieldRangeText(int field_bits) const {
    ChoiceMap choices;
    if (CopyChoices(choices)) {
        return {};  // a list offers only what it can take
    }
    const std::size_t width = field_bits > 8 ? static_cast<std::size_t>((field_bits + 7) / 8) : 1;
    std::vector<std::uint8_t> low(std::max<std::size_t>(width, 4), 0);
    std::vector<std::uint8_t> high = low;
    WriteLittleEndian(high, MaxFieldValue(field_bits), width);
    return Format(low) + " to " + Format(high);
}

bool ValueMaker::CheckValueText(std::string& text, bool digits_only) {
    for (const char* refused : {"N/D", "Err", "Invalid"}) {
        if (qx::values::EqualsIgnoringCase(text, refused)) {
            return false;
        }
    }
    if (digits_only) {
        qx::values::KeepOnly(text, "0123456789.-");
    }
    return true;
}

// Decimal kinds

std::string ValueMakerDecByte::Format(std::span<const std::uint8_t> value) const {
    const std::uint8_t v = ByteAt(value, 0);
    return NoDataOr(FormatC("%d", v), v, no_data_byte_);
}

bool ValueMakerDecByte::Parse(std::string text, std::span<std::uint8_t> value) const {
    return value.size() >= 1 && CheckValueText(text, true) &&
           ParseDecimal(text, value, 1, no_data_byte_ - 2);
}

void ValueMakerDecByte::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 1);
}

std::string ValueMakerDecWord::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 2);
    return NoDataOr(FormatC("%u", v), v, 0xFFFF);
}

bool ValueMakerDecWord::Parse(std::string text, std::span<std::uint8_t> value) const {
    return value.size() >= 2 && CheckValueText(text, true) && ParseDecimal(text, value, 2, 0xFFFD);
}

void ValueMakerDecWord::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 2);
}

std::string ValueMakerDec3Byte::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 3);
    return NoDataOr(FormatC("%u", v), v, 0xFFFFFF);
}

bool ValueMakerDec3Byte::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 3 || !CheckValueText(text, true) ||
        !ParseDecimal(text, value, 3, 0xFFFFFD)) {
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

std::string ValueMakerDecUint::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 4);
    return NoDataOr(FormatC("%d", static_cast<std::int32_t>(v)), v, 0xFFFFFFFF);
}

bool ValueMakerDecUint::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 4 || !CheckValueText(text, true)) {
        return false;
    }
    // Negative numbers store their two's complement, as the display shows them.
    const auto pattern = static_cast<std::uint32_t>(ReadSignedDecimal(text));
    if (pattern >= 0xFFFFFFFE) {
        return false;
    }
    WriteLittleEndian(value, pattern, 4);
    return true;
}

void ValueMakerDecUint::WriteDefinition(DefinitionStream& out) const {
    WriteSizedLines(out, "VMDecimal", 4);
}

// Hexadecimal kinds

std::string ValueMakerHexByte::Format(std::span<const std::uint8_t> value) const {
    const std::uint8_t v = ByteAt(value, 0);
    return NoDataOr(FormatC("%02X", v), v, 0xFF);
}

bool ValueMakerHexByte::Parse(std::string text, std::span<std::uint8_t> value) const {
    return value.size() >= 1 && CheckValueText(text, false) && ParseHex(text, value, 1, 0xFD);
}

void ValueMakerHexByte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 1, "Literal");
}

std::string ValueMakerHexWord::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 2);
    return NoDataOr(FormatC("%04X", v), v, 0xFFFF);
}

bool ValueMakerHexWord::Parse(std::string text, std::span<std::uint8_t> value) const {
    return value.size() >= 2 && CheckValueText(text, false) && ParseHex(text, value, 2, 0xFFFD);
}

void ValueMakerHexWord::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 2, "Literal");
}

std::string ValueMakerHex3Byte::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 3);
    return NoDataOr(FormatC("%X", v), v, 0xFFFFFF);
}

void ValueMakerHex3Byte::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 3, "Literal");
}

std::string ValueMakerHexUint::Format(std::span<const std::uint8_t> value) const {
    const std::uint32_t v = ReadLittleEndian(value, 4);
    return NoDataOr(FormatC("%08X", v), v, 0xFFFFFFFF);
}

bool ValueMakerHexUint::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 4 || !CheckValueText(text, false)) {
        return false;
    }
    // FFFFFFFE and FFFFFFFF are the field's error and "no data" values.
    const qx::rvc::NumberRead number =
        qx::rvc::ReadNumber(text, qx::rvc::Within(qx::rvc::kLeadingHex, 0xFFFFFFFD));
    if (!number) {
        return false;
    }
    WriteLittleEndian(value, *number.value, 4);
    return true;
}

void ValueMakerHexUint::WriteDefinition(DefinitionStream& out) const {
    WriteHexLines(out, 4, "Literal");
}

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

ValueMakerFlexMaker::ValueMakerFlexMaker(std::string format, double scale, double offset)
    : format_(std::move(format)),
      printf_format_(PrintfFormatFor(format_)),
      scale_(scale),
      offset_(offset) {}

std::string ValueMakerFlexMaker::FormatRaw(std::span<const std::uint8_t> value, std::size_t width,
                                           std::uint32_t no_data) const {
    const std::uint32_t raw = ReadLittleEndian(value, width);
    return NoDataOr(FormatC(printf_format_.c_str(), raw * scale_ + offset_), raw, no_data);
}

bool ValueMakerFlexMaker::ParseRaw(std::string text, std::span<std::uint8_t> value,
                                   std::size_t width, double max_raw) const {
    if (value.size() < width || !CheckValueText(text, true)) {
        return false;
    }
    const double number = qx::values::ReadReal(text).value_or(0.0);
    // Rounded by adding one half and truncating toward zero, as values always were.
    const double raw = std::trunc((number - offset_) / scale_ + 0.5);
    if (!(raw >= 0.0 && raw <= max_raw)) {
        return false;
    }
    WriteLittleEndian(value, static_cast<std::uint32_t>(raw), width);
    return true;
}

void ValueMakerFlexMaker::WriteDefinition(DefinitionStream& out) const {
    out.Line("VMType", "VMFlex");
    out.Line("VMFScale", FormatC(out.quexkit2() ? "%.f" : "%.5f", scale_));
    out.Line("VMFOffset", FormatC("%.f", offset_));
}

ValueMakerFlexByte::ValueMakerFlexByte(std::string format, int bit_count, double scale,
                                       double offset)
    : ValueMakerFlexMaker(std::move(format), scale, offset),
      no_data_byte_(bit_count >= 1 && bit_count < 8
                        ? static_cast<std::uint8_t>((1u << bit_count) - 1)
                        : 0xFF),
      error_byte_(static_cast<std::uint8_t>(no_data_byte_ - 1)),
      bit_count_(bit_count) {}

std::string ValueMakerFlexByte::Format(std::span<const std::uint8_t> value) const {
    return FormatRaw(value, 1, no_data_byte_);
}

bool ValueMakerFlexByte::Parse(std::string text, std::span<std::uint8_t> value) const {
    return ParseRaw(std::move(text), value, 1, error_byte_ - 1);
}

void ValueMakerFlexByte::WriteDefinition(DefinitionStream& out) const {
    ValueMakerFlexMaker::WriteDefinition(out);
    out.Line("VMSize", "1");
}

std::string ValueMakerFlexWord::Format(std::span<const std::uint8_t> value) const {
    return FormatRaw(value, 2, 0xFFFF);
}

bool ValueMakerFlexWord::Parse(std::string text, std::span<std::uint8_t> value) const {
    return ParseRaw(std::move(text), value, 2, 0xFFFD);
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

std::string ValueMakerFlexUint::Format(std::span<const std::uint8_t> value) const {
    return FormatRaw(value, 4, 0xFFFFFFFF);
}

bool ValueMakerFlexUint::Parse(std::string text, std::span<std::uint8_t> value) const {
    return ParseRaw(std::move(text), value, 4, 0xFFFFFFFD);
}

void ValueMakerFlexUint::WriteDefinition(DefinitionStream& out) const {
    ValueMakerFlexMaker::WriteDefinition(out);
    out.Line("VMSize", "4");
}

}  // namespace qx::values
