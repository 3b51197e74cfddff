/*
 * Makes the start-up choices about updates: whether the check is due, from two settings, today's
 * date and the command line, and the start of the updater, which is looked up only among the hub's
 * folder and whose failure is both returned and written to the console.
 */
#include "hub/core/hub_startup.h"

#include "hub/bus/console_output.h"
#include "platform/text.h"

namespace qx::hub {

bool CommandLineSkipsUpdates(std::string_view commandLine) {
    return qx::platform::ToUpperAscii(commandLine).find("-NOUPDATES") != std::string::npos;
}

bool UpdateCheckDue(std::int32_t autoUpdate, std::int32_t lastUpdate, std::int32_t today,
                    std::string_view commandLine) {
    // Short-circuits: when AutoUpdate is 0 or LastUpdate is not before today, the command line is
    // never upper-cased or searched.
    return autoUpdate != 0 && lastUpdate < today && !CommandLineSkipsUpdates(commandLine);
}

std::string UpdaterMissing(const std::string& hubFolder) {
    if (!qx::platform::ResolveProgram(kUpdaterName, {hubFolder}).empty()) {
        return {};
    }
    return std::string("The updater ") + kUpdaterName + " is not in " +
           (hubFolder.empty() ? std::string("the hub's folder") : hubFolder);
}

qx::platform::StartedProgram StartUpdater(const std::string& hubFolder, std::string_view arguments,
                                          ConsoleOutput& console) {
    qx::platform::StartedProgram started;
    const std::string path = qx::platform::ResolveProgram(kUpdaterName, {hubFolder});
    if (path.empty()) {
        started.error = UpdaterMissing(hubFolder);
    } else {
        started = qx::platform::StartProgram(path, arguments);
    }
    if (!started.ok) {
        console.Printf("%s\r\n", started.error.c_str());
    }
    return started;
}

}  // namespace qx::hub
