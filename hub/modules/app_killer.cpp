#include "hub/modules/app_killer.h"

#include "hub/bus/console_output.h"
#include "platform/process.h"

namespace {

// A module is given this long to end on SIGTERM before it is killed.
constexpr int kStopGraceMs = 200;

}  // namespace

AppKiller::AppKiller(std::function<bool()> modulesRegistered, DebugConsole* console)
    : modulesRegistered_(std::move(modulesRegistered)) {
    if (console) {
        reportCommand_ = std::make_unique<AppKillerReportCommand>(*console, *this);
    }
}

void AppKiller::Add(std::string name, pid_t processGroup) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back({std::move(name), processGroup});
}

void AppKiller::KillAll() {
    if (!modulesRegistered_ || !modulesRegistered_()) {
        return;
    }
    std::vector<pid_t> groups;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Started& program : started_) {
            if (program.processGroup > 0) {
                groups.push_back(program.processGroup);
            }
        }
    }
    // A group that ended long ago is known as gone and is not signalled
    // again, so its number can never reach someone else's processes.
    for (pid_t group : groups) {
        qx::platform::StopProcessGroup(group, kStopGraceMs);
    }
}

std::string AppKiller::ReportText() const {
    std::string text = "AppKiller Report\n\r";
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Started& program : started_) {
        text += program.name + "\n\r";
    }
    return text;
}

void AppKiller::ReportCommand(ConsoleOutput& console) const {
    console.Write(ReportText());
}

void AppKillerReportCommand::Execute(const std::string&) {
    killer_.ReportCommand(output());
}
