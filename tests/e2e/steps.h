// Steps that several end-to-end tests take alike: where a screenshot is
// kept, the clone test's small framework tool, and Caldrin run from the
// hub's module list by its window script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace qx::rig {

// A path for `name` in the build tree's artefact folder (made when
// missing); a file left there by an earlier run is removed.
std::string ArtefactPath(const std::string& name);

// The framework tool (QxCloneTool) started for the simulated thermostat as
// the hub starts a module, its standard input on a pipe for its commands.
Process StartCloneTool();
// Whether it started and says it is ready for commands.
::testing::AssertionResult CloneToolReady(Process& tool);

// The module file that lists Caldrin as `name` for the KV2200 at `address`.
bool WriteCaldrinModuleFile(const Bench& bench, const std::string& name, std::uint8_t address);

// Runs Caldrin from the hub's list for the module at `address` with
// `script`, once the hub has listed `devices`; calls `meanwhile` while it
// runs and then waits until it has left the hub. False when it never ran
// or `meanwhile` failed the test.
bool RunCaldrin(Bench& bench, std::uint8_t address, const std::vector<std::uint8_t>& devices,
                const std::string& script, const std::function<void(Hub&)>& meanwhile = {});

// A healthy KV2200 cloned by Caldrin: its settings saved, five of them
// changed in the file across stages 2, 1 and 0, and the file loaded back
// (the module reboots in 1 s after each stage). Seconds from Load to
// "Cloning Complete" and to the compare's verdict (negative: never came),
// and Caldrin's log when the verdict came.
struct CloneTimes {
    double complete = -1;
    double verdict = -1;
    std::string log;
};
CloneTimes TimeHealthyCaldrinClone();

}  // namespace qx::rig
