/*
 * Wraps another clock formatter and drops its trailing " [255]" field when byte 7 of the value is
 * 0xFF.
 */
#include "caldrin/core/clock_line.h"

namespace qx::caldrin {

std::string ClockLineFormatter::Format(std::span<const std::uint8_t> value) const {
    std::string text = clock_.Format(value);
    constexpr std::string_view kNoZone = " [255]";
    if (value.size() > 7 && value[7] == 0xFF && text.ends_with(kNoZone)) {
        text.erase(text.size() - kNoZone.size());
    }
    return text;
}

}  // namespace qx::caldrin
