// The programs the hub started, so that it can stop them when no module may
// be left talking to it (at exit, before an update, when the adapter
// changes). Each start is recorded with the process group it was given;
// stopping signals those groups, never processes found by name.
#pragma once

#include <sys/types.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hub/bus/debug_console.h"

namespace qx::hub {

class AppKiller {
  public:
    // How long a program is given to close on SIGTERM before it is killed:
    // long enough for a module's own closing, during which the hub still
    // serves it. Brisel's is the longest: up to 1.5 s to finish a series,
    // then up to 2 s for its lock to be acknowledged.
    static constexpr int kStopGraceMs = 5000;

    // `modulesRegistered` answers whether at least one module is registered
    // with the bus service at this moment. "apps" is registered with
    // `console` when one is given.
    explicit AppKiller(std::function<bool()> modulesRegistered, DebugConsole* console = nullptr,
                       int graceMs = kStopGraceMs);
    AppKiller(const AppKiller&) = delete;
    AppKiller& operator=(const AppKiller&) = delete;
    ~AppKiller();

    // Records one start: `name` as the report shows it, `processGroup` as
    // StartProgram gave it (-1 when the start failed: the name is still
    // recorded, there is just nothing to stop). Duplicates stay.
    // `launch` tells one start from another (the program and its command
    // line): a second start of the same launch is the same module for the
    // same device.
    void Add(std::string name, pid_t processGroup, std::string launch = {});

    // The names of the recorded programs that are still open and that
    // KillAll would stop now (none while no module is registered), in
    // recording order.
    std::vector<std::string> ToStop() const;
    // Whether a program recorded with `launch` is still open.
    bool Running(const std::string& launch) const;

    // While a module is registered, stops every recorded process group and
    // everything in it; otherwise does nothing. The list is kept. All groups
    // are signalled at once and share one grace period. Returns when they
    // are gone (a stop running in the background is waited for first).
    void KillAll();
    // The same without waiting, for the window's thread: whether a module
    // is registered is asked now, the stop runs on a thread of its own and
    // `done` (when given) is called there once it has finished, also when
    // there was nothing to stop. Stops asked for while one runs follow it in
    // order. The destructor waits for them.
    void KillAllInBackground(std::function<void()> done);
    // Returns once no stop runs in the background (for an owner of `done`'s
    // target that is about to go).
    void WaitForBackground();

    // Developer console "apps": every recorded name in recording order.
    std::string ReportText() const;
    void ReportCommand(ConsoleOutput& console) const;

  private:
    struct Started {
        std::string name;
        pid_t processGroup;
        std::string launch;
    };

    // The groups to stop now: none while no module is registered.
    std::vector<pid_t> GroupsToStop() const;

    std::function<bool()> modulesRegistered_;
    int graceMs_;
    mutable std::mutex mutex_;  // the console's report reads the list
    std::vector<Started> started_;
    // The last stop started in the background; it waits for the one before.
    // Used by the owner's thread only.
    std::thread background_;
    std::unique_ptr<Command> reportCommand_;  // last: leaves the console first
};

}  // namespace qx::hub
