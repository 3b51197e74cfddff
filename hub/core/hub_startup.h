// The start-up decisions that need none of the hub's objects: whether the
// command line skips the update check, whether the check is due, and the
// start of the updater program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace qx::hub {

class ConsoleOutput;

inline constexpr const char* kUpdaterName = "QuexarionUpdater.exe";
// The updater's arguments at start-up and for "Update Now".
inline constexpr const char* kStartupUpdaterArguments = "-AUTO -KILL -RETURN";
inline constexpr const char* kUpdateNowArguments = "-KILL -AUTO";

// "-NOUPDATES" anywhere in the command line, in any letter case, also
// inside a longer word.
bool CommandLineSkipsUpdates(std::string_view commandLine);

// The start-up update check runs when "AutoUpdate" is not 0, "LastUpdate"
// lies before `today` (yyyymmdd, a signed comparison, so a clock set back
// skips the check) and the command line does not skip it.
bool UpdateCheckDue(std::int32_t autoUpdate, std::int32_t lastUpdate, std::int32_t today,
                    std::string_view commandLine);

// Why the updater cannot be started from `hubFolder` (it is not there);
// empty when it can.
std::string UpdaterMissing(const std::string& hubFolder);

// Starts the updater that lies beside the hub (in `hubFolder` only: never
// through the search path or the current folder) with `arguments`. A
// missing updater or a failed start is written to the console and answered
// with ok = false.
qx::platform::StartedProgram StartUpdater(const std::string& hubFolder, std::string_view arguments,
                                          ConsoleOutput& console);

}  // namespace qx::hub
