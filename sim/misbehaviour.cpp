/*
 * Turns one line of text, made of a command word, a device address and further words, into a
 * change to a simulated device's misbehaviour switches. ApplyMisbehaviour splits the line on
 * whitespace, reads the address, asks the caller's lookup for the device, and offers the remaining
 * words to the apply function of the table entry whose keyword matches. If nothing takes them and
 * no words follow the address, the word is tried as an undo command. The same table,
 * kMisbehaviours, also builds the help text and the command list shown for a short line, so an
 * entry added to it is parsed, undone by "normal" and documented at once.
 */
#include "sim/misbehaviour.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/c_numbers.h"
#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::sim {

namespace {

// A whole number in `base` (or hexadecimal after "0x"), at most `max`.
bool MisbehaviourNumber(const std::string& text, int base, std::uint32_t max,
                        unsigned long* value) {
    // Callers pass base 16 for DGNs and data bytes and base 10 for addresses, counts, codes and
    // seeds; the cap is the caller's max.
    rvc::NumberRules rules = rvc::Within({}, max);
    rules.base = base;
    rules.hexPrefix = true;
    const rvc::NumberRead read = rvc::ReadNumber(text, rules);
    // The value is written only on success, so on a failed read the caller's variable keeps its
    // earlier value.
    if (read) {
        *value = *read.value;
    }
    return static_cast<bool>(read);
}

// DGN[:XX]...: the DGN and the leading data bytes.
bool MisbehaviourSelector(const std::string& text, std::uint32_t* dgn,
                          std::vector<std::uint8_t>* leading) {
    // Splits on ':' with the first piece as the DGN, so "1FEF9:01:FF" gives DGN 0x1FEF9 and
    // leading bytes {0x01, 0xFF}.
    std::stringstream parts(text);
    std::string part;
    std::getline(parts, part, ':');
    unsigned long value = 0;
    if (!MisbehaviourNumber(part, 16, j1939::kMaxIdDgn, &value)) {
        return false;
    }
    *dgn = static_cast<std::uint32_t>(value);
    // The leading bytes are cleared only after the DGN reads; if a later byte is bad, the bytes
    // read so far stay in it, and callers stop at the false return.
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
    // "ms" is tested before "s" because "300ms" also ends in "s": "300ms" leaves "300" at scale 1,
    // "3s" leaves "3" at scale 1000, and a bare "300" stays milliseconds.
    if (number.ends_with("ms")) {
        number.resize(number.size() - 2);
    } else if (number.ends_with("s")) {
        number.resize(number.size() - 1);
        scale = 1000;
    }
    // A sign is refused here rather than left to ReadDecimal, so "-0s" or "+3s" never count as a
    // time.
    if (number.empty() || number[0] == '-' || number[0] == '+') {
        return false;
    }
    std::size_t used = 0;
    const double value = platform::ReadDecimal(number, &used) * scale;
    // used must cover every character, so "3x" (read as "3x", one character used) fails; !(value
    // >= 0) also rejects NaN, and 86400000 is one day in milliseconds.
    if (used != number.size() || !(value >= 0) || value > 86400000.0) {
        return false;
    }
    *ms = static_cast<unsigned>(value + 0.5);
    return true;
}

// Every failure carries ok false and its message; successes are built in place with ok true.
MisbehaviourResult MisbehaviourFail(const std::string& message) {
    return {false, message};
}

using Words = std::vector<std::string>;

// What a command does to `device` with the words after its address
// (`address` as written); nothing when the words are not the command's own.
using Apply = std::optional<MisbehaviourResult> (*)(DeviceModel& device, const Words& args,
                                                    const std::string& address);

// Returns nullopt for word shapes it does not know, which lets ApplyMisbehaviour fall through to
// its generic error. "silent 250" goes off at once, "silent 250 after 10" goes off after ten more
// frames, and "silent 250 after x" is not this command at all.
std::optional<MisbehaviourResult> Silent(DeviceModel& device, const Words& args,
                                         const std::string&) {
    unsigned long frames = 0;
    if (args.empty()) {
        device.SetSilent(true);
        return MisbehaviourResult{true, "silent"};
    }
    if (args.size() == 2 && args[0] == "after" &&
        MisbehaviourNumber(args[1], 10, 1000000, &frames)) {
        device.SilentAfter(static_cast<unsigned>(frames));
        return MisbehaviourResult{true, "silent after " + args[1] + " frames"};
    }
    return std::nullopt;
}

// Unlike Silent, once the word count fits, a bad word gives a failure naming that word instead of
// nullopt. Without a second word the code stays empty and is passed on empty.
std::optional<MisbehaviourResult> Refuse(DeviceModel& device, const Words& args,
                                         const std::string&) {
    if (args.size() != 1 && args.size() != 2) {
        return std::nullopt;
    }
    // kAnyDgn with no leading bytes is what "all" stands for.
    std::uint32_t dgn = DeviceModel::kAnyDgn;
    std::vector<std::uint8_t> leading;
    if (args[0] != "all" && !MisbehaviourSelector(args[0], &dgn, &leading)) {
        return MisbehaviourFail("\"" + args[0] + "\" is neither all nor DGN[:XX]...");
    }
    std::optional<std::uint8_t> code;
    if (args.size() == 2) {
        unsigned long value = 0;
        if (!MisbehaviourNumber(args[1], 10, 255, &value)) {
            return MisbehaviourFail("\"" + args[1] + "\" is no acknowledgement code (0 to 255)");
        }
        code = static_cast<std::uint8_t>(value);
    }
    device.RefuseWrites(dgn, leading, code);
    return MisbehaviourResult{true, "refuses " + args[0] + " writes"};
}

// Exactly one TIME word; "delay 250 0" sets a delay of zero, the same as the undo that "normal"
// runs.
std::optional<MisbehaviourResult> Delay(DeviceModel& device, const Words& args,
                                        const std::string&) {
    unsigned ms = 0;
    if (args.size() != 1 || !MisbehaviourTime(args[0], &ms)) {
        return std::nullopt;
    }
    device.SetAnswerDelayMs(ms);
    return MisbehaviourResult{true, "answers " + std::to_string(ms) + " ms late"};
}

// The fraction must be a whole decimal word from 0 to 1 inclusive; trailing characters or NaN
// fail. The seed is 1 unless a second word gives one within 32 bits. The reply echoes the fraction
// as written, e.g. "drops 0.25 of its frames".
std::optional<MisbehaviourResult> Loss(DeviceModel& device, const Words& args, const std::string&) {
    if (args.size() != 1 && args.size() != 2) {
        return std::nullopt;
    }
    std::size_t used = 0;
    const double fraction = platform::ReadDecimal(args[0], &used);
    if (args[0].empty() || used != args[0].size() || !(fraction >= 0 && fraction <= 1)) {
        return MisbehaviourFail("\"" + args[0] + "\" is no fraction (0 to 1)");
    }
    unsigned long seed = 1;
    if (args.size() == 2 && !MisbehaviourNumber(args[1], 10, 0xFFFFFFFF, &seed)) {
        return MisbehaviourFail("\"" + args[1] + "\" is no seed");
    }
    device.SetLoss(fraction, static_cast<std::uint32_t>(seed));
    return MisbehaviourResult{true, "drops " + args[0] + " of its frames"};
}

std::optional<MisbehaviourResult> Reboot(DeviceModel& device, const Words& args,
                                         const std::string&) {
    unsigned ms = 0;
    // reset is decided first, so a two-word line whose second word is anything else fails the size
    // test, and with no words the test short-circuits before args[0] is read.
    const bool reset = args.size() == 2 && args[1] == "reset";
    if ((args.size() != 1 && !reset) || !MisbehaviourTime(args[0], &ms)) {
        return std::nullopt;
    }
    device.Reboot(ms, reset ? DeviceModel::kResetSettings : DeviceModel::kKeepSettings);
    return MisbehaviourResult{true, reset ? "reboots with its defaults" : "reboots"};
}

// Needs exactly four words: selector, BYTE[.BIT], BITS and the value.
std::optional<MisbehaviourResult> Set(DeviceModel& device, const Words& args, const std::string&) {
    if (args.size() != 4) {
        return std::nullopt;
    }
    DeviceModel::MessageField field;
    if (!MisbehaviourSelector(args[0], &field.dgn, &field.leading)) {
        return MisbehaviourFail("\"" + args[0] + "\" is no DGN[:XX]...");
    }
    const std::string& where = args[1];
    // Without a dot, find gives npos, substr(0, npos) is the whole word and bit stays 0; "3.5"
    // means byte 3, bit 5.
    const std::size_t dot = where.find('.');
    unsigned long byte = 0;
    unsigned long bit = 0;
    unsigned long bits = 0;
    if (!MisbehaviourNumber(where.substr(0, dot), 10, 1784, &byte) ||
        (dot != std::string::npos && !MisbehaviourNumber(where.substr(dot + 1), 10, 7, &bit)) ||
        !MisbehaviourNumber(args[2], 10, 32, &bits) || bits == 0) {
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
    unsigned long value = 0;
    std::uint32_t raw = 0;
    // A number is capped at NoData(field.bits), the same raw value the word nodata gives, so
    // nodata may also be written as that number.
    if (args[3] == "nodata") {
        raw = DeviceModel::NoData(field.bits);
    } else if (args[3] == "error") {
        raw = DeviceModel::Error(field.bits);
    } else if (MisbehaviourNumber(args[3], 10, DeviceModel::NoData(field.bits), &value)) {
        raw = static_cast<std::uint32_t>(value);
    } else {
        return MisbehaviourFail("\"" + args[3] + "\" is no value of " + args[2] +
                                " bits, nodata or error");
    }
    device.SetRaw(field, raw);
    return MisbehaviourResult{true, "reports " + args[3] + " in that field"};
}

// Accepts "onchange" alone or "every TIME" with TIME above zero; onchange reaches the device as
// period 0. A false return from ReportStatusEvery is reported with the address as the user wrote
// it, e.g. "0x58".
std::optional<MisbehaviourResult> Status(DeviceModel& device, const Words& args,
                                         const std::string& address) {
    if (args.size() != 1 && args.size() != 2) {
        return std::nullopt;
    }
    unsigned ms = 0;
    const bool onChange = args.size() == 1 && args[0] == "onchange";
    if (!onChange &&
        !(args.size() == 2 && args[0] == "every" && MisbehaviourTime(args[1], &ms) && ms > 0)) {
        return MisbehaviourFail("expected every TIME (above 0) or onchange");
    }
    if (!device.ReportStatusEvery(onChange ? 0 : ms)) {
        return MisbehaviourFail("the device at " + address + " sends nothing unasked");
    }
    return MisbehaviourResult{true, onChange
                                        ? "reports its status only on change"
                                        : "reports its status every " + std::to_string(ms) + " ms"};
}

// One misbehaviour: its command, and how it is undone. "normal" undoes
// every one of them, so a switch added here is undone there too.
struct Misbehaviour {
    const char* keyword;
    const char* help;  // its lines of the help
    Apply apply;
    // How it is undone; null for one that ends by itself (a reboot).
    void (*undo)(DeviceModel& device);
    // The command that undoes it alone, its help line and what it says;
    // null when only "normal" does.
    const char* undoKeyword = nullptr;
    const char* undoHelp = nullptr;
    const char* undone = nullptr;
};

// The status command's help names the slowest pace the DM-RV is kept to.
static_assert(DmRvNode::kRvcSlowestPeriodMs % 1000 == 0, "the help names whole seconds");
// kStatusHelp is defined before kMisbehaviours, so it is built first within this file and the
// c_str() pointer the table keeps stays valid. With kRvcSlowestPeriodMs at 5000 the help reads
// "every 5 s at most".
const std::string kStatusHelp =
    "  status ADDR every TIME|onchange\n"
    "                             report its status every TIME, or only on change\n"
    "                             (its DM-RV slowed with it, to every " +
    std::to_string(DmRvNode::kRvcSlowestPeriodMs / 1000) + " s at most)\n";

// Entry order is the order of the help and of CommandList. Delay, loss and status have no
// undoKeyword, so only "normal" undoes them; reboot has no undo and "normal" skips it.
const Misbehaviour kMisbehaviours[] = {
    {"silent", "  silent ADDR [after N]      off the bus (after N more frames)\n", Silent,
     [](DeviceModel& device) { device.SetSilent(false); }, "resume",
     "  resume ADDR                back on the bus\n", "back on the bus"},
    {"refuse",
     "  refuse ADDR all|DGN[:XX]... [CODE]\n"
     "                             refuse writes (on DGN, data beginning XX...),\n"
     "                             with negative acknowledgement CODE\n",
     Refuse, [](DeviceModel& device) { device.AcceptWrites(); }, "accept",
     "  accept ADDR                take every write again\n", "takes every write"},
    {"delay", "  delay ADDR TIME            answer TIME late\n", Delay,
     [](DeviceModel& device) { device.SetAnswerDelayMs(0); }},
    {"loss", "  loss ADDR FRACTION [SEED]  drop that fraction (0 to 1) of its frames\n", Loss,
     [](DeviceModel& device) { device.SetLoss(0); }},
    {"reboot",
     "  reboot ADDR TIME [reset]   off for TIME, then announce itself\n"
     "                             (reset: with its default settings)\n",
     Reboot, nullptr},
    {"set",
     "  set ADDR DGN[:XX]... BYTE[.BIT] BITS VALUE|nodata|error\n"
     "                             report VALUE in that field of its messages\n",
     Set, [](DeviceModel& device) { device.ClearRaw(); }, "unset",
     "  unset ADDR                 report its own values again\n", "reports its own values"},
    {"status", kStatusHelp.c_str(), Status,
     [](DeviceModel& device) { device.RestoreStatusPeriod(); }},
};

constexpr const char* kNormal = "normal";
constexpr const char* kNormalHelp = "  normal ADDR                all of the above undone\n";
// How the commands' words are written.
constexpr const char* kWordsHelp =
    "  ADDR decimal or 0x hex, DGN and XX hex, TIME 300ms, 3s or milliseconds\n";

// "silent, resume, refuse, ...": every command, for the line that lacks one.
std::string CommandList() {
    // With this table the list reads "silent, resume, refuse, accept, delay, loss, reboot, set,
    // unset, status, normal".
    std::string list;
    for (const Misbehaviour& m : kMisbehaviours) {
        list += std::string(m.keyword) + ", ";
        if (m.undoKeyword != nullptr) {
            list += std::string(m.undoKeyword) + ", ";
        }
    }
    return list + kNormal;
}

// What the undo command `keyword` (or "normal") does, when it is one.
std::optional<MisbehaviourResult> Undo(const std::string& keyword, DeviceModel& device) {
    // "normal" runs every non-null undo in table order and reports success even when the device
    // already behaved.
    if (keyword == kNormal) {
        for (const Misbehaviour& m : kMisbehaviours) {
            if (m.undo != nullptr) {
                m.undo(device);
            }
        }
        return MisbehaviourResult{true, "behaves"};
    }
    for (const Misbehaviour& m : kMisbehaviours) {
        // m.undo is called unchecked here, so an entry with an undoKeyword must also carry an undo
        // function; resume, accept and unset each map to their own entry.
        if (m.undoKeyword != nullptr && keyword == m.undoKeyword) {
            m.undo(device);
            return MisbehaviourResult{true, m.undone};
        }
    }
    return std::nullopt;
}

}  // namespace

const std::string& MisbehaviourHelp() {
    // Built once, on the first call; each undo help line follows its command's help, and the
    // normal line and the word conventions come last. The returned reference lives as long as the
    // program.
    static const std::string help = [] {
        std::string text;
        for (const Misbehaviour& m : kMisbehaviours) {
            text += m.help;
            if (m.undoHelp != nullptr) {
                text += m.undoHelp;
            }
        }
        return text + kNormalHelp + kWordsHelp;
    }();
    return help;
}

MisbehaviourResult ApplyMisbehaviour(const std::string& line,
                                     const std::function<DeviceModel*(std::uint8_t)>& find) {
    // Words are split on any run of whitespace, so extra spaces or tabs between them do not
    // matter.
    std::istringstream in(line);
    Words words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (words.size() < 2) {
        return MisbehaviourFail("expected a command and an address (" + CommandList() + ")");
    }
    unsigned long address = 0;
    // Addresses above 253 are refused before find is called, so the lookup only ever sees 0 to
    // 253.
    if (!MisbehaviourNumber(words[1], 10, 253, &address)) {
        return MisbehaviourFail("\"" + words[1] + "\" is no device address (0 to 253)");
    }
    DeviceModel* device = find(static_cast<std::uint8_t>(address));
    if (device == nullptr) {
        return MisbehaviourFail("no simulated device at " + words[1]);
    }
    // Apply functions see only the words after the address; the address word itself is passed
    // separately, as written.
    const Words args(words.begin() + 2, words.end());
    std::optional<MisbehaviourResult> result;
    // Keywords in the table are distinct, so at most one entry applies, and its result is kept as
    // it is: nullopt, failure or success.
    for (const Misbehaviour& m : kMisbehaviours) {
        if (words[0] == m.keyword) {
            result = m.apply(*device, args, words[1]);
        }
    }
    // Undo words are tried only when no apply gave a result and nothing follows the address, so
    // "resume 250 x" is not understood and "silent 250" never reaches Undo.
    if (!result && args.empty()) {
        result = Undo(words[0], *device);
    }
    // A line no command accepted is quoted back whole in the error.
    return result ? *result : MisbehaviourFail("cannot make sense of \"" + line + "\"");
}

}  // namespace qx::sim
