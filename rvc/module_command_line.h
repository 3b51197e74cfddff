// The command line a module program is started with. The hub forms it and
// the module programs read it back (a program's last two blank-separated
// words, the definition-file runner's first two, are the target's current
// and default source address), so both sides take its shape from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::rvc {

// The two numbers a module is started with.
struct LaunchAddresses {
    std::uint8_t current = 255;
    std::uint8_t defaultAddress = 255;

    bool operator==(const LaunchAddresses&) const = default;
};

// The command lines, c and d being the current and default address:
// a module entry's program: its parameter text, then " c d " (a blank
// before each number and after the last);
std::string ProgramEntryCommandLine(const std::string& parameters, LaunchAddresses addresses);
// a module entry's definition file: " c d " then the definition file's path;
std::string DefinitionEntryCommandLine(LaunchAddresses addresses,
                                       const std::string& definitionPath);
// a program chosen in the file dialog: "c d";
std::string ChosenProgramCommandLine(LaunchAddresses addresses);
// a definition file chosen in the file dialog: "c d " then its path.
std::string ChosenDefinitionCommandLine(LaunchAddresses addresses, const std::string& path);

// ---- Reading it back ----

// The words of a command line: the runs between blanks. Only ' ' separates
// words; a tab belongs to its word.
std::vector<std::string> CommandLineWords(std::string_view line);

// One address word, read as C's atoi reads it (leading white space, one
// sign, the digits up to the first other character; no digits give 0) with
// its low 8 bits kept: "-1" is 255, "256" is 0, "0x44" is 0. Any run of
// digits reads without overflow.
std::uint8_t AddressFromWord(std::string_view word);

// A module program's addresses: the last two words, so that the parameters
// of a module entry may come first. With fewer than two words both are 255.
LaunchAddresses ReadLaunchAddresses(std::string_view line);

// The definition-file runner's command line: the first word is the current
// address, the next the default one (a missing word reads as 0, as an empty
// one does), and everything after the blanks that follow them is the
// definition file's path, inner and trailing blanks and quotes kept.
struct DefinitionLaunch {
    LaunchAddresses addresses;
    std::string path;  // empty: no file was given
};
DefinitionLaunch ReadDefinitionLaunch(std::string_view line);

}  // namespace qx::rvc
