/*
 * Keeps a mutex-guarded list of started programs with their process groups and stops those groups
 * through the platform layer. ToStop and Running ask the platform which recorded groups are still
 * alive. KillAll stops them on the calling thread, while KillAllInBackground puts each new stop
 * thread behind the previous one, so stops run strictly one after another. Only the owner's thread
 * touches background_, and the destructor joins it.
 */
#include "hub/modules/app_killer.h"

#include <algorithm>

#include "hub/bus/console_output.h"
#include "platform/process.h"

namespace qx::hub {

AppKiller::AppKiller(std::function<bool()> modulesRegistered, DebugConsole* console, int graceMs)
    : modulesRegistered_(std::move(modulesRegistered)), graceMs_(graceMs) {
    // The command's callback captures this, so it must leave the console before the object goes;
    // as the last member, reportCommand_ is destroyed first.
    if (console) {
        // "apps"
        reportCommand_ = std::make_unique<Command>(
            *console, "apps",
            [this, console](const std::string&) { ReportCommand(console->output()); });
    }
}

void AppKiller::Add(std::string name, pid_t processGroup, std::string launch) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back({std::move(name), processGroup, std::move(launch)});
}

std::vector<std::string> AppKiller::ToStop() const {
    // Read before the lock below is taken, because std::mutex is not recursive and GroupsToStop
    // locks it itself; the platform is then asked with no lock held.
    const std::vector<pid_t> groups = GroupsToStop();
    const std::vector<pid_t> running = qx::platform::RunningGroups(groups);
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(mutex_);
    // Names keep recording order, and a group recorded under two names lists both.
    for (const Started& program : started_) {
        if (std::find(running.begin(), running.end(), program.processGroup) != running.end()) {
            names.push_back(program.name);
        }
    }
    return names;
}

bool AppKiller::Running(const std::string& launch) const {
    std::vector<pid_t> groups;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Started& program : started_) {
            if (program.processGroup > 0 && program.launch == launch) {
                groups.push_back(program.processGroup);
            }
        }
    }
    // Failed starts (group -1) are left out, and when no group is left the platform is not asked
    // at all; unlike ToStop, whether a module is registered does not matter here.
    return !groups.empty() && !qx::platform::RunningGroups(groups).empty();
}

AppKiller::~AppKiller() {
    // A std::thread that is still joinable would call std::terminate when destroyed.
    WaitForBackground();
}

std::vector<pid_t> AppKiller::GroupsToStop() const {
    std::vector<pid_t> groups;
    // A missing callback counts as no module registered.
    if (!modulesRegistered_ || !modulesRegistered_()) {
        return groups;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Started& program : started_) {
        if (program.processGroup > 0) {
            groups.push_back(program.processGroup);
        }
    }
    return groups;
}

void AppKiller::WaitForBackground() {
    if (background_.joinable()) {
        background_.join();
    }
}

// A group that ended long ago is known as gone and is not signalled again,
// so its number can never reach someone else's processes.
void AppKiller::KillAll() {
    // Stops run one at a time: a background stop finishes before the groups are read.
    WaitForBackground();
    const std::vector<pid_t> groups = GroupsToStop();
    if (!groups.empty()) {
        qx::platform::StopProcessGroups(groups, graceMs_);
    }
}

void AppKiller::KillAllInBackground(std::function<void()> done) {
    std::thread before = std::move(background_);
    // The groups are read now, on the caller's thread; the lambda captures the grace period by
    // value instead of this, and joins the stop it replaces before signalling, so stops follow one
    // another in order.
    background_ = std::thread([before = std::move(before), groups = GroupsToStop(),
                               done = std::move(done), grace = graceMs_]() mutable {
        if (before.joinable()) {
            before.join();
        }
        if (!groups.empty()) {
            qx::platform::StopProcessGroups(groups, grace);
        }
        if (done) {
            done();
        }
    });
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

}  // namespace qx::hub
