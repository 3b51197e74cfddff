// The real hub, Quexarion, as a process on the bench: its settings written
// to the bench's registry file (the bench's adapter, connected on
// start-up, the developer console on, no update check, the bench's module
// folder), its window offscreen, its console read over loopback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/bench.h"
#include "tests/support/console.h"
#include "tests/support/process.h"

namespace qx::rig {

struct HubOptions {
    // Lines of the hub's window script (QX_UI_SCRIPT), run once its window
    // is up; see hub/app/ui_script.h. Empty: no script.
    std::vector<std::string> windowScript{};
    // NAME=value entries for the hub's environment alone (its modules
    // inherit them).
    std::vector<std::string> env{};
    // Further settings, written after the bench's.
    std::function<void(platform::SettingsStore&)> settings{};
};

class Hub {
  public:
    explicit Hub(Bench& bench, HubOptions options = {});
    ~Hub();  // stops a hub still running (SIGTERM, then its whole group is killed)

    // Starts it and connects to its console; false (and why()) otherwise.
    bool Start(std::chrono::milliseconds limit = std::chrono::seconds(20));
    const std::string& why() const { return why_; }

    // Waits until "devs" shows every address of `addresses` identified;
    // the last report either way.
    bool WaitForDevices(const std::vector<std::uint8_t>& addresses,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));
    DevsReport Devs();
    // The client names "slots" lists.
    std::vector<std::string> SlotClients();
    // Waits until "slots" lists `count` clients: a program has registered,
    // or (with 0) every program has left.
    bool WaitForClients(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(15));
    std::string Console(const std::string& command);
    // The last "devs" report, and how the console failed to give it whole.
    std::string lastReport() const;

    // SIGTERM; its exit code (nullopt when it does not end in time).
    std::optional<int> Stop(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // What it printed (standard output and error).
    std::string output() const;
    Process* process() { return process_.get(); }

  private:
    Bench& bench_;
    HubOptions options_;
    std::unique_ptr<Process> process_;
    ConsoleClient console_;
    std::string why_;
    std::string lastReport_;
    std::string lastTrouble_;
};

// The window-script lines that press "Run Selected Module" for the device
// whose default source address is `dsa`, once the list shows `rows` rows.
std::vector<std::string> RunSelectedModuleScript(std::uint8_t dsa, int rows);

}  // namespace qx::rig
