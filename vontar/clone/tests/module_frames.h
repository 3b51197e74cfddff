// A fixed set of frames as a PX300 reports its pages, so that every item of
// the catalogue holds a known value; odd raw values where a scale has more
// steps than the item's format shows (levels, dead bands, the water heater's
// set point). The thermostats' set point stays at a whole degree: Quexkit2's
// end-to-end test loads this file as Vontar's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vontar/items/context.h"

namespace qx::vontar::testing {

using DgnFrame = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

inline std::vector<DgnFrame> ModuleFrames() {
    std::vector<DgnFrame> frames = {
        {0xEFF9, {0x10, 1, 31, 30, 40, 15, 60, 0x01}},
        {0xEFF9, {0x12, 0x04, 0x00, 0x11, 0x00, 6, 30, 45}},
        {0xEFF9, {0x1C, 7, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xEFF9, {0x33, 2, 3, 4, 0x01, 6, 55, 0x15}},
        {0x1FFE2, {0x00, 0xF2, 50, 0xE7, 0x24, 0xFF, 0xFF, 0xFF}},
        {0x1FFF7, {0x04, 1, 0xEB, 0x24, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x1FE99, {0x04, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x1FFE4, {0x05, 0x05, 0xFF, 101, 21, 0xFF, 0xFF, 0xFF}},
        {0x1FF9C, {0x06, 0x00, 0x23, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (std::uint8_t n = 1; n <= 10; ++n) {
        const std::uint8_t type = static_cast<std::uint8_t>(n % 4);  // none, dimmer, DC load, pump
        frames.push_back(
            {0xEFF9, {0x1E, n, type, static_cast<std::uint8_t>(20 + n), 11, 21, 31, 0xFF}});
        frames.push_back({0xEFF9, {0x18, n, 201, 181, 161, 141, 121, 101}});
        frames.push_back({0xEFF9, {0x1A, n, 0x53, 0xFF, 0x00, 25, 128, 15}});
        frames.push_back({0xEFF9, {0x16, n, 2, 3, 0xF4, 0xFF, 0xFF, 0xFF}});
        frames.push_back({0xEFF9, {0x14, n, 120, 140, 130, 10, 50, 30}});
        frames.push_back({0x1FFBB, {n, 10, 20, 30, 40, 0xFF, 0xFF, 0xFF}});
    }
    return frames;
}

inline void FeedModuleFrames(VontarContext& context) {
    for (const auto& [dgn, data] : ModuleFrames()) {
        DispatchFrame(context, dgn, data);
    }
}

}  // namespace qx::vontar::testing
