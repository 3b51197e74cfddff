/*
 * Splits a command line into blank-separated words and reads the last two as the target's current
 * and default addresses. A run of blanks makes no empty word, so "run  1 2 3" gives target 2 and
 * default 3, and a single word leaves both at 255.
 */
#include "vontar/core/command_line.h"

#include <string>
#include <vector>

#include "vontar/items/notation.h"

namespace vontar {

TargetAddresses ParseCommandLine(std::string_view commandLine) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < commandLine.size()) {
        std::size_t start = commandLine.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = commandLine.find(' ', start);
        if (end == std::string_view::npos) {
            end = commandLine.size();
        }
        words.push_back(commandLine.substr(start, end - start));
        pos = end;
    }
    TargetAddresses out;
    if (words.size() >= 2) {
        // Only the low 8 bits are kept: a word "300" gives 44.
        out.target = static_cast<std::uint8_t>(ReadDecimalNumber(words[words.size() - 2]) & 0xFF);
        out.defaultAddress = static_cast<std::uint8_t>(ReadDecimalNumber(words.back()) & 0xFF);
    }
    return out;
}

}  // namespace vontar
