/*
 * Runs the auto generator start dialogs: the main settings and demand view, one charger
 * criterion's window, the exerciser and the user switch. GenStartCore's Tick sends three queries
 * whenever its poll is due, and Refresh turns the module state, criteria and demand status into
 * check states and texts. Every stepper follows the same path: StepBase gives the module's last
 * reported value or stops, limits::Next computes the next value, and one command frame carries
 * only that value, with the other bytes 0xFF. AutoChargerCore picks its formats and scales from a
 * ChargerPresentation found by criterion number.
 */
#include "brisel/core/genstart.h"

#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

// Each row gives a label, a criterion number, four control ids and a last id. For criteria 1 to 5,
// 9 and 10 that last id matches the first field of a kPresentations entry. Rows are in dialog
// order, not number order, and Refresh fills its view rows in this same order.
constexpr CriterionRow kCriterionRows[] = {
    {"AutoCharger #1", 1, 1326, 1324, 1325, 1327, 1292},
    {"AutoCharger #2", 2, 1330, 1328, 1329, 1331, 1293},
    {"AutoTemp", 3, 1338, 1336, 1337, 1339, 1297},
    {"AC AutoBackup", 4, 1334, 1332, 1333, 1335, 1298},
    {"TopOff", 5, 1342, 1340, 1341, 1343, 1299},
    {"State-of-Charge", 9, 1358, 1356, 1357, 1359, 1315},
    {"SOC - TopOff", 10, 1362, 1360, 1361, 1363, 1317},
    {"Exerciser", 6, 1350, 1348, 1349, 1351, 1307},
    {"User Switch", 7, 1354, 1352, 1353, 1355, 1310},
    {"External Trigger", 8, 1346, 1344, 1345, 1347, 0},
};

// Worked example: an Auto Temperature trigger of 10000 reads 10000 × 0.05625 − 459.4 ≈ 103 Deg F.
// A State-of-Charge time of 12 reads 12 × 5 = 60 Sec.
constexpr ChargerPresentation kPresentations[] = {
    {1292, "Main Autocharger", 1, "%6.1f Min", 0.1f, "%6.2f V", 2, 0.05f, 0.0f},
    {1293, "Secondary Autocharger", 2, "%6.1f Min", 0.1f, "%6.2f V", 2, 0.05f, 0.0f},
    {1297, "Auto Temperature", 3, "%6.1f Min", 0.1f, "%6.0f Deg F", 18, 0.05625f, -459.4f},
    {1298, "Auto AC Backup", 4, "%6.1f Min", 0.1f, "%6.0f VAC", 10, 0.05f, 0.0f},
    {1299, "Topoff", 5, "%6.0f Min", 1.0f, "%6.2f V", 2, 0.05f, 0.0f},
    {1315, "State-of-Charge", 9, "%6.0f Sec", 5.0f, "%6.1f Pct", 2, 0.5f, 0.0f},
    {1317, "SOC Topoff", 10, "%6.0f Min", 1.0f, "%6.1f Pct", 2, 0.5f, 0.0f},
};

std::string Minutes(unsigned value) {
    return std::to_string(value) + " Min";
}

std::string MinutesText(const Word& field) {
    return ReceivedText(field, Minutes);
}

// Both hour and minute must have been reported. For example, 7 and 5 read "7:05".
std::string ClockText(const Byte& hour, const Byte& minute) {
    if (!hour.received() || !minute.received()) {
        return kNotReceived;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned{hour.value}, unsigned{minute.value});
    return text;
}

