#include "brisel/core/field_rules.h"

namespace qx::brisel {

namespace {

template <class T>
Outcome DecodeInto(ModuleValue<T>& field, const rvc::Field& place,
                   std::span<const std::uint8_t> data, std::size_t sent) {
    // The raw bits, their kind and their number: nothing here allocates,
    // since every frame of the module comes through.
    const std::optional<std::uint32_t> raw = place.RawIn(data);
    if (!raw) {
        return Outcome::NoData;
    }
    const auto lastByte = static_cast<std::size_t>(place.byte + (place.bit + place.width - 1) / 8);
    const bool noValueSent = sent != kSentUnknown && place.width >= 8 && lastByte < sent;
    switch (place.KindOf(*raw)) {
        case rvc::FieldRaw::kValue:
            field.Report(static_cast<T>(place.ValueOf(place.NumberOf(*raw))), false);
            return Outcome::Stored;
        case rvc::FieldRaw::kError:
        case rvc::FieldRaw::kReserved:
            if (noValueSent) {
                field.ReportNoValue(true);
            } else {
                field.Report(T{}, true);
            }
            return Outcome::Error;
        default:
            if (noValueSent) {
                field.ReportNoValue(false);
            }
            return Outcome::NoData;
    }
}

std::span<const std::uint8_t> Bytes(const std::uint8_t* src, std::size_t count) {
    return {src, count};
}

const rvc::Field& OneByte() {
    static const rvc::Field byte = Bits(0, 0, 8);
    return byte;
}

}  // namespace

rvc::Field Bits(int byte, int bit, int width) {
    rvc::Field field;
    field.byte = byte;
    field.bit = bit;
    field.width = width;
    return field;
}

rvc::Field Scaled(int byte, int width, float scale, float offset) {
    rvc::Field field = Bits(byte, 0, width);
    field.scale = scale;
    field.offset = offset;
    field.singlePrecision = true;
    return field;
}

template <class T>
Outcome Decode(ModuleValue<T>& field, const rvc::Field& place, std::span<const std::uint8_t> data,
               std::size_t sent) {
    return DecodeInto(field, place, data, sent);
}
template Outcome Decode(Byte&, const rvc::Field&, std::span<const std::uint8_t>, std::size_t);
template Outcome Decode(Word&, const rvc::Field&, std::span<const std::uint8_t>, std::size_t);
template Outcome Decode(Dword&, const rvc::Field&, std::span<const std::uint8_t>, std::size_t);
template Outcome Decode(Real&, const rvc::Field&, std::span<const std::uint8_t>, std::size_t);

Outcome DecodeU8(Byte& field, const std::uint8_t* src) {
    return Decode(field, OneByte(), Bytes(src, 1));
}

Outcome DecodeU16(Word& field, const std::uint8_t* src) {
    static const rvc::Field kWord = Bits(0, 0, 16);
    return Decode(field, kWord, Bytes(src, 2));
}

Outcome Decode2Bit(Byte& field, std::uint8_t byte, int bit) {
    return Decode(field, Bits(0, bit, 2), Bytes(&byte, 1));
}

Outcome DecodeU8Into16(Word& field, const std::uint8_t* src) {
    return Decode(field, OneByte(), Bytes(src, 1));
}

std::string TwoBitText(std::uint8_t value) {
    switch (value) {
        case 0:
            return "Off";
        case 1:
            return "On     ";
        case 2:
            return "Err  ";
        default:
            return "No Data";
    }
}

}  // namespace qx::brisel
