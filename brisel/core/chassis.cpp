/*
 * Holds two dialog cores over a DialogContext each. ChassisCore keeps the list of bridged device
 * addresses: on each due poll it asks for the list and zeroes SeenNumbers. Its Refresh rebuilds
 * both the shown list and listed_ from the addresses seen since then, and Add, Remove and ClearAll
 * act on that list. ChargeBridgeCore polls three statuses when its timer is due and steps each
 * charge-bridge setting within its range, writing the new value into the command that carries the
 * matching status's layout. Every stepper first needs the setting reported, through StepBase, and
 * most mark the asked value on the field with Ask.
 */
#include "brisel/core/chassis.h"

#include <algorithm>
#include <array>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

constexpr std::uint8_t kBridgedDevices = 0xF6;
constexpr std::uint8_t kBridgeAdd = 0xF8;
constexpr std::uint8_t kBridgeRemove = 0xF7;

// The charge bridge's commands carry the layout of the status they set.
constexpr std::uint8_t kVoltagesCommand = 0xC0;  // sets what 0xBE reports
constexpr std::uint8_t kStartCommand = 0xB1;     // sets what 0xAF reports
constexpr std::uint8_t kHouseSocCommand = 0xFC;  // sets what 0xFA reports

// Raw words are in 0.05 V units, e.g. 280 reads "14.00".
std::string Volts(const Word& raw) {
    return ReceivedText(raw, [](std::uint16_t v) { return Formatted("%.2f", v * 0.05); });
}

// A byte of 0.5 % steps in `format`.
std::string HalfPercent(const Byte& raw, const char* format) {
    // e.g. 150 with "%3.0f %%" reads " 75 %".
    return ReceivedText(raw, [format](std::uint8_t v) { return Formatted(format, v * 0.5); });
}

std::string VoltsOf(std::uint16_t raw) {
    return Formatted("%.2f", raw * 0.05);
}

// Raw words are in 0.125 RPM units, e.g. 6400 reads "800".
std::string RpmOf(std::uint16_t raw) {
    return Formatted("%.0f", raw * 0.125);
}

constexpr auto kRefuse = limits::AtEnd::kRefuse;
// A bridge voltage: 0 to the largest word, no step past either end.
constexpr limits::StepRule kVoltageRule{0, limits::kWord, 1, kRefuse, kRefuse};
// A percentage stepped 2 % at a time, stopping at 0 and 100 %.
constexpr limits::StepRule kTwoPercentRule{0, limits::kHalfPercents, limits::kTwoPercent};

// A 16-bit setting at data[byte], data[byte + 1]; the display shows it once
// the module reports it.
void SendWord(const DialogContext& c, std::uint8_t code, int byte, Word& field, std::uint16_t value,
              std::string (*text)(std::uint16_t) = VoltsOf) {
    // Asking gets the new value and its text first, then the field records the asked value, and
    // only then is the frame built and sent.
    c.Asking(field, value, text);
    field.Ask(value);
    SentFrame frame = Command(code);
    // Callers use byte 1, 3 or 5, so the three words of one command never overlap.
    PutWord(frame, byte, value);
    c.Send(frame);
}

}  // namespace

// Only addresses 0 to 253 are accepted; typed text is checked against this before any add or
// remove.
const TypedField kBridgedAddressField{"Device Address", 0, 253, true, ""};

void ChassisCore::Open() {
    poll_.Soon();
    // Three ticks after opening, Tick reports that the list should be refreshed.
    countdown_ = 3;
}

void ChassisCore::AskMissing() {
    // Asks for the list only while none has been received, and restarts the countdown so a refresh
    // follows three ticks later.
    if (!c_.state.SeenNumbersReceived) {
        c_.Send(Command(kBridgedDevices));
        countdown_ = 3;
    }
}

bool ChassisCore::Tick() {
    if (poll_.Due()) {
        c_.Send(Command(kBridgedDevices));
        // Zeroing the seen addresses before the reply means a device that stops answering drops
        // out of the next Refresh.
        c_.state.SeenNumbers.fill(0);
        countdown_ = 3;
    }
    // The && keeps countdown_ at 0 once it is reached, so Tick reports true once per countdown:
    // from 3, on the third call.
    return countdown_ != 0 && --countdown_ == 0;
}

