// qxsim's command line and the texts it prints: what the program is asked
// to run, its refusals and lists, the settings line for the hub and the
// frame lines of --frames. The running itself is main's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/devices/catalogue.h"
#include "sim/segment.h"

namespace qx::sim {

struct QxsimOptions {
    std::string adapterKind = "usb-can";  // or "zt"
    bool printFrames = false;
    unsigned faults = 0;  // the adapter's fault bits
    std::vector<std::pair<const DeviceEntry*, std::uint8_t>> devices;
    std::vector<std::string> misbehaviours;
    std::string controlPath;  // empty: no control pipe
};

// What the command line asks: options to run with, or the exit code
// (0 once --help or --list-devices has written to `out`, 2 once a refusal
// has gone to `err`).
struct QxsimCommand {
    std::optional<QxsimOptions> run;
    int exitCode = 0;
};

// `args` without the program's name.
QxsimCommand ReadCommandLine(std::span<const std::string> args, FILE* out, FILE* err);

void WriteUsage(FILE* out);

// NAME='value' that a POSIX shell reads back unchanged.
std::string ShellSetting(const char* name, const std::string& value);

// candump's layout, with the time since the start.
std::string FrameLine(const CanFrame& frame, std::uint64_t sinceStartMs);

// "41, 61": the nodes' addresses in hexadecimal.
std::string NodeList(const std::vector<std::uint8_t>& addresses);

}  // namespace qx::sim
