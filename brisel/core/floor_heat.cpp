/*
 * Shows and commands floor heat. Refresh builds the texts of two zones and four schedule periods
 * from ModuleState, and Tick also polls when poll_ is due. Each stepper sends one frame stepped
 * from its field's StepBase, and records the asked value before sending where the field supports
 * it. ToggleDualSensor sends the new input and arms a module reset. Service sends that reset once
 * kResetDelayMs has passed, or FlushReset drops it with a log entry if the link was lost in
 * between.
 */
#include "brisel/core/floor_heat.h"

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"
#include "toolkit/values/value_text.h"

namespace qx::brisel {

namespace {

constexpr std::uint32_t kFloorHeatCommand = 0x1FEFB;
constexpr std::uint32_t kModuleReset = 0x17FFA;
constexpr std::uint8_t kFloorHeatSettingsCode = 0xE5;

// Where a schedule period's setting and begin time live in ModuleState, and which command code and
// data byte carry each of them.
struct PeriodPlace {
    const char* name;
    Word ModuleState::*setting;
    std::uint8_t settingCode;
    int settingByte;
    Byte ModuleState::*hour;
    Byte ModuleState::*minute;
    std::uint8_t beginCode;
    int beginByte;
};

// Indexed by the value of Period through PeriodPlaceOf, and walked in order by Refresh's four
// slots, so its order must match the enum.
constexpr PeriodPlace kPeriods[] = {
    {"Day/Morning", &ModuleState::DayMorningSetting, 0xE5, 1, &ModuleState::DayMorningBeginHour,
     &ModuleState::DayMorningBeginMinute, 0xE6, 1},
    {"Night/Away", &ModuleState::NightAwaySetting, 0xE5, 3, &ModuleState::NightAwayBeginHour,
     &ModuleState::NightAwayBeginMinute, 0xE6, 3},
    {"Evening", &ModuleState::EveningSetting, 0xBC, 1, &ModuleState::EveningBeginHour,
     &ModuleState::EveningBeginMinute, 0xBD, 1},
    {"Night", &ModuleState::NightSetting, 0xBC, 3, &ModuleState::NightBeginHour,
     &ModuleState::NightBeginMinute, 0xBD, 3},
};

const PeriodPlace& PeriodPlaceOf(FloorHeatCore::Period period) {
    return kPeriods[static_cast<int>(period)];
}

std::uint8_t InstanceOf(FloorHeatCore::Zone zone) {
    // Main is instance 1; the other zone is instance 2.
    return zone == FloorHeatCore::Zone::Main ? 1 : 2;
}

std::string DwellText(const Byte& dwell) {
    // The raw dwell counts fives, so raw 3 shows as "15".
    return ReceivedText(dwell, [](unsigned v) { return std::to_string(v * 5u); });
}

std::string TemperatureText(const Word& raw) {
    return ReceivedText(raw, FloorTemperatureText);
}

}  // namespace

std::string FloorTemperatureText(std::uint16_t raw) {
    // Raw units of 1/32 with 273 taken off, then scaled by 1.8 and offset by 32. For example, raw
    // 9376 gives 293.0, then 20.0, then "  68.0 F".
    return qx::values::FormatC("%6.1f F", (raw * 0.03125 - 273.0) * 1.8 + 32.0);
}

std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute) {
    if (hour > 23 || minute > 59) {
        // The module marks a period that is switched off with hour 24 and
        // minute 60: no time of day.
        return "--:--";
    }
    // 12:05 shows as "12:05 PM", 13:05 as "1:05 PM" and 0:30 as "12:30 AM".
    if (hour == 12) {
        return qx::values::FormatC("12:%02u PM", unsigned{minute});
    }
    if (hour > 12) {
        return qx::values::FormatC("%u:%02u PM", hour - 12u, unsigned{minute});
    }
    if (hour == 0) {
        return qx::values::FormatC("12:%02u AM", unsigned{minute});
    }
    return qx::values::FormatC("%u:%02u AM", unsigned{hour}, unsigned{minute});
}

