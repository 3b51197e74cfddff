/*
 * Turns the water heater dialog's ticks and clicks into module frames and status texts. Each Tick
 * sends the flag query, adds the settings query only while the module reports the feature on, and
 * then builds every View text from the ModuleState that the DialogContext shares. Mode sends one
 * built frame. The three steppers share SendStep, which reads the current value through StepBase,
 * computes the next one with the field's step rule and sends it in a single data byte.
 */
#include "brisel/core/water_heater.h"

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

constexpr std::uint32_t kWaterHeaterCommand = 0x1FFF6;

// An unknown mode byte is shown with its number rather than hidden: a 7 gives "Error [7]".
std::string ModeText(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return "Off";
        case 1:
            return "Gas";
        case 2:
            return "Electric";
        case 3:
            return "Gas+Elec";
        default:
            return "Error [" + std::to_string(mode) + "]";
    }
}

// "+" goes round from 249 to 0 as the module's byte counter does; "-"
// stops at `floor`.
constexpr limits::StepRule StepRule(std::uint8_t floor) {
    return {floor, limits::kByte - 1, 1, limits::AtEnd::kRound};
}

void SendStep(const DialogContext& c, const Byte& field, const char* what, int byte, bool up,
              std::uint8_t floor) {
    // When StepBase gives no value, the click sends nothing at all.
    const auto base = c.StepBase(field, what);
    if (!base) {
        return;
    }
    // The frame is built from the same Command(0xB3) that Tick sends as its settings query. Only
    // the stepped byte is set here; the other data bytes stay as Command made them.
    SentFrame frame = Command(0xB3);
    // With Ignition Time at 1 (floor 1), "-" gives 1 again. With Max Retries at 0 (floor 0), "-"
    // stays at 0.
    frame.data[byte] = static_cast<std::uint8_t>(*limits::Next(StepRule(floor), *base, up));
    c.Asking(field, frame.data[byte], [](unsigned v) { return std::to_string(v); });
    c.Send(frame);
}

}  // namespace

WaterHeaterCore::View WaterHeaterCore::Tick() {
    c_.Send(Command(0xF4));
    View v;
    const ModuleState& s = c_.state;
    const Byte& feature = s.Flags.WaterHeater;
    // Greyed only once the module said the feature is off.
    v.modesEnabled = !feature.received() || feature.value != 0;
    // The settings query goes out only while the received flag is nonzero. Until the flag arrives,
    // both texts read kNotReceived.
    if (!feature.received()) {
        v.mode = v.ignition = kNotReceived;
    } else if (feature.value != 0) {
        c_.Send(Command(0xB3));
        v.mode = ReceivedText(s.WaterHeaterStatus.OperatingMode, ModeText);
        v.ignition = ChoiceText(s.WaterHeaterStatus.IgnitionFault, "Fault", "Ok");
    } else {
        v.mode = v.ignition = "Disabled";
    }
    // The three stepper values are shown whatever the flag says.
    v.ignitionTime = UnsignedText(s.IgnitionTime);
    v.maxRetries = UnsignedText(s.MaxRetries);
    v.pause = UnsignedText(s.PauseBetweenRetries);
    return v;
}

void WaterHeaterCore::Mode(std::uint8_t mode) const {
    // The mode byte goes out as given, after a leading 0x01 data byte.
    c_.Send(Built(kWaterHeaterCommand, {0x01, mode}));
}

void WaterHeaterCore::IgnitionTime(bool up) const {
    // Each stepper writes its own data byte: 1 here, 2 for Max Retries and 3 for Pause. Only Max
    // Retries may step down to 0.
    SendStep(c_, c_.state.IgnitionTime, "Ignition Time", 1, up, 1);
}

void WaterHeaterCore::MaxRetries(bool up) const {
    SendStep(c_, c_.state.MaxRetries, "Max Retries", 2, up, 0);
}

void WaterHeaterCore::Pause(bool up) const {
    SendStep(c_, c_.state.PauseBetweenRetries, "Pause Between Retries", 3, up, 1);
}

}  // namespace qx::brisel
