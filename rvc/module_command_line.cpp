/*
 * Builds and parses the command lines a module is launched with: two decimal addresses, current
 * then default, after a program's parameters or before a definition path. The writers join words
 * with single blanks. The readers split on spaces only: a program launch takes its last two words
 * as the addresses, and a definition launch takes its first two and keeps the rest as the path.
 */
#include "rvc/module_command_line.h"

#include <algorithm>

#include "platform/text.h"

namespace qx::rvc {

namespace {

// "c d", the two addresses in decimal.
std::string LaunchAddressWords(LaunchAddresses addresses) {
    return qx::platform::StrPrintf("%d %d", static_cast<int>(addresses.current),
                                   static_cast<int>(addresses.defaultAddress));
}

// The next word, taken with the blanks before it from the front of `line`.
std::string_view TakeWord(std::string_view& line) {
    // On an all-blank line find_first_not_of returns npos, so the min clamps it to the size and
    // the line is emptied rather than overrun.
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

}  // namespace

std::string ProgramEntryCommandLine(const std::string& parameters, LaunchAddresses addresses) {
    return parameters + " " + LaunchAddressWords(addresses) + " ";
}

std::string DefinitionEntryCommandLine(LaunchAddresses addresses,
                                       const std::string& definitionPath) {
    return " " + LaunchAddressWords(addresses) + " " + definitionPath;
}

std::string ChosenProgramCommandLine(LaunchAddresses addresses) {
    return LaunchAddressWords(addresses);
}

std::string ChosenDefinitionCommandLine(LaunchAddresses addresses, const std::string& path) {
    return LaunchAddressWords(addresses) + " " + path;
}

std::vector<std::string> CommandLineWords(std::string_view line) {
    std::vector<std::string> words;
    // TakeWord yields an empty word only once the line is used up, so the loop ends there.
    for (std::string_view word = TakeWord(line); !word.empty(); word = TakeWord(line)) {
        words.emplace_back(word);
    }
    return words;
}

std::uint8_t AddressFromWord(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && qx::platform::IsAsciiSpace(word[i])) {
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
    for (; i < word.size() && qx::platform::IsAsciiDigit(word[i]); ++i) {
        // For "300" the value runs 3, 30, then 300 & 0xFF = 44, the same low byte a full parse
        // would give.
        value = (value * 10 + static_cast<unsigned>(word[i] - '0')) & 0xFFu;
    }
    if (negative) {
        // Negation wraps within the byte: "-1" gives 255, while "-0" stays 0.
        value = (0x100u - value) & 0xFFu;
    }
    return static_cast<std::uint8_t>(value);
}

LaunchAddresses ReadLaunchAddresses(std::string_view line) {
    const std::vector<std::string> words = CommandLineWords(line);
    LaunchAddresses addresses;
    // With fewer than two words, the addresses keep their default-constructed values.
    if (words.size() >= 2) {
        addresses.current = AddressFromWord(words[words.size() - 2]);
        addresses.defaultAddress = AddressFromWord(words.back());
    }
    return addresses;
}

DefinitionLaunch ReadDefinitionLaunch(std::string_view line) {
    DefinitionLaunch launch;
    launch.addresses.current = AddressFromWord(TakeWord(line));
    launch.addresses.defaultAddress = AddressFromWord(TakeWord(line));
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    // The path keeps its inner and trailing blanks, so a path containing spaces survives intact.
    launch.path = std::string(line);
    return launch;
}

}  // namespace qx::rvc
