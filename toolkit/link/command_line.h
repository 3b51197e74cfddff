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

// Splits `text` at blanks. With fewer than two words both addresses stay
// 255; otherwise each word is read as a decimal number the way C's atoi
// reads it (leading blanks and one sign, up to the first non-digit, no
// digits give 0) and its low 8 bits are kept.
ToolCommandLine ReadToolCommandLine(std::string_view text);

// The C-library reading of one address word, low 8 bits kept.
std::uint8_t AddressFromWord(std::string_view word);

}  // namespace qx::toolkit
