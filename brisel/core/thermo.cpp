/*
 * Turns the module state held in the dialog context into the texts of the thermometer and heat
 * control dialog, and turns its button presses into command frames. A fixed table lists the rows
 * in display order, each with its zone, its control numbers and the feature gate that decides
 * whether Refresh shows its values or "N/A". Each stepper gets its base from StepBase, which
 * yields nothing until the field is reported, and computes the next value under a
 * limits::StepRule. It then records the request with Asking (and Ask, except for the target) and
 * sends one frame. Poll keeps a counter so that successive calls rotate through three thermostat
 * queries.
 */
#include "brisel/core/thermo.h"

#include <algorithm>
#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"
#include "toolkit/values/value_text.h"

namespace qx::brisel {

namespace {

// Row order is the index order of View's arrays, and zone -1 is the thermostat target. A 0 in a
// control column means the row has none, which is why Battery shows an ambient reading but has no
// ambient steppers.
constexpr ZoneRow kZoneRows[] = {
    {"Internal", 0, 1177, 1184, 1189, 1455, 1456, 1457, ZoneGate::Thermometer},
    {"External", 1, 1178, 1185, 1190, 1458, 1459, 1460, ZoneGate::Thermometer},
    {"External", 2, 1179, 1186, 1191, 1461, 1462, 1463, ZoneGate::Thermometer},
    {"External", 3, 1180, 1187, 1192, 1464, 1465, 1466, ZoneGate::Thermometer},
    {"Tile/Bay", 4, 1181, 1188, 1193, 1467, 1468, 1469, ZoneGate::Thermometer},
    {"Battery", 6, 1183, 0, 0, 1473, 1474, 1475, ZoneGate::Battery},
    {"Door Lock (Bay)", 7, 0, 0, 0, 1218, 1223, 1224, ZoneGate::Always},
    {"Block Heater", 8, 0, 0, 0, 1233, 1225, 1226, ZoneGate::BlockHeater},
    {"TStat", 5, 1182, 0, 0, 1470, 1471, 1472, ZoneGate::HeatControl},
    {"TStat Target (If not one of the above.)", -1, 0, 0, 0, 1285, 1286, 1287,
     ZoneGate::HeatControl},
};

// Shown for a row or field whose feature gate is off.
const char* const kNA = "N/A";

// Starts a thermostat frame with only the instance byte set; callers write their values into later
// bytes.
SentFrame ThermostatFrame(std::uint32_t dgn, std::uint8_t instance) {
    return Built(dgn, {instance});
}

}  // namespace

std::span<const ZoneRow> ZoneRows() {
    return kZoneRows;
}

std::string TemperatureText(unsigned raw) {
    return qx::values::FormatC("%6.1f F", (raw * 0.03125 - 273) * 1.8 + 32);
}

std::string ReadingText(const Word& reading) {
    // Before the first reading the raw 0 would read as absolute zero.
    return ReceivedText(reading, TemperatureText);
}

// Raw is in tenths of a degree, so 15 shows as "   1.5 C".
std::string DeadBandText(unsigned raw) {
    return qx::values::FormatC("%6.1f C", raw * 0.1);
}

// Decides from the flags' current values whether a row is shown. Battery rows need any of three
// battery flags. The block heater and heat control gates need exactly 1, unlike the thermometer's
// any nonzero value.
bool ThermoCore::Shown(ZoneGate gate) const {
    const FeatureFlags& f = c_.state.Flags;
    switch (gate) {
        case ZoneGate::Thermometer:
            return f.Thermometer.value != 0;
        case ZoneGate::Battery:
            return f.EliteBattery.value != 0 || f.ValenceBms.value != 0 || f.RecBattery.value != 0;
        case ZoneGate::Always:
            return true;
        case ZoneGate::BlockHeater:
            return f.BlockHeater.value == 1;
        case ZoneGate::HeatControl:
            return f.HeatControl.value == 1;
    }
    // Reached only by a value outside the enum.
    return false;
}

void ThermoCore::Poll() {
    // The counter advances before use, so the first call asks 0x1FFE0, then 0x1FFE3, then 0x1FEF9,
    // and then starts round again.
    pollCounter_ = (pollCounter_ + 1) % 3;
    static const std::uint32_t kDgns[] = {0x1FEF9, 0x1FFE0, 0x1FFE3};
    // The instance is sent whether or not it has been reported.
    c_.Send(ThermostatFrame(kDgns[pollCounter_], c_.state.TempZone[5].Instance.value));
}

ThermoCore::View ThermoCore::Refresh() const {
    const ModuleState& s = c_.state;
    View v;
    for (std::size_t i = 0; i < std::size(kZoneRows); ++i) {
        const ZoneRow& row = kZoneRows[i];
        const bool shown = Shown(row.gate);
        // The target row has no zone, so it takes its instance from the target flag instead.
        const Byte& instance = row.zone < 0 ? s.Flags.TstatTarget : s.TempZone[row.zone].Instance;
        v.instance[i] =
            shown ? ReceivedText(instance, [](unsigned n) { return std::to_string(n); }) : kNA;
        // Rows without an ambient column keep an empty string.
        if (row.ambientEdit != 0) {
            v.ambient[i] = shown ? ReadingText(s.TempZone[row.zone].Ambient) : kNA;
        }
    }
    const TempZoneRecord& t = s.TempZone[5];
    const bool heat = Shown(ZoneGate::HeatControl);
    // Cooling has no ZoneGate and is read straight from its flag.
    const bool cool = s.Flags.CoolControl.value == 1;
    v.heatSetpoint = heat ? ReadingText(t.SetpointHeat) : kNA;
    v.heatDeadBand = heat ? ReceivedText(t.FurnaceDeadBand, DeadBandText) : kNA;
    v.coolSetpoint = cool ? ReadingText(t.SetpointCool) : kNA;
    v.coolDeadBand = cool ? ReceivedText(t.AcDeadBand, DeadBandText) : kNA;
    // Any nonzero furnace output level reads On, and only mode 2 reads Auto, with anything else
    // Off.
    v.status = heat ? ReceivedText(t.FurnaceOutputLevel,
                                   [](unsigned level) { return level != 0 ? "On" : "Off"; })
                    : kNA;
    v.mode = heat ? ReceivedText(t.ThermostatMode,
                                 [](unsigned mode) { return mode == 2 ? "Auto  " : "Off"; })
                  : kNA;
    return v;
}

namespace {

// An instance goes round 1 to 250 on "+"; on "-" 1 goes to 0, the module's
// own count, and 0 round to 250.
constexpr limits::StepRule kZoneInstanceUp{1, limits::kInstance, 1, limits::AtEnd::kCycle};
constexpr limits::StepRule kZoneInstanceDown{0, limits::kInstance, 1, limits::AtEnd::kStop,
                                             limits::AtEnd::kCycle};

}  // namespace

void ThermoCore::Instance(const ZoneRow& row, bool up) const {
    // The target row is stepped by Target, which builds a different frame and may send an unlock
    // first.
    if (row.zone < 0) {
        Target(up);
        return;
    }
    Byte& instance = c_.state.TempZone[row.zone].Instance;
    // Until the instance is reported, StepBase yields nothing and the press sends nothing; the
    // tests see a log line instead.
    const auto base = c_.StepBase(instance, row.label);
    if (!base) {
        return;
    }
    const auto n = *limits::Next(up ? kZoneInstanceUp : kZoneInstanceDown, *base, up);
    c_.Asking(instance, static_cast<std::uint8_t>(n), [](unsigned i) { return std::to_string(i); });
    // Ask records the requested value as the next press's base while the shown value waits for the
    // module, so repeated presses keep stepping.
    instance.Ask(static_cast<std::uint8_t>(n));
    // Byte 2 is the zone plus one, so zone 0 goes as 1.
    c_.Send(Built(kCommandDgn, {0x02, 0xFD, static_cast<std::uint8_t>(row.zone + 1),
                                static_cast<std::uint8_t>(n)}));
}

void ThermoCore::Target(bool up) const {
    const Byte& target = c_.state.Flags.TstatTarget;
    const auto base = c_.StepBase(target, "TStat Target");
    if (!base) {
        return;
    }
    SentFrame frame = Command(0xC3);
    frame.data[6] = static_cast<std::uint8_t>(
        *limits::Next(up ? kZoneInstanceUp : kZoneInstanceDown, *base, up));
    // A downward change sends the unlock frame first, and the tests expect it ahead of the 0xC3
    // command.
    if (!up) {
        c_.SendUnlock();
    }
    c_.Asking(target, frame.data[6], [](unsigned i) { return std::to_string(i); });
    c_.Send(frame);
}

void ThermoCore::Ambient(const ZoneRow& row, bool up) const {
    // Only rows with ambient steppers act, which also keeps the target row's zone -1 from indexing
    // the zone array.
    if (row.ambientPlus == 0) {
        return;
    }
    Word& ambient = c_.state.TempZone[row.zone].Ambient;
    const auto base = c_.StepBase(ambient, row.label);
    if (!base) {
        return;
    }
    // Steps by kDegreeStep within 0 and kWord. From 9000, two presses up give 9018 and then 9036,
    // and from 18 a press down stops on 0.
    const auto t = static_cast<std::uint16_t>(
        *limits::Next({0, limits::kWord, limits::kDegreeStep}, *base, up));
    c_.Asking(ambient, t, TemperatureText);
    ambient.Ask(t);
    // The temperature goes low byte first, after 0xF9 and the zone plus one.
    c_.Send(Built(kCommandDgn, {0xF9, static_cast<std::uint8_t>(row.zone + 1),
                                static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8)}));
}

