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
#include <vector>

#include "hub/bus/debug_console.h"

class AppKiller {
  public:
    // `modulesRegistered` answers whether at least one module is registered
    // with the bus service at this moment. "apps" is registered with
    // `console` when one is given.
    explicit AppKiller(std::function<bool()> modulesRegistered, DebugConsole* console = nullptr);
    AppKiller(const AppKiller&) = delete;
    AppKiller& operator=(const AppKiller&) = delete;

    // Records one start: `name` as the report shows it, `processGroup` as
    // StartProgram gave it (-1 when the start failed: the name is still
    // recorded, there is just nothing to stop). Duplicates stay.
    void Add(std::string name, pid_t processGroup);

    // While a module is registered, stops every recorded process group and
    // everything in it; otherwise does nothing. The list is kept.
    void KillAll();

    // Developer console "apps": every recorded name in recording order.
    std::string ReportText() const;
    void ReportCommand(ConsoleOutput& console) const;

  private:
    struct Started {
        std::string name;
        pid_t processGroup;
    };

    std::function<bool()> modulesRegistered_;
    mutable std::mutex mutex_;  // the console's report reads the list
    std::vector<Started> started_;
    std::unique_ptr<Command> reportCommand_;  // last: leaves the console first
};

// "apps"
class AppKillerReportCommand final : public Command {
  public:
    AppKillerReportCommand(DebugConsole& console, const AppKiller& killer)
        : Command(console, "apps"), killer_(killer) {}
    void Execute(const std::string& parameter) override;

  private:
    const AppKiller& killer_;
};
