/*
 * Splits the tool's command line into words and reads the last two as the target and default
 * addresses.
 */
#include "toolkit/link/command_line.h"

#include <cctype>

namespace qx::toolkit {

// Works like a lenient atoi cut to 8 bits and stops at the first non-digit, so a word without
// digits gives 0. For example, "300" gives 300 & 0xFF = 44, and "-1" gives 0x100 - 1 = 255.
std::uint8_t AddressFromWord(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    // Only the low 8 bits survive, so the number is accumulated modulo 256
    // and an endless run of digits cannot overflow.
    unsigned value = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
        value = (value * 10 + static_cast<unsigned>(word[i] - '0')) & 0xFFu;
    }
    if (negative) {
        value = (0x100u - value) & 0xFFu;
    }
    return static_cast<std::uint8_t>(value);
}

ToolCommandLine ReadToolCommandLine(std::string_view text) {
    ToolCommandLine result;
    std::size_t i = 0;
    while (i < text.size()) {
        // Only the space character separates words; a tab stays inside its word.
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > start) {
            result.words.emplace_back(text.substr(start, i - start));
        }
    }
    // With fewer than two words, both addresses keep ToolCommandLine's defaults.
    if (result.words.size() >= 2) {
        result.target_address = AddressFromWord(result.words[result.words.size() - 2]);
        result.default_address = AddressFromWord(result.words.back());
    }
    return result;
}

}  // namespace qx::toolkit
