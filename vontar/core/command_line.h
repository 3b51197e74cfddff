// The module command line: the hub passes the target's current and default
// source addresses as its last two words.
#pragma once

#include <cstdint>
#include <string_view>

namespace vontar {

struct TargetAddresses {
    std::uint8_t target = 255;
    std::uint8_t defaultAddress = 255;
};

// With at least two blank-separated words, the last two read as decimal
// numbers cut to 8 bits; otherwise both stay 255.
TargetAddresses ParseCommandLine(std::string_view commandLine);

}  // namespace vontar
