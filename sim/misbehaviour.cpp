#include "sim/misbehaviour.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::sim {

const char* const kMisbehaviourHelp =
    "  silent ADDR [after N]      off the bus (after N more frames)\n"
    "  resume ADDR                back on the bus\n"
    "  refuse ADDR all|DGN[:XX]... [CODE]\n"
    "                             refuse writes (on DGN, data beginning XX...),\n"
    "                             with negative acknowledgement CODE\n"
    "  accept ADDR                take every write again\n"
    "  delay ADDR TIME            answer TIME late\n"
    "  loss ADDR FRACTION [SEED]  drop that fraction (0 to 1) of its frames\n"
    "  reboot ADDR TIME [reset]   off for TIME, then announce itself\n"
    "                             (reset: with its default settings)\n"
    "  set ADDR DGN[:XX]... BYTE[.BIT] BITS VALUE|nodata|error\n"
    "                             report VALUE in that field of its messages\n"
    "  unset ADDR                 report its own values again\n"
    "  status ADDR every TIME|onchange\n"
    "                             report its status every TIME, or only on change\n"
    "  normal ADDR                all of the above undone\n"
    "  ADDR decimal or 0x hex, DGN and XX hex, TIME 300ms, 3s or milliseconds\n";

namespace {

// A whole number in `base` (or hexadecimal after "0x"), at most `max`.
bool MisbehaviourNumber(const std::string& text, int base, std::uint32_t max,
                        unsigned long* value) {
    rvc::NumberRules rules = rvc::Within({}, max);
    rules.base = base;
    rules.hexPrefix = true;
    const rvc::NumberRead read = rvc::ReadNumber(text, rules);
    if (read) {
        *value = *read.value;
    }
    return static_cast<bool>(read);
}

// DGN[:XX]...: the DGN and the leading data bytes.
bool MisbehaviourSelector(const std::string& text, std::uint32_t* dgn,
                          std::vector<std::uint8_t>* leading) {
    std::stringstream parts(text);
    std::string part;
    std::getline(parts, part, ':');
    unsigned long value = 0;
    if (!MisbehaviourNumber(part, 16, 0x3FFFF, &value)) {
        return false;
    }
    *dgn = static_cast<std::uint32_t>(value);
    leading->clear();
    while (std::getline(parts, part, ':')) {
        if (!MisbehaviourNumber(part, 16, 0xFF, &value)) {
            return false;
        }
        leading->push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// "300ms", "3s", "1.5s" or plain milliseconds; at most a day.
bool MisbehaviourTime(const std::string& text, unsigned* ms) {
    std::string number = text;
    double scale = 1;
    if (number.ends_with("ms")) {
        number.resize(number.size() - 2);
    } else if (number.ends_with("s")) {
        number.resize(number.size() - 1);
        scale = 1000;
    }
    if (number.empty() || number[0] == '-' || number[0] == '+') {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end) * scale;
    if (*end != '\0' || !(value >= 0) || value > 86400000.0) {
        return false;
    }
    *ms = static_cast<unsigned>(value + 0.5);
    return true;
}

MisbehaviourResult MisbehaviourFail(const std::string& message) {
    return {false, message};
}

}  // namespace

MisbehaviourResult ApplyMisbehaviour(const std::string& line,
                                     const std::function<DeviceModel*(std::uint8_t)>& find) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (words.size() < 2) {
        return MisbehaviourFail(
            "expected a command and an address (silent, resume, refuse, accept, delay, "
            "loss, reboot, set, unset, status, normal)");
    }
    const std::string& command = words[0];
    unsigned long value = 0;
    if (!MisbehaviourNumber(words[1], 10, 253, &value)) {
        return MisbehaviourFail("\"" + words[1] + "\" is no device address (0 to 253)");
    }
    DeviceModel* device = find(static_cast<std::uint8_t>(value));
    if (device == nullptr) {
        return MisbehaviourFail("no simulated device at " + words[1]);
    }
    const std::size_t extra = words.size() - 2;
    const auto arg = [&words](std::size_t i) -> const std::string& { return words[2 + i]; };

    if (command == "silent" && extra == 0) {
        device->SetSilent(true);
        return {true, "silent"};
    }
    if (command == "silent" && extra == 2 && arg(0) == "after" &&
        MisbehaviourNumber(arg(1), 10, 1000000, &value)) {
        device->SilentAfter(static_cast<unsigned>(value));
        return {true, "silent after " + arg(1) + " frames"};
    }
    if (command == "resume" && extra == 0) {
        device->SetSilent(false);
        return {true, "back on the bus"};
    }
    if (command == "refuse" && (extra == 1 || extra == 2)) {
        std::uint32_t dgn = DeviceModel::kAnyDgn;
        std::vector<std::uint8_t> leading;
        if (arg(0) != "all" && !MisbehaviourSelector(arg(0), &dgn, &leading)) {
            return MisbehaviourFail("\"" + arg(0) + "\" is neither all nor DGN[:XX]...");
        }
        std::optional<std::uint8_t> code;
        if (extra == 2) {
            if (!MisbehaviourNumber(arg(1), 10, 255, &value)) {
                return MisbehaviourFail("\"" + arg(1) + "\" is no acknowledgement code (0 to 255)");
            }
            code = static_cast<std::uint8_t>(value);
        }
        device->RefuseWrites(dgn, leading, code);
        return {true, "refuses " + arg(0) + " writes"};
    }
    if (command == "accept" && extra == 0) {
        device->AcceptWrites();
        return {true, "takes every write"};
    }
    unsigned ms = 0;
    if (command == "delay" && extra == 1 && MisbehaviourTime(arg(0), &ms)) {
        device->SetAnswerDelayMs(ms);
        return {true, "answers " + std::to_string(ms) + " ms late"};
    }
    if (command == "loss" && (extra == 1 || extra == 2)) {
        char* end = nullptr;
        const double fraction = std::strtod(arg(0).c_str(), &end);
        if (arg(0).empty() || *end != '\0' || !(fraction >= 0 && fraction <= 1)) {
            return MisbehaviourFail("\"" + arg(0) + "\" is no fraction (0 to 1)");
        }
        value = 1;
        if (extra == 2 && !MisbehaviourNumber(arg(1), 10, 0xFFFFFFFF, &value)) {
            return MisbehaviourFail("\"" + arg(1) + "\" is no seed");
        }
        device->SetLoss(fraction, static_cast<std::uint32_t>(value));
        return {true, "drops " + arg(0) + " of its frames"};
    }
    if (command == "reboot" && (extra == 1 || (extra == 2 && arg(1) == "reset")) &&
        MisbehaviourTime(arg(0), &ms)) {
        device->Reboot(ms, extra == 2 ? DeviceModel::kResetSettings : DeviceModel::kKeepSettings);
        return {true, extra == 2 ? "reboots with its defaults" : "reboots"};
    }
    if (command == "set" && extra == 4) {
        DeviceModel::Field field;
        if (!MisbehaviourSelector(arg(0), &field.dgn, &field.leading)) {
            return MisbehaviourFail("\"" + arg(0) + "\" is no DGN[:XX]...");
        }
        const std::string& where = arg(1);
        const std::size_t dot = where.find('.');
        unsigned long byte = 0;
        unsigned long bit = 0;
        unsigned long bits = 0;
        if (!MisbehaviourNumber(where.substr(0, dot), 10, 1784, &byte) ||
            (dot != std::string::npos && !MisbehaviourNumber(where.substr(dot + 1), 10, 7, &bit)) ||
            !MisbehaviourNumber(arg(2), 10, 32, &bits) || bits == 0) {
            return MisbehaviourFail("expected BYTE[.BIT] (bit 0 to 7) and BITS (1 to 32)");
        }
        // A field must end within the longest message a transfer carries.
        if (byte * 8 + bit + bits > j1939::kMaxTransportLength * 8ul) {
            return MisbehaviourFail("the field ends past byte " +
                                    std::to_string(j1939::kMaxTransportLength) +
                                    ", the end of the longest message");
        }
        field.byte = static_cast<unsigned>(byte);
        field.bit = static_cast<unsigned>(bit);
        field.bits = static_cast<unsigned>(bits);
        const std::uint32_t most = DeviceModel::NoData(field.bits);
        std::uint32_t raw = 0;
        if (arg(3) == "nodata") {
            raw = DeviceModel::NoData(field.bits);
        } else if (arg(3) == "error") {
            raw = DeviceModel::Error(field.bits);
        } else if (MisbehaviourNumber(arg(3), 10, most, &value)) {
            raw = static_cast<std::uint32_t>(value);
        } else {
            return MisbehaviourFail("\"" + arg(3) + "\" is no value of " + arg(2) +
                                    " bits, nodata or error");
        }
        device->SetRaw(field, raw);
        return {true, "reports " + arg(3) + " in that field"};
    }
    if (command == "unset" && extra == 0) {
        device->ClearRaw();
        return {true, "reports its own values"};
    }
    if (command == "status" && (extra == 1 || extra == 2)) {
        const bool onChange = extra == 1 && arg(0) == "onchange";
        if (!onChange &&
            !(extra == 2 && arg(0) == "every" && MisbehaviourTime(arg(1), &ms) && ms > 0)) {
            return MisbehaviourFail("expected every TIME (above 0) or onchange");
        }
        if (!device->ReportStatusEvery(onChange ? 0 : ms)) {
            return MisbehaviourFail("the device at " + words[1] +
                                    " has no status it reports on change");
        }
        return {true, onChange ? "reports its status only on change"
                               : "reports its status every " + std::to_string(ms) + " ms"};
    }
    if (command == "normal" && extra == 0) {
        device->SetSilent(false);
        device->AcceptWrites();
        device->SetAnswerDelayMs(0);
        device->SetLoss(0);
        device->ClearRaw();
        device->RestoreStatusPeriod();
        return {true, "behaves"};
    }
    return MisbehaviourFail("cannot make sense of \"" + line + "\"");
}

}  // namespace qx::sim
