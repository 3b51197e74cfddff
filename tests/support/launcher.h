// Starting a module program as the hub starts it: the module entry's
// parameters, then the target's current and default source address (or,
// for a definition file, the two numbers and the file's path), split into
// arguments and also passed whole in QX_COMMAND_LINE; its own process
// group. Or through the hub itself: a module file in the bench's module
// folder and the hub's window script pressing "Run Selected Module".
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/bench.h"
#include "tests/support/process.h"

namespace qx::rig {

struct ModuleStart {
    std::string program{};  // a path, or a name in the suite's program folder
    std::string params{};   // the module entry's parameters
    std::uint8_t target = 255;
    std::uint8_t targetDefault = 255;
    std::string definitionFile{};  // for the definition-file runner
    ProcessOptions options{};      // pipes, files, extra environment
};

// The command line the hub builds for it.
std::string ModuleCommandLine(const ModuleStart& start);
Process StartModule(const ModuleStart& start);

// A module file (NAME.RVC) in the bench's module folder naming `program`,
// which is copied there as NAME; the hub lists it for devices whose
// default source address is `defaultAddress`.
struct ModuleFile {
    std::string name{};
    std::string description{};
    std::string program{};  // path of the program to copy
    std::string params{};
    std::uint8_t defaultAddress = 0;
};
bool WriteModuleFile(const Bench& bench, const ModuleFile& module);

}  // namespace qx::rig
