// How a module program reads its target from its command line: the last two
// blank-separated words are the target's source address and its default
// source address; parameters that a module file adds come first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::toolkit {

struct ToolCommandLine {
    std::vector<std::string> words;
    std::uint8_t target_address = 255;
    std::uint8_t default_address = 255;
};

// The words of `text` and the addresses its last two give
// (ReadLaunchAddresses in rvc/module_command_line.h).
ToolCommandLine ReadToolCommandLine(std::string_view text);

}  // namespace qx::toolkit