ChassisCore::View ChassisCore::Refresh() {
    View v;
    listed_.clear();
    // Address 255 is never listed. listed_ and v.devices grow together, so entry i of the shown
    // list is address listed_[i].
    for (int address = 0; address < 255; ++address) {
        if (c_.state.SeenNumbers[address] != 0) {
            listed_.push_back(static_cast<std::uint8_t>(address));
            v.devices.push_back(std::to_string(address));
        }
    }
    // The kNotReceived line appears only before any list arrives; a list that was received but is
    // empty shows nothing.
    if (!c_.state.SeenNumbersReceived && v.devices.empty()) {
        v.devices.push_back(kNotReceived);
    }
    const auto& m = c_.state.ChassisMobility;
    v.parkBrake = CheckState(m.ParkBrake);
    v.rpm = ReceivedText(
        m.EngineRpm, [](float rpm) { return Formatted("%6.0f RPM", static_cast<double>(rpm)); });
    v.speed = ReceivedText(
        m.SpeedMph, [](float mph) { return Formatted("%6.1f MPH", static_cast<double>(mph)); });
    return v;
}

std::string ChassisCore::Bridge(std::uint8_t code, const std::string& typed) {
    // Refused text gives back its refusal and sends nothing; an accepted address sends one frame
    // and refreshes the list three ticks later.
    const auto address = ReadTyped(typed, kBridgedAddressField);
    if (!address) {
        return TypedRefusal(kBridgedAddressField, {}, typed);
    }
    c_.Send(Built(kCommandDgn, {code, static_cast<std::uint8_t>(*address)}));
    countdown_ = 3;
    return {};
}

std::string ChassisCore::Add(const std::string& typed) {
    return Bridge(kBridgeAdd, typed);
}

std::string ChassisCore::Remove(const std::string& typed) {
    return Bridge(kBridgeRemove, typed);
}

void ChassisCore::ClearAll() {
    // Removes exactly the addresses of the last Refresh, then puts off the next list poll by
    // kAfterClearMs.
    for (std::uint8_t address : listed_) {
        c_.Send(Built(kCommandDgn, {kBridgeRemove, address}));
    }
    poll_.After(kAfterClearMs);
}

void ChargeBridgeCore::Tick() {
    if (poll_.Due()) {
        // The three polls go out together, once each time the timer is due.
        for (std::uint8_t code : std::to_array<std::uint8_t>({0xBF, 0xB0, 0xFB})) {
            c_.Send(Command(code));
        }
    }
}

ChargeBridgeCore::View ChargeBridgeCore::Refresh() const {
    const ModuleState& s = c_.state;
    View v;
    v.minCharge = Volts(s.BridgeMinChargeVoltage);
    v.maxCharge = Volts(s.BridgeMaxChargeVoltage);
    v.minChassis = Volts(s.BridgeMinChassisVoltage);
    v.chargeTime = UnsignedText(s.BridgeChargeTime);
    v.minRpm = ReceivedText(s.BridgeMinRpm,
                            [](std::uint16_t rpm) { return Formatted("%.0f", rpm * 0.125); });
    v.minAlternator = Volts(s.BridgeMinAlternatorVoltage);
    v.cutoff = Volts(s.BridgeCutoffVoltage);
    v.socTrigger = HalfPercent(s.BridgeHouseSocTrigger, "%3.0f %%");
    v.status = ReceivedText(s.BridgeStatus, TwoBitText);
    v.feedback = CheckState(s.Flags.FeedbackInput11);
    v.minHouseSoc = HalfPercent(s.BridgeMinHouseSoc, "%3.1f %%");
    // 0, 1 or another value as the module reports it; 2 (neither) before.
    v.ignoreChargerStatus =
        s.BridgeIgnoreChargerStatus.received() ? s.BridgeIgnoreChargerStatus.value : 2;
    return v;
}

