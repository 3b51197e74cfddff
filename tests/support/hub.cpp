/*
 * Runs the hub program on a bench and drives it through its console. Start writes the registry
 * settings, spawns the process with output to bench files and an optional window script, then
 * connects the console. The connect gives up early if the process ends. Devs keeps the raw text
 * and the console's trouble from the last "devs", so lastReport can explain a wait that failed.
 */
#include "tests/support/hub.h"

#include <csignal>

#include "tests/kit/files.h"
#include "tests/kit/wait.h"

namespace qx::rig {

using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteLines;

namespace {
// The main window's "Run Selected Module" button.
constexpr int kRunSelectedButton = 1008;
}  // namespace

Hub::Hub(Bench& bench, HubOptions options) : bench_(bench), options_(std::move(options)) {}

Hub::~Hub() {
    if (process_ && process_->running()) {
        // A running hub gets 5 s to end on SIGTERM; the Process destructor then kills its group.
        process_->Stop(SIGTERM, std::chrono::seconds(5));
    }
}

bool Hub::Start(std::chrono::milliseconds limit) {
    {
        // The store lives only in this block, which ends before the hub is spawned.
        platform::SettingsStore store(bench_.registryFile());
        store.WriteDword("Quexarion", "AdapterType", bench_.adapterType());
        store.WriteDword("Quexarion", "ApoxAutoStart", 1);
        store.WriteDword("Quexarion", "DebugPortEnabled", 1);
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteString("Quexarion", "ModuleFolder", bench_.moduleFolder());
        // The caller's settings run last, so they can override any value written above.
        if (options_.settings) {
            options_.settings(store);
        }
    }
    ProcessOptions process;
    process.outFile = bench_.Path("hub.out");
    process.errFile = bench_.Path("hub.err");
    process.env = options_.env;
    if (!options_.windowScript.empty()) {
        const std::string script = bench_.Path("hub.script");
        if (!WriteLines(script, options_.windowScript)) {
            why_ = "the window script " + script + " could not be written";
            return false;
        }
        // The script path reaches the hub only through its environment, and only when there are
        // script lines.
        process.env.push_back("QX_UI_SCRIPT=" + script);
    }
    process_ = std::make_unique<Process>(Program("Quexarion"), std::vector<std::string>{}, process);
    if (!process_->started()) {
        why_ = "Quexarion did not start: " + process_->error();
        return false;
    }
    // giveUp ends the connect wait as soon as the process is no longer running, so a crash at
    // start-up fails quickly instead of after `limit`.
    if (!console_.Connect(bench_.consolePort(), limit, [&] { return !process_->running(); })) {
        why_ = "no console on port " + std::to_string(bench_.consolePort());
        // An exit code exists only once the process has been collected.
        if (process_->exitCode()) {
            why_ += "; the hub ended with " + std::to_string(*process_->exitCode());
        }
        why_ += "\n" + output();
        return false;
    }
    return true;
}

DevsReport Hub::Devs() {
    lastReport_ = Console("devs");
    // The trouble is copied right away, since the next Command clears it.
    lastTrouble_ = console_.lastTrouble();
    return DevsReport::Parse(lastReport_);
}

std::string Hub::lastReport() const {
    if (lastTrouble_.empty()) {
        return lastReport_;
    }
    std::string report = lastReport_ + "\n(console: " + lastTrouble_ + ")\n";
    // A console that stopped answering: whether the hub ended (a sanitizer
    // report ends it) or hangs, and what it wrote.
    if (process_ && !process_->running()) {
        report += "(the hub ended with " +
                  (process_->exitCode() ? std::to_string(*process_->exitCode()) : "?") + ")\n" +
                  output();
    } else if (process_) {
        report += "(the hub is still running)\n";
    }
    return report;
}

bool Hub::WaitForDevices(const std::vector<std::uint8_t>& addresses,
                         std::chrono::milliseconds limit) {
    // Each poll runs a full "devs" every 200 ms, so lastReport shows the final one; an empty
    // address list succeeds on the first poll.
    return WaitUntil(
        [&] {
            const DevsReport report = Devs();
            for (std::uint8_t address : addresses) {
                if (!report.Identified(address)) {
                    return false;
                }
            }
            return true;
        },
        limit, std::chrono::milliseconds(200));
}

std::vector<std::string> Hub::SlotClients() {
    return rig::SlotClients(Console("slots"));
}

bool Hub::WaitForClients(std::size_t count, std::chrono::milliseconds limit) {
    // This wait uses WaitUntil's default interval.
    return WaitUntil([&] { return SlotClients().size() == count; }, limit);
}

std::string Hub::Console(const std::string& command) {
    return console_.Command(command);
}

std::optional<int> Hub::Stop(std::chrono::milliseconds limit) {
    if (!process_) {
        // nullopt also when the hub was never started.
        return std::nullopt;
    }
    return process_->Stop(SIGTERM, limit);
}

std::string Hub::output() const {
    // Standard output and then standard error, joined rather than interleaved.
    return ReadFile(bench_.Path("hub.out")) + ReadFile(bench_.Path("hub.err"));
}

std::vector<std::string> RunSelectedModuleScript(std::uint8_t dsa, int rows) {
    // For dsa 96 and rows 3: "wait-rows 30000 3", "select 96", "press 1008"; the address is
    // printed in decimal.
    return {"wait-rows 30000 " + std::to_string(rows), "select " + std::to_string(dsa),
            "press " + std::to_string(kRunSelectedButton)};
}

}  // namespace qx::rig
