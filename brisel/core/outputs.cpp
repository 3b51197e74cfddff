/*
 * Holds the logic behind the output window and the output test. OutputsCore reads the module
 * state's base instance, base pin and pin count to build its view, and sends a 0xB5 command to
 * query, step or preset them. OutputTestCore keeps a cursor that walks down the instances from the
 * base, requesting one DC load per tick. Its countdown tells the caller when to rebuild the list
 * from the received DC load levels.
 */
#include "brisel/core/outputs.h"

#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

constexpr std::uint32_t kDcLoadCommand = 0x1FFBC;

// Each row gives id, button text, base instance, base pin and pin count; Preset sends the last
// three in one command.
constexpr OutputPreset kPresets[] = {
    {1550, "Reset to Safest Defaults", 0xFA, 0x00, 0x00},
    {1551, "Reset to Access KV-214 Only", 0xFA, 0x00, 0x10},
    {1552, "Reset to Use WB-750 Address 1 Only", 0xEA, 0x10, 0x10},
    {1553, "Reset to Use WB-750 Address 2 Only", 0xDA, 0x20, 0x10},
    {1554, "Reset to Use WB-750 Address 1-4", 0xEA, 0x10, 0x40},
    {1555, "Reset to Use All Outputs", 0xFA, 0x00, 0x50},
};

}  // namespace

std::span<const OutputPreset> OutputPresets() {
    return kPresets;
}

OutputsCore::View OutputsCore::Refresh() const {
    const ModuleState& s = c_.state;
    const int base = s.OutputBaseInstance.value;
    const int count = s.OutputPinCount.value;
    View v{UnsignedText(s.OutputBaseInstance), UnsignedText(s.OutputBasePin),
           UnsignedText(s.OutputPinCount), "N/A", "N/A"};
    // Both values are needed for a range. With a count of 0 the range stays "N/A". With base 20
    // and count 16, the range runs from 5 to 20.
    if (!s.OutputBaseInstance.received() || !s.OutputPinCount.received()) {
        v.rangeHigh = v.rangeLow = kNotReceived;
    } else if (count != 0) {
        v.rangeHigh = std::to_string(base);
        v.rangeLow = std::to_string(base - count + 1);
    }
    return v;
}

void OutputsCore::AskMissing() const {
    const ModuleState& s = c_.state;
    if (!s.OutputBaseInstance.received() || !s.OutputPinCount.received()) {
        c_.Send(Command(0xB5));
    }
}

void OutputsCore::Step(Stepper stepper, bool up) const {
    static const char* const kNames[] = {"Base RV-C Address", "Base Internal Pin Address",
                                         "Accessible Pin Count"};
    const Byte* fields[] = {&c_.state.OutputBaseInstance, &c_.state.OutputBasePin,
                            &c_.state.OutputPinCount};
    // The Stepper order matches kNames and fields, and 1 + i is the command byte that sets that
    // field.
    const int i = static_cast<int>(stepper);
    const auto base = c_.StepBase(*fields[i], kNames[i]);
    if (!base) {
        return;
    }
    // The base pin's instance is an RV-C instance; the pins lie within the 80.
    constexpr auto kHold = limits::AtEnd::kHold;
    // The base instance steps within 1..kInstance, and the other two within 0..kOutputPins. Both
    // hold at the ends instead of wrapping.
    const limits::StepRule rule = stepper == Stepper::Base
                                      ? limits::StepRule{1, limits::kInstance, 1, kHold, kHold}
                                      : limits::StepRule{0, limits::kOutputPins, 1, kHold, kHold};
    c_.Send(Command(0xB5, 1 + i, static_cast<std::uint8_t>(*limits::Next(rule, *base, up))));
}

void OutputsCore::Preset(int index) const {
    const OutputPreset& p = kPresets[index];
    c_.Send(Built(kCommandDgn, {0xB5, p.base, p.basePin, p.count}));
}

void OutputTestCore::Open() {
    cursor_ = c_.state.OutputBaseInstance.value;
    countdown_ = 2;
}

bool OutputTestCore::Tick() {
    bool rebuild = false;
    // Counting down from Open's 2 or Toggle's 5, this returns true once and then waits 25 ticks.
    if (--countdown_ == 0) {
        rebuild = true;
        countdown_ = 25;
    }
    c_.Send(Built(kDcLoadCommand, {cursor_}));
    const int base = c_.state.OutputBaseInstance.value;
    const int count = c_.state.OutputPinCount.value;
    // The cursor walks down from the base and wraps back after the lowest accessible instance.
    // With base 20 and count 3 it requests 20, 19, 18, then 17 fails the test and it returns to
    // 20.
    --cursor_;
    if (static_cast<int>(cursor_) <= base - count) {
        cursor_ = static_cast<std::uint8_t>(base);
    }
    return rebuild;
}

std::vector<std::string> OutputTestCore::Lines() const {
    const int base = c_.state.OutputBaseInstance.value;
    const int count = c_.state.OutputPinCount.value;
    const int basePin = c_.state.OutputBasePin.value;
    std::vector<std::string> lines;
    // Lines run from the lowest instance up to the base, while the pin address n runs down. The
    // lowest instance therefore pairs with the highest pin, and the base pairs with basePin.
    int n = basePin + count - 1;
    for (int i = base - count + 1; i <= base; ++i, --n) {
        char where[48];
        // Pins 0 to 15 are on KV214, and higher pins are on WB750 number n / 16. For example, pin
        // 17 shows as "WB750 #1 Pin  1 [11]".
        if (n < 16) {
            std::snprintf(where, sizeof where, "KV214    Pin %2d [%02X]", n % 16, n);
        } else {
            std::snprintf(where, sizeof where, "WB750 #%1d Pin %2d [%02X]", n / 16, n % 16, n);
        }
        char line[128];
        if (i >= 0 && i < static_cast<int>(c_.state.DcLoad.size()) &&
            c_.state.DcLoad[i].received()) {
            std::snprintf(line, sizeof line, "%3d  %s Status = %3d [%4d]", i, where,
                          c_.state.DcLoad[i].value, c_.state.DcLoadUpdates[i]);
        } else {
            // No status table entry below instance 0, or none received.
            std::snprintf(line, sizeof line, "%3d  %s Status = --- [ ---]", i, where);
        }
        lines.push_back(line);
    }
    return lines;
}

void OutputTestCore::Toggle(int line) {
    const int base = c_.state.OutputBaseInstance.value;
    const int count = c_.state.OutputPinCount.value;
    const int instance = base - count + 1 + line;
    if (line < 0 || line >= count || instance < 0 || instance > base) {
        // A line below instance 0 names no load: cut to 8 bits it would
        // switch an unrelated one (-14 is 242).
        return;
    }
    const auto i = static_cast<std::uint8_t>(instance);
    const bool on = i < c_.state.DcLoad.size() && c_.state.DcLoad[i].value > 0;
    // A load with a level above 0 is sent level 0, and any other load is sent 200. The countdown
    // of 5 rebuilds the list five ticks later, so the new level can arrive first.
    c_.Send(Built(kDcLoadCommand, {i, 0xFF, static_cast<std::uint8_t>(on ? 0 : 200)}));
    countdown_ = 5;
}

}  // namespace qx::brisel
