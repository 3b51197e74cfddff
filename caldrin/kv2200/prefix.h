// The prefixes of KV2200 property rows, as the row tables write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qx::caldrin::kv2200 {

// What the placeholders of a prefix stand for in one pass of a loop.
struct PrefixValues {
    int n = 0;      // the loop counter ("n" and "n-1")
    int q = 0;      // a segment's message number
    int code = 0;   // an alarm's code byte
    int group = 0;  // an alarm's group byte
};

// The bytes of a prefix such as "05 00 n" or "0A 00 code group"; an empty
// text gives no bytes. Nothing for a malformed text or a value outside a byte.
std::optional<std::vector<std::uint8_t>> ParsePrefix(std::string_view text,
                                                     const PrefixValues& values = {});

// The DGN a plain row gives ("1FFE2"), or nothing for an empty or malformed text.
std::optional<std::int32_t> ParseDgn(std::string_view text);

}  // namespace qx::caldrin::kv2200
