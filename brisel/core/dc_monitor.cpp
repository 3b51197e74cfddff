/*
 * Holds the DC source dialog's queries, texts and steppers, and the DC disconnect relay's commands
 * and lamps. Opening sends the three queries; AskMissing repeats only those whose fields are still
 * unreceived. Refresh formats whatever has arrived in the shared module state. Each stepper takes
 * its base through StepBase, which logs and stops when the module has not reported; it then
 * computes the next value under a limits rule, records it with Asking and sends.
 */
#include "brisel/core/dc_monitor.h"

#include <algorithm>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

constexpr std::uint32_t kDisconnectCommand = 0x1FECF;
constexpr std::uint8_t kTopoffCode = 0xB9;
constexpr std::uint8_t kModulesCode = 0xA6;

}  // namespace

std::string ChargingStateText(std::uint8_t state) {
    static const char* const kTexts[] = {"Disabled",   "Standby",  "Bulk",  "Absorption",
                                         "Overcharge", "Equalize", "Float", "Constant VA"};
    // Operating states 0-7 get their names; any other value reads "Disabled", as 0 does.
    return state < 8 ? kTexts[state] : "Disabled";
}

void DcSourceCore::Opening() const {
    c_.Send(Command(0xDD));
    c_.Send(Command(kTopoffCode));
    c_.Send(Command(kModulesCode));
}

void DcSourceCore::AskMissing() const {
    const ModuleState& s = c_.state;
    if (!s.DcSource.Instance.received()) {
        c_.Send(Command(0xDD));
    }
    // One query answers both topoff fields, so it is resent while either is missing.
    if (!s.TopoffPercent.received() || !s.TopoffFloatTime.received()) {
        c_.Send(Command(kTopoffCode));
    }
    if (!s.VoltaModulesByte.received()) {
        c_.Send(Command(kModulesCode));
    }
}

DcSourceCore::View DcSourceCore::Refresh() const {
    const ModuleState& s = c_.state;
    View v;
    const auto volts = [](float value) { return Formatted("%.2f V", static_cast<double>(value)); };
    v.voltage = ReceivedText(s.DcSource.Voltage, volts);
    v.chargeVoltage = ReceivedText(s.ChargerStatus.ChargeVoltage, volts);
    v.chargingState = ReceivedText(s.ChargerStatus.OperatingState, ChargingStateText);
    v.instance = UnsignedText(s.DcSource.Instance);
    // The byte counts half percents: 170 gives " 85 %".
    v.topoffPercent = ReceivedText(s.TopoffPercent,
                                   [](std::uint8_t p) { return Formatted("%3.0f %%", p * 0.5); });
    // The byte counts five-minute units: 12 gives "  60 min".
    v.topoffTime = ReceivedText(s.TopoffFloatTime,
                                [](std::uint8_t t) { return Formatted("%4.0f min", t * 5.0); });
    // The module count is the high nibble: 0x35 shows "3".
    v.modules =
        ReceivedText(s.VoltaModulesByte, [](std::uint8_t b) { return std::to_string(b >> 4); });
    return v;
}

void DcSourceCore::Instance(bool up) const {
    const Byte& instance = c_.state.DcSource.Instance;
    const auto base = c_.StepBase(instance, "Instance");
    if (!base) {
        return;
    }
    // Round in both directions; "-" from 0 sends 0xFF, "no data": the
    // module keeps its instance.
    constexpr limits::StepRule kRule{.lowest = 1,
                                     .highest = limits::kDcSourceInstance,
                                     .atTop = limits::AtEnd::kWrap,
                                     .atBottom = limits::AtEnd::kWrap,
                                     .belowBottom = limits::AtEnd::kWrapInField};
    const auto v = static_cast<std::uint8_t>(*limits::Next(kRule, *base, up));
    c_.Asking(instance, v, [](unsigned n) { return std::to_string(n); });
    // The new instance goes in data[3], after 0x02, 0xFD and 0x00.
    c_.Send(Built(kCommandDgn, {0x02, 0xFD, 0x00, v}));
}

void DcSourceCore::TopoffPercent(bool up) const {
    const Byte& percent = c_.state.TopoffPercent;
    const auto base = c_.StepBase(percent, "Topoff Percent");
    if (!base) {
        return;
    }
    // Steps by limits::kTwoPercent within 0 to limits::kHalfPercents; the value stays in
    // half-percent units, which is why its text halves it.
    const auto next = static_cast<std::uint8_t>(
        *limits::Next({0, limits::kHalfPercents, limits::kTwoPercent}, *base, up));
    c_.Asking(percent, next, [](std::uint8_t v) { return Formatted("%.0f %%", v * 0.5); });
    c_.Send(Command(kTopoffCode, 5, next));
}

void DcSourceCore::TopoffTime(bool up) const {
    const Byte& time = c_.state.TopoffFloatTime;
    const auto base = c_.StepBase(time, "Topoff Float Time");
    if (!base) {
        return;
    }
    // The float time may take any byte value, each unit five minutes.
    const auto next = static_cast<std::uint8_t>(*limits::Next({0, limits::kByte}, *base, up));
    c_.Asking(time, next, [](std::uint8_t v) { return Formatted("%.0f min", v * 5.0); });
    c_.Send(Command(kTopoffCode, 6, next));
}

void DcSourceCore::Modules(bool up) const {
    const Byte& modules = c_.state.VoltaModulesByte;
    const auto base = c_.StepBase(modules, "Number of Modules");
    if (!base) {
        return;
    }
    const limits::StepRule rule{limits::kVoltaModulesMin, limits::kVoltaModulesMax, 1,
                                limits::AtEnd::kRefuse, limits::AtEnd::kRefuse};
    // Only the high nibble is stepped; at either limit the rule refuses, so nothing is asked or
    // sent.
    const auto next = limits::Next(rule, *base >> 4, up);
    if (!next) {
        return;
    }
    // Keeps the low nibble: base 0x35 stepped up gives 0x45.
    const auto byte = static_cast<std::uint8_t>(*next << 4 | (*base & 0x0Fu));
    c_.Asking(modules, byte, [](std::uint8_t b) { return std::to_string(b >> 4); });
    c_.Send(Command(kModulesCode, 3, byte));
}

DisconnectCore::Lamps DisconnectCore::Tick() const {
    // Each lamp follows its field's check state, so unreported fields show indeterminate.
    return {CheckState(c_.state.DcDisconnectPower), CheckState(c_.state.DcDisconnectBypass)};
}

void DisconnectCore::Disconnect() const {
    // data[0] 0x01 with data[1] 0xFC disconnects; Connect differs only in sending 0xFD.
    c_.Send(Built(kDisconnectCommand, {0x01, 0xFC}));
}

void DisconnectCore::Connect() const {
    c_.Send(Built(kDisconnectCommand, {0x01, 0xFD}));
}

}  // namespace qx::brisel