FloorHeatCore::View FloorHeatCore::Refresh() const {
    const ModuleState& s = c_.state;
    View v;
    // Zone 0 is Main, matching how SetPoint indexes FloorHeatStatus.
    for (int k = 0; k < 2; ++k) {
        const FloorHeatZoneRecord& z = s.FloorHeatStatus[k];
        ZoneView& zone = v.zones[k];
        zone.mode = ChoiceText(z.Mode, "Manual", "Auto");
        zone.status = ReceivedText(z.Status, TwoBitText);
        zone.scheduling = ReceivedText(z.Scheduling, TwoBitText);
        zone.temperature = TemperatureText(z.Temperature);
        zone.setPoint = TemperatureText(z.SetPoint);
        v.setPointKnown[k] = z.SetPoint.received();
    }
    v.dwellKnown = {s.MainDwell.received(), s.SecondaryDwell.received()};
    v.zones[0].element = ReceivedText(s.FloorHeatMainElement, TwoBitText);
    v.zones[1].element = ReceivedText(s.FloorHeatSecondaryElement, TwoBitText);
    v.zones[0].dwell = DwellText(s.MainDwell);
    v.zones[1].dwell = DwellText(s.SecondaryDwell);
    for (int p = 0; p < 4; ++p) {
        const PeriodPlace& place = kPeriods[p];
        const Byte& hour = s.*place.hour;
        const Byte& minute = s.*place.minute;
        // A begin time is shown only when both its hour and its minute are current. Otherwise it
        // shows the not-received text.
        v.begin[p] = hour.received() && minute.received()
                         ? FormatScheduleTime(hour.value, minute.value)
                         : kNotReceived;
        v.setting[p] = TemperatureText(s.*place.setting);
        v.beginKnown[p] = hour.received() && minute.received();
        v.settingKnown[p] = (s.*place.setting).received();
    }
    v.adcCounts = UnsignedText(s.FloorHeatAdcCounts);
    v.dualSensor = CheckState(s.DualSensorInput);
    return v;
}

FloorHeatCore::View FloorHeatCore::Tick() {
    View v = Refresh();
    if (poll_.Due()) {
        c_.Send(brisel::Command(0xE4));
        c_.Send(brisel::Command(0xEB));
    }
    return v;
}

void FloorHeatCore::ZoneCommand(Zone zone, Action action) const {
    // Indexed by the value of Action, so the order must match that enum. Data byte 0 carries the
    // instance.
    static constexpr std::uint8_t kFields[] = {0xF5, 0xF1, 0xF4, 0xDF, 0xCF};
    c_.Send(Built(kFloorHeatCommand, {InstanceOf(zone), kFields[static_cast<int>(action)]}));
}

void FloorHeatCore::SetPoint(Zone zone, bool up) const {
    const Word& setPoint = c_.state.FloorHeatStatus[static_cast<int>(zone)].SetPoint;
    const auto base =
        c_.StepBase(setPoint, zone == Zone::Main ? "Main Set Point" : "Secondary Set Point");
    // With no usable base, nothing is sent.
    if (!base) {
        return;
    }
    const auto next = static_cast<std::uint16_t>(*limits::Next(kSetpointRule, *base, up));
    // Byte 0 is the instance, and the stepped set point goes as a word at byte 2.
    SentFrame frame = Built(kFloorHeatCommand, {InstanceOf(zone)});
    PutWord(frame, 2, next);
    // The asked value is recorded before sending, so a second press before the module answers
    // steps on from it.
    c_.Asking(setPoint, next, FloorTemperatureText);
    c_.Send(frame);
}

void FloorHeatCore::Setting(Period period, bool up) const {
    const PeriodPlace& place = PeriodPlaceOf(period);
    const Word& setting = c_.state.*place.setting;
    const auto base = c_.StepBase(setting, (std::string(place.name) + " Setting").c_str());
    if (!base) {
        return;
    }
    const auto next = static_cast<std::uint16_t>(*limits::Next(kSetpointRule, *base, up));
    SentFrame frame = brisel::Command(place.settingCode);
    PutWord(frame, place.settingByte, next);
    c_.Asking(setting, next, FloorTemperatureText);
    c_.Send(frame);
}

