// The one check of a typed or file value, over fields of every width,
// codes, scale and format: whatever the text, a raw value taken is a value
// of the field within its limits, it lands in the field's bits and nowhere
// else, and the text a file would carry for it reads back as it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "rvc/field.h"

using fuzz::Check;
using qx::rvc::Field;

namespace {

constexpr const char* kFormats[] = {
    "%0.2f Vdc", "%.0f", "%5.1f %%", "%0.1f \260F", "%3.0f min", "%.3f",    "%g",
    "%g gal",    "%d",   "%u",       "%02X",        "%08X",      "%8.1f h", "%+0.1f%%",
};
constexpr double kScales[] = {1, 0.05f, 0.1, 0.4f, 0.05625f, 0.5, 0.001, 2, -0.5, 0.03125};
constexpr double kOffsets[] = {0, -40, -459.4f, -1600, -273, 10, -10, 0.5};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    Field field;
    field.width = 1 + data[0] % 32;
    field.bit = data[1] % 8;
    field.codes = static_cast<qx::rvc::FieldCodes>(data[1] / 8 % 3);
    field.format = kFormats[data[2] % std::size(kFormats)];
    const bool integer = field.format.find_first_of("duX") != std::string::npos;
    field.scale = integer ? 1 : kScales[data[3] % std::size(kScales)];
    field.offset = integer ? 0 : kOffsets[data[3] / 16 % std::size(kOffsets)];
    field.singlePrecision = (data[4] & 1) != 0;
    field.twosComplement = (data[4] & 2) != 0;
    if ((data[4] & 4) != 0) {
        field.lowest = data[5] % 16;
    }
    if ((data[4] & 8) != 0) {
        field.highest = 200 + data[5] / 16;
    }
    if ((data[4] & 16) != 0) {
        field.list = {{0, "Off"}, {1, "On"}, {5, "Heat"}, {250, "All"}};
        field.listNumbers = static_cast<Field::ListNumbers>(data[4] / 32 % 3);
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);

    const qx::rvc::FieldParse parse = field.Parse(text);
    Check(parse.raw.has_value() == parse.refusal.empty());
    if (!parse) {
        return 0;
    }
    const std::uint32_t raw = *parse.raw;
    Check(raw <= field.AllOnes());
    Check(field.KindOf(raw) == qx::rvc::FieldRaw::kValue);
    if (field.list.empty()) {
        const std::int64_t n = field.NumberOf(raw);
        Check(n >= field.lowest.value_or(n) && n <= field.highest.value_or(n));
    }

    std::uint8_t frame[6] = {0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96};
    const std::uint8_t before[6] = {0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96};
    Check(field.Place(raw, frame));
    Check(field.RawIn(frame) == raw);
    for (int i = 0; i < 48; ++i) {
        if (i < field.bit || i >= field.bit + field.width) {
            Check(((frame[i / 8] ^ before[i / 8]) >> (i % 8) & 1) == 0);
        }
    }

    // A float holds 24 bits, and %g counts digits (and writes a value an
    // offset leaves a hair from 0 with an exponent): the text a file carries
    // reads back exactly where the field's arithmetic tells its values apart.
    const std::string exact = field.ExactText(raw);
    const bool distinct = !field.singlePrecision || field.width <= 16;
    const bool digits =
        field.format.find('g') == std::string::npos || (field.width <= 16 && field.offset == 0);
    if (field.list.empty() && distinct && digits) {
        Check(field.Parse(exact).raw == raw);
    }
    return 0;
}
