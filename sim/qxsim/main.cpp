// qxsim: the simulated vehicle behind a simulated USB-CAN or ZT-series
// adapter on a pseudo-terminal. Prints the environment settings with which
// the hub finds the adapter, then runs until SIGINT or SIGTERM. Its devices
// misbehave when told, on the command line or through a control pipe.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/control_pipe.h"
#include "sim/misbehaviour.h"
#include "sim/qxsim/command_line.h"
#include "sim/segment.h"
#include "sim/usb_can.h"
#include "sim/vehicle.h"
#include "sim/zt.h"

namespace {

using namespace qx::sim;

using ModelFinder = std::function<DeviceModel*(std::uint8_t)>;

// Blocks SIGINT and SIGTERM: every thread started after inherits the mask,
// and main takes the signals with sigwait.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Every frame on the bus on standard output, a line each.
void PrintFrames(Segment& segment, std::mutex& printMutex) {
    const std::uint64_t start = Segment::SteadyMs();
    segment.SetMonitor([start, &printMutex](const CanFrame& frame, std::uint64_t nowMs) {
        const std::string line = FrameLine(frame, nowMs >= start ? nowMs - start : 0);
        std::lock_guard lock(printMutex);
        std::puts(line.c_str());
        std::fflush(stdout);
    });
}

// The adapter asked for, plugged, with the hub's setting that finds it;
// null (with a message) when no pseudo-terminal opens.
std::unique_ptr<PtyAdapter> PlugAdapter(const QxsimOptions& options, std::string* setting) {
    std::unique_ptr<PtyAdapter> adapter;
    std::string error;
    if (options.adapterKind == "zt") {
        auto zt = std::make_unique<ZtAdapter>();
        zt->SetFaults(options.faults);
        if (zt->Plug(&error)) {
            *setting = ShellSetting("QX_SERIAL_PORTS", zt->devicePath());
        }
        adapter = std::move(zt);
    } else {
        auto usb = std::make_unique<UsbCanAdapter>();
        usb->SetFaults(options.faults);
        if (usb->Plug(&error)) {
            *setting = ShellSetting("QX_FTDI_DEVICES", usb->FtdiEntry());
        }
        adapter = std::move(usb);
    }
    if (!adapter->plugged()) {
        std::fprintf(stderr, "qxsim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return nullptr;
    }
    return adapter;
}

// The misbehaviours of the command line; false (with a message) at the
// first that is refused.
bool ApplyFromStart(const QxsimOptions& options, const ModelFinder& find) {
    for (const std::string& line : options.misbehaviours) {
        const MisbehaviourResult result = ApplyMisbehaviour(line, find);
        if (!result.ok) {
            std::fprintf(stderr, "qxsim: --misbehave \"%s\": %s\n",
                         EscapeControlBytes(line).c_str(),
                         EscapeControlBytes(result.message).c_str());
            return false;
        }
    }
    return true;
}

// The control pipe at `path`, each command's outcome on standard error;
// false (with a message) when it cannot be made.
bool OpenControl(ControlPipe& control, const std::string& path, const ModelFinder& find,
                 std::mutex& printMutex) {
    std::string error;
    const bool opened = control.Open(
        path,
        [&find, &printMutex](const std::string& line) {
            const MisbehaviourResult result = ApplyMisbehaviour(line, find);
            std::lock_guard lock(printMutex);
            std::fprintf(stderr, "qxsim: %s: %s%s\n", EscapeControlBytes(line).c_str(),
                         result.ok ? "" : "error: ", EscapeControlBytes(result.message).c_str());
        },
        &error,
        [&printMutex](const std::string& why) {
            std::lock_guard lock(printMutex);
            std::fprintf(stderr, "qxsim: control pipe: %s\n", why.c_str());
        });
    if (!opened) {
        std::fprintf(stderr, "qxsim: no control pipe: %s\n", error.c_str());
    }
    return opened;
}

int Run(const QxsimOptions& options) {
    sigset_t signals = BlockStopSignals();
    Segment segment;
    std::mutex printMutex;
    if (options.printFrames) {
        PrintFrames(segment, printMutex);
    }
    std::string setting;
    const std::unique_ptr<PtyAdapter> adapter = PlugAdapter(options, &setting);
    if (!adapter) {
        return 1;
    }
    // The settings come first, before any frame line, for scripts that read them.
    std::printf("%s\n", setting.c_str());
    std::fflush(stdout);

    Vehicle vehicle(segment);
    for (const auto& [entry, address] : options.devices) {
        vehicle.AddModel(entry->make(address));
    }
    const ModelFinder find = [&vehicle](std::uint8_t address) { return vehicle.model(address); };
    if (!ApplyFromStart(options, find)) {
        adapter->Unplug();
        return 2;
    }
    ControlPipe control;
    if (!options.controlPath.empty() &&
        !OpenControl(control, options.controlPath, find, printMutex)) {
        adapter->Unplug();
        return 1;
    }
    segment.Attach(*adapter);
    segment.Start();
    std::fprintf(stderr,
                 "qxsim: simulated vehicle (nodes %s) behind the %s adapter on %s; "
                 "Ctrl+C stops\n",
                 NodeList(vehicle.addresses()).c_str(), options.adapterKind.c_str(),
                 adapter->devicePath().c_str());

    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "qxsim: stopping (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");

    // Threads first: the control pipe, the runner, then the adapter's port;
    // then the rest goes.
    control.Close();
    segment.Stop();
    segment.Detach(*adapter);
    adapter->Unplug();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const QxsimCommand command = ReadCommandLine(args, stdout, stderr);
    return command.run ? Run(*command.run) : command.exitCode;
}
