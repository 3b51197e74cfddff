/*
 * Lists a printf format's conversions in order, skipping "%%". For each one it counts the width
 * and precision digits, notes a '.' precision and an 'l' modifier, and keeps two positions in the
 * format. Flags are passed over without being recorded.
 */
#include "rvc/printf_format.h"

namespace qx::rvc {

namespace {

bool IsFormatDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::vector<FormatConversion> ScanFormatConversions(std::string_view format) {
    std::vector<FormatConversion> conversions;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            continue;
        }
        FormatConversion conversion;
        while (i < format.size() &&
               std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        for (; i < format.size() && IsFormatDigit(format[i]); ++i) {
            ++conversion.widthDigits;
        }
        // precision is an index: the position just past the width digits, where a '.' would stand.
        conversion.precision = i;
        if (i < format.size() && format[i] == '.') {
            conversion.hasPrecision = true;
            for (++i; i < format.size() && IsFormatDigit(format[i]); ++i) {
                ++conversion.precisionDigits;
            }
        }
        if (i < format.size() && format[i] == 'l') {
            conversion.longModifier = true;
            ++i;
        }
        // letter is the index of the conversion letter; for a format that ends in '%' or partway
        // through a conversion, it equals format.size().
        conversion.letter = i;
        conversions.push_back(conversion);
    }
    return conversions;
}

}  // namespace qx::rvc
