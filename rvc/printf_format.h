// The conversions of a printf-style format, read the way the C library
// reads them, so that a caller can decide whether a format from a file is
// safe to hand to printf with the argument it has.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qx::rvc {

// One conversion: '%', flags out of "-+ #0", width digits, an optional '.'
// with precision digits, an optional 'l', then the conversion letter.
struct FormatConversion {
    std::size_t widthDigits = 0;
    // Where the precision part starts: its '.' or, without one, what
    // follows the width.
    std::size_t precision = 0;
    bool hasPrecision = false;
    std::size_t precisionDigits = 0;
    bool longModifier = false;  // an 'l' before the letter
    // Where the letter stands; the format's size when the format ends first.
    std::size_t letter = 0;

    // The letter is one of `letters`.
    bool LetterIn(std::string_view format, std::string_view letters) const {
        return letter < format.size() && letters.find(format[letter]) != std::string_view::npos;
    }
};

// The conversions of `format` in order; "%%" is none, a '%' at the end is
// one cut short. Reading goes on after each conversion's letter.
std::vector<FormatConversion> ScanFormatConversions(std::string_view format);

}  // namespace qx::rvc