// The trigger word carries two bytes: the low byte is the start percent and the high byte is the
// stop percent.
std::uint8_t Lo(unsigned v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(unsigned v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::span<const CriterionRow> CriterionRows() {
    return kCriterionRows;
}

std::pair<std::uint8_t, std::uint8_t> QuietTimeStep(unsigned hour, unsigned minute, bool up) {
    const unsigned step = limits::kQuarterHour;
    // The time is handled as minutes of the day, so 22:30 is 1350. It is stepped with the
    // kQuarterHoursOfDay rule, cut down to a multiple of kQuarterHour, then split back so that
    // 1365 becomes 22 h 45 m.
    unsigned t = *limits::Next(limits::kQuarterHoursOfDay, (hour * 60 + minute) & 0xFFFF, up);
    t -= t % step;
    return {static_cast<std::uint8_t>(t / 60), static_cast<std::uint8_t>(t % 60)};
}

void GenStartCore::Tick() {
    // All three queries go out together, at most once per poll period.
    if (poll_.Due()) {
        c_.Send(Command(0xE7));
        c_.Send(RequestFor(kCriterionStatusDgn));
        c_.Send(Command(0x7E));
    }
}

GenStartCore::View GenStartCore::Refresh() const {
    const ModuleState& s = c_.state;
    View v;
    v.disableOnMovement = ReceivedText(s.DisableOnMovement, TwoBitText);
    const Byte& method = s.ChargeCompletionMethod;
    for (int k = 0; k < 6; ++k) {
        // The six charge-method boxes: for example, a reported method of 3 gives 0 0 0 1 0 0.
        // Before any report, every box is 2, and a value outside 0 to 5 ticks none.
        v.chargeMethod[k] = method.received() ? (method.value == k ? 1 : 0) : 2;
    }
    v.plusTime = MinutesText(s.PlusTime);
    v.maxRunTime = MinutesText(s.MaxRunTime);
    v.maxRunTimeLimit = MinutesText(s.MaxRunTimeLimit);
    for (std::size_t i = 0; i < std::size(kCriterionRows); ++i) {
        // The criterion is looked up by its number, so each view row matches its table row rather
        // than the criterion number.
        const AGSCriterion* criterion = criteria_[kCriterionRows[i].number];
        v.rows[i] = {CheckState(criterion->ArmStatus), CheckState(criterion->RunStatus)};
    }
    const GenDemandStatus& d = demand_;
    // The eight demand flags, in the order of the view's check boxes.
    const Byte* demand[] = {&d.Demand,        &d.ExternalActivity, &d.GeneratorLock,
                            &d.InQuietTime,   &d.InternalDemand,   &d.ManualOverride,
                            &d.NetworkDemand, &d.QuietTimeOverride};
    for (int i = 0; i < 8; ++i) {
        v.demand[i] = CheckState(*demand[i]);
    }
    v.qtBegin = ClockText(d.QuietTimeBeginHour, d.QuietTimeBeginMinute);
    v.qtEnd = ClockText(d.QuietTimeEndHour, d.QuietTimeEndMinute);
    v.minCycleTime = UnsignedText(d.MinCycleTime);
    // The dead band is in tenths: 25 reads " 2.5 deg C".
    v.deadBand = ReceivedText(criteria_.autoTemp.DeadBand,
                              [](unsigned band) { return Formatted("%4.1f deg C", band * 0.1); });
    v.pin6 = ChoiceText(s.Flags.InputPin6SafetyLock, "Safety Lock", "Thermostat");
    v.pin12 = ChoiceText(s.Flags.InputPin12SafetyLock, "Safety Lock", "Thermostat");
    return v;
}

void GenStartCore::Arm(std::uint8_t number, bool arm) const {
    c_.Send(CriterionCommand(number, arm ? 0xF4 : 0xF0));
}

void GenStartCore::TogglePin12() const {
    const Byte& pin = c_.state.Flags.InputPin12SafetyLock;
    // Nothing is sent until the pin's function has been reported, because the code byte depends on
    // the current value.
    if (!c_.Received(pin, "Input Pin 12 Function")) {
        return;
    }
    // The unlock frame goes first, ahead of the configuration change it applies to.
    c_.SendUnlock();
    c_.Send(
        Built(kCommandDgn, {0xC3, 0xFF, 0xFF, static_cast<std::uint8_t>(pin.value ? 0xF3 : 0xF7)}));
}

void GenStartCore::TogglePin6() const {
    const Byte& pin = c_.state.Flags.InputPin6SafetyLock;
    if (!c_.Received(pin, "Input Pin 6 Function")) {
        return;
    }
    c_.SendUnlock();
    c_.Send(
        Built(kCommandDgn, {0xC3, 0xFF, 0xFF, static_cast<std::uint8_t>(pin.value ? 0xFC : 0xFD)}));
}

void GenStartCore::SetChargeMethod(int method) const {
    // The method fills the low nibble under a fixed 0xF high nibble, so method 2 sends 0xF2. Only
    // the low four bits of method are kept.
    c_.Send(
        Built(kCommandDgn, {0xF2, 0xFF, 0xFF, static_cast<std::uint8_t>(0xF0 | (method & 0x0F))}));
}

void GenStartCore::QuietTime(bool begin, bool up) const {
    const GenDemandStatus& d = demand_;
    const Byte& hour = begin ? d.QuietTimeBeginHour : d.QuietTimeEndHour;
    const Byte& minute = begin ? d.QuietTimeBeginMinute : d.QuietTimeEndMinute;
    const char* name = begin ? "QT Begin" : "QT End";
    const auto baseHour = c_.StepBase(hour, name);
    // The minute is consulted only once the hour is known.
    const auto baseMinute = baseHour ? c_.StepBase(minute, name) : std::nullopt;
    if (!baseHour || !baseMinute) {
        return;
    }
    const auto [h, m] = QuietTimeStep(*baseHour, *baseMinute, up);
    SentFrame frame = Built(0x1FEFF, {});
    // The begin time goes into bytes 2 and 3 and the end time into bytes 4 and 5. Every other byte
    // of the frame stays 0xFF.
    frame.data[begin ? 2 : 4] = h;
    frame.data[begin ? 3 : 5] = m;
    c_.Send(frame);
}

void GenStartCore::QtBegin(bool up) const {
    QuietTime(true, up);
}

void GenStartCore::QtEnd(bool up) const {
    QuietTime(false, up);
}

void GenStartCore::MinCycle(bool up) const {
    const Byte& cycle = demand_.MinCycleTime;
    const auto base = c_.StepBase(cycle, "Min Cycle Time");
    if (!base) {
        return;
    }
    constexpr limits::StepRule kRule{0, limits::kByte - 1, 1, limits::AtEnd::kRound};
    const unsigned next = *limits::Next(kRule, *base, up);
    SentFrame frame = Built(0x1FEFF, {});
    frame.data[6] = static_cast<std::uint8_t>(next);
    // The asked-for value is noted before the frame goes out, because the sender ties a note to
    // the next setting it sends.
    c_.Asking(cycle, static_cast<std::uint8_t>(next), [](unsigned m) { return std::to_string(m); });
    c_.Send(frame);
}

void GenStartCore::DisableOnMovement(bool on) const {
    // Byte 3 is 0xDF to turn it on and 0xCF to turn it off, under the same 0xF2 code that
    // SetChargeMethod uses.
    c_.Send(Built(kCommandDgn, {0xF2, 0xFF, 0xFF, static_cast<std::uint8_t>(on ? 0xDF : 0xCF)}));
}

// Shared by the three word settings. The value stays within 0 to wrap − 1, moves by step and
// rounds at the ends, and goes little-endian into data[at] and data[at + 1] under the given code.
void GenStartCore::StepWord(const Word& setting, const char* name, std::uint8_t code, int at,
                            unsigned step, unsigned wrap, bool up) const {
    const auto base = c_.StepBase(setting, name);
    if (!base) {
        return;
    }
    const auto next = static_cast<std::uint16_t>(
        *limits::Next({0, wrap - 1, step, limits::AtEnd::kRound}, *base, up));
    SentFrame frame = Command(code);
    PutWord(frame, at, next);
    c_.Asking(setting, next, Minutes);
    c_.Send(frame);
}

void GenStartCore::MaxRunTime(bool up) const {
    StepWord(c_.state.MaxRunTime, "Max Run Time", 0xF2, 1, limits::kRunTimeStep, limits::kWord, up);
}

void GenStartCore::MaxRunTimeLimit(bool up) const {
    StepWord(c_.state.MaxRunTimeLimit, "Max Run Time Limit", 0x7E, 1, limits::kRunTimeStep,
             limits::kWord, up);
}

void GenStartCore::PlusTime(bool up) const {
    // Plus Time goes into bytes 6 and 7 of the same 0xF2 command that carries Max Run Time in
    // bytes 1 and 2, and it stays below a day's minutes.
    StepWord(c_.state.PlusTime, "Plus Time", 0xF2, 6, limits::kPlusTimeStep, limits::kMinutesPerDay,
             up);
}

void GenStartCore::DeadBand(bool up) const {
    const Byte& band = criteria_.autoTemp.DeadBand;
    const auto base = c_.StepBase(band, "AutoTemp Dead Band");
    if (!base) {
        return;
    }
    // Round to 0 past the top; stops at 0.
    constexpr limits::StepRule kRule{0, limits::kByte, 1, limits::AtEnd::kWrap};
    const unsigned next = *limits::Next(kRule, *base, up);
    // Criterion 3 is AutoTemp in the row table, and the dead band goes into byte 7.
    SentFrame frame = CriterionCommand(3);
    frame.data[2] = 3;
    frame.data[7] = static_cast<std::uint8_t>(next);
    c_.Send(frame);
}

// A linear search by criterion number. Criteria with no presentation, such as 6, 7 and 8, give
// nullptr.
const ChargerPresentation* PresentationFor(std::uint8_t number) {
    for (const auto& p : kPresentations) {
        if (p.number == number) {
            return &p;
        }
    }
    return nullptr;
}

bool AutoChargerCore::Enabled(Group group) const {
    // State-of-Charge (9) shows start and stop percents. SOC Topoff (10) shows only the start
    // percent. Every other criterion shows only the trigger.
    switch (p_.number) {
        case 9:
            return group != Group::Trigger;
        case 10:
            return group == Group::StartPercent;
        default:
            return group == Group::Trigger;
    }
}

AutoChargerCore::View AutoChargerCore::Refresh() const {
    View v;
    v.instance = UnsignedText(criterion_.Instance);
    v.time = ReceivedText(criterion_.Time, [this](std::uint8_t time) {
        return Formatted(p_.timeFormat, time * p_.timeScale);
    });
    // Until the trigger is reported, all three texts read not received, even the ones that are
    // disabled. Once it is reported, the disabled ones stay empty.
    if (!criterion_.Trigger.received()) {
        v.startPercent = v.stopPercent = v.trigger = kNotReceived;
        return v;
    }
    const unsigned trigger = criterion_.Trigger.value;
    auto scaled = [this](unsigned raw) {
        return Formatted(p_.triggerFormat,
                         static_cast<float>(raw) * p_.triggerScale + p_.triggerOffset);
    };
    if (Enabled(Group::StartPercent)) {
        // For example, a trigger of 0x5028 shows a start of 0x28 = 40 × 0.5 = "20.0 Pct" and a
        // stop of 0x50 = 80 × 0.5 = "40.0 Pct".
        v.startPercent = scaled(Lo(trigger));
    }
    if (Enabled(Group::StopPercent)) {
        v.stopPercent = scaled(Hi(trigger));
    }
    if (Enabled(Group::Trigger)) {
        v.trigger = scaled(trigger);
    }
    return v;
}

void AutoChargerCore::Instance(bool up) const {
    const auto base = c_.StepBase(criterion_.Instance, "Instance");
    if (!base) {
        return;
    }
    // 0 to the highest instance, round in both directions.
    constexpr limits::StepRule kRule{0, limits::kInstance, 1, limits::AtEnd::kWrap,
                                     limits::AtEnd::kWrap};
    SentFrame frame = Frame();
    // The instance goes into byte 3 and wraps at both ends of its range.
    frame.data[3] = static_cast<std::uint8_t>(*limits::Next(kRule, *base, up));
    c_.Send(frame);
}

void AutoChargerCore::Trigger(bool up) const {
    const auto base = c_.StepBase(criterion_.Trigger, "Trigger");
    if (!base) {
        return;
    }
    // The whole word moves by the presentation's trigger step, within 0 to limits::kWord.
    const unsigned next = *limits::Next({0, limits::kWord, p_.triggerStep}, *base, up);
    SentFrame frame = Frame();
    PutWord(frame, 4, static_cast<std::uint16_t>(next));
    c_.Send(frame);
}

void AutoChargerCore::Time(bool up) const {
    const auto base = c_.StepBase(criterion_.Time, "Time");
    if (!base) {
        return;
    }
    // The time is stepped among limits::kChargerTimeSteps, pulled in from above, and goes into
    // byte 6.
    constexpr limits::StepRule kRule{.lowest = 0,
                                     .highest = limits::kChargerTime,
                                     .pullIn = limits::PullIn::kFromAbove,
                                     .stepsFrom = limits::kChargerTimeSteps};
    const unsigned next = *limits::Next(kRule, *base, up);
    SentFrame frame = Frame();
    frame.data[6] = static_cast<std::uint8_t>(next);
    c_.Send(frame);
}

void AutoChargerCore::StartPercent(bool up) const {
    const auto base = c_.StepBase(criterion_.Trigger, "Start Percent");
    if (!base) {
        return;
    }
    SentFrame frame = Frame();
    // Only the low byte of the reported trigger is stepped, and it goes into byte 4. The stop
    // percent below uses the high byte and byte 5.
    frame.data[4] = static_cast<std::uint8_t>(*limits::Next(PercentRule(), Lo(*base), up));
    c_.Send(frame);
}

void AutoChargerCore::StopPercent(bool up) const {
    const auto base = c_.StepBase(criterion_.Trigger, "Stop Percent");
    if (!base) {
        return;
    }
    SentFrame frame = Frame();
    frame.data[3] = 1;
    frame.data[5] = static_cast<std::uint8_t>(*limits::Next(PercentRule(), Hi(*base), up));
    c_.Send(frame);
}

ExerciserCore::View ExerciserCore::Refresh() const {
    View v;
    for (int i = 0; i < 7; ++i) {
        // A day reads ticked only for a value of 1, clear for any other reported value, and 2
        // before any report.
        v.days[i] = e_.Days[i].received() ? (e_.Days[i].value == 1 ? 1 : 0) : 2;
    }
    // The run time counts fives of minutes: 6 reads "30 Min".
    v.runTime = ReceivedText(e_.RunTime, [](unsigned fives) { return Minutes(fives * 5u); });
    v.startTime = ClockText(e_.StartHour, e_.StartMinute);
    return v;
}

void ExerciserCore::ToggleDay(int day) const {
    if (day < 0 || day > 6 || !c_.Received(e_.Days[day], kDayNames[day])) {
        return;
    }
    // Each day takes two bits, four days to a byte. Day 5 uses byte 4, bit 2, and setting it to 1
    // sends ~(3 << 2) | (1 << 2) = 0xF7. The other days' bits stay all ones.
    const int bit = 2 * (day % 4);
    const std::uint8_t target = e_.Days[day].value == 0 ? 1 : 0;
    SentFrame frame = CriterionCommand(6);
    frame.data[3 + day / 4] = static_cast<std::uint8_t>(~(3u << bit) | (target << bit));
    c_.Send(frame);
}

void ExerciserCore::StartTime(bool up) const {
    const auto hour = c_.StepBase(e_.StartHour, "Start Time");
    const auto minute = hour ? c_.StepBase(e_.StartMinute, "Start Time") : std::nullopt;
    if (!hour || !minute) {
        return;
    }
    const unsigned from = (*hour * 60u + *minute) & 0xFFFF;
    // Stepping up moves by kQuarterHour across the day, while stepping down uses the
    // kQuarterHoursOfDay rule. The result goes into bytes 5 and 6 as hour and minute.
    const unsigned t =
        up ? *limits::Next({0, limits::kMinutesPerDay - 1, limits::kQuarterHour}, from, true)
           : *limits::Next(limits::kQuarterHoursOfDay, from, false);
    SentFrame frame = CriterionCommand(6);
    frame.data[5] = static_cast<std::uint8_t>(t / 60);
    frame.data[6] = static_cast<std::uint8_t>(t % 60);
    c_.Send(frame);
}

void ExerciserCore::RunTime(bool up) const {
    const auto base = c_.StepBase(e_.RunTime, "Run Time");
    if (!base) {
        return;
    }
    SentFrame frame = CriterionCommand(6);
    // The run time, in the same fives as Refresh shows, goes into byte 7.
    frame.data[7] = static_cast<std::uint8_t>(*limits::Next({0, limits::kByte}, *base, up));
    c_.Send(frame);
}

std::string UserSwitchCore::DelayText() const {
    // The delay counts quarter seconds: 6 reads " 1.50 sec".
    return ReceivedText(u_.Delay,
                        [](unsigned quarters) { return Formatted("%5.2f sec", quarters * 0.25); });
}

void UserSwitchCore::Delay(bool up) const {
    const auto base = c_.StepBase(u_.Delay, "Activation Delay");
    if (!base) {
        return;
    }
    SentFrame frame = CriterionCommand(7);
    // The delay goes into byte 3 of criterion 7's command.
    frame.data[3] = static_cast<std::uint8_t>(*limits::Next({0, limits::kByte}, *base, up));
    c_.Send(frame);
}

}  // namespace qx::brisel
