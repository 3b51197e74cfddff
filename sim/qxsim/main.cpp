// qxsim: the simulated vehicle behind a simulated USB-CAN or ZT-series
// adapter on a pseudo-terminal. Prints the environment settings with which
// the hub finds the adapter, then runs until SIGINT or SIGTERM. Its devices
// misbehave when told, on the command line or through a control pipe.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rvc/numbers.h"
#include "sim/control_pipe.h"
#include "sim/devices/catalogue.h"
#include "sim/misbehaviour.h"
#include "sim/segment.h"
#include "sim/usb_can.h"
#include "sim/vehicle.h"
#include "sim/zt.h"

namespace {

using namespace qx::sim;

void Usage(FILE* out) {
    std::fputs(
        "usage: qxsim [--adapter usb-can|zt] [--frames] [--fault NAME]...\n"
        "             [--device NAME[@ADDRESS]]... [--all-devices] [--list-devices]\n"
        "             [--misbehave COMMAND]... [--control PATH]\n"
        "  --adapter usb-can  a USB-CAN adapter, found through QX_FTDI_DEVICES (default)\n"
        "  --adapter zt       a ZT-series adapter, found through QX_SERIAL_PORTS\n"
        "  --frames           print every frame on the bus\n"
        "  --fault NAME       USB-CAN: bad-check, stray-bytes, oversize, short-payload,\n"
        "                     notices, never-ready, silent\n"
        "                     ZT-series: never-identify, chatter, no-credits, garbage-lines,\n"
        "                     long-lines\n"
        "  --device NAME[@ADDRESS]  adds a simulated device to the vehicle, at its\n"
        "                     usual address or at ADDRESS (decimal or 0x hex)\n"
        "  --all-devices      adds every simulated device at its usual address\n"
        "  --list-devices     lists the simulated devices and ends\n"
        "  --misbehave COMMAND  makes a device misbehave from the start (below)\n"
        "  --control PATH     makes a named pipe at PATH that takes the same commands,\n"
        "                     one a line, while it runs (echo 'silent 69' > PATH)\n"
        "Prints the settings for the hub, one NAME='value' a line, then runs until\n"
        "interrupted.\n"
        "Commands:\n",
        out);
    std::fputs(kMisbehaviourHelp, out);
}

const std::map<std::string, unsigned> kUsbCanFaults = {
    {"bad-check", UsbCanDevice::kBadCheck}, {"stray-bytes", UsbCanDevice::kStrayBytes},
    {"oversize", UsbCanDevice::kOversize},  {"short-payload", UsbCanDevice::kShortPayload},
    {"notices", UsbCanDevice::kNotices},    {"never-ready", UsbCanDevice::kNeverReady},
    {"silent", UsbCanDevice::kSilent},
};
const std::map<std::string, unsigned> kZtFaults = {
    {"never-identify", ZtDevice::kNeverIdentify}, {"chatter", ZtDevice::kChatter},
    {"no-credits", ZtDevice::kNoCredits},         {"garbage-lines", ZtDevice::kGarbageLines},
    {"long-lines", ZtDevice::kLongLines},
};

// NAME='value' that a POSIX shell reads back unchanged.
std::string ShellSetting(const char* name, const std::string& value) {
    std::string out = std::string(name) + "='";
    for (char c : value) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// "name" or "name@address"; false (with a message) when either is unknown.
bool ParseDevice(const std::string& text, const DeviceEntry** entry, std::uint8_t* address) {
    const std::size_t at = text.find('@');
    const std::string name = text.substr(0, at);
    *entry = DeviceCatalogue::Find(name);
    if (*entry == nullptr) {
        std::fprintf(stderr, "qxsim: no simulated device \"%s\" (--list-devices lists them)\n",
                     name.c_str());
        return false;
    }
    *address = (*entry)->defaultAddress;
    if (at == std::string::npos) {
        return true;
    }
    const std::string number = text.substr(at + 1);
    // Decimal, or hexadecimal after "0x" (a leading 0 makes no octal number).
    qx::rvc::NumberRules rules = qx::rvc::Within({}, 253);
    rules.base = 10;
    rules.hexPrefix = true;
    const qx::rvc::NumberRead value = qx::rvc::ReadNumber(number, rules);
    if (!value) {
        std::fprintf(stderr, "qxsim: \"%s\" is no device address (0 to 253)\n", number.c_str());
        return false;
    }
    *address = static_cast<std::uint8_t>(*value.value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string adapterKind = "usb-can";
    bool printFrames = false;
    std::vector<std::string> faultNames;
    std::vector<std::pair<const DeviceEntry*, std::uint8_t>> devices;
    std::vector<std::string> misbehaviours;
    std::string controlPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--adapter" && i + 1 < argc) {
            adapterKind = argv[++i];
        } else if (arg == "--frames") {
            printFrames = true;
        } else if (arg == "--fault" && i + 1 < argc) {
            faultNames.push_back(argv[++i]);
        } else if (arg == "--device" && i + 1 < argc) {
            const DeviceEntry* entry = nullptr;
            std::uint8_t address = 0;
            if (!ParseDevice(argv[++i], &entry, &address)) {
                return 2;
            }
            devices.emplace_back(entry, address);
        } else if (arg == "--misbehave" && i + 1 < argc) {
            misbehaviours.push_back(argv[++i]);
        } else if (arg == "--control" && i + 1 < argc) {
            controlPath = argv[++i];
        } else if (arg == "--all-devices") {
            for (const DeviceEntry& entry : DeviceCatalogue::Entries()) {
                devices.emplace_back(DeviceCatalogue::Find(entry.name), entry.defaultAddress);
            }
        } else if (arg == "--list-devices") {
            for (const DeviceEntry& entry : DeviceCatalogue::Entries()) {
                std::printf("%-16s 0x%02X  %s\n", entry.name.c_str(), entry.defaultAddress,
                            entry.about.c_str());
            }
            return 0;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "qxsim: unknown argument \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (adapterKind != "usb-can" && adapterKind != "zt") {
        std::fprintf(stderr, "qxsim: unknown adapter \"%s\" (usb-can or zt)\n",
                     adapterKind.c_str());
        return 2;
    }
    const auto& known = adapterKind == "zt" ? kZtFaults : kUsbCanFaults;
    unsigned faults = 0;
    for (const std::string& name : faultNames) {
        auto it = known.find(name);
        if (it == known.end()) {
            std::fprintf(stderr, "qxsim: no fault \"%s\" for the %s adapter\n", name.c_str(),
                         adapterKind.c_str());
            return 2;
        }
        faults |= it->second;
    }

    // Every thread started below inherits this mask; main takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Segment segment;
    std::mutex printMutex;
    if (printFrames) {
        const std::uint64_t start = Segment::SteadyMs();
        segment.SetMonitor([start, &printMutex](const CanFrame& frame, std::uint64_t nowMs) {
            // candump's layout, with seconds since the start.
            char line[96];
            const std::uint64_t ms = nowMs >= start ? nowMs - start : 0;
            int n = std::snprintf(line, sizeof line, "(%6llu.%03llu)  sim  %08X   [%u] ",
                                  static_cast<unsigned long long>(ms / 1000),
                                  static_cast<unsigned long long>(ms % 1000), frame.id, frame.len);
            for (std::uint8_t i = 0; i < frame.len; ++i) {
                n += std::snprintf(line + n, sizeof line - n, " %02X", frame.data[i]);
            }
            std::lock_guard lock(printMutex);
            std::puts(line);
            std::fflush(stdout);
        });
    }

    std::unique_ptr<PtyAdapter> adapter;
    std::string setting;
    std::string error;
    if (adapterKind == "zt") {
        auto zt = std::make_unique<ZtAdapter>();
        zt->SetFaults(faults);
        if (zt->Plug(&error)) {
            setting = ShellSetting("QX_SERIAL_PORTS", zt->devicePath());
        }
        adapter = std::move(zt);
    } else {
        auto usb = std::make_unique<UsbCanAdapter>();
        usb->SetFaults(faults);
        if (usb->Plug(&error)) {
            setting = ShellSetting("QX_FTDI_DEVICES", usb->FtdiEntry());
        }
        adapter = std::move(usb);
    }
    if (!adapter->plugged()) {
        std::fprintf(stderr, "qxsim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }

    // The settings come first, before any frame line, for scripts that read them.
    std::printf("%s\n", setting.c_str());
    std::fflush(stdout);

    Vehicle vehicle(segment);
    for (const auto& [entry, address] : devices) {
        vehicle.AddModel(entry->make(address));
    }
    const auto find = [&vehicle](std::uint8_t address) { return vehicle.model(address); };
    for (const std::string& line : misbehaviours) {
        const MisbehaviourResult result = ApplyMisbehaviour(line, find);
        if (!result.ok) {
            std::fprintf(stderr, "qxsim: --misbehave \"%s\": %s\n",
                         EscapeControlBytes(line).c_str(),
                         EscapeControlBytes(result.message).c_str());
            adapter->Unplug();
            return 2;
        }
    }
    ControlPipe control;
    if (!controlPath.empty()) {
        std::string controlError;
        const bool opened = control.Open(
            controlPath,
            [&find, &printMutex](const std::string& line) {
                const MisbehaviourResult result = ApplyMisbehaviour(line, find);
                std::lock_guard lock(printMutex);
                std::fprintf(
                    stderr, "qxsim: %s: %s%s\n", EscapeControlBytes(line).c_str(),
                    result.ok ? "" : "error: ", EscapeControlBytes(result.message).c_str());
            },
            &controlError,
            [&printMutex](const std::string& why) {
                std::lock_guard lock(printMutex);
                std::fprintf(stderr, "qxsim: control pipe: %s\n", why.c_str());
            });
        if (!opened) {
            std::fprintf(stderr, "qxsim: no control pipe: %s\n", controlError.c_str());
            adapter->Unplug();
            return 1;
        }
    }
    segment.Attach(*adapter);
    segment.Start();
    std::string nodes;
    for (std::uint8_t address : vehicle.addresses()) {
        char text[8];
        std::snprintf(text, sizeof text, "%s%02X", nodes.empty() ? "" : ", ", address);
        nodes += text;
    }
    std::fprintf(stderr,
                 "qxsim: simulated vehicle (nodes %s) behind the %s adapter on %s; "
                 "Ctrl+C stops\n",
                 nodes.c_str(), adapterKind.c_str(), adapter->devicePath().c_str());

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
