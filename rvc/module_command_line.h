// The command line a module program is started with. The hub forms it and
// the module programs read it back (the last two blank-separated words are
// the target's current and default source address), so both sides take
// its shape from here.
#pragma once

#include <cstdint>
#include <string>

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
