// The misbehaviour switches of the simulated devices as one-line commands,
// for qxsim's command line and its control channel:
//
//   silent ADDR [after N]      off the bus (after N more frames)
//   resume ADDR                back on the bus
//   refuse ADDR all|DGN[:XX]... [CODE]
//                              refuse writes (on DGN, data beginning XX...)
//   accept ADDR                take every write again
//   delay ADDR TIME            answer TIME late
//   loss ADDR FRACTION [SEED]  drop that fraction of its frames
//   reboot ADDR TIME [reset]   off for TIME, then announce (defaults back)
//   set ADDR DGN[:XX]... BYTE[.BIT] BITS VALUE|nodata|error
//                              report VALUE in that field of every message
//   unset ADDR                 report its own values again
//   status ADDR every TIME|onchange
//                              report its status every TIME, or on change
//                              (its DM-RV slowed with it, to every 5 s at most)
//   normal ADDR                all of the above undone
//
// ADDR is decimal or 0x hex; DGN and XX are hex; TIME is "300ms", "3s" or
// milliseconds; CODE is the acknowledgement code (decimal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/device_model.h"

namespace qx::sim {

// The lines above, for a program's help: made from the commands
// themselves, so that it lists each one as it is taken.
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
