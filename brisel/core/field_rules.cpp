#include "brisel/core/field_rules.h"

namespace qx::brisel {

namespace {

// The three-way rule every width shares: the top value means no data, the
// few below it an error (stored as 0), everything else is stored.
template <class F, class V>
Outcome Apply(F& field, V raw, V errorFrom, V noData) {
    if (raw == noData) {
        return Outcome::NoData;
    }
    if (raw >= errorFrom) {
        field.Report(0, true);
        return Outcome::Error;
    }
    field.Report(raw, false);
    return Outcome::Stored;
}

template <class V>
Outcome ApplyScaled(Real& field, V raw, V errorFrom, V noData, float scale, float offset) {
    if (raw == noData) {
        return Outcome::NoData;
    }
    if (raw >= errorFrom) {
        field.Report(0.0f, true);
        return Outcome::Error;
    }
    field.Report(static_cast<float>(raw) * scale + offset, false);
    return Outcome::Stored;
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

Outcome DecodeU8(Byte& field, const std::uint8_t* src) {
    return Apply<Byte, std::uint8_t>(field, src[0], 251, 255);
}

Outcome DecodeU16(Word& field, const std::uint8_t* src) {
    return Apply<Word, std::uint16_t>(field, Le16(src), 0xFFFB, 0xFFFF);
}

Outcome DecodeU32(Dword& field, const std::uint8_t* src) {
    const std::uint32_t raw =
        static_cast<std::uint32_t>(src[0]) | (static_cast<std::uint32_t>(src[1]) << 8) |
        (static_cast<std::uint32_t>(src[2]) << 16) | (static_cast<std::uint32_t>(src[3]) << 24);
    return Apply<Dword, std::uint32_t>(field, raw, 0xFFFFFFFBu, 0xFFFFFFFFu);
}

Outcome Decode2Bit(Byte& field, std::uint8_t byte, int bit) {
    return DecodeBits(field, byte, bit, 2);
}

Outcome DecodeBits(Byte& field, std::uint8_t byte, int bit, int width) {
    const unsigned all = (1u << width) - 1u;
    const auto raw = static_cast<std::uint8_t>((byte >> bit) & all);
    return Apply<Byte, std::uint8_t>(field, raw, static_cast<std::uint8_t>(all - 1),
                                     static_cast<std::uint8_t>(all));
}

Outcome DecodeU8Scaled(Real& field, const std::uint8_t* src, float scale, float offset) {
    return ApplyScaled<std::uint8_t>(field, src[0], 251, 255, scale, offset);
}

Outcome DecodeU16Scaled(Real& field, const std::uint8_t* src, float scale, float offset) {
    return ApplyScaled<std::uint16_t>(field, Le16(src), 0xFFFB, 0xFFFF, scale, offset);
}

Outcome DecodeU8Into16(Word& field, const std::uint8_t* src) {
    return Apply<Word, std::uint16_t>(field, src[0], 251, 255);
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
