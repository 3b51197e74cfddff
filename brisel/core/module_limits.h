// The KV214's limits of the values that the dialogs' steppers and boxes
// set, each named once, and the rule a stepper steps by, as data: its
// range or the values it steps among, its step or the bands of steps it
// takes, and what a press does at each end.
#pragma once

#include <algorithm>
#include <optional>
#include <span>

namespace qx::brisel::limits {

// How a stepper meets an end of its range.
enum class AtEnd {
    kStop,    // it lands on the end (and sends it again)
    kHold,    // it sends again what it steps from, as it is
    kWrap,    // it goes round to the other end
    kRefuse,  // nothing is sent
    // Every press toward this end goes round as the module's own counter
    // does: the sum taken in the field's width (a byte where the range ends
    // below 256, else a word), then modulo highest + 1, so from 0 whatever
    // the lowest.
    kRound,
    // Every press toward this end goes round within the range, the rest of
    // the step carried on from the other end, whatever the value: 5 past a
    // top of 60 over a lowest of 1 is 5.
    kCycle,
    // Every press toward this end takes a whole step while the value is
    // past the end, even one that lands beyond it; at the end or beyond,
    // it lands on the end.
    kWholeStep,
    // As kWrap, but the step is first taken in the field's width, as the
    // module's own byte goes round: a byte's 255 "+" gives 0, and "-" from 0
    // gives 255, "no data", so the module keeps what it has. A step that
    // lands past this end still goes round to the other.
    kWrapInField,
};

// Whether a step from a value the module reported past an end lands within
// the range (on that end at most) rather than a step from where it was.
enum class PullIn {
    kNone,
    kFromAbove,   // only "-" from past the top
    kFromEither,  // "-" from past the top and "+" from below the bottom
};

// A coarser step from a value on: a press steps by `step` from `from` up
// to the next band.
struct StepFrom {
    unsigned from, step;
};

struct StepRule {
    unsigned lowest, highest;
    unsigned step = 1;
    AtEnd atTop = AtEnd::kStop;
    AtEnd atBottom = AtEnd::kStop;
    PullIn pullIn = PullIn::kNone;
    // What "-" does from a value below the lowest, where not what it does
    // at the lowest.
    std::optional<AtEnd> belowBottom = std::nullopt;
    // The bands of a step that depends on the value, rising; below the
    // first, `step`. A press steps by the band it moves through: "+" by the
    // band it starts in, "-" from a band's start by the band below.
    std::span<const StepFrom> stepsFrom = {};
    // Where not every value between the ends is one a press lands on: the
    // values it does, rising from lowest to highest (see Among). A press
    // moves `step` places among them, and a value between two of them is
    // stepped from the higher one.
    std::span<const unsigned> values = {};
    // Where kRound goes round, if not at highest + 1: the whole count of a
    // counter whose last step is short of it, as a day of quarter hours
    // whose last is 23:45 goes round at 24:00.
    unsigned roundAt = 0;
};

// A rule that steps among `values` (rising), one place a press, stopping
// at the first and the last.
constexpr StepRule Among(std::span<const unsigned> values) {
    return {.lowest = values.front(), .highest = values.back(), .values = values};
}

// The count of codes of the field a rule's values are sent in.
constexpr unsigned FieldCodes(const StepRule& rule) {
    return rule.highest < 256 ? 256u : 65536u;
}

// One press by `rule`: the next value, or nothing where the rule refuses
// it. A press at or past the end it goes toward does what the rule says
// there; any other lands a step on, or on that end, never past it.
constexpr std::optional<unsigned> Next(const StepRule& rule, unsigned value, bool up) {
    if (!rule.stepsFrom.empty()) {
        StepRule banded = rule;
        banded.stepsFrom = {};
        for (const StepFrom& band : rule.stepsFrom) {
            if (up ? value >= band.from : value > band.from) {
                banded.step = band.step;
            }
        }
        return Next(banded, value, up);
    }
    if (!rule.values.empty()) {
        // The same rule over the places of the values; one past the last
        // stands for a value past the highest.
        const auto& values = rule.values;
        const auto place = static_cast<unsigned>(
            std::lower_bound(values.begin(), values.end(), value) - values.begin());
        StepRule places = rule;
        places.values = {};
        places.lowest = 0;
        places.highest = static_cast<unsigned>(values.size() - 1);
        places.roundAt = 0;
        const auto next = Next(places, place, up);
        if (!next) {
            return std::nullopt;
        }
        // Held past the highest: as it is.
        return *next < values.size() ? values[*next] : value;
    }
    if ((up ? rule.atTop : rule.atBottom) == AtEnd::kRound) {
        const unsigned codes = FieldCodes(rule);
        const unsigned stepped = value % codes + (up ? rule.step : codes - rule.step % codes);
        return stepped % codes % (rule.roundAt != 0 ? rule.roundAt : rule.highest + 1);
    }
    if ((up ? rule.atTop : rule.atBottom) == AtEnd::kCycle) {
        const long long count = static_cast<long long>(rule.highest - rule.lowest) + 1;
        const long long offset = static_cast<long long>(value) - rule.lowest +
                                 (up ? 1 : -1) * static_cast<long long>(rule.step);
        return rule.lowest + static_cast<unsigned>((offset % count + count) % count);
    }
    if ((up ? rule.atTop : rule.atBottom) == AtEnd::kWholeStep) {
        if (up) {
            return value < rule.highest ? value + rule.step : rule.highest;
        }
        return value > rule.lowest ? value - std::min(value, rule.step) : rule.lowest;
    }
    if (rule.pullIn != PullIn::kNone && !up && value > rule.highest) {
        return std::max(std::min(value - std::min(value, rule.step), rule.highest), rule.lowest);
    }
    if (rule.pullIn == PullIn::kFromEither && up && value < rule.lowest) {
        return std::min(std::max(value + rule.step, rule.lowest), rule.highest);
    }
    if (up ? value >= rule.highest : value <= rule.lowest) {
        const bool below = !up && value < rule.lowest && rule.belowBottom;
        switch (below ? *rule.belowBottom : up ? rule.atTop : rule.atBottom) {
            case AtEnd::kRefuse:
                return std::nullopt;
            case AtEnd::kWrap:
                return up ? rule.lowest : rule.highest;
            case AtEnd::kHold:
                return value;
            case AtEnd::kWrapInField: {
                const unsigned codes = FieldCodes(rule);
                const unsigned stepped =
                    (value % codes + (up ? rule.step : codes - rule.step % codes)) % codes;
                if (up) {
                    return stepped > rule.highest ? rule.lowest : stepped;
                }
                return stepped < rule.lowest ? rule.highest : stepped;
            }
            case AtEnd::kStop:
            case AtEnd::kRound:  // taken above, on every press
            case AtEnd::kCycle:
            case AtEnd::kWholeStep:
                break;
        }
        return up ? rule.highest : rule.lowest;
    }
    if (up) {
        return rule.highest - value > rule.step ? value + rule.step : rule.highest;
    }
    return value - rule.lowest > rule.step ? value - rule.step : rule.lowest;
}

// A byte setting: 251 to 255 are RV-C's reserved values, "error" and "no
// data", which the module would not take as a value.
inline constexpr unsigned kByte = 250;
// A word setting: 0xFFFB to 0xFFFF, likewise.
inline constexpr unsigned kWord = 65530;
// The highest RV-C instance the module takes (instances start at 1).
inline constexpr unsigned kInstance = kByte;
// The DC source the module watches: instances 1 to 249.
inline constexpr unsigned kDcSourceInstance = 249;

// A percentage in 0.5 % steps: 100 %.
inline constexpr unsigned kHalfPercents = 200;
// Percent steppers of 0.5 % units that step 2 % at a time.
inline constexpr unsigned kTwoPercent = 4;

// A time of day in minutes, stepped by the quarter hour.
inline constexpr unsigned kMinutesPerDay = 1440;
inline constexpr unsigned kQuarterHour = 15;

// A time of day in minutes stepped by the quarter hour: a time reported
// past the day's last quarter hour (23:45), as the disabled mark 24:60,
// comes back onto it: an hour of 24 is neither a time of day nor the mark.
inline constexpr StepRule kQuarterHoursOfDay{
    0, kMinutesPerDay - kQuarterHour, kQuarterHour, AtEnd::kStop, AtEnd::kStop, PullIn::kFromAbove};
// The same, "+" going round at midnight.
inline constexpr StepRule kQuarterHoursRoundMidnight{.lowest = 0,
                                                     .highest = kMinutesPerDay - kQuarterHour,
                                                     .step = kQuarterHour,
                                                     .atTop = AtEnd::kRound,
                                                     .pullIn = PullIn::kFromAbove,
                                                     .roundAt = kMinutesPerDay};

// The charge bridge: charge time 1 to 60 minutes; minimum engine speed (in
// 0.125 rpm) up to 4,000 rpm, stepped by 100 rpm.
inline constexpr unsigned kBridgeChargeTime = 60;
inline constexpr unsigned kBridgeRpm = 32000;
inline constexpr unsigned kBridgeRpmStep = 800;

// Generator auto-start: the run time limits step by 10 minutes, the plus
// time by 5 minutes up to a day; an autocharge time steps by 1 below 10,
// else by 10, up to 240.
inline constexpr unsigned kRunTimeStep = 10;
inline constexpr unsigned kPlusTimeStep = 5;
inline constexpr unsigned kChargerTime = 240;
inline constexpr StepFrom kChargerTimeSteps[] = {{10, 10}};

// Generator types 1 to 5; autofill pump types 0 to 3.
inline constexpr unsigned kGensetTypes = 5;
inline constexpr unsigned kPumpTypes = 4;

// Volta modules: 1 to 8, in the high four bits of their byte.
inline constexpr int kVoltaModulesMin = 1;
inline constexpr int kVoltaModulesMax = 8;

// TQB tanks: 4 to 20 sensors, board revisions 0 to 25.
inline constexpr unsigned kTqbSensorsMin = 4;
inline constexpr unsigned kTqbSensorsMax = 20;
inline constexpr unsigned kTqbRevision = 25;

// Digital outputs: the base pin and the pin count within 80 pins.
inline constexpr int kOutputPins = 80;

// A tank sender's dry counts: 0 to 1024.
inline constexpr unsigned kDryCounts = 1024;

// Temperatures in 1/32 K: one step of a thermometer or thermostat set point
// is 18 (about 1 °F), of a thermostat dead band 2.
inline constexpr unsigned kDegreeStep = 18;
inline constexpr unsigned kDeadBandStep = 2;

}  // namespace qx::brisel::limits