void FloorHeatCore::Begin(Period period, bool up) const {
    const PeriodPlace& place = PeriodPlaceOf(period);
    const Byte& hour = c_.state.*place.hour;
    const Byte& minute = c_.state.*place.minute;
    const std::string what = std::string(place.name) + " Begin";
    const auto h = c_.StepBase(hour, what.c_str());
    // The minute is looked up only when the hour has a base.
    const auto m = h ? c_.StepBase(minute, what.c_str()) : std::nullopt;
    if (!h || !m) {
        return;
    }
    // Minutes since midnight: "+" goes round at midnight, "-" stops there.
    const unsigned t = *limits::Next(limits::kQuarterHoursRoundMidnight, *h * 60u + *m, up);
    SentFrame frame = brisel::Command(place.beginCode);
    // The stepped time is split back into hour and minute bytes. For example, 465 minutes gives 7
    // and 45.
    frame.data[place.beginByte] = static_cast<std::uint8_t>(t / 60);
    frame.data[place.beginByte + 1] = static_cast<std::uint8_t>(t % 60);
    c_.Send(frame);
}

void FloorHeatCore::Disable(Period period) const {
    const PeriodPlace& place = PeriodPlaceOf(period);
    SentFrame frame = brisel::Command(place.beginCode);
    // The same off marker that FormatScheduleTime shows as "--:--".
    frame.data[place.beginByte] = 24;
    frame.data[place.beginByte + 1] = 60;
    c_.Send(frame);
}

void FloorHeatCore::Dwell(Zone zone, bool up) const {
    const bool main = zone == Zone::Main;
    const Byte& dwell = main ? c_.state.MainDwell : c_.state.SecondaryDwell;
    const auto base = c_.StepBase(dwell, main ? "Main Dwell" : "Secondary Dwell");
    if (!base) {
        return;
    }
    SentFrame frame = brisel::Command(kFloorHeatSettingsCode);
    // Main dwell goes in byte 5 and secondary dwell in byte 6, stepped within 0 and kByte. The
    // asked value is recorded in the same units of five.
    frame.data[main ? 5 : 6] =
        static_cast<std::uint8_t>(*limits::Next({0, limits::kByte}, *base, up));
    c_.Asking(dwell, frame.data[main ? 5 : 6],
              [](unsigned fives) { return std::to_string(fives * 5u); });
    c_.Send(frame);
}

void FloorHeatCore::ToggleDualSensor() {
    // A second toggle while a reset is pending does nothing. So does a toggle with no current
    // input to invert.
    if (resetPending_ || !c_.Received(c_.state.DualSensorInput, "Dual Sensor Input")) {
        return;
    }
    SentFrame frame = brisel::Command(kFloorHeatSettingsCode);
    frame.data[7] = c_.state.DualSensorInput.value == 0 ? 0xFD : 0xFC;
    c_.Send(frame);
    resetPending_ = true;
    // The reset is only armed here. Service sends it once this moment passes, and losses_ is the
    // baseline that tells whether the link was lost meanwhile.
    resetDue_ = clock_.MonotonicMs() + kResetDelayMs;
    losses_ = c_.sender.LinkLosses();
}

bool FloorHeatCore::Service() {
    // Either a link loss or the due time settles the pending reset. Returns true while it is still
    // pending.
    if (resetPending_ && (c_.sender.LinkLosses() != losses_ || clock_.MonotonicMs() >= resetDue_)) {
        FlushReset();
    }
    return resetPending_;
}

std::uint64_t FloorHeatCore::MsUntilReset() const {
    const std::uint64_t now = clock_.MonotonicMs();
    // Zero when no reset is pending or its time has already come.
    return resetPending_ && now < resetDue_ ? resetDue_ - now : 0;
}

void FloorHeatCore::FlushReset() {
    // The link was lost after the toggle, so the reset is dropped and logged, not sent later.
    if (resetPending_ && c_.sender.LinkLosses() != losses_) {
        resetPending_ = false;
        c_.log(
            qx::toolkit::NotSentOnLinkLoss("Floor heat: the module reset after Dual Sensor Input",
                                           "reset", c_.sender.LastLinkLoss()));
        return;
    }
    if (resetPending_) {
        // The general reset addressed to the module: the new input takes
        // effect once it restarts.
        c_.Send(Built(kModuleReset, {0xFD}));
        // The reset is reported to the sender after it goes out, and the pending flag clears so
        // that it is sent only once.
        c_.sender.ModuleResetSent();
        resetPending_ = false;
    }
}

}  // namespace qx::brisel