void ThermoCore::Setpoint(bool heat, bool up) const {
    TempZoneRecord& zone = c_.state.TempZone[5];
    Word& setpoint = heat ? zone.SetpointHeat : zone.SetpointCool;
    const auto base = c_.StepBase(setpoint, heat ? "Heat Set Point" : "Cool Set Point");
    if (!base) {
        return;
    }
    // Kept within -40 to 37 °C whatever the module reported.
    constexpr limits::StepRule kRule{kSetpointMin,         kSetpointMax,
                                     limits::kDegreeStep,  limits::AtEnd::kStop,
                                     limits::AtEnd::kStop, limits::PullIn::kFromEither};
    // Out-of-range bases are pulled in from either side: 0 becomes 7456 and 65530 becomes 9920,
    // whichever way the press goes.
    const auto t = static_cast<std::uint16_t>(*limits::Next(kRule, *base, up));
    c_.Asking(setpoint, t, TemperatureText);
    setpoint.Ask(t);
    SentFrame frame = ThermostatFrame(0x1FEF9, zone.Instance.value);
    // Heat goes at bytes 3-4 and cool at 5-6, low byte first.
    PutWord(frame, heat ? 3 : 5, t);
    c_.Send(frame);
}

void ThermoCore::DeadBand(bool heat, bool up) const {
    TempZoneRecord& zone = c_.state.TempZone[5];
    Byte& band = heat ? zone.FurnaceDeadBand : zone.AcDeadBand;
    const auto base = c_.StepBase(band, heat ? "Heat Dead Band" : "Cool Dead Band");
    if (!base) {
        return;
    }
    // Up goes round as the module's byte counter does, past 249 to 0; down
    // takes whole steps while above one step, then stays on it.
    constexpr limits::StepRule kRule{limits::kDeadBandStep, limits::kByte - 1,
                                     limits::kDeadBandStep, limits::AtEnd::kRound,
                                     limits::AtEnd::kWholeStep};
    // Traced in the tests: 248 up gives 0, 249 up gives 1, and 1 down gives 2.
    const auto d = *limits::Next(kRule, *base, up);
    c_.Asking(band, static_cast<std::uint8_t>(d), DeadBandText);
    band.Ask(static_cast<std::uint8_t>(d));
    // Heat and cool bands use separate DGNs and separate bytes, 4 and 6.
    SentFrame frame = ThermostatFrame(heat ? 0x1FFE3 : 0x1FFE0, zone.Instance.value);
    frame.data[heat ? 4 : 6] = static_cast<std::uint8_t>(d);
    c_.Send(frame);
}

void ThermoCore::Mode(bool on) const {
    const Byte& instance = c_.state.TempZone[5].Instance;
    // Mode needs the thermostat instance reported, since the frame addresses that instance.
    if (!c_.Received(instance, "Operating Mode")) {
        return;
    }
    // 0xF2 turns the mode on and 0xF0 turns it off.
    c_.Send(Built(0x1FEF9, {instance.value, static_cast<std::uint8_t>(on ? 0xF2 : 0xF0)}));
}

}  // namespace qx::brisel
