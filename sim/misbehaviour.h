// The misbehaviour switches of the simulated devices as one-line commands,
// for qxsim's command line and its control channel ("silent 250",
// "reboot 250 3s"). The commands, their words and what each does are
// written once, in the table of misbehaviour.cpp: MisbehaviourHelp() lists
// them from it (qxsim --help), and a test holds the README's list to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/device_model.h"

namespace qx::sim {

// Every command, a line or more each, and how its words are written, for a
// program's help: made from the commands themselves, so that it lists each
// one as it is taken.
const std::string& MisbehaviourHelp();

struct MisbehaviourResult {
    bool ok = false;
    std::string message;  // what was done, or what is wrong with the line
};

// Applies one command to the device `find` gives for its address (nullptr:
// there is none).
MisbehaviourResult ApplyMisbehaviour(const std::string& line,
                                     const std::function<DeviceModel*(std::uint8_t)>& find);

}  // namespace qx::sim