void ChargeBridgeCore::MinChargeVoltage(bool up) const {
    Word& v = c_.state.BridgeMinChargeVoltage;
    const Word& max = c_.state.BridgeMaxChargeVoltage;
    // The setting changed is named last.
    if (up && !c_.Received(max, "Max Charge Voltage")) {
        return;
    }
    const auto base = c_.StepBase(v, "Min Charge Voltage");
    // Not above the maximum.
    const limits::StepRule rule{0, max.value, 1, kRefuse, kRefuse};
    if (const auto next = base ? limits::Next(rule, *base, up) : std::nullopt) {
        SendWord(c_, kVoltagesCommand, 1, v, static_cast<std::uint16_t>(*next));
    }
}

void ChargeBridgeCore::MaxChargeVoltage(bool up) const {
    Word& v = c_.state.BridgeMaxChargeVoltage;
    const Word& min = c_.state.BridgeMinChargeVoltage;
    // Mirrors MinChargeVoltage: stepping down is floored by the reported minimum, so only that
    // direction checks it.
    if (!up && !c_.Received(min, "Min Charge Voltage")) {
        return;
    }
    const auto base = c_.StepBase(v, "Max Charge Voltage");
    // Not below the minimum.
    const limits::StepRule rule{min.value, limits::kWord, 1, kRefuse, kRefuse};
    if (const auto next = base ? limits::Next(rule, *base, up) : std::nullopt) {
        SendWord(c_, kVoltagesCommand, 3, v, static_cast<std::uint16_t>(*next));
    }
}

void ChargeBridgeCore::MinChassisVoltage(bool up) const {
    Word& v = c_.state.BridgeMinChassisVoltage;
    const auto base = c_.StepBase(v, "Min Chassis Voltage");
    // Covers the full word range and refuses any step past either end.
    if (const auto next = base ? limits::Next(kVoltageRule, *base, up) : std::nullopt) {
        SendWord(c_, kVoltagesCommand, 5, v, static_cast<std::uint16_t>(*next));
    }
}

void ChargeBridgeCore::ChargeTime(bool up) const {
    Byte& v = c_.state.BridgeChargeTime;
    const auto base = c_.StepBase(v, "Charge Time");
    // 1 to the longest, round in both directions; 0 is no time to step down from.
    constexpr limits::StepRule kRule{1,
                                     limits::kBridgeChargeTime,
                                     1,
                                     limits::AtEnd::kCycle,
                                     limits::AtEnd::kWrap,
                                     limits::PullIn::kNone,
                                     limits::AtEnd::kRefuse};
    // Nothing is sent when the setting is unreported or the rule refuses the step.
    const auto stepped = base ? limits::Next(kRule, *base, up) : std::nullopt;
    if (!stepped) {
        return;
    }
    const auto next = static_cast<std::uint8_t>(*stepped);
    c_.Asking(v, next, [](unsigned minutes) { return std::to_string(minutes); });
    v.Ask(next);
    // Bits 6-7 stay 11: the status they carry is the module's.
    c_.Send(Command(kVoltagesCommand, 7, static_cast<std::uint8_t>(0xC0 + next)));
}

void ChargeBridgeCore::MinRpm(bool up) const {
    Word& v = c_.state.BridgeMinRpm;
    const auto base = c_.StepBase(v, "Min RPMs");
    if (!base) {
        return;
    }
    // Steps by kBridgeRpmStep raw units. The top refuses, the bottom stops at 0, and
    // PullIn::kFromAbove applies as for the RV-C instance.
    constexpr limits::StepRule kRule{0,
                                     limits::kBridgeRpm,
                                     limits::kBridgeRpmStep,
                                     limits::AtEnd::kRefuse,
                                     limits::AtEnd::kStop,
                                     limits::PullIn::kFromAbove};
    if (const auto next = limits::Next(kRule, *base, up)) {
        SendWord(c_, kStartCommand, 1, v, static_cast<std::uint16_t>(*next), RpmOf);
    }
}

