/*
 * Turns qxsim's argument words into the options it runs with, and formats the texts it prints.
 * ReadCommandLine reads the words left to right. It hands device words to ReadDevice, collects
 * fault names, and returns early for help, the device list or any refusal. Fault names are
 * resolved by ReadFaults only after every word is read, because the adapter they belong to may be
 * named later. Each refusal writes its message to err and yields exit code 2, and each early
 * ending on out yields 0. ShellSetting, FrameLine and NodeList are pure formatters for the
 * settings line, the --frames output and the node list.
 */
#include "sim/qxsim/command_line.h"

#include <map>

#include "rvc/numbers.h"
#include "sim/misbehaviour.h"
#include "sim/usb_can.h"
#include "sim/zt.h"

namespace qx::sim {

namespace {

// Fault names for the USB-CAN adapter, each mapped to one of the device's fault bits; ReadFaults
// ORs together the bits of every name given.
const std::map<std::string, unsigned> kUsbCanFaults = {
    {"bad-check", UsbCanDevice::kBadCheck}, {"stray-bytes", UsbCanDevice::kStrayBytes},
    {"oversize", UsbCanDevice::kOversize},  {"short-payload", UsbCanDevice::kShortPayload},
    {"notices", UsbCanDevice::kNotices},    {"never-ready", UsbCanDevice::kNeverReady},
    {"silent", UsbCanDevice::kSilent},
};
// The ZT-series names; the two sets differ, so a name valid for one adapter is refused for the
// other (chatter under usb-can, bad-check under zt).
const std::map<std::string, unsigned> kZtFaults = {
    {"never-identify", ZtDevice::kNeverIdentify}, {"chatter", ZtDevice::kChatter},
    {"no-credits", ZtDevice::kNoCredits},         {"garbage-lines", ZtDevice::kGarbageLines},
    {"long-lines", ZtDevice::kLongLines},
};

// "name" or "name@address"; nullopt (with a message) when either is unknown.
std::optional<std::pair<const DeviceEntry*, std::uint8_t>> ReadDevice(const std::string& text,
                                                                      FILE* err) {
    // Without '@', at is npos and substr(0, npos) keeps the whole text as the name, so a plain
    // "probe" takes the catalogue's default address.
    const std::size_t at = text.find('@');
    const std::string name = text.substr(0, at);
    const DeviceEntry* entry = DeviceCatalogue::Find(name);
    if (entry == nullptr) {
        std::fprintf(err, "qxsim: no simulated device \"%s\" (--list-devices lists them)\n",
                     name.c_str());
        return std::nullopt;
    }
    if (at == std::string::npos) {
        return std::pair{entry, entry->defaultAddress};
    }
    // Everything after the first '@': for "probe@0x61" this is "0x61", read as 97, while
    // "probe@254" is refused.
    const std::string number = text.substr(at + 1);
    // Decimal, or hexadecimal after "0x" (a leading 0 makes no octal number).
    rvc::NumberRules rules = rvc::Within({}, 253);
    rules.base = 10;
    rules.hexPrefix = true;
    const rvc::NumberRead value = rvc::ReadNumber(number, rules);
    if (!value) {
        std::fprintf(err, "qxsim: \"%s\" is no device address (0 to 253)\n", number.c_str());
        return std::nullopt;
    }
    return std::pair{entry, static_cast<std::uint8_t>(*value.value)};
}

// The fault bits of the names for the adapter; nullopt (with a message)
// when the adapter has no such fault.
std::optional<unsigned> ReadFaults(const std::string& adapterKind,
                                   const std::vector<std::string>& names, FILE* err) {
    // Any kind other than "zt" uses the USB-CAN table; ReadCommandLine has already refused every
    // other kind before calling this.
    const auto& known = adapterKind == "zt" ? kZtFaults : kUsbCanFaults;
    unsigned faults = 0;
    for (const std::string& name : names) {
        auto it = known.find(name);
        if (it == known.end()) {
            std::fprintf(err, "qxsim: no fault \"%s\" for the %s adapter\n", name.c_str(),
                         adapterKind.c_str());
            return std::nullopt;
        }
        // A name given twice sets the same bit again, so repeats are harmless; with no names the
        // result stays 0.
        faults |= it->second;
    }
    return faults;
}

void ListDevices(FILE* out) {
    for (const DeviceEntry& entry : DeviceCatalogue::Entries()) {
        // The name is left-aligned in 16 columns, then the default address is printed as two hex
        // digits: probe at 251 prints "probe            0xFB  " followed by its description.
        std::fprintf(out, "%-16s 0x%02X  %s\n", entry.name.c_str(), entry.defaultAddress,
                     entry.about.c_str());
    }
}

}  // namespace

QxsimCommand ReadCommandLine(std::span<const std::string> args, FILE* out, FILE* err) {
    // Every refusal returns this, meaning no options and exit code 2; an empty braced return means
    // no options with exit code 0.
    constexpr QxsimCommand kRefused{std::nullopt, 2};
    QxsimOptions options;
    std::vector<std::string> faultNames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word that takes a value only matches when another word follows it; otherwise it falls
        // to the unknown-argument branch, so a trailing "--device" is refused as unknown.
        const bool valued = i + 1 < args.size();
        if (arg == "--adapter" && valued) {
            options.adapterKind = args[++i];
        } else if (arg == "--frames") {
            options.printFrames = true;
        } else if (arg == "--fault" && valued) {
            // Names are only collected here; they are checked against the adapter after the loop,
            // since --adapter may come after --fault.
            faultNames.push_back(args[++i]);
        } else if (arg == "--device" && valued) {
            // A bad device refuses at once, before later words are looked at, so a --list-devices
            // after it never runs.
            const auto device = ReadDevice(args[++i], err);
            if (!device) {
                return kRefused;
            }
            // Devices keep their command-line order; nothing here rejects two devices at the same
            // address.
            options.devices.push_back(*device);
        } else if (arg == "--misbehave" && valued) {
            options.misbehaviours.push_back(args[++i]);
        } else if (arg == "--control" && valued) {
            options.controlPath = args[++i];
        } else if (arg == "--all-devices") {
            // Appends every catalogue entry at its default address after any devices already
            // given; repeating the word adds them all again.
            for (const DeviceEntry& entry : DeviceCatalogue::Entries()) {
                options.devices.emplace_back(DeviceCatalogue::Find(entry.name),
                                             entry.defaultAddress);
            }
        } else if (arg == "--list-devices") {
            ListDevices(out);
            // Words after --list-devices or --help are never read, so a later unknown word is not
            // refused.
            return {};
        } else if (arg == "--help" || arg == "-h") {
            WriteUsage(out);
            return {};
        } else {
            std::fprintf(err, "qxsim: unknown argument \"%s\"\n", arg.c_str());
            WriteUsage(err);
            return kRefused;
        }
    }
    // Checked after the loop, so the last --adapter given is the one judged; an empty value is
    // refused here too.
    if (options.adapterKind != "usb-can" && options.adapterKind != "zt") {
        std::fprintf(err, "qxsim: unknown adapter \"%s\" (usb-can or zt)\n",
                     options.adapterKind.c_str());
        return kRefused;
    }
    const std::optional<unsigned> faults = ReadFaults(options.adapterKind, faultNames, err);
    if (!faults) {
        return kRefused;
    }
    options.faults = *faults;
    return {std::move(options), 0};
}

