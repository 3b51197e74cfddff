/*
 * Decodes module frame fields into ModuleValue fields and builds field places. All four typed
 * Decode instances share DecodeInto. A raw field is sorted into value, error/reserved or no data
 * by rvc::Field, and that kind, together with whether the frame was long enough, decides how the
 * field is updated.
 */
#include "brisel/core/field_rules.h"

namespace qx::brisel {

namespace {

template <class T>
Outcome DecodeInto(ModuleValue<T>& field, const rvc::Field& place,
                   std::span<const std::uint8_t> data, std::size_t sent) {
    // The raw bits, their kind and their number: nothing here allocates,
    // since every frame of the module comes through.
    const std::optional<std::uint32_t> raw = place.RawIn(data);
    // When the data end before the field, the field keeps its value.
    if (!raw) {
        return Outcome::NoData;
    }
    // Index of the last data byte the field covers. For example, byte 2, bit 4, width 8 gives 2 +
    // 11/8 = 3.
    const auto lastByte = static_cast<std::size_t>(place.byte + (place.bit + place.width - 1) / 8);
    // True only when the frame length is known, the field is a byte or wider, and the module
    // really sent every byte of it. This leaves 2-bit switches and bytes past a short frame under
    // the plain rules.
    const bool noValueSent = sent != kSentUnknown && place.width >= 8 && lastByte < sent;
    switch (place.KindOf(*raw)) {
        case rvc::FieldRaw::kValue:
            field.Report(static_cast<T>(place.ValueOf(place.NumberOf(*raw))), false);
            return Outcome::Stored;
        case rvc::FieldRaw::kError:
        case rvc::FieldRaw::kReserved:
            // A wide field sent as error has no value at all. Otherwise it reports 0, flagged as
            // an error.
            if (noValueSent) {
                field.ReportNoValue(true);
            } else {
                field.Report(T{}, true);
            }
            return Outcome::Error;
        default:
            // No data from a field that was really sent clears the field. Otherwise the field
            // keeps what it holds.
            if (noValueSent) {
                field.ReportNoValue(false);
            }
            return Outcome::NoData;
    }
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
    // A scaled field always starts at bit 0 of its byte.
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