void ChargeBridgeCore::MinAlternatorVoltage(bool up) const {
    Word& v = c_.state.BridgeMinAlternatorVoltage;
    const auto base = c_.StepBase(v, "Min Alternator Voltage to Start");
    if (const auto next = base ? limits::Next(kVoltageRule, *base, up) : std::nullopt) {
        SendWord(c_, kStartCommand, 3, v, static_cast<std::uint16_t>(*next));
    }
}

void ChargeBridgeCore::Cutoff(bool up) const {
    Word& v = c_.state.BridgeCutoffVoltage;
    const auto base = c_.StepBase(v, "Cutoff if Voltage Falls Below");
    if (!base) {
        return;
    }
    // Uses the default rule over 0 to the largest word; the word goes in data[5] of the start
    // command.
    const auto next = static_cast<std::uint16_t>(*limits::Next({0, limits::kWord}, *base, up));
    SendWord(c_, kStartCommand, 5, v, next);
}

void ChargeBridgeCore::SocTrigger(bool up) const {
    Byte& v = c_.state.BridgeHouseSocTrigger;
    const auto base = c_.StepBase(v, "House SOC Trigger (Li Systems)");
    if (!base) {
        return;
    }
    // Steps are in half-percent units, so the byte sent is twice the percent shown.
    const auto next = static_cast<std::uint8_t>(*limits::Next(kTwoPercentRule, *base, up));
    c_.Asking(v, next, [](std::uint8_t p) { return Formatted("%.0f %%", p * 0.5); });
    v.Ask(next);
    // Goes in data[7] of the start command, after its three words.
    c_.Send(Command(kStartCommand, 7, next));
}

void ChargeBridgeCore::MinHouseSoc(bool up) const {
    const Byte& v = c_.state.BridgeMinHouseSoc;
    const auto base = c_.StepBase(v, "Minimum House SOC");
    // A step of 1 is 0.5 %, e.g. 40.0 % (byte 80) steps to 40.5 % (byte 81).
    const limits::StepRule rule{0, limits::kHalfPercents, 1, kRefuse, kRefuse};
    if (const auto stepped = base ? limits::Next(rule, *base, up) : std::nullopt) {
        const auto next = static_cast<std::uint8_t>(*stepped);
        c_.Asking(v, next, [](std::uint8_t p) { return Formatted("%.1f %%", p * 0.5); });
        // The unlock goes out before the house SOC command; unlike the voltage and time steppers,
        // the field is not marked with Ask.
        c_.SendUnlock();
        c_.Send(Command(kHouseSocCommand, 2, next));
    }
}

void ChargeBridgeCore::ToggleFeedback() const {
    const Byte& flag = c_.state.Flags.FeedbackInput11;
    if (!c_.Received(flag, "Feedback (Input 11)")) {
        return;
    }
    c_.SendUnlock();
    // The unlock goes first; which byte goes in data[5] depends only on whether the flag is now
    // set.
    c_.Send(Command(0xC3, 5, flag.value != 0 ? 0xF3 : 0xF7));
}

void ChargeBridgeCore::ToggleIgnoreChargerStatus() const {
    const Byte& ignore = c_.state.BridgeIgnoreChargerStatus;
    if (!c_.Received(ignore, "Ignore Charger Status")) {
        return;
    }
    c_.SendUnlock();
    // A reported 0 sends 1, and any other reported value sends 0.
    c_.Send(Command(kHouseSocCommand, 1, ignore.value == 0 ? 1 : 0));
}

void ChargeBridgeCore::ResetToDefaults() const {
    // Each frame is a whole command, the first starting with kVoltagesCommand and the second with
    // kStartCommand; nothing is checked or asked before they are sent.
    c_.Send(Built(kCommandDgn, {0xC0, 0xFA, 0x00, 0x2C, 0x01, 0xFA, 0x00, 0xDE}));
    c_.Send(Built(kCommandDgn, {0xB1, 0x80, 0x0C, 0x08, 0x01, 0x00, 0x01, 0xB4}));
}

}  // namespace qx::brisel