void WriteUsage(FILE* out) {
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
    std::fputs(MisbehaviourHelp().c_str(), out);
}

std::string ShellSetting(const char* name, const std::string& value) {
    std::string out = std::string(name) + "='";
    // Each single quote closes the quoted text, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : value) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string FrameLine(const CanFrame& frame, std::uint64_t sinceStartMs) {
    char line[96];
    // The milliseconds split into seconds and a three-digit fraction, so 1234567 gives "(
    // 1234.567)"; then come the identifier as eight hex digits and the length in brackets.
    int n = std::snprintf(line, sizeof line, "(%6llu.%03llu)  sim  %08X   [%u] ",
                          static_cast<unsigned long long>(sinceStartMs / 1000),
                          static_cast<unsigned long long>(sinceStartMs % 1000), frame.id,
                          static_cast<unsigned>(frame.len));
    // Stops at whichever is shorter, the frame's length or its data array; each byte adds a space
    // and two hex digits, and a zero-length frame ends with the header's trailing space.
    for (std::uint8_t i = 0; i < frame.len && i < frame.data.size(); ++i) {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02X",
                           static_cast<unsigned>(frame.data[i]));
    }
    return line;
}

std::string NodeList(const std::vector<std::uint8_t>& addresses) {
    std::string nodes;
    for (std::uint8_t address : addresses) {
        char text[8];
        // The separator goes before every address but the first, so {0x41, 0x61, 0x0A} gives "41,
        // 61, 0A"; the eight-byte buffer fits ", ", two digits and the terminator.
        std::snprintf(text, sizeof text, "%s%02X", nodes.empty() ? "" : ", ",
                      static_cast<unsigned>(address));
        nodes += text;
    }
    return nodes;
}

}  // namespace qx::sim
