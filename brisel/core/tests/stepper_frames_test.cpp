// Every stepper's frames for "+" and "-" at and near its limits, pressed
// twice before the module answers: the exact bytes each one sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "brisel/core/autofill.h"
#include "brisel/core/chassis.h"
#include "brisel/core/clock_vin.h"
#include "brisel/core/criteria.h"
#include "brisel/core/dc_monitor.h"
#include "brisel/core/floor_heat.h"
#include "brisel/core/generator.h"
#include "brisel/core/genstart.h"
#include "brisel/core/lpg_tqb.h"
#include "brisel/core/module_limits.h"
#include "brisel/core/motion.h"
#include "brisel/core/outputs.h"
#include "brisel/core/tanks.h"
#include "brisel/core/tests/brisel_fixture.h"
#include "brisel/core/thermo.h"
#include "brisel/core/water_heater.h"
#include "platform/clock.h"

namespace qx::brisel {
namespace {

using Zone = FloorHeatCore::Zone;
using Period = FloorHeatCore::Period;

// Gathers every stepper core under test around one DialogBench, so a case can report into the
// bench's state and press any stepper. Members are built in declaration order, after the base.
// That puts the base's context and clock in place before any core takes them, and builds criteria
// and demand before genstart, which is given both. A new core that needs another member must be
// declared after that member. Outcome makes a fresh StepBench for each value and direction, so
// nothing a core keeps carries from one line of a want string to the next.
struct StepBench : test::DialogBench {
    // The autocharge, exerciser and user switch cases report into this object's members and
    // entries, either directly or through Charger. genstart is built with it too, so a value a
    // case reports here is in the same object the stepper then reads. Only the entries that
    // Charger is given by the table (1, 3, 9 and 10) need to hold AGSAutoCharger objects.
    GenStartCriteria criteria;
    // The quiet time and min cycle cases report into this object's fields rather than into the
    // bench's state. genstart is constructed with it, so its steppers see what the case reported
    // without any frame passing between them.
    GenDemandStatus demand;
    // Each core below is built from the bench's context alone, except floor, which also takes the
    // bench's clock, and genstart, which also takes criteria and demand. The frames these cores
    // send are what Outcome reads back from the bench's sent frames.
    AutofillCore autofill{context};
    ChargeBridgeCore bridge{context};
    ClockCore clockCore{context};
    DcSourceCore dc{context};
    // floor is the only core here given the clock. Nothing in this file advances that clock, so
    // the floor heat cases see it only as the bench left it.
    FloorHeatCore floor{context, clock};
    CrankCore crank{context};
    GenStartCore genstart{context, criteria, demand};
    TqbCore tqb{context};
    OutputsCore outputs{context};
    TanksCore tanks{context};
    ThermoCore thermo{context};
    WaterHeaterCore water{context};
    SlideCore slide{context};
};

// A frame as one word: its DGN, its priority where not 6, its data.
std::string Text(const SentFrame& f) {
    // A 40-character buffer is reused for each piece written into it, either the DGN as hex or one
    // data byte as two hex digits. Both are far shorter than 40 characters, and snprintf is
    // bounded by sizeof text, so a longer piece would be cut short rather than written past the
    // end.
    char text[40];
    // %X gives uppercase hex without leading zeros. A DGN of 0xEFFA therefore prints as EFFA and
    // 0x1FEFB as 1FEFB, and every want string depends on exactly this form. Going through unsigned
    // makes the value match the argument type that %X expects.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(f.dgn));
    std::string out = text;
    // Priority 6 is left out, so only a frame at another priority gets a mark, in decimal after
    // "p". For example, priority 3 on DGN 0x1FEFB gives "1FEFBp3:". No want string in the table
    // contains such a mark, so every frame checked here is expected at priority 6, and a core that
    // changes a frame's priority fails its case.
    if (f.priority != 6) {
        out += "p" + std::to_string(f.priority);
    }
    // The colon separates the header from the data. The data bytes follow with no separator
    // between them, so the whole frame stays one word and Outcome can join frames with single
    // spaces.
    out += ':';
    // Each byte is written as exactly two uppercase hex digits, in the order of the frame's data.
    // For example, bytes 0x01 then 0xFF give "01FF". A frame with a byte more or less therefore
    // gives a longer or shorter word, and the comparison catches that too.
    for (std::uint8_t b : f.data) {
        std::snprintf(text, sizeof text, "%02X", b);
        out += text;
    }
    return out;
}

// Describes one stepper under test: the values to try, how the module reports each one, the press
// to make, and the text Outcome must produce. The same stepper may appear in several cases, each
// covering a different field, zone or criterion.
struct StepCase {
    // Shown by the failing EXPECT_EQ in StepperFrames, so it should say which stepper and field
    // the case covers.
    const char* name;
    // Reported one at a time in this order, and the want lines follow the same order rather than
    // sorted order. For example, the SOC cases list 0x3C28 last even where it is smaller than the
    // value before it. Reordering, adding or dropping a value means editing want to match.
    std::vector<unsigned> values;
    // Runs once per bench, before either press, and writes into the state or criteria that the
    // stepper reads. Some cases report two fields here: the bridge voltage cases fix the opposite
    // limit, and the thermostat cases report the zone instance beside the value.
    std::function<void(StepBench&, unsigned)> report;  // the module reports the value
    // One press, with true meaning "+". The crank type and slide type cases ignore the flag, so
    // their "+" and "-" lines are expected to be the same.
    std::function<void(StepBench&, bool)> step;
    // The exact text Outcome must return: one line per value and direction, each ending in a
    // newline. Two presses separated by " /" show the frames each press sent.
    const char* want;
};

// What one value gives: a line for "+" and one for "-", each with the
// frames of the first press, then "/" and those of the second.
std::string Outcome(const StepCase& c) {
    // Builds the text the want strings hold, so a failing case prints both texts in full, and the
    // first differing line shows the value, direction and press that changed.
    std::string out;
    // Each value gives two lines, "+" first and then "-". A case with six values therefore has
    // twelve lines in its want string.
    for (unsigned v : c.values) {
        for (bool up : {true, false}) {
            // A new bench for each direction means the "-" line never sees the frames, or any
            // value a core kept, from the "+" presses.
            StepBench b;
            // Reporting happens before the first press's starting count is taken, so any frame
            // sent while reporting is left out of the line.
            c.report(b, v);
            // The line starts with the value in decimal and the direction. For example, value 280
            // pressed up starts "280 +:".
            out += std::to_string(v) + (up ? " +:" : " -:");
            // Two presses with no report between them, as if pressed twice before the module
            // answers. The second press shows whether a core steps from its own first press or
            // again from the reported value. For example, bridge min charge voltage from 0 "+"
            // sends two different frames, while autofill threshold repeats the same frame.
            for (int press = 0; press < 2; ++press) {
                // Frames pile up in the bench across both presses. Taking the count just before a
                // press is what keeps each press's frames apart.
                const std::size_t before = b.sent.frames.size();
                c.step(b, up);
                // " /" goes before the second press's frames and nothing goes before the first's.
                // So "0 -: /" means neither press sent a frame, and "279 +: X /" means only the
                // first press sent one.
                out += press == 0 ? "" : " /";
                // Every frame this press added is written, in the order sent, each after a space.
                // A press may send several frames; for example, TQB sensors sends three per press.
                for (std::size_t i = before; i < b.sent.frames.size(); ++i) {
                    out += " " + Text(b.sent.frames[i]);
                }
            }
            // Every line ends in a newline, the last one included, which is why each want string
            // ends with "\n".
            out += "\n";
        }
    }
    return out;
}

// The module reports `v` in the field `get` gives.
template <class Get>
std::function<void(StepBench&, unsigned)> Reported(Get get) {
    // get is captured by value and called on whichever bench Outcome passes in. It must return a
    // reference into that bench, not into any other object.
    return [get](StepBench& b, unsigned v) {
        // auto& binds the field itself, so Report acts on the bench's state. Each accessor lambda
        // declares a reference return for this reason: one returning by value would give a
        // temporary that auto& cannot bind to.
        auto& field = get(b);
        // decltype(field.value) names the type of the field's value member, and remove_reference_t
        // strips any reference from it. The cast then narrows v to that type, which for an
        // unsigned type keeps v modulo two to the width. The table's values fit their fields, with
        // at most 255 for a byte and 65530 for a word, so each is reported as written.
        field.Report(static_cast<std::remove_reference_t<decltype(field.value)>>(v), false);
    };
}

// A clock setting in minutes of the day, reported as its hour and minute.
template <class Hour, class Minute>
std::function<void(StepBench&, unsigned)> ReportedTime(Hour hour, Minute minute) {
    // For the time-of-day cases, where the module reports an hour and a minute in two separate
    // fields rather than one count.
    return [hour, minute](StepBench& b, unsigned v) {
        // Hour is v / 60 and minute is v % 60. For example, 1439 gives 23 and 59, and 1470 gives
        // 24 and 30, the hour past the day that the kDays comment names. Every value in kDays
        // divides to an hour that fits the uint8_t cast.
        hour(b).Report(static_cast<std::uint8_t>(v / 60), false);
        // The minute is reported after the hour, and both are reported before any press, so the
        // stepper sees the pair the case chose.
        minute(b).Report(static_cast<std::uint8_t>(v % 60), false);
    };
}

// number indexes criteria, and static_cast makes no runtime check of the object's type. number
// must therefore name an entry that holds an AGSAutoCharger. The table uses 1, 3, 9 and 10.
AGSAutoCharger& Charger(StepBench& b, std::uint8_t number) {
    return static_cast<AGSAutoCharger&>(*b.criteria[number]);
}

// An autocharge criterion's stepper, through the presentation of `number`.
std::function<void(StepBench&, bool)> ChargerStep(std::uint8_t number,
                                                  void (AutoChargerCore::*step)(bool) const) {
    // Captures a criterion number and a pointer to a const AutoChargerCore member that takes the
    // press direction. Several stepper methods can then share one way of building the core.
    return [number, step](StepBench& b, bool up) {
        // A new const core is built for each press, from the bench's context, the charger, and the
        // presentation PresentationFor gives for number. Dereferencing that result needs it to
        // point at a presentation for every number used. The core is gone after the press, so
        // anything the second press could build on must live in the context or the charger.
        const AutoChargerCore core{b.context, Charger(b, number), *PresentationFor(number)};
        (core.*step)(up);
    };
}

// Reports into the charger's Trigger word. The SOC start and stop cases both report through it, so
// their values are whole Trigger words. The stop cases vary only the high byte (0x0100, 0x0200,
// 0xC700 to 0xC900), and 0x3C28 sets both bytes at once.
std::function<void(StepBench&, unsigned)> ChargerTrigger(std::uint8_t number) {
    // The explicit Word& return keeps the lambda from returning a copy, which Reported's auto&
    // could not bind to.
    return Reported([number](StepBench& b) -> Word& { return Charger(b, number).Trigger; });
}

// Three values at each end of a byte field, 0, 1, 2 and 248, 249, 250. They show what a stepper
// does on and just inside its limits. Cases that want a wider spread, such as 251 to 255, list
// their own values.
const std::vector<unsigned> kBytes = {0, 1, 2, 248, 249, 250};
// 1470 (24:30) is no time of day, 1500 (24:60) the disabled mark.
const std::vector<unsigned> kDays = {0, 15, 16, 1424, 1425, 1439, 1440, 1470, 1500};
// Word values shared by the floor heat main set point and day setting cases. Both cases expect the
// same stepped values in their frames, only in a different frame and position. The large values,
// 32767 and 65530, show what a press does from far outside the range.
const std::vector<unsigned> kSetpoints = {0,    1,    9120, 9121,  9440, 9760,
                                          9799, 9800, 9801, 32767, 65530};

// Each entry holds a name, the values to report, a report function, a press function and the want
// text. Some steppers send an extra frame before the value's own on every press, and that frame's
// data is the same in every case that has it; in the thermostat target case it appears on "-"
// only. To cover a new stepper, add its core to StepBench if it needs one, then add a case whose
// want text is written line by line in value order.
const StepCase kCases[] = {
    {"Autofill threshold (half percent)",
     {0, 1, 2, 3, 248, 249, 250},
     [](StepBench& b, unsigned v) { b.state.BlackFullThreshold.Report(v * 0.5f, false); },
     [](StepBench& b, bool up) { b.autofill.Threshold(up); },
     "0 +: EFFA:EEFFFFFFFFFFFF02 / EFFA:EEFFFFFFFFFFFF02\n"
     "0 -: EFFA:EEFFFFFFFFFFFF00 / EFFA:EEFFFFFFFFFFFF00\n"
     "1 +: EFFA:EEFFFFFFFFFFFF02 / EFFA:EEFFFFFFFFFFFF02\n"
     "1 -: EFFA:EEFFFFFFFFFFFF00 / EFFA:EEFFFFFFFFFFFF00\n"
     "2 +: EFFA:EEFFFFFFFFFFFF04 / EFFA:EEFFFFFFFFFFFF04\n"
     "2 -: EFFA:EEFFFFFFFFFFFF00 / EFFA:EEFFFFFFFFFFFF00\n"
     "3 +: EFFA:EEFFFFFFFFFFFF04 / EFFA:EEFFFFFFFFFFFF04\n"
     "3 -: EFFA:EEFFFFFFFFFFFF00 / EFFA:EEFFFFFFFFFFFF00\n"
     "248 +: EFFA:EEFFFFFFFFFFFFFA / EFFA:EEFFFFFFFFFFFFFA\n"
     "248 -: EFFA:EEFFFFFFFFFFFFF6 / EFFA:EEFFFFFFFFFFFFF6\n"
     "249 +: EFFA:EEFFFFFFFFFFFFFA / EFFA:EEFFFFFFFFFFFFFA\n"
     "249 -: EFFA:EEFFFFFFFFFFFFF6 / EFFA:EEFFFFFFFFFFFFF6\n"
     "250 +: EFFA:EEFFFFFFFFFFFFFA / EFFA:EEFFFFFFFFFFFFFA\n"
     "250 -: EFFA:EEFFFFFFFFFFFFF8 / EFFA:EEFFFFFFFFFFFFF8\n"},
    {"Autofill pump type",
     {0, 1, 2, 3, 4, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.PumpType; }),
     [](StepBench& b, bool up) { b.autofill.PumpType(up); },
     "0 +: EFFA:D6FFFF01FFFFFFFF / EFFA:D6FFFF01FFFFFFFF\n"
     "0 -: EFFA:D6FFFF03FFFFFFFF / EFFA:D6FFFF03FFFFFFFF\n"
     "1 +: EFFA:D6FFFF02FFFFFFFF / EFFA:D6FFFF02FFFFFFFF\n"
     "1 -: EFFA:D6FFFF00FFFFFFFF / EFFA:D6FFFF00FFFFFFFF\n"
     "2 +: EFFA:D6FFFF03FFFFFFFF / EFFA:D6FFFF03FFFFFFFF\n"
     "2 -: EFFA:D6FFFF01FFFFFFFF / EFFA:D6FFFF01FFFFFFFF\n"
     "3 +: EFFA:D6FFFF00FFFFFFFF / EFFA:D6FFFF00FFFFFFFF\n"
     "3 -: EFFA:D6FFFF02FFFFFFFF / EFFA:D6FFFF02FFFFFFFF\n"
     "4 +: EFFA:D6FFFF01FFFFFFFF / EFFA:D6FFFF01FFFFFFFF\n"
     "4 -: EFFA:D6FFFF03FFFFFFFF / EFFA:D6FFFF03FFFFFFFF\n"
     "250 +: EFFA:D6FFFF03FFFFFFFF / EFFA:D6FFFF03FFFFFFFF\n"
     "250 -: EFFA:D6FFFF01FFFFFFFF / EFFA:D6FFFF01FFFFFFFF\n"},
    {"Autofill pump RV-C instance",
     {0, 1, 2, 248, 249, 250, 251, 254, 255},
     Reported([](StepBench& b) -> Byte& { return b.state.PumpRvcInstance; }),
     [](StepBench& b, bool up) { b.autofill.RvcInstance(up); },
     "0 +: EFFA:D6FFFFFF01FFFFFF / EFFA:D6FFFFFF01FFFFFF\n"
     "0 -: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"
     "1 +: EFFA:D6FFFFFF02FFFFFF / EFFA:D6FFFFFF02FFFFFF\n"
     "1 -: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"
     "2 +: EFFA:D6FFFFFF03FFFFFF / EFFA:D6FFFFFF03FFFFFF\n"
     "2 -: EFFA:D6FFFFFF01FFFFFF / EFFA:D6FFFFFF01FFFFFF\n"
     "248 +: EFFA:D6FFFFFFF9FFFFFF / EFFA:D6FFFFFFF9FFFFFF\n"
     "248 -: EFFA:D6FFFFFFF7FFFFFF / EFFA:D6FFFFFFF7FFFFFF\n"
     "249 +: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"
     "249 -: EFFA:D6FFFFFFF8FFFFFF / EFFA:D6FFFFFFF8FFFFFF\n"
     "250 +: EFFA:D6FFFFFF01FFFFFF / EFFA:D6FFFFFF01FFFFFF\n"
     "250 -: EFFA:D6FFFFFFF9FFFFFF / EFFA:D6FFFFFFF9FFFFFF\n"
     "251 +: EFFA:D6FFFFFF01FFFFFF / EFFA:D6FFFFFF01FFFFFF\n"
     "251 -: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"
     "254 +: EFFA:D6FFFFFF01FFFFFF / EFFA:D6FFFFFF01FFFFFF\n"
     "254 -: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"
     "255 +: EFFA:D6FFFFFF00FFFFFF / EFFA:D6FFFFFF00FFFFFF\n"
     "255 -: EFFA:D6FFFFFFFAFFFFFF / EFFA:D6FFFFFFFAFFFFFF\n"},
    {"Autofill external instance", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.ExternalAutofillInstance; }),
     [](StepBench& b, bool up) { b.autofill.ExternalInstance(up); },
     "0 +: EFFA:7CFF01FFFFFFFFFF / EFFA:7CFF01FFFFFFFFFF\n"
     "0 -: EFFA:7CFF00FFFFFFFFFF / EFFA:7CFF00FFFFFFFFFF\n"
     "1 +: EFFA:7CFF02FFFFFFFFFF / EFFA:7CFF02FFFFFFFFFF\n"
     "1 -: EFFA:7CFF01FFFFFFFFFF / EFFA:7CFF01FFFFFFFFFF\n"
     "2 +: EFFA:7CFF03FFFFFFFFFF / EFFA:7CFF03FFFFFFFFFF\n"
     "2 -: EFFA:7CFF01FFFFFFFFFF / EFFA:7CFF01FFFFFFFFFF\n"
     "248 +: EFFA:7CFFF9FFFFFFFFFF / EFFA:7CFFF9FFFFFFFFFF\n"
     "248 -: EFFA:7CFFF7FFFFFFFFFF / EFFA:7CFFF7FFFFFFFFFF\n"
     "249 +: EFFA:7CFFFAFFFFFFFFFF / EFFA:7CFFFAFFFFFFFFFF\n"
     "249 -: EFFA:7CFFF8FFFFFFFFFF / EFFA:7CFFF8FFFFFFFFFF\n"
     "250 +: EFFA:7CFFFAFFFFFFFFFF / EFFA:7CFFFAFFFFFFFFFF\n"
     "250 -: EFFA:7CFFF9FFFFFFFFFF / EFFA:7CFFF9FFFFFFFFFF\n"},
    {"Bridge min charge voltage (max 280)",
     {0, 1, 279, 280, 281, 65530},
     [](StepBench& b, unsigned v) {
         // The minimum under test is reported first. The cast to uint16_t keeps values up to 65530
         // as written.
         b.state.BridgeMinChargeVoltage.Report(static_cast<std::uint16_t>(v), false);
         // The maximum is fixed at 280 so the minimum's upward presses meet it. From 279, "+"
         // sends one frame and the second press sends none. From 280 and above, "+" sends nothing.
         // From 0, "-" also sends nothing, so this stepper does not step below 0.
         b.state.BridgeMaxChargeVoltage.Report(280, false);
     },
     [](StepBench& b, bool up) { b.bridge.MinChargeVoltage(up); },
     "0 +: EFFA:C00100FFFFFFFFFF / EFFA:C00200FFFFFFFFFF\n"
     "0 -: /\n"
     "1 +: EFFA:C00200FFFFFFFFFF / EFFA:C00300FFFFFFFFFF\n"
     "1 -: EFFA:C00000FFFFFFFFFF /\n"
     "279 +: EFFA:C01801FFFFFFFFFF /\n"
     "279 -: EFFA:C01601FFFFFFFFFF / EFFA:C01501FFFFFFFFFF\n"
     "280 +: /\n"
     "280 -: EFFA:C01701FFFFFFFFFF / EFFA:C01601FFFFFFFFFF\n"
     "281 +: /\n"
     "281 -: EFFA:C01801FFFFFFFFFF / EFFA:C01701FFFFFFFFFF\n"
     "65530 +: /\n"
     "65530 -: EFFA:C0F9FFFFFFFFFFFF / EFFA:C0F8FFFFFFFFFFFF\n"},
    {"Bridge max charge voltage (min 280)",
     {0, 279, 280, 281, 65529, 65530},
     [](StepBench& b, unsigned v) {
         // The maximum under test, reported the same way as in the case above.
         b.state.BridgeMaxChargeVoltage.Report(static_cast<std::uint16_t>(v), false);
         // The minimum is fixed at 280 so the maximum's downward presses meet it. From 279 and
         // 280, "-" sends nothing. From 281 it sends one frame, then nothing. A maximum reported
         // below the minimum, such as 0 or 279, still steps up.
         b.state.BridgeMinChargeVoltage.Report(280, false);
     },
     [](StepBench& b, bool up) { b.bridge.MaxChargeVoltage(up); },
     "0 +: EFFA:C0FFFF0100FFFFFF / EFFA:C0FFFF0200FFFFFF\n"
     "0 -: /\n"
     "279 +: EFFA:C0FFFF1801FFFFFF / EFFA:C0FFFF1901FFFFFF\n"
     "279 -: /\n"
     "280 +: EFFA:C0FFFF1901FFFFFF / EFFA:C0FFFF1A01FFFFFF\n"
     "280 -: /\n"
     "281 +: EFFA:C0FFFF1A01FFFFFF / EFFA:C0FFFF1B01FFFFFF\n"
     "281 -: EFFA:C0FFFF1801FFFFFF /\n"
     "65529 +: EFFA:C0FFFFFAFFFFFFFF /\n"
     "65529 -: EFFA:C0FFFFF8FFFFFFFF / EFFA:C0FFFFF7FFFFFFFF\n"
     "65530 +: /\n"
     "65530 -: EFFA:C0FFFFF9FFFFFFFF / EFFA:C0FFFFF8FFFFFFFF\n"},
    {"Bridge min chassis voltage",
     {0, 1, 65529, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.BridgeMinChassisVoltage; }),
     [](StepBench& b, bool up) { b.bridge.MinChassisVoltage(up); },
     "0 +: EFFA:C0FFFFFFFF0100FF / EFFA:C0FFFFFFFF0200FF\n"
     "0 -: /\n"
     "1 +: EFFA:C0FFFFFFFF0200FF / EFFA:C0FFFFFFFF0300FF\n"
     "1 -: EFFA:C0FFFFFFFF0000FF /\n"
     "65529 +: EFFA:C0FFFFFFFFFAFFFF /\n"
     "65529 -: EFFA:C0FFFFFFFFF8FFFF / EFFA:C0FFFFFFFFF7FFFF\n"
     "65530 +: /\n"
     "65530 -: EFFA:C0FFFFFFFFF9FFFF / EFFA:C0FFFFFFFFF8FFFF\n"},
    {"Bridge charge time",
     {0, 1, 2, 59, 60, 61},
     Reported([](StepBench& b) -> Byte& { return b.state.BridgeChargeTime; }),
     [](StepBench& b, bool up) { b.bridge.ChargeTime(up); },
     "0 +: EFFA:C0FFFFFFFFFFFFC1 / EFFA:C0FFFFFFFFFFFFC2\n"
     "0 -: /\n"
     "1 +: EFFA:C0FFFFFFFFFFFFC2 / EFFA:C0FFFFFFFFFFFFC3\n"
     "1 -: EFFA:C0FFFFFFFFFFFFFC / EFFA:C0FFFFFFFFFFFFFB\n"
     "2 +: EFFA:C0FFFFFFFFFFFFC3 / EFFA:C0FFFFFFFFFFFFC4\n"
     "2 -: EFFA:C0FFFFFFFFFFFFC1 / EFFA:C0FFFFFFFFFFFFFC\n"
     "59 +: EFFA:C0FFFFFFFFFFFFFC / EFFA:C0FFFFFFFFFFFFC1\n"
     "59 -: EFFA:C0FFFFFFFFFFFFFA / EFFA:C0FFFFFFFFFFFFF9\n"
     "60 +: EFFA:C0FFFFFFFFFFFFC1 / EFFA:C0FFFFFFFFFFFFC2\n"
     "60 -: EFFA:C0FFFFFFFFFFFFFB / EFFA:C0FFFFFFFFFFFFFA\n"
     "61 +: EFFA:C0FFFFFFFFFFFFC2 / EFFA:C0FFFFFFFFFFFFC3\n"
     "61 -: EFFA:C0FFFFFFFFFFFFFC / EFFA:C0FFFFFFFFFFFFFB\n"},
    {"Bridge min rpm",
     {0, 799, 800, 801, 1600, 31999, 32000, 32001, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.BridgeMinRpm; }),
     [](StepBench& b, bool up) { b.bridge.MinRpm(up); },
     "0 +: EFFA:B12003FFFFFFFFFF / EFFA:B14006FFFFFFFFFF\n"
     "0 -: EFFA:B10000FFFFFFFFFF / EFFA:B10000FFFFFFFFFF\n"
     "799 +: EFFA:B13F06FFFFFFFFFF / EFFA:B15F09FFFFFFFFFF\n"
     "799 -: EFFA:B10000FFFFFFFFFF / EFFA:B10000FFFFFFFFFF\n"
     "800 +: EFFA:B14006FFFFFFFFFF / EFFA:B16009FFFFFFFFFF\n"
     "800 -: EFFA:B10000FFFFFFFFFF / EFFA:B10000FFFFFFFFFF\n"
     "801 +: EFFA:B14106FFFFFFFFFF / EFFA:B16109FFFFFFFFFF\n"
     "801 -: EFFA:B10100FFFFFFFFFF / EFFA:B10000FFFFFFFFFF\n"
     "1600 +: EFFA:B16009FFFFFFFFFF / EFFA:B1800CFFFFFFFFFF\n"
     "1600 -: EFFA:B12003FFFFFFFFFF / EFFA:B10000FFFFFFFFFF\n"
     "31999 +: EFFA:B1007DFFFFFFFFFF /\n"
     "31999 -: EFFA:B1DF79FFFFFFFFFF / EFFA:B1BF76FFFFFFFFFF\n"
     "32000 +: /\n"
     "32000 -: EFFA:B1E079FFFFFFFFFF / EFFA:B1C076FFFFFFFFFF\n"
     "32001 +: /\n"
     "32001 -: EFFA:B1E179FFFFFFFFFF / EFFA:B1C176FFFFFFFFFF\n"
     "65530 +: /\n"
     "65530 -: EFFA:B1007DFFFFFFFFFF / EFFA:B1E079FFFFFFFFFF\n"},
    {"Bridge min alternator voltage",
     {0, 1, 65529, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.BridgeMinAlternatorVoltage; }),
     [](StepBench& b, bool up) { b.bridge.MinAlternatorVoltage(up); },
     "0 +: EFFA:B1FFFF0100FFFFFF / EFFA:B1FFFF0200FFFFFF\n"
     "0 -: /\n"
     "1 +: EFFA:B1FFFF0200FFFFFF / EFFA:B1FFFF0300FFFFFF\n"
     "1 -: EFFA:B1FFFF0000FFFFFF /\n"
     "65529 +: EFFA:B1FFFFFAFFFFFFFF /\n"
     "65529 -: EFFA:B1FFFFF8FFFFFFFF / EFFA:B1FFFFF7FFFFFFFF\n"
     "65530 +: /\n"
     "65530 -: EFFA:B1FFFFF9FFFFFFFF / EFFA:B1FFFFF8FFFFFFFF\n"},
    {"Bridge cutoff voltage",
     {0, 1, 65529, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.BridgeCutoffVoltage; }),
     [](StepBench& b, bool up) { b.bridge.Cutoff(up); },
     "0 +: EFFA:B1FFFFFFFF0100FF / EFFA:B1FFFFFFFF0200FF\n"
     "0 -: EFFA:B1FFFFFFFF0000FF / EFFA:B1FFFFFFFF0000FF\n"
     "1 +: EFFA:B1FFFFFFFF0200FF / EFFA:B1FFFFFFFF0300FF\n"
     "1 -: EFFA:B1FFFFFFFF0000FF / EFFA:B1FFFFFFFF0000FF\n"
     "65529 +: EFFA:B1FFFFFFFFFAFFFF / EFFA:B1FFFFFFFFFAFFFF\n"
     "65529 -: EFFA:B1FFFFFFFFF8FFFF / EFFA:B1FFFFFFFFF7FFFF\n"
     "65530 +: EFFA:B1FFFFFFFFFAFFFF / EFFA:B1FFFFFFFFFAFFFF\n"
     "65530 -: EFFA:B1FFFFFFFFF9FFFF / EFFA:B1FFFFFFFFF8FFFF\n"},
    {"Bridge house SOC trigger",
     {0, 3, 4, 5, 195, 196, 197, 200, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.BridgeHouseSocTrigger; }),
     [](StepBench& b, bool up) { b.bridge.SocTrigger(up); },
     "0 +: EFFA:B1FFFFFFFFFFFF04 / EFFA:B1FFFFFFFFFFFF08\n"
     "0 -: EFFA:B1FFFFFFFFFFFF00 / EFFA:B1FFFFFFFFFFFF00\n"
     "3 +: EFFA:B1FFFFFFFFFFFF07 / EFFA:B1FFFFFFFFFFFF0B\n"
     "3 -: EFFA:B1FFFFFFFFFFFF00 / EFFA:B1FFFFFFFFFFFF00\n"
     "4 +: EFFA:B1FFFFFFFFFFFF08 / EFFA:B1FFFFFFFFFFFF0C\n"
     "4 -: EFFA:B1FFFFFFFFFFFF00 / EFFA:B1FFFFFFFFFFFF00\n"
     "5 +: EFFA:B1FFFFFFFFFFFF09 / EFFA:B1FFFFFFFFFFFF0D\n"
     "5 -: EFFA:B1FFFFFFFFFFFF01 / EFFA:B1FFFFFFFFFFFF00\n"
     "195 +: EFFA:B1FFFFFFFFFFFFC7 / EFFA:B1FFFFFFFFFFFFC8\n"
     "195 -: EFFA:B1FFFFFFFFFFFFBF / EFFA:B1FFFFFFFFFFFFBB\n"
     "196 +: EFFA:B1FFFFFFFFFFFFC8 / EFFA:B1FFFFFFFFFFFFC8\n"
     "196 -: EFFA:B1FFFFFFFFFFFFC0 / EFFA:B1FFFFFFFFFFFFBC\n"
     "197 +: EFFA:B1FFFFFFFFFFFFC8 / EFFA:B1FFFFFFFFFFFFC8\n"
     "197 -: EFFA:B1FFFFFFFFFFFFC1 / EFFA:B1FFFFFFFFFFFFBD\n"
     "200 +: EFFA:B1FFFFFFFFFFFFC8 / EFFA:B1FFFFFFFFFFFFC8\n"
     "200 -: EFFA:B1FFFFFFFFFFFFC4 / EFFA:B1FFFFFFFFFFFFC0\n"
     "250 +: EFFA:B1FFFFFFFFFFFFC8 / EFFA:B1FFFFFFFFFFFFC8\n"
     "250 -: EFFA:B1FFFFFFFFFFFFF6 / EFFA:B1FFFFFFFFFFFFF2\n"},
    {"Bridge min house SOC",
     {0, 1, 199, 200, 201, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.BridgeMinHouseSoc; }),
     [](StepBench& b, bool up) { b.bridge.MinHouseSoc(up); },
     "0 +: EFFA:D2524156494E4521 EFFA:FCFF01FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFF01FFFFFFFFFF\n"
     "0 -: /\n"
     "1 +: EFFA:D2524156494E4521 EFFA:FCFF02FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFF02FFFFFFFFFF\n"
     "1 -: EFFA:D2524156494E4521 EFFA:FCFF00FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFF00FFFFFFFFFF\n"
     "199 +: EFFA:D2524156494E4521 EFFA:FCFFC8FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFFC8FFFFFFFFFF\n"
     "199 -: EFFA:D2524156494E4521 EFFA:FCFFC6FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFFC6FFFFFFFFFF\n"
     "200 +: /\n"
     "200 -: EFFA:D2524156494E4521 EFFA:FCFFC7FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFFC7FFFFFFFFFF\n"
     "201 +: /\n"
     "201 -: EFFA:D2524156494E4521 EFFA:FCFFC8FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFFC8FFFFFFFFFF\n"
     "250 +: /\n"
     "250 -: EFFA:D2524156494E4521 EFFA:FCFFF9FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:FCFFF9FFFFFFFFFF\n"},
    {"Clock CAN watchdog", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.Flags.CanWatchdog; }),
     [](StepBench& b, bool up) { up ? b.clockCore.WatchdogUp() : b.clockCore.WatchdogDown(); },
     "0 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFF01 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFF02\n"
     "0 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFFA / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFF9\n"
     "1 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFF02 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFF03\n"
     "1 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFFA / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFF9\n"
     "2 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFF03 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFF04\n"
     "2 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFF01 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFFA\n"
     "248 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFF9 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFFA\n"
     "248 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFF7 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFF6\n"
     "249 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFFA / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFF01\n"
     "249 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFF8 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFF7\n"
     "250 +: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFF01 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFF02\n"
     "250 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFFF9 / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFFF8\n"},
    {"DC source instance",
     {0, 1, 2, 248, 249, 250, 251, 255},
     Reported([](StepBench& b) -> Byte& { return b.state.DcSource.Instance; }),
     [](StepBench& b, bool up) { b.dc.Instance(up); },
     "0 +: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "0 -: EFFA:02FD00FFFFFFFFFF / EFFA:02FD00FFFFFFFFFF\n"
     "1 +: EFFA:02FD0002FFFFFFFF / EFFA:02FD0002FFFFFFFF\n"
     "1 -: EFFA:02FD00F9FFFFFFFF / EFFA:02FD00F9FFFFFFFF\n"
     "2 +: EFFA:02FD0003FFFFFFFF / EFFA:02FD0003FFFFFFFF\n"
     "2 -: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "248 +: EFFA:02FD00F9FFFFFFFF / EFFA:02FD00F9FFFFFFFF\n"
     "248 -: EFFA:02FD00F7FFFFFFFF / EFFA:02FD00F7FFFFFFFF\n"
     "249 +: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "249 -: EFFA:02FD00F8FFFFFFFF / EFFA:02FD00F8FFFFFFFF\n"
     "250 +: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "250 -: EFFA:02FD00F9FFFFFFFF / EFFA:02FD00F9FFFFFFFF\n"
     "251 +: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "251 -: EFFA:02FD00FAFFFFFFFF / EFFA:02FD00FAFFFFFFFF\n"
     "255 +: EFFA:02FD0001FFFFFFFF / EFFA:02FD0001FFFFFFFF\n"
     "255 -: EFFA:02FD00FEFFFFFFFF / EFFA:02FD00FEFFFFFFFF\n"},
    {"DC topoff percent",
     {0, 3, 4, 5, 195, 196, 197, 200, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.TopoffPercent; }),
     [](StepBench& b, bool up) { b.dc.TopoffPercent(up); },
     "0 +: EFFA:B9FFFFFFFF04FFFF / EFFA:B9FFFFFFFF04FFFF\n"
     "0 -: EFFA:B9FFFFFFFF00FFFF / EFFA:B9FFFFFFFF00FFFF\n"
     "3 +: EFFA:B9FFFFFFFF07FFFF / EFFA:B9FFFFFFFF07FFFF\n"
     "3 -: EFFA:B9FFFFFFFF00FFFF / EFFA:B9FFFFFFFF00FFFF\n"
     "4 +: EFFA:B9FFFFFFFF08FFFF / EFFA:B9FFFFFFFF08FFFF\n"
     "4 -: EFFA:B9FFFFFFFF00FFFF / EFFA:B9FFFFFFFF00FFFF\n"
     "5 +: EFFA:B9FFFFFFFF09FFFF / EFFA:B9FFFFFFFF09FFFF\n"
     "5 -: EFFA:B9FFFFFFFF01FFFF / EFFA:B9FFFFFFFF01FFFF\n"
     "195 +: EFFA:B9FFFFFFFFC7FFFF / EFFA:B9FFFFFFFFC7FFFF\n"
     "195 -: EFFA:B9FFFFFFFFBFFFFF / EFFA:B9FFFFFFFFBFFFFF\n"
     "196 +: EFFA:B9FFFFFFFFC8FFFF / EFFA:B9FFFFFFFFC8FFFF\n"
     "196 -: EFFA:B9FFFFFFFFC0FFFF / EFFA:B9FFFFFFFFC0FFFF\n"
     "197 +: EFFA:B9FFFFFFFFC8FFFF / EFFA:B9FFFFFFFFC8FFFF\n"
     "197 -: EFFA:B9FFFFFFFFC1FFFF / EFFA:B9FFFFFFFFC1FFFF\n"
     "200 +: EFFA:B9FFFFFFFFC8FFFF / EFFA:B9FFFFFFFFC8FFFF\n"
     "200 -: EFFA:B9FFFFFFFFC4FFFF / EFFA:B9FFFFFFFFC4FFFF\n"
     "250 +: EFFA:B9FFFFFFFFC8FFFF / EFFA:B9FFFFFFFFC8FFFF\n"
     "250 -: EFFA:B9FFFFFFFFF6FFFF / EFFA:B9FFFFFFFFF6FFFF\n"},
    {"DC topoff float time", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.TopoffFloatTime; }),
     [](StepBench& b, bool up) { b.dc.TopoffTime(up); },
     "0 +: EFFA:B9FFFFFFFFFF01FF / EFFA:B9FFFFFFFFFF01FF\n"
     "0 -: EFFA:B9FFFFFFFFFF00FF / EFFA:B9FFFFFFFFFF00FF\n"
     "1 +: EFFA:B9FFFFFFFFFF02FF / EFFA:B9FFFFFFFFFF02FF\n"
     "1 -: EFFA:B9FFFFFFFFFF00FF / EFFA:B9FFFFFFFFFF00FF\n"
     "2 +: EFFA:B9FFFFFFFFFF03FF / EFFA:B9FFFFFFFFFF03FF\n"
     "2 -: EFFA:B9FFFFFFFFFF01FF / EFFA:B9FFFFFFFFFF01FF\n"
     "248 +: EFFA:B9FFFFFFFFFFF9FF / EFFA:B9FFFFFFFFFFF9FF\n"
     "248 -: EFFA:B9FFFFFFFFFFF7FF / EFFA:B9FFFFFFFFFFF7FF\n"
     "249 +: EFFA:B9FFFFFFFFFFFAFF / EFFA:B9FFFFFFFFFFFAFF\n"
     "249 -: EFFA:B9FFFFFFFFFFF8FF / EFFA:B9FFFFFFFFFFF8FF\n"
     "250 +: EFFA:B9FFFFFFFFFFFAFF / EFFA:B9FFFFFFFFFFFAFF\n"
     "250 -: EFFA:B9FFFFFFFFFFF9FF / EFFA:B9FFFFFFFFFFF9FF\n"},
    {"DC Volta modules",
     {0x00, 0x10, 0x13, 0x20, 0x73, 0x80, 0x85, 0x90},
     Reported([](StepBench& b) -> Byte& { return b.state.VoltaModulesByte; }),
     [](StepBench& b, bool up) { b.dc.Modules(up); },
     "0 +: EFFA:A6FFFF10FFFFFFFF / EFFA:A6FFFF10FFFFFFFF\n"
     "0 -: /\n"
     "16 +: EFFA:A6FFFF20FFFFFFFF / EFFA:A6FFFF20FFFFFFFF\n"
     "16 -: /\n"
     "19 +: EFFA:A6FFFF23FFFFFFFF / EFFA:A6FFFF23FFFFFFFF\n"
     "19 -: /\n"
     "32 +: EFFA:A6FFFF30FFFFFFFF / EFFA:A6FFFF30FFFFFFFF\n"
     "32 -: EFFA:A6FFFF10FFFFFFFF / EFFA:A6FFFF10FFFFFFFF\n"
     "115 +: EFFA:A6FFFF83FFFFFFFF / EFFA:A6FFFF83FFFFFFFF\n"
     "115 -: EFFA:A6FFFF63FFFFFFFF / EFFA:A6FFFF63FFFFFFFF\n"
     "128 +: /\n"
     "128 -: EFFA:A6FFFF70FFFFFFFF / EFFA:A6FFFF70FFFFFFFF\n"
     "133 +: /\n"
     "133 -: EFFA:A6FFFF75FFFFFFFF / EFFA:A6FFFF75FFFFFFFF\n"
     "144 +: /\n"
     "144 -: EFFA:A6FFFF80FFFFFFFF / EFFA:A6FFFF80FFFFFFFF\n"},
    {"Floor heat main set point", kSetpoints,
     Reported([](StepBench& b) -> Word& { return b.state.FloorHeatStatus[0].SetPoint; }),
     [](StepBench& b, bool up) { b.floor.SetPoint(Zone::Main, up); },
     "0 +: 1FEFB:01FFA023FFFFFFFF / 1FEFB:01FFA023FFFFFFFF\n"
     "0 -: 1FEFB:01FF0000FFFFFFFF / 1FEFB:01FF0000FFFFFFFF\n"
     "1 +: 1FEFB:01FFE024FFFFFFFF / 1FEFB:01FFE024FFFFFFFF\n"
     "1 -: 1FEFB:01FF0000FFFFFFFF / 1FEFB:01FF0000FFFFFFFF\n"
     "9120 +: 1FEFB:01FFE024FFFFFFFF / 1FEFB:01FFE024FFFFFFFF\n"
     "9120 -: 1FEFB:01FF0000FFFFFFFF / 1FEFB:01FF0000FFFFFFFF\n"
     "9121 +: 1FEFB:01FF0825FFFFFFFF / 1FEFB:01FF0825FFFFFFFF\n"
     "9121 -: 1FEFB:01FFA023FFFFFFFF / 1FEFB:01FFA023FFFFFFFF\n"
     "9440 +: 1FEFB:01FF0825FFFFFFFF / 1FEFB:01FF0825FFFFFFFF\n"
     "9440 -: 1FEFB:01FFA023FFFFFFFF / 1FEFB:01FFA023FFFFFFFF\n"
     "9760 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "9760 -: 1FEFB:01FFF825FFFFFFFF / 1FEFB:01FFF825FFFFFFFF\n"
     "9799 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "9799 -: 1FEFB:01FF2026FFFFFFFF / 1FEFB:01FF2026FFFFFFFF\n"
     "9800 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "9800 -: 1FEFB:01FF2026FFFFFFFF / 1FEFB:01FF2026FFFFFFFF\n"
     "9801 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "9801 -: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "32767 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "32767 -: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "65530 +: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"
     "65530 -: 1FEFB:01FF4826FFFFFFFF / 1FEFB:01FF4826FFFFFFFF\n"},
    {"Floor heat secondary set point",
     {0, 9800},
     Reported([](StepBench& b) -> Word& { return b.state.FloorHeatStatus[1].SetPoint; }),
     [](StepBench& b, bool up) { b.floor.SetPoint(Zone::Secondary, up); },
     "0 +: 1FEFB:02FFA023FFFFFFFF / 1FEFB:02FFA023FFFFFFFF\n"
     "0 -: 1FEFB:02FF0000FFFFFFFF / 1FEFB:02FF0000FFFFFFFF\n"
     "9800 +: 1FEFB:02FF4826FFFFFFFF / 1FEFB:02FF4826FFFFFFFF\n"
     "9800 -: 1FEFB:02FF2026FFFFFFFF / 1FEFB:02FF2026FFFFFFFF\n"},
    {"Floor heat day setting", kSetpoints,
     Reported([](StepBench& b) -> Word& { return b.state.DayMorningSetting; }),
     [](StepBench& b, bool up) { b.floor.Setting(Period::DayMorning, up); },
     "0 +: EFFA:E5A023FFFFFFFFFF / EFFA:E5A023FFFFFFFFFF\n"
     "0 -: EFFA:E50000FFFFFFFFFF / EFFA:E50000FFFFFFFFFF\n"
     "1 +: EFFA:E5E024FFFFFFFFFF / EFFA:E5E024FFFFFFFFFF\n"
     "1 -: EFFA:E50000FFFFFFFFFF / EFFA:E50000FFFFFFFFFF\n"
     "9120 +: EFFA:E5E024FFFFFFFFFF / EFFA:E5E024FFFFFFFFFF\n"
     "9120 -: EFFA:E50000FFFFFFFFFF / EFFA:E50000FFFFFFFFFF\n"
     "9121 +: EFFA:E50825FFFFFFFFFF / EFFA:E50825FFFFFFFFFF\n"
     "9121 -: EFFA:E5A023FFFFFFFFFF / EFFA:E5A023FFFFFFFFFF\n"
     "9440 +: EFFA:E50825FFFFFFFFFF / EFFA:E50825FFFFFFFFFF\n"
     "9440 -: EFFA:E5A023FFFFFFFFFF / EFFA:E5A023FFFFFFFFFF\n"
     "9760 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "9760 -: EFFA:E5F825FFFFFFFFFF / EFFA:E5F825FFFFFFFFFF\n"
     "9799 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "9799 -: EFFA:E52026FFFFFFFFFF / EFFA:E52026FFFFFFFFFF\n"
     "9800 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "9800 -: EFFA:E52026FFFFFFFFFF / EFFA:E52026FFFFFFFFFF\n"
     "9801 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "9801 -: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "32767 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "32767 -: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "65530 +: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"
     "65530 -: EFFA:E54826FFFFFFFFFF / EFFA:E54826FFFFFFFFFF\n"},
    {"Floor heat away setting",
     {0, 9800},
     Reported([](StepBench& b) -> Word& { return b.state.NightAwaySetting; }),
     [](StepBench& b, bool up) { b.floor.Setting(Period::NightAway, up); },
     "0 +: EFFA:E5FFFFA023FFFFFF / EFFA:E5FFFFA023FFFFFF\n"
     "0 -: EFFA:E5FFFF0000FFFFFF / EFFA:E5FFFF0000FFFFFF\n"
     "9800 +: EFFA:E5FFFF4826FFFFFF / EFFA:E5FFFF4826FFFFFF\n"
     "9800 -: EFFA:E5FFFF2026FFFFFF / EFFA:E5FFFF2026FFFFFF\n"},
    {"Floor heat evening setting",
     {0, 9800},
     Reported([](StepBench& b) -> Word& { return b.state.EveningSetting; }),
     [](StepBench& b, bool up) { b.floor.Setting(Period::Evening, up); },
     "0 +: EFFA:BCA023FFFFFFFFFF / EFFA:BCA023FFFFFFFFFF\n"
     "0 -: EFFA:BC0000FFFFFFFFFF / EFFA:BC0000FFFFFFFFFF\n"
     "9800 +: EFFA:BC4826FFFFFFFFFF / EFFA:BC4826FFFFFFFFFF\n"
     "9800 -: EFFA:BC2026FFFFFFFFFF / EFFA:BC2026FFFFFFFFFF\n"},
    {"Floor heat night setting",
     {0, 9800},
     Reported([](StepBench& b) -> Word& { return b.state.NightSetting; }),
     [](StepBench& b, bool up) { b.floor.Setting(Period::Night, up); },
     "0 +: EFFA:BCFFFFA023FFFFFF / EFFA:BCFFFFA023FFFFFF\n"
     "0 -: EFFA:BCFFFF0000FFFFFF / EFFA:BCFFFF0000FFFFFF\n"
     "9800 +: EFFA:BCFFFF4826FFFFFF / EFFA:BCFFFF4826FFFFFF\n"
     "9800 -: EFFA:BCFFFF2026FFFFFF / EFFA:BCFFFF2026FFFFFF\n"},
    {"Floor heat day begins", kDays,
     ReportedTime([](StepBench& b) -> Byte& { return b.state.DayMorningBeginHour; },
                  [](StepBench& b) -> Byte& { return b.state.DayMorningBeginMinute; }),
     [](StepBench& b, bool up) { b.floor.Begin(Period::DayMorning, up); },
     "0 +: EFFA:E6000FFFFFFFFFFF / EFFA:E6000FFFFFFFFFFF\n"
     "0 -: EFFA:E60000FFFFFFFFFF / EFFA:E60000FFFFFFFFFF\n"
     "15 +: EFFA:E6001EFFFFFFFFFF / EFFA:E6001EFFFFFFFFFF\n"
     "15 -: EFFA:E60000FFFFFFFFFF / EFFA:E60000FFFFFFFFFF\n"
     "16 +: EFFA:E6001FFFFFFFFFFF / EFFA:E6001FFFFFFFFFFF\n"
     "16 -: EFFA:E60001FFFFFFFFFF / EFFA:E60001FFFFFFFFFF\n"
     "1424 +: EFFA:E6173BFFFFFFFFFF / EFFA:E6173BFFFFFFFFFF\n"
     "1424 -: EFFA:E6171DFFFFFFFFFF / EFFA:E6171DFFFFFFFFFF\n"
     "1425 +: EFFA:E60000FFFFFFFFFF / EFFA:E60000FFFFFFFFFF\n"
     "1425 -: EFFA:E6171EFFFFFFFFFF / EFFA:E6171EFFFFFFFFFF\n"
     "1439 +: EFFA:E6000EFFFFFFFFFF / EFFA:E6000EFFFFFFFFFF\n"
     "1439 -: EFFA:E6172CFFFFFFFFFF / EFFA:E6172CFFFFFFFFFF\n"
     "1440 +: EFFA:E6000FFFFFFFFFFF / EFFA:E6000FFFFFFFFFFF\n"
     "1440 -: EFFA:E6172DFFFFFFFFFF / EFFA:E6172DFFFFFFFFFF\n"
     "1470 +: EFFA:E6002DFFFFFFFFFF / EFFA:E6002DFFFFFFFFFF\n"
     "1470 -: EFFA:E6172DFFFFFFFFFF / EFFA:E6172DFFFFFFFFFF\n"
     "1500 +: EFFA:E6010FFFFFFFFFFF / EFFA:E6010FFFFFFFFFFF\n"
     "1500 -: EFFA:E6172DFFFFFFFFFF / EFFA:E6172DFFFFFFFFFF\n"},
    {"Floor heat night begins",
     {0, 1439},
     ReportedTime([](StepBench& b) -> Byte& { return b.state.NightBeginHour; },
                  [](StepBench& b) -> Byte& { return b.state.NightBeginMinute; }),
     [](StepBench& b, bool up) { b.floor.Begin(Period::Night, up); },
     "0 +: EFFA:BDFFFF000FFFFFFF / EFFA:BDFFFF000FFFFFFF\n"
     "0 -: EFFA:BDFFFF0000FFFFFF / EFFA:BDFFFF0000FFFFFF\n"
     "1439 +: EFFA:BDFFFF000EFFFFFF / EFFA:BDFFFF000EFFFFFF\n"
     "1439 -: EFFA:BDFFFF172CFFFFFF / EFFA:BDFFFF172CFFFFFF\n"},
    {"Floor heat main dwell", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.MainDwell; }),
     [](StepBench& b, bool up) { b.floor.Dwell(Zone::Main, up); },
     "0 +: EFFA:E5FFFFFFFF01FFFF / EFFA:E5FFFFFFFF01FFFF\n"
     "0 -: EFFA:E5FFFFFFFF00FFFF / EFFA:E5FFFFFFFF00FFFF\n"
     "1 +: EFFA:E5FFFFFFFF02FFFF / EFFA:E5FFFFFFFF02FFFF\n"
     "1 -: EFFA:E5FFFFFFFF00FFFF / EFFA:E5FFFFFFFF00FFFF\n"
     "2 +: EFFA:E5FFFFFFFF03FFFF / EFFA:E5FFFFFFFF03FFFF\n"
     "2 -: EFFA:E5FFFFFFFF01FFFF / EFFA:E5FFFFFFFF01FFFF\n"
     "248 +: EFFA:E5FFFFFFFFF9FFFF / EFFA:E5FFFFFFFFF9FFFF\n"
     "248 -: EFFA:E5FFFFFFFFF7FFFF / EFFA:E5FFFFFFFFF7FFFF\n"
     "249 +: EFFA:E5FFFFFFFFFAFFFF / EFFA:E5FFFFFFFFFAFFFF\n"
     "249 -: EFFA:E5FFFFFFFFF8FFFF / EFFA:E5FFFFFFFFF8FFFF\n"
     "250 +: EFFA:E5FFFFFFFFFAFFFF / EFFA:E5FFFFFFFFFAFFFF\n"
     "250 -: EFFA:E5FFFFFFFFF9FFFF / EFFA:E5FFFFFFFFF9FFFF\n"},
    {"Floor heat secondary dwell",
     {0, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.SecondaryDwell; }),
     [](StepBench& b, bool up) { b.floor.Dwell(Zone::Secondary, up); },
     "0 +: EFFA:E5FFFFFFFFFF01FF / EFFA:E5FFFFFFFFFF01FF\n"
     "0 -: EFFA:E5FFFFFFFFFF00FF / EFFA:E5FFFFFFFFFF00FF\n"
     "250 +: EFFA:E5FFFFFFFFFFFAFF / EFFA:E5FFFFFFFFFFFAFF\n"
     "250 -: EFFA:E5FFFFFFFFFFF9FF / EFFA:E5FFFFFFFFFFF9FF\n"},
    {"Crank generator type",
     {0, 1, 4, 5, 6, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.GeneratorStartConfig.GensetType; }),
     [](StepBench& b, bool) { b.crank.TypeUp(); },
     "0 +: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"
     "0 -: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"
     "1 +: 1FFD8:02FFFFFFFFFFFFFF / 1FFD8:02FFFFFFFFFFFFFF\n"
     "1 -: 1FFD8:02FFFFFFFFFFFFFF / 1FFD8:02FFFFFFFFFFFFFF\n"
     "4 +: 1FFD8:05FFFFFFFFFFFFFF / 1FFD8:05FFFFFFFFFFFFFF\n"
     "4 -: 1FFD8:05FFFFFFFFFFFFFF / 1FFD8:05FFFFFFFFFFFFFF\n"
     "5 +: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"
     "5 -: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"
     "6 +: 1FFD8:02FFFFFFFFFFFFFF / 1FFD8:02FFFFFFFFFFFFFF\n"
     "6 -: 1FFD8:02FFFFFFFFFFFFFF / 1FFD8:02FFFFFFFFFFFFFF\n"
     "250 +: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"
     "250 -: 1FFD8:01FFFFFFFFFFFFFF / 1FFD8:01FFFFFFFFFFFFFF\n"},
    {"Crank pre-crank time", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.GeneratorStartConfig.PreCrank; }),
     [](StepBench& b, bool up) { up ? b.crank.PreCrankUp() : b.crank.PreCrankDown(); },
     "0 +: 1FFD8:FF01FFFFFFFFFFFF / 1FFD8:FF01FFFFFFFFFFFF\n"
     "0 -: 1FFD8:FF00FFFFFFFFFFFF / 1FFD8:FF00FFFFFFFFFFFF\n"
     "1 +: 1FFD8:FF02FFFFFFFFFFFF / 1FFD8:FF02FFFFFFFFFFFF\n"
     "1 -: 1FFD8:FF00FFFFFFFFFFFF / 1FFD8:FF00FFFFFFFFFFFF\n"
     "2 +: 1FFD8:FF03FFFFFFFFFFFF / 1FFD8:FF03FFFFFFFFFFFF\n"
     "2 -: 1FFD8:FF01FFFFFFFFFFFF / 1FFD8:FF01FFFFFFFFFFFF\n"
     "248 +: 1FFD8:FFF9FFFFFFFFFFFF / 1FFD8:FFF9FFFFFFFFFFFF\n"
     "248 -: 1FFD8:FFF7FFFFFFFFFFFF / 1FFD8:FFF7FFFFFFFFFFFF\n"
     "249 +: 1FFD8:FFFAFFFFFFFFFFFF / 1FFD8:FFFAFFFFFFFFFFFF\n"
     "249 -: 1FFD8:FFF8FFFFFFFFFFFF / 1FFD8:FFF8FFFFFFFFFFFF\n"
     "250 +: 1FFD8:FFFAFFFFFFFFFFFF / 1FFD8:FFFAFFFFFFFFFFFF\n"
     "250 -: 1FFD8:FFF9FFFFFFFFFFFF / 1FFD8:FFF9FFFFFFFFFFFF\n"},
    {"Crank max crank time",
     {0, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.GeneratorStartConfig.MaxCrank; }),
     [](StepBench& b, bool up) { up ? b.crank.MaxCrankUp() : b.crank.MaxCrankDown(); },
     "0 +: 1FFD8:FFFF01FFFFFFFFFF / 1FFD8:FFFF01FFFFFFFFFF\n"
     "0 -: 1FFD8:FFFF00FFFFFFFFFF / 1FFD8:FFFF00FFFFFFFFFF\n"
     "250 +: 1FFD8:FFFFFAFFFFFFFFFF / 1FFD8:FFFFFAFFFFFFFFFF\n"
     "250 -: 1FFD8:FFFFF9FFFFFFFFFF / 1FFD8:FFFFF9FFFFFFFFFF\n"},
    {"Crank stop time",
     {0, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.GeneratorStartConfig.StopTime; }),
     [](StepBench& b, bool up) { up ? b.crank.StopTimeUp() : b.crank.StopTimeDown(); },
     "0 +: 1FFD8:FFFFFF01FFFFFFFF / 1FFD8:FFFFFF01FFFFFFFF\n"
     "0 -: 1FFD8:FFFFFF00FFFFFFFF / 1FFD8:FFFFFF00FFFFFFFF\n"
     "250 +: 1FFD8:FFFFFFFAFFFFFFFF / 1FFD8:FFFFFFFAFFFFFFFF\n"
     "250 -: 1FFD8:FFFFFFF9FFFFFFFF / 1FFD8:FFFFFFF9FFFFFFFF\n"},
    {"GenStart quiet time begins", kDays,
     ReportedTime([](StepBench& b) -> Byte& { return b.demand.QuietTimeBeginHour; },
                  [](StepBench& b) -> Byte& { return b.demand.QuietTimeBeginMinute; }),
     [](StepBench& b, bool up) { b.genstart.QtBegin(up); },
     "0 +: 1FEFF:FFFF000FFFFFFFFF / 1FEFF:FFFF000FFFFFFFFF\n"
     "0 -: 1FEFF:FFFF0000FFFFFFFF / 1FEFF:FFFF0000FFFFFFFF\n"
     "15 +: 1FEFF:FFFF001EFFFFFFFF / 1FEFF:FFFF001EFFFFFFFF\n"
     "15 -: 1FEFF:FFFF0000FFFFFFFF / 1FEFF:FFFF0000FFFFFFFF\n"
     "16 +: 1FEFF:FFFF001EFFFFFFFF / 1FEFF:FFFF001EFFFFFFFF\n"
     "16 -: 1FEFF:FFFF0000FFFFFFFF / 1FEFF:FFFF0000FFFFFFFF\n"
     "1424 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1424 -: 1FEFF:FFFF170FFFFFFFFF / 1FEFF:FFFF170FFFFFFFFF\n"
     "1425 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1425 -: 1FEFF:FFFF171EFFFFFFFF / 1FEFF:FFFF171EFFFFFFFF\n"
     "1439 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1439 -: 1FEFF:FFFF171EFFFFFFFF / 1FEFF:FFFF171EFFFFFFFF\n"
     "1440 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1440 -: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1470 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1470 -: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1500 +: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"
     "1500 -: 1FEFF:FFFF172DFFFFFFFF / 1FEFF:FFFF172DFFFFFFFF\n"},
    {"GenStart quiet time ends",
     {0, 1439},
     ReportedTime([](StepBench& b) -> Byte& { return b.demand.QuietTimeEndHour; },
                  [](StepBench& b) -> Byte& { return b.demand.QuietTimeEndMinute; }),
     [](StepBench& b, bool up) { b.genstart.QtEnd(up); },
     "0 +: 1FEFF:FFFFFFFF000FFFFF / 1FEFF:FFFFFFFF000FFFFF\n"
     "0 -: 1FEFF:FFFFFFFF0000FFFF / 1FEFF:FFFFFFFF0000FFFF\n"
     "1439 +: 1FEFF:FFFFFFFF172DFFFF / 1FEFF:FFFFFFFF172DFFFF\n"
     "1439 -: 1FEFF:FFFFFFFF171EFFFF / 1FEFF:FFFFFFFF171EFFFF\n"},
    {"GenStart min cycle time", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.demand.MinCycleTime; }),
     [](StepBench& b, bool up) { b.genstart.MinCycle(up); },
     "0 +: 1FEFF:FFFFFFFFFFFF01FF / 1FEFF:FFFFFFFFFFFF01FF\n"
     "0 -: 1FEFF:FFFFFFFFFFFF00FF / 1FEFF:FFFFFFFFFFFF00FF\n"
     "1 +: 1FEFF:FFFFFFFFFFFF02FF / 1FEFF:FFFFFFFFFFFF02FF\n"
     "1 -: 1FEFF:FFFFFFFFFFFF00FF / 1FEFF:FFFFFFFFFFFF00FF\n"
     "2 +: 1FEFF:FFFFFFFFFFFF03FF / 1FEFF:FFFFFFFFFFFF03FF\n"
     "2 -: 1FEFF:FFFFFFFFFFFF01FF / 1FEFF:FFFFFFFFFFFF01FF\n"
     "248 +: 1FEFF:FFFFFFFFFFFFF9FF / 1FEFF:FFFFFFFFFFFFF9FF\n"
     "248 -: 1FEFF:FFFFFFFFFFFFF7FF / 1FEFF:FFFFFFFFFFFFF7FF\n"
     "249 +: 1FEFF:FFFFFFFFFFFF00FF / 1FEFF:FFFFFFFFFFFF00FF\n"
     "249 -: 1FEFF:FFFFFFFFFFFFF8FF / 1FEFF:FFFFFFFFFFFFF8FF\n"
     "250 +: 1FEFF:FFFFFFFFFFFF01FF / 1FEFF:FFFFFFFFFFFF01FF\n"
     "250 -: 1FEFF:FFFFFFFFFFFFF9FF / 1FEFF:FFFFFFFFFFFFF9FF\n"},
    {"GenStart max run time",
     {0, 9, 10, 11, 65519, 65520, 65529, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.MaxRunTime; }),
     [](StepBench& b, bool up) { b.genstart.MaxRunTime(up); },
     "0 +: EFFA:F20A00FFFFFFFFFF / EFFA:F20A00FFFFFFFFFF\n"
     "0 -: EFFA:F20000FFFFFFFFFF / EFFA:F20000FFFFFFFFFF\n"
     "9 +: EFFA:F21300FFFFFFFFFF / EFFA:F21300FFFFFFFFFF\n"
     "9 -: EFFA:F20000FFFFFFFFFF / EFFA:F20000FFFFFFFFFF\n"
     "10 +: EFFA:F21400FFFFFFFFFF / EFFA:F21400FFFFFFFFFF\n"
     "10 -: EFFA:F20000FFFFFFFFFF / EFFA:F20000FFFFFFFFFF\n"
     "11 +: EFFA:F21500FFFFFFFFFF / EFFA:F21500FFFFFFFFFF\n"
     "11 -: EFFA:F20100FFFFFFFFFF / EFFA:F20100FFFFFFFFFF\n"
     "65519 +: EFFA:F2F9FFFFFFFFFFFF / EFFA:F2F9FFFFFFFFFFFF\n"
     "65519 -: EFFA:F2E5FFFFFFFFFFFF / EFFA:F2E5FFFFFFFFFFFF\n"
     "65520 +: EFFA:F20000FFFFFFFFFF / EFFA:F20000FFFFFFFFFF\n"
     "65520 -: EFFA:F2E6FFFFFFFFFFFF / EFFA:F2E6FFFFFFFFFFFF\n"
     "65529 +: EFFA:F20300FFFFFFFFFF / EFFA:F20300FFFFFFFFFF\n"
     "65529 -: EFFA:F2EFFFFFFFFFFFFF / EFFA:F2EFFFFFFFFFFFFF\n"
     "65530 +: EFFA:F20400FFFFFFFFFF / EFFA:F20400FFFFFFFFFF\n"
     "65530 -: EFFA:F2F0FFFFFFFFFFFF / EFFA:F2F0FFFFFFFFFFFF\n"},
    {"GenStart max run time limit",
     {0, 10, 65520, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.MaxRunTimeLimit; }),
     [](StepBench& b, bool up) { b.genstart.MaxRunTimeLimit(up); },
     "0 +: EFFA:7E0A00FFFFFFFFFF / EFFA:7E0A00FFFFFFFFFF\n"
     "0 -: EFFA:7E0000FFFFFFFFFF / EFFA:7E0000FFFFFFFFFF\n"
     "10 +: EFFA:7E1400FFFFFFFFFF / EFFA:7E1400FFFFFFFFFF\n"
     "10 -: EFFA:7E0000FFFFFFFFFF / EFFA:7E0000FFFFFFFFFF\n"
     "65520 +: EFFA:7E0000FFFFFFFFFF / EFFA:7E0000FFFFFFFFFF\n"
     "65520 -: EFFA:7EE6FFFFFFFFFFFF / EFFA:7EE6FFFFFFFFFFFF\n"
     "65530 +: EFFA:7E0400FFFFFFFFFF / EFFA:7E0400FFFFFFFFFF\n"
     "65530 -: EFFA:7EF0FFFFFFFFFFFF / EFFA:7EF0FFFFFFFFFFFF\n"},
    {"GenStart plus time",
     {0, 4, 5, 6, 1434, 1435, 1439, 1440, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.PlusTime; }),
     [](StepBench& b, bool up) { b.genstart.PlusTime(up); },
     "0 +: EFFA:F2FFFFFFFFFF0500 / EFFA:F2FFFFFFFFFF0500\n"
     "0 -: EFFA:F2FFFFFFFFFF0000 / EFFA:F2FFFFFFFFFF0000\n"
     "4 +: EFFA:F2FFFFFFFFFF0900 / EFFA:F2FFFFFFFFFF0900\n"
     "4 -: EFFA:F2FFFFFFFFFF0000 / EFFA:F2FFFFFFFFFF0000\n"
     "5 +: EFFA:F2FFFFFFFFFF0A00 / EFFA:F2FFFFFFFFFF0A00\n"
     "5 -: EFFA:F2FFFFFFFFFF0000 / EFFA:F2FFFFFFFFFF0000\n"
     "6 +: EFFA:F2FFFFFFFFFF0B00 / EFFA:F2FFFFFFFFFF0B00\n"
     "6 -: EFFA:F2FFFFFFFFFF0100 / EFFA:F2FFFFFFFFFF0100\n"
     "1434 +: EFFA:F2FFFFFFFFFF9F05 / EFFA:F2FFFFFFFFFF9F05\n"
     "1434 -: EFFA:F2FFFFFFFFFF9505 / EFFA:F2FFFFFFFFFF9505\n"
     "1435 +: EFFA:F2FFFFFFFFFF0000 / EFFA:F2FFFFFFFFFF0000\n"
     "1435 -: EFFA:F2FFFFFFFFFF9605 / EFFA:F2FFFFFFFFFF9605\n"
     "1439 +: EFFA:F2FFFFFFFFFF0400 / EFFA:F2FFFFFFFFFF0400\n"
     "1439 -: EFFA:F2FFFFFFFFFF9A05 / EFFA:F2FFFFFFFFFF9A05\n"
     "1440 +: EFFA:F2FFFFFFFFFF0500 / EFFA:F2FFFFFFFFFF0500\n"
     "1440 -: EFFA:F2FFFFFFFFFF9B05 / EFFA:F2FFFFFFFFFF9B05\n"
     "65530 +: EFFA:F2FFFFFFFFFFDF02 / EFFA:F2FFFFFFFFFFDF02\n"
     "65530 -: EFFA:F2FFFFFFFFFFF5FF / EFFA:F2FFFFFFFFFFF5FF\n"},
    {"GenStart AutoTemp dead band", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.criteria.autoTemp.DeadBand; }),
     [](StepBench& b, bool up) { b.genstart.DeadBand(up); },
     "0 +: 1FEFD:03FC03FFFFFFFF01 / 1FEFD:03FC03FFFFFFFF01\n"
     "0 -: 1FEFD:03FC03FFFFFFFF00 / 1FEFD:03FC03FFFFFFFF00\n"
     "1 +: 1FEFD:03FC03FFFFFFFF02 / 1FEFD:03FC03FFFFFFFF02\n"
     "1 -: 1FEFD:03FC03FFFFFFFF00 / 1FEFD:03FC03FFFFFFFF00\n"
     "2 +: 1FEFD:03FC03FFFFFFFF03 / 1FEFD:03FC03FFFFFFFF03\n"
     "2 -: 1FEFD:03FC03FFFFFFFF01 / 1FEFD:03FC03FFFFFFFF01\n"
     "248 +: 1FEFD:03FC03FFFFFFFFF9 / 1FEFD:03FC03FFFFFFFFF9\n"
     "248 -: 1FEFD:03FC03FFFFFFFFF7 / 1FEFD:03FC03FFFFFFFFF7\n"
     "249 +: 1FEFD:03FC03FFFFFFFFFA / 1FEFD:03FC03FFFFFFFFFA\n"
     "249 -: 1FEFD:03FC03FFFFFFFFF8 / 1FEFD:03FC03FFFFFFFFF8\n"
     "250 +: 1FEFD:03FC03FFFFFFFF00 / 1FEFD:03FC03FFFFFFFF00\n"
     "250 -: 1FEFD:03FC03FFFFFFFFF9 / 1FEFD:03FC03FFFFFFFFF9\n"},
    {"Autocharger instance", kBytes,
     Reported([](StepBench& b) -> Byte& { return Charger(b, 1).Instance; }),
     ChargerStep(1, &AutoChargerCore::Instance),
     "0 +: 1FEFD:01FCFF01FFFFFFFF / 1FEFD:01FCFF01FFFFFFFF\n"
     "0 -: 1FEFD:01FCFFFAFFFFFFFF / 1FEFD:01FCFFFAFFFFFFFF\n"
     "1 +: 1FEFD:01FCFF02FFFFFFFF / 1FEFD:01FCFF02FFFFFFFF\n"
     "1 -: 1FEFD:01FCFF00FFFFFFFF / 1FEFD:01FCFF00FFFFFFFF\n"
     "2 +: 1FEFD:01FCFF03FFFFFFFF / 1FEFD:01FCFF03FFFFFFFF\n"
     "2 -: 1FEFD:01FCFF01FFFFFFFF / 1FEFD:01FCFF01FFFFFFFF\n"
     "248 +: 1FEFD:01FCFFF9FFFFFFFF / 1FEFD:01FCFFF9FFFFFFFF\n"
     "248 -: 1FEFD:01FCFFF7FFFFFFFF / 1FEFD:01FCFFF7FFFFFFFF\n"
     "249 +: 1FEFD:01FCFFFAFFFFFFFF / 1FEFD:01FCFFFAFFFFFFFF\n"
     "249 -: 1FEFD:01FCFFF8FFFFFFFF / 1FEFD:01FCFFF8FFFFFFFF\n"
     "250 +: 1FEFD:01FCFF00FFFFFFFF / 1FEFD:01FCFF00FFFFFFFF\n"
     "250 -: 1FEFD:01FCFFF9FFFFFFFF / 1FEFD:01FCFFF9FFFFFFFF\n"},
    {"Autocharger trigger",
     {0, 1, 2, 3, 65526, 65527, 65528, 65530},
     ChargerTrigger(1),
     ChargerStep(1, &AutoChargerCore::Trigger),
     "0 +: 1FEFD:01FCFFFF0200FFFF / 1FEFD:01FCFFFF0200FFFF\n"
     "0 -: 1FEFD:01FCFFFF0000FFFF / 1FEFD:01FCFFFF0000FFFF\n"
     "1 +: 1FEFD:01FCFFFF0300FFFF / 1FEFD:01FCFFFF0300FFFF\n"
     "1 -: 1FEFD:01FCFFFF0000FFFF / 1FEFD:01FCFFFF0000FFFF\n"
     "2 +: 1FEFD:01FCFFFF0400FFFF / 1FEFD:01FCFFFF0400FFFF\n"
     "2 -: 1FEFD:01FCFFFF0000FFFF / 1FEFD:01FCFFFF0000FFFF\n"
     "3 +: 1FEFD:01FCFFFF0500FFFF / 1FEFD:01FCFFFF0500FFFF\n"
     "3 -: 1FEFD:01FCFFFF0100FFFF / 1FEFD:01FCFFFF0100FFFF\n"
     "65526 +: 1FEFD:01FCFFFFF8FFFFFF / 1FEFD:01FCFFFFF8FFFFFF\n"
     "65526 -: 1FEFD:01FCFFFFF4FFFFFF / 1FEFD:01FCFFFFF4FFFFFF\n"
     "65527 +: 1FEFD:01FCFFFFF9FFFFFF / 1FEFD:01FCFFFFF9FFFFFF\n"
     "65527 -: 1FEFD:01FCFFFFF5FFFFFF / 1FEFD:01FCFFFFF5FFFFFF\n"
     "65528 +: 1FEFD:01FCFFFFFAFFFFFF / 1FEFD:01FCFFFFFAFFFFFF\n"
     "65528 -: 1FEFD:01FCFFFFF6FFFFFF / 1FEFD:01FCFFFFF6FFFFFF\n"
     "65530 +: 1FEFD:01FCFFFFFAFFFFFF / 1FEFD:01FCFFFFFAFFFFFF\n"
     "65530 -: 1FEFD:01FCFFFFF8FFFFFF / 1FEFD:01FCFFFFF8FFFFFF\n"},
    {"AutoTemp trigger",
     {0, 17, 18, 19, 65511, 65512, 65513, 65530},
     ChargerTrigger(3),
     ChargerStep(3, &AutoChargerCore::Trigger),
     "0 +: 1FEFD:03FCFFFF1200FFFF / 1FEFD:03FCFFFF1200FFFF\n"
     "0 -: 1FEFD:03FCFFFF0000FFFF / 1FEFD:03FCFFFF0000FFFF\n"
     "17 +: 1FEFD:03FCFFFF2300FFFF / 1FEFD:03FCFFFF2300FFFF\n"
     "17 -: 1FEFD:03FCFFFF0000FFFF / 1FEFD:03FCFFFF0000FFFF\n"
     "18 +: 1FEFD:03FCFFFF2400FFFF / 1FEFD:03FCFFFF2400FFFF\n"
     "18 -: 1FEFD:03FCFFFF0000FFFF / 1FEFD:03FCFFFF0000FFFF\n"
     "19 +: 1FEFD:03FCFFFF2500FFFF / 1FEFD:03FCFFFF2500FFFF\n"
     "19 -: 1FEFD:03FCFFFF0100FFFF / 1FEFD:03FCFFFF0100FFFF\n"
     "65511 +: 1FEFD:03FCFFFFF9FFFFFF / 1FEFD:03FCFFFFF9FFFFFF\n"
     "65511 -: 1FEFD:03FCFFFFD5FFFFFF / 1FEFD:03FCFFFFD5FFFFFF\n"
     "65512 +: 1FEFD:03FCFFFFFAFFFFFF / 1FEFD:03FCFFFFFAFFFFFF\n"
     "65512 -: 1FEFD:03FCFFFFD6FFFFFF / 1FEFD:03FCFFFFD6FFFFFF\n"
     "65513 +: 1FEFD:03FCFFFFFAFFFFFF / 1FEFD:03FCFFFFFAFFFFFF\n"
     "65513 -: 1FEFD:03FCFFFFD7FFFFFF / 1FEFD:03FCFFFFD7FFFFFF\n"
     "65530 +: 1FEFD:03FCFFFFFAFFFFFF / 1FEFD:03FCFFFFFAFFFFFF\n"
     "65530 -: 1FEFD:03FCFFFFE8FFFFFF / 1FEFD:03FCFFFFE8FFFFFF\n"},
    {"Autocharger time",
     {0, 1, 9, 10, 11, 19, 20, 239, 240, 245, 250, 255},
     Reported([](StepBench& b) -> Byte& { return Charger(b, 1).Time; }),
     ChargerStep(1, &AutoChargerCore::Time),
     "0 +: 1FEFD:01FCFFFFFFFF01FF / 1FEFD:01FCFFFFFFFF01FF\n"
     "0 -: 1FEFD:01FCFFFFFFFF00FF / 1FEFD:01FCFFFFFFFF00FF\n"
     "1 +: 1FEFD:01FCFFFFFFFF02FF / 1FEFD:01FCFFFFFFFF02FF\n"
     "1 -: 1FEFD:01FCFFFFFFFF00FF / 1FEFD:01FCFFFFFFFF00FF\n"
     "9 +: 1FEFD:01FCFFFFFFFF0AFF / 1FEFD:01FCFFFFFFFF0AFF\n"
     "9 -: 1FEFD:01FCFFFFFFFF08FF / 1FEFD:01FCFFFFFFFF08FF\n"
     "10 +: 1FEFD:01FCFFFFFFFF14FF / 1FEFD:01FCFFFFFFFF14FF\n"
     "10 -: 1FEFD:01FCFFFFFFFF09FF / 1FEFD:01FCFFFFFFFF09FF\n"
     "11 +: 1FEFD:01FCFFFFFFFF15FF / 1FEFD:01FCFFFFFFFF15FF\n"
     "11 -: 1FEFD:01FCFFFFFFFF01FF / 1FEFD:01FCFFFFFFFF01FF\n"
     "19 +: 1FEFD:01FCFFFFFFFF1DFF / 1FEFD:01FCFFFFFFFF1DFF\n"
     "19 -: 1FEFD:01FCFFFFFFFF09FF / 1FEFD:01FCFFFFFFFF09FF\n"
     "20 +: 1FEFD:01FCFFFFFFFF1EFF / 1FEFD:01FCFFFFFFFF1EFF\n"
     "20 -: 1FEFD:01FCFFFFFFFF0AFF / 1FEFD:01FCFFFFFFFF0AFF\n"
     "239 +: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "239 -: 1FEFD:01FCFFFFFFFFE5FF / 1FEFD:01FCFFFFFFFFE5FF\n"
     "240 +: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "240 -: 1FEFD:01FCFFFFFFFFE6FF / 1FEFD:01FCFFFFFFFFE6FF\n"
     "245 +: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "245 -: 1FEFD:01FCFFFFFFFFEBFF / 1FEFD:01FCFFFFFFFFEBFF\n"
     "250 +: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "250 -: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "255 +: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"
     "255 -: 1FEFD:01FCFFFFFFFFF0FF / 1FEFD:01FCFFFFFFFFF0FF\n"},
    {"SOC start percent",
     {0, 1, 2, 199, 200, 201, 0x3C28},
     ChargerTrigger(9),
     ChargerStep(9, &AutoChargerCore::StartPercent),
     "0 +: 1FEFD:09FCFFFF02FFFFFF / 1FEFD:09FCFFFF02FFFFFF\n"
     "0 -: 1FEFD:09FCFFFF00FFFFFF / 1FEFD:09FCFFFF00FFFFFF\n"
     "1 +: 1FEFD:09FCFFFF03FFFFFF / 1FEFD:09FCFFFF03FFFFFF\n"
     "1 -: 1FEFD:09FCFFFF00FFFFFF / 1FEFD:09FCFFFF00FFFFFF\n"
     "2 +: 1FEFD:09FCFFFF04FFFFFF / 1FEFD:09FCFFFF04FFFFFF\n"
     "2 -: 1FEFD:09FCFFFF00FFFFFF / 1FEFD:09FCFFFF00FFFFFF\n"
     "199 +: 1FEFD:09FCFFFFC8FFFFFF / 1FEFD:09FCFFFFC8FFFFFF\n"
     "199 -: 1FEFD:09FCFFFFC5FFFFFF / 1FEFD:09FCFFFFC5FFFFFF\n"
     "200 +: 1FEFD:09FCFFFFC8FFFFFF / 1FEFD:09FCFFFFC8FFFFFF\n"
     "200 -: 1FEFD:09FCFFFFC6FFFFFF / 1FEFD:09FCFFFFC6FFFFFF\n"
     "201 +: 1FEFD:09FCFFFFC8FFFFFF / 1FEFD:09FCFFFFC8FFFFFF\n"
     "201 -: 1FEFD:09FCFFFFC7FFFFFF / 1FEFD:09FCFFFFC7FFFFFF\n"
     "15400 +: 1FEFD:09FCFFFF2AFFFFFF / 1FEFD:09FCFFFF2AFFFFFF\n"
     "15400 -: 1FEFD:09FCFFFF26FFFFFF / 1FEFD:09FCFFFF26FFFFFF\n"},
    {"SOC stop percent",
     {0, 0x0100, 0x0200, 0xC700, 0xC800, 0xC900, 0x3C28},
     ChargerTrigger(9),
     ChargerStep(9, &AutoChargerCore::StopPercent),
     "0 +: 1FEFD:09FCFF01FF02FFFF / 1FEFD:09FCFF01FF02FFFF\n"
     "0 -: 1FEFD:09FCFF01FF00FFFF / 1FEFD:09FCFF01FF00FFFF\n"
     "256 +: 1FEFD:09FCFF01FF03FFFF / 1FEFD:09FCFF01FF03FFFF\n"
     "256 -: 1FEFD:09FCFF01FF00FFFF / 1FEFD:09FCFF01FF00FFFF\n"
     "512 +: 1FEFD:09FCFF01FF04FFFF / 1FEFD:09FCFF01FF04FFFF\n"
     "512 -: 1FEFD:09FCFF01FF00FFFF / 1FEFD:09FCFF01FF00FFFF\n"
     "50944 +: 1FEFD:09FCFF01FFC8FFFF / 1FEFD:09FCFF01FFC8FFFF\n"
     "50944 -: 1FEFD:09FCFF01FFC5FFFF / 1FEFD:09FCFF01FFC5FFFF\n"
     "51200 +: 1FEFD:09FCFF01FFC8FFFF / 1FEFD:09FCFF01FFC8FFFF\n"
     "51200 -: 1FEFD:09FCFF01FFC6FFFF / 1FEFD:09FCFF01FFC6FFFF\n"
     "51456 +: 1FEFD:09FCFF01FFC8FFFF / 1FEFD:09FCFF01FFC8FFFF\n"
     "51456 -: 1FEFD:09FCFF01FFC7FFFF / 1FEFD:09FCFF01FFC7FFFF\n"
     "15400 +: 1FEFD:09FCFF01FF3EFFFF / 1FEFD:09FCFF01FF3EFFFF\n"
     "15400 -: 1FEFD:09FCFF01FF3AFFFF / 1FEFD:09FCFF01FF3AFFFF\n"},
    {"SOC top-off start percent",
     {0, 200},
     ChargerTrigger(10),
     ChargerStep(10, &AutoChargerCore::StartPercent),
     "0 +: 1FEFD:0AFCFFFF02FFFFFF / 1FEFD:0AFCFFFF02FFFFFF\n"
     "0 -: 1FEFD:0AFCFFFF00FFFFFF / 1FEFD:0AFCFFFF00FFFFFF\n"
     "200 +: 1FEFD:0AFCFFFFC8FFFFFF / 1FEFD:0AFCFFFFC8FFFFFF\n"
     "200 -: 1FEFD:0AFCFFFFC6FFFFFF / 1FEFD:0AFCFFFFC6FFFFFF\n"},
    {"Exerciser start time", kDays,
     ReportedTime([](StepBench& b) -> Byte& { return b.criteria.exerciser.StartHour; },
                  [](StepBench& b) -> Byte& { return b.criteria.exerciser.StartMinute; }),
     [](StepBench& b, bool up) {
         // A temporary ExerciserCore is built for each press from the context and
         // criteria.exerciser, and it is destroyed at the end of this statement. Nothing it might
         // keep reaches the second press, and both presses in the want text send the same frame.
         ExerciserCore{b.context, b.criteria.exerciser}.StartTime(up);
     },
     "0 +: 1FEFD:06FCFFFFFF000FFF / 1FEFD:06FCFFFFFF000FFF\n"
     "0 -: 1FEFD:06FCFFFFFF0000FF / 1FEFD:06FCFFFFFF0000FF\n"
     "15 +: 1FEFD:06FCFFFFFF001EFF / 1FEFD:06FCFFFFFF001EFF\n"
     "15 -: 1FEFD:06FCFFFFFF0000FF / 1FEFD:06FCFFFFFF0000FF\n"
     "16 +: 1FEFD:06FCFFFFFF001FFF / 1FEFD:06FCFFFFFF001FFF\n"
     "16 -: 1FEFD:06FCFFFFFF0001FF / 1FEFD:06FCFFFFFF0001FF\n"
     "1424 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1424 -: 1FEFD:06FCFFFFFF171DFF / 1FEFD:06FCFFFFFF171DFF\n"
     "1425 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1425 -: 1FEFD:06FCFFFFFF171EFF / 1FEFD:06FCFFFFFF171EFF\n"
     "1439 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1439 -: 1FEFD:06FCFFFFFF172CFF / 1FEFD:06FCFFFFFF172CFF\n"
     "1440 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1440 -: 1FEFD:06FCFFFFFF172DFF / 1FEFD:06FCFFFFFF172DFF\n"
     "1470 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1470 -: 1FEFD:06FCFFFFFF172DFF / 1FEFD:06FCFFFFFF172DFF\n"
     "1500 +: 1FEFD:06FCFFFFFF173BFF / 1FEFD:06FCFFFFFF173BFF\n"
     "1500 -: 1FEFD:06FCFFFFFF172DFF / 1FEFD:06FCFFFFFF172DFF\n"},
    {"Exerciser run time", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.criteria.exerciser.RunTime; }),
     [](StepBench& b, bool up) {
         // The same short-lived core, pressing the run time stepper this time. Both presses again
         // send the same frame, stepped from the reported value.
         ExerciserCore{b.context, b.criteria.exerciser}.RunTime(up);
     },
     "0 +: 1FEFD:06FCFFFFFFFFFF01 / 1FEFD:06FCFFFFFFFFFF01\n"
     "0 -: 1FEFD:06FCFFFFFFFFFF00 / 1FEFD:06FCFFFFFFFFFF00\n"
     "1 +: 1FEFD:06FCFFFFFFFFFF02 / 1FEFD:06FCFFFFFFFFFF02\n"
     "1 -: 1FEFD:06FCFFFFFFFFFF00 / 1FEFD:06FCFFFFFFFFFF00\n"
     "2 +: 1FEFD:06FCFFFFFFFFFF03 / 1FEFD:06FCFFFFFFFFFF03\n"
     "2 -: 1FEFD:06FCFFFFFFFFFF01 / 1FEFD:06FCFFFFFFFFFF01\n"
     "248 +: 1FEFD:06FCFFFFFFFFFFF9 / 1FEFD:06FCFFFFFFFFFFF9\n"
     "248 -: 1FEFD:06FCFFFFFFFFFFF7 / 1FEFD:06FCFFFFFFFFFFF7\n"
     "249 +: 1FEFD:06FCFFFFFFFFFFFA / 1FEFD:06FCFFFFFFFFFFFA\n"
     "249 -: 1FEFD:06FCFFFFFFFFFFF8 / 1FEFD:06FCFFFFFFFFFFF8\n"
     "250 +: 1FEFD:06FCFFFFFFFFFFFA / 1FEFD:06FCFFFFFFFFFFFA\n"
     "250 -: 1FEFD:06FCFFFFFFFFFFF9 / 1FEFD:06FCFFFFFFFFFFF9\n"},
    {"User switch delay", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.criteria.userSwitch.Delay; }),
     [](StepBench& b, bool up) {
         // A temporary UserSwitchCore is built from the context and criteria.userSwitch for each
         // press and dropped after it, as with the exerciser cases.
         UserSwitchCore{b.context, b.criteria.userSwitch}.Delay(up);
     },
     "0 +: 1FEFD:07FCFF01FFFFFFFF / 1FEFD:07FCFF01FFFFFFFF\n"
     "0 -: 1FEFD:07FCFF00FFFFFFFF / 1FEFD:07FCFF00FFFFFFFF\n"
     "1 +: 1FEFD:07FCFF02FFFFFFFF / 1FEFD:07FCFF02FFFFFFFF\n"
     "1 -: 1FEFD:07FCFF00FFFFFFFF / 1FEFD:07FCFF00FFFFFFFF\n"
     "2 +: 1FEFD:07FCFF03FFFFFFFF / 1FEFD:07FCFF03FFFFFFFF\n"
     "2 -: 1FEFD:07FCFF01FFFFFFFF / 1FEFD:07FCFF01FFFFFFFF\n"
     "248 +: 1FEFD:07FCFFF9FFFFFFFF / 1FEFD:07FCFFF9FFFFFFFF\n"
     "248 -: 1FEFD:07FCFFF7FFFFFFFF / 1FEFD:07FCFFF7FFFFFFFF\n"
     "249 +: 1FEFD:07FCFFFAFFFFFFFF / 1FEFD:07FCFFFAFFFFFFFF\n"
     "249 -: 1FEFD:07FCFFF8FFFFFFFF / 1FEFD:07FCFFF8FFFFFFFF\n"
     "250 +: 1FEFD:07FCFFFAFFFFFFFF / 1FEFD:07FCFFFAFFFFFFFF\n"
     "250 -: 1FEFD:07FCFFF9FFFFFFFF / 1FEFD:07FCFFF9FFFFFFFF\n"},
    {"TQB sensors",
     {0, 3, 4, 5, 19, 20, 21, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.TankStatus[1].Resolution; }),
     [](StepBench& b, bool up) { b.tqb.Sensors(up); },
     "0 +: 1FFB6:00FF01FFFFFFFFFF 1FFB6:01FF01FFFFFFFFFF 1FFB6:02FF01FFFFFFFFFF / "
     "1FFB6:00FF01FFFFFFFFFF 1FFB6:01FF01FFFFFFFFFF 1FFB6:02FF01FFFFFFFFFF\n"
     "0 -: /\n"
     "3 +: 1FFB6:00FF04FFFFFFFFFF 1FFB6:01FF04FFFFFFFFFF 1FFB6:02FF04FFFFFFFFFF / "
     "1FFB6:00FF04FFFFFFFFFF 1FFB6:01FF04FFFFFFFFFF 1FFB6:02FF04FFFFFFFFFF\n"
     "3 -: /\n"
     "4 +: 1FFB6:00FF05FFFFFFFFFF 1FFB6:01FF05FFFFFFFFFF 1FFB6:02FF05FFFFFFFFFF / "
     "1FFB6:00FF05FFFFFFFFFF 1FFB6:01FF05FFFFFFFFFF 1FFB6:02FF05FFFFFFFFFF\n"
     "4 -: /\n"
     "5 +: 1FFB6:00FF06FFFFFFFFFF 1FFB6:01FF06FFFFFFFFFF 1FFB6:02FF06FFFFFFFFFF / "
     "1FFB6:00FF06FFFFFFFFFF 1FFB6:01FF06FFFFFFFFFF 1FFB6:02FF06FFFFFFFFFF\n"
     "5 -: 1FFB6:00FF04FFFFFFFFFF 1FFB6:01FF04FFFFFFFFFF 1FFB6:02FF04FFFFFFFFFF / "
     "1FFB6:00FF04FFFFFFFFFF 1FFB6:01FF04FFFFFFFFFF 1FFB6:02FF04FFFFFFFFFF\n"
     "19 +: 1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF / "
     "1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF\n"
     "19 -: 1FFB6:00FF12FFFFFFFFFF 1FFB6:01FF12FFFFFFFFFF 1FFB6:02FF12FFFFFFFFFF / "
     "1FFB6:00FF12FFFFFFFFFF 1FFB6:01FF12FFFFFFFFFF 1FFB6:02FF12FFFFFFFFFF\n"
     "20 +: /\n"
     "20 -: 1FFB6:00FF13FFFFFFFFFF 1FFB6:01FF13FFFFFFFFFF 1FFB6:02FF13FFFFFFFFFF / "
     "1FFB6:00FF13FFFFFFFFFF 1FFB6:01FF13FFFFFFFFFF 1FFB6:02FF13FFFFFFFFFF\n"
     "21 +: /\n"
     "21 -: 1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF / "
     "1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF\n"
     "250 +: /\n"
     "250 -: 1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF / "
     "1FFB6:00FF14FFFFFFFFFF 1FFB6:01FF14FFFFFFFFFF 1FFB6:02FF14FFFFFFFFFF\n"},
    {"TQB board revision",
     {0, 1, 24, 25, 26, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.Flags.TqbBoardRevision; }),
     [](StepBench& b, bool up) { b.tqb.Revision(up); },
     "0 +: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF01 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF01\n"
     "0 -: /\n"
     "1 +: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF02 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF02\n"
     "1 -: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF00 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF00\n"
     "24 +: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF19 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF19\n"
     "24 -: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF17 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF17\n"
     "25 +: /\n"
     "25 -: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF18 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF18\n"
     "26 +: /\n"
     "26 -: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFF19 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFF19\n"
     "250 +: /\n"
     "250 -: EFFA:D2524156494E4521 EFFA:F5FFFFFFFFFFFFF9 / EFFA:D2524156494E4521 "
     "EFFA:F5FFFFFFFFFFFFF9\n"},
    {"Outputs base instance",
     {0, 1, 2, 79, 80, 81, 249, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.OutputBaseInstance; }),
     [](StepBench& b, bool up) { b.outputs.Step(OutputsCore::Stepper::Base, up); },
     "0 +: EFFA:B501FFFFFFFFFFFF / EFFA:B501FFFFFFFFFFFF\n"
     "0 -: EFFA:B500FFFFFFFFFFFF / EFFA:B500FFFFFFFFFFFF\n"
     "1 +: EFFA:B502FFFFFFFFFFFF / EFFA:B502FFFFFFFFFFFF\n"
     "1 -: EFFA:B501FFFFFFFFFFFF / EFFA:B501FFFFFFFFFFFF\n"
     "2 +: EFFA:B503FFFFFFFFFFFF / EFFA:B503FFFFFFFFFFFF\n"
     "2 -: EFFA:B501FFFFFFFFFFFF / EFFA:B501FFFFFFFFFFFF\n"
     "79 +: EFFA:B550FFFFFFFFFFFF / EFFA:B550FFFFFFFFFFFF\n"
     "79 -: EFFA:B54EFFFFFFFFFFFF / EFFA:B54EFFFFFFFFFFFF\n"
     "80 +: EFFA:B551FFFFFFFFFFFF / EFFA:B551FFFFFFFFFFFF\n"
     "80 -: EFFA:B54FFFFFFFFFFFFF / EFFA:B54FFFFFFFFFFFFF\n"
     "81 +: EFFA:B552FFFFFFFFFFFF / EFFA:B552FFFFFFFFFFFF\n"
     "81 -: EFFA:B550FFFFFFFFFFFF / EFFA:B550FFFFFFFFFFFF\n"
     "249 +: EFFA:B5FAFFFFFFFFFFFF / EFFA:B5FAFFFFFFFFFFFF\n"
     "249 -: EFFA:B5F8FFFFFFFFFFFF / EFFA:B5F8FFFFFFFFFFFF\n"
     "250 +: EFFA:B5FAFFFFFFFFFFFF / EFFA:B5FAFFFFFFFFFFFF\n"
     "250 -: EFFA:B5F9FFFFFFFFFFFF / EFFA:B5F9FFFFFFFFFFFF\n"},
    {"Outputs base pin",
     {0, 1, 79, 80, 81, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.OutputBasePin; }),
     [](StepBench& b, bool up) { b.outputs.Step(OutputsCore::Stepper::BasePin, up); },
     "0 +: EFFA:B5FF01FFFFFFFFFF / EFFA:B5FF01FFFFFFFFFF\n"
     "0 -: EFFA:B5FF00FFFFFFFFFF / EFFA:B5FF00FFFFFFFFFF\n"
     "1 +: EFFA:B5FF02FFFFFFFFFF / EFFA:B5FF02FFFFFFFFFF\n"
     "1 -: EFFA:B5FF00FFFFFFFFFF / EFFA:B5FF00FFFFFFFFFF\n"
     "79 +: EFFA:B5FF50FFFFFFFFFF / EFFA:B5FF50FFFFFFFFFF\n"
     "79 -: EFFA:B5FF4EFFFFFFFFFF / EFFA:B5FF4EFFFFFFFFFF\n"
     "80 +: EFFA:B5FF50FFFFFFFFFF / EFFA:B5FF50FFFFFFFFFF\n"
     "80 -: EFFA:B5FF4FFFFFFFFFFF / EFFA:B5FF4FFFFFFFFFFF\n"
     "81 +: EFFA:B5FF51FFFFFFFFFF / EFFA:B5FF51FFFFFFFFFF\n"
     "81 -: EFFA:B5FF50FFFFFFFFFF / EFFA:B5FF50FFFFFFFFFF\n"
     "250 +: EFFA:B5FFFAFFFFFFFFFF / EFFA:B5FFFAFFFFFFFFFF\n"
     "250 -: EFFA:B5FFF9FFFFFFFFFF / EFFA:B5FFF9FFFFFFFFFF\n"},
    {"Outputs pin count",
     {0, 1, 79, 80, 81, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.OutputPinCount; }),
     [](StepBench& b, bool up) { b.outputs.Step(OutputsCore::Stepper::Count, up); },
     "0 +: EFFA:B5FFFF01FFFFFFFF / EFFA:B5FFFF01FFFFFFFF\n"
     "0 -: EFFA:B5FFFF00FFFFFFFF / EFFA:B5FFFF00FFFFFFFF\n"
     "1 +: EFFA:B5FFFF02FFFFFFFF / EFFA:B5FFFF02FFFFFFFF\n"
     "1 -: EFFA:B5FFFF00FFFFFFFF / EFFA:B5FFFF00FFFFFFFF\n"
     "79 +: EFFA:B5FFFF50FFFFFFFF / EFFA:B5FFFF50FFFFFFFF\n"
     "79 -: EFFA:B5FFFF4EFFFFFFFF / EFFA:B5FFFF4EFFFFFFFF\n"
     "80 +: EFFA:B5FFFF50FFFFFFFF / EFFA:B5FFFF50FFFFFFFF\n"
     "80 -: EFFA:B5FFFF4FFFFFFFFF / EFFA:B5FFFF4FFFFFFFFF\n"
     "81 +: EFFA:B5FFFF51FFFFFFFF / EFFA:B5FFFF51FFFFFFFF\n"
     "81 -: EFFA:B5FFFF50FFFFFFFF / EFFA:B5FFFF50FFFFFFFF\n"
     "250 +: EFFA:B5FFFFFAFFFFFFFF / EFFA:B5FFFFFAFFFFFFFF\n"
     "250 -: EFFA:B5FFFFF9FFFFFFFF / EFFA:B5FFFFF9FFFFFFFF\n"},
    {"Tank 0 dry counts",
     {0, 1, 1023, 1024, 1025, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.TankStatus[0].DryCounts; }),
     [](StepBench& b, bool up) { b.tanks.DryCounts(0, up); },
     "0 +: EFFA:9F000100FFFFFFFF / EFFA:9F000200FFFFFFFF\n"
     "0 -: EFFA:9F000000FFFFFFFF / EFFA:9F000000FFFFFFFF\n"
     "1 +: EFFA:9F000200FFFFFFFF / EFFA:9F000300FFFFFFFF\n"
     "1 -: EFFA:9F000000FFFFFFFF / EFFA:9F000000FFFFFFFF\n"
     "1023 +: EFFA:9F000004FFFFFFFF / EFFA:9F000004FFFFFFFF\n"
     "1023 -: EFFA:9F00FE03FFFFFFFF / EFFA:9F00FD03FFFFFFFF\n"
     "1024 +: EFFA:9F000004FFFFFFFF / EFFA:9F000004FFFFFFFF\n"
     "1024 -: EFFA:9F00FF03FFFFFFFF / EFFA:9F00FE03FFFFFFFF\n"
     "1025 +: EFFA:9F000104FFFFFFFF / EFFA:9F000104FFFFFFFF\n"
     "1025 -: EFFA:9F000004FFFFFFFF / EFFA:9F00FF03FFFFFFFF\n"
     "65530 +: EFFA:9F00FAFFFFFFFFFF / EFFA:9F00FAFFFFFFFFFF\n"
     "65530 -: EFFA:9F00F9FFFFFFFFFF / EFFA:9F00F8FFFFFFFFFF\n"},
    {"Tank 2 dry counts",
     {0, 1024},
     Reported([](StepBench& b) -> Word& { return b.state.TankStatus[2].DryCounts; }),
     [](StepBench& b, bool up) { b.tanks.DryCounts(2, up); },
     "0 +: EFFA:9F020100FFFFFFFF / EFFA:9F020200FFFFFFFF\n"
     "0 -: EFFA:9F020000FFFFFFFF / EFFA:9F020000FFFFFFFF\n"
     "1024 +: EFFA:9F020004FFFFFFFF / EFFA:9F020004FFFFFFFF\n"
     "1024 -: EFFA:9F02FF03FFFFFFFF / EFFA:9F02FE03FFFFFFFF\n"},
    {"Thermometer zone 0 instance", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.TempZone[0].Instance; }),
     [](StepBench& b, bool up) { b.thermo.Instance(ZoneRows()[0], up); },
     "0 +: EFFA:02FD0101FFFFFFFF / EFFA:02FD0102FFFFFFFF\n"
     "0 -: EFFA:02FD01FAFFFFFFFF / EFFA:02FD01F9FFFFFFFF\n"
     "1 +: EFFA:02FD0102FFFFFFFF / EFFA:02FD0103FFFFFFFF\n"
     "1 -: EFFA:02FD0100FFFFFFFF / EFFA:02FD01FAFFFFFFFF\n"
     "2 +: EFFA:02FD0103FFFFFFFF / EFFA:02FD0104FFFFFFFF\n"
     "2 -: EFFA:02FD0101FFFFFFFF / EFFA:02FD0100FFFFFFFF\n"
     "248 +: EFFA:02FD01F9FFFFFFFF / EFFA:02FD01FAFFFFFFFF\n"
     "248 -: EFFA:02FD01F7FFFFFFFF / EFFA:02FD01F6FFFFFFFF\n"
     "249 +: EFFA:02FD01FAFFFFFFFF / EFFA:02FD0101FFFFFFFF\n"
     "249 -: EFFA:02FD01F8FFFFFFFF / EFFA:02FD01F7FFFFFFFF\n"
     "250 +: EFFA:02FD0101FFFFFFFF / EFFA:02FD0102FFFFFFFF\n"
     "250 -: EFFA:02FD01F9FFFFFFFF / EFFA:02FD01F8FFFFFFFF\n"},
    {"Thermometer zone 7 instance",
     {0, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.TempZone[7].Instance; }),
     [](StepBench& b, bool up) { b.thermo.Instance(ZoneRows()[6], up); },
     "0 +: EFFA:02FD0801FFFFFFFF / EFFA:02FD0802FFFFFFFF\n"
     "0 -: EFFA:02FD08FAFFFFFFFF / EFFA:02FD08F9FFFFFFFF\n"
     "250 +: EFFA:02FD0801FFFFFFFF / EFFA:02FD0802FFFFFFFF\n"
     "250 -: EFFA:02FD08F9FFFFFFFF / EFFA:02FD08F8FFFFFFFF\n"},
    {"Thermostat target", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.Flags.TstatTarget; }),
     [](StepBench& b, bool up) { b.thermo.Instance(ZoneRows()[9], up); },
     "0 +: EFFA:C3FFFFFFFFFF01FF / EFFA:C3FFFFFFFFFF01FF\n"
     "0 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFFAFF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFFAFF\n"
     "1 +: EFFA:C3FFFFFFFFFF02FF / EFFA:C3FFFFFFFFFF02FF\n"
     "1 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFF00FF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFF00FF\n"
     "2 +: EFFA:C3FFFFFFFFFF03FF / EFFA:C3FFFFFFFFFF03FF\n"
     "2 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFF01FF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFF01FF\n"
     "248 +: EFFA:C3FFFFFFFFFFF9FF / EFFA:C3FFFFFFFFFFF9FF\n"
     "248 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFF7FF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFF7FF\n"
     "249 +: EFFA:C3FFFFFFFFFFFAFF / EFFA:C3FFFFFFFFFFFAFF\n"
     "249 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFF8FF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFF8FF\n"
     "250 +: EFFA:C3FFFFFFFFFF01FF / EFFA:C3FFFFFFFFFF01FF\n"
     "250 -: EFFA:D2524156494E4521 EFFA:C3FFFFFFFFFFF9FF / EFFA:D2524156494E4521 "
     "EFFA:C3FFFFFFFFFFF9FF\n"},
    {"Thermometer zone 0 ambient",
     {0, 17, 18, 19, 36, 65512, 65530},
     Reported([](StepBench& b) -> Word& { return b.state.TempZone[0].Ambient; }),
     [](StepBench& b, bool up) { b.thermo.Ambient(ZoneRows()[0], up); },
     "0 +: EFFA:F9011200FFFFFFFF / EFFA:F9012400FFFFFFFF\n"
     "0 -: EFFA:F9010000FFFFFFFF / EFFA:F9010000FFFFFFFF\n"
     "17 +: EFFA:F9012300FFFFFFFF / EFFA:F9013500FFFFFFFF\n"
     "17 -: EFFA:F9010000FFFFFFFF / EFFA:F9010000FFFFFFFF\n"
     "18 +: EFFA:F9012400FFFFFFFF / EFFA:F9013600FFFFFFFF\n"
     "18 -: EFFA:F9010000FFFFFFFF / EFFA:F9010000FFFFFFFF\n"
     "19 +: EFFA:F9012500FFFFFFFF / EFFA:F9013700FFFFFFFF\n"
     "19 -: EFFA:F9010100FFFFFFFF / EFFA:F9010000FFFFFFFF\n"
     "36 +: EFFA:F9013600FFFFFFFF / EFFA:F9014800FFFFFFFF\n"
     "36 -: EFFA:F9011200FFFFFFFF / EFFA:F9010000FFFFFFFF\n"
     "65512 +: EFFA:F901FAFFFFFFFFFF / EFFA:F901FAFFFFFFFFFF\n"
     "65512 -: EFFA:F901D6FFFFFFFFFF / EFFA:F901C4FFFFFFFFFF\n"
     "65530 +: EFFA:F901FAFFFFFFFFFF / EFFA:F901FAFFFFFFFFFF\n"
     "65530 -: EFFA:F901E8FFFFFFFFFF / EFFA:F901D6FFFFFFFFFF\n"},
    {"Thermostat heat set point",
     {0, 7456, 7473, 7474, 7475, 9902, 9903, 9920, 9921, 65530},
     [](StepBench& b, unsigned v) {
         // The thermostat steppers take no zone, so each thermostat case reports an instance of 3
         // and its value in TempZone[5]. Every expected frame in these cases has 03 as its first
         // data byte, the instance reported here.
         b.state.TempZone[5].Instance.Report(3, false);
         // The values bracket 7456 and 9920, the same ends and step of 18 as the clamp rule in the
         // StepRule test. Two presses move two steps, so the second frame differs from the first
         // except where an end stops it.
         b.state.TempZone[5].SetpointHeat.Report(static_cast<std::uint16_t>(v), false);
     },
     [](StepBench& b, bool up) { b.thermo.Setpoint(true, up); },
     "0 +: 1FEF9:03FFFF201DFFFFFF / 1FEF9:03FFFF321DFFFFFF\n"
     "0 -: 1FEF9:03FFFF201DFFFFFF / 1FEF9:03FFFF201DFFFFFF\n"
     "7456 +: 1FEF9:03FFFF321DFFFFFF / 1FEF9:03FFFF441DFFFFFF\n"
     "7456 -: 1FEF9:03FFFF201DFFFFFF / 1FEF9:03FFFF201DFFFFFF\n"
     "7473 +: 1FEF9:03FFFF431DFFFFFF / 1FEF9:03FFFF551DFFFFFF\n"
     "7473 -: 1FEF9:03FFFF201DFFFFFF / 1FEF9:03FFFF201DFFFFFF\n"
     "7474 +: 1FEF9:03FFFF441DFFFFFF / 1FEF9:03FFFF561DFFFFFF\n"
     "7474 -: 1FEF9:03FFFF201DFFFFFF / 1FEF9:03FFFF201DFFFFFF\n"
     "7475 +: 1FEF9:03FFFF451DFFFFFF / 1FEF9:03FFFF571DFFFFFF\n"
     "7475 -: 1FEF9:03FFFF211DFFFFFF / 1FEF9:03FFFF201DFFFFFF\n"
     "9902 +: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFC026FFFFFF\n"
     "9902 -: 1FEF9:03FFFF9C26FFFFFF / 1FEF9:03FFFF8A26FFFFFF\n"
     "9903 +: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFC026FFFFFF\n"
     "9903 -: 1FEF9:03FFFF9D26FFFFFF / 1FEF9:03FFFF8B26FFFFFF\n"
     "9920 +: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFC026FFFFFF\n"
     "9920 -: 1FEF9:03FFFFAE26FFFFFF / 1FEF9:03FFFF9C26FFFFFF\n"
     "9921 +: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFC026FFFFFF\n"
     "9921 -: 1FEF9:03FFFFAF26FFFFFF / 1FEF9:03FFFF9D26FFFFFF\n"
     "65530 +: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFC026FFFFFF\n"
     "65530 -: 1FEF9:03FFFFC026FFFFFF / 1FEF9:03FFFFAE26FFFFFF\n"},
    {"Thermostat cool set point",
     {7456, 9920},
     [](StepBench& b, unsigned v) {
         // The cool set point case reports into the same zone and instance as the heat set point
         // case. Only the stepper's flag and the field reported differ.
         b.state.TempZone[5].Instance.Report(3, false);
         // Only 7456 and 9920 are tried, the two ends, since the heat case covers the values
         // between them.
         b.state.TempZone[5].SetpointCool.Report(static_cast<std::uint16_t>(v), false);
     },
     [](StepBench& b, bool up) { b.thermo.Setpoint(false, up); },
     "7456 +: 1FEF9:03FFFFFFFF321DFF / 1FEF9:03FFFFFFFF441DFF\n"
     "7456 -: 1FEF9:03FFFFFFFF201DFF / 1FEF9:03FFFFFFFF201DFF\n"
     "9920 +: 1FEF9:03FFFFFFFFC026FF / 1FEF9:03FFFFFFFFC026FF\n"
     "9920 -: 1FEF9:03FFFFFFFFAE26FF / 1FEF9:03FFFFFFFF9C26FF\n"},
    {"Thermostat heat dead band",
     {0, 1, 2, 3, 4, 246, 247, 248, 249, 250},
     [](StepBench& b, unsigned v) {
         // The dead band cases report the zone in the same way as the set point cases.
         b.state.TempZone[5].Instance.Report(3, false);
         // The byte values run up to 250 without wrapping in the cast. This lets the want text
         // show the second press going from 248 or more round to small values.
         b.state.TempZone[5].FurnaceDeadBand.Report(static_cast<std::uint8_t>(v), false);
     },
     [](StepBench& b, bool up) { b.thermo.DeadBand(true, up); },
     "0 +: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF04FFFFFF\n"
     "0 -: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "1 +: 1FFE3:03FFFFFF03FFFFFF / 1FFE3:03FFFFFF05FFFFFF\n"
     "1 -: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "2 +: 1FFE3:03FFFFFF04FFFFFF / 1FFE3:03FFFFFF06FFFFFF\n"
     "2 -: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "3 +: 1FFE3:03FFFFFF05FFFFFF / 1FFE3:03FFFFFF07FFFFFF\n"
     "3 -: 1FFE3:03FFFFFF01FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "4 +: 1FFE3:03FFFFFF06FFFFFF / 1FFE3:03FFFFFF08FFFFFF\n"
     "4 -: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "246 +: 1FFE3:03FFFFFFF8FFFFFF / 1FFE3:03FFFFFF00FFFFFF\n"
     "246 -: 1FFE3:03FFFFFFF4FFFFFF / 1FFE3:03FFFFFFF2FFFFFF\n"
     "247 +: 1FFE3:03FFFFFFF9FFFFFF / 1FFE3:03FFFFFF01FFFFFF\n"
     "247 -: 1FFE3:03FFFFFFF5FFFFFF / 1FFE3:03FFFFFFF3FFFFFF\n"
     "248 +: 1FFE3:03FFFFFF00FFFFFF / 1FFE3:03FFFFFF02FFFFFF\n"
     "248 -: 1FFE3:03FFFFFFF6FFFFFF / 1FFE3:03FFFFFFF4FFFFFF\n"
     "249 +: 1FFE3:03FFFFFF01FFFFFF / 1FFE3:03FFFFFF03FFFFFF\n"
     "249 -: 1FFE3:03FFFFFFF7FFFFFF / 1FFE3:03FFFFFFF5FFFFFF\n"
     "250 +: 1FFE3:03FFFFFF02FFFFFF / 1FFE3:03FFFFFF04FFFFFF\n"
     "250 -: 1FFE3:03FFFFFFF8FFFFFF / 1FFE3:03FFFFFFF6FFFFFF\n"},
    {"Thermostat cool dead band",
     {2, 248},
     [](StepBench& b, unsigned v) {
         // The cool dead band case reports the zone the same way as the heat case.
         b.state.TempZone[5].Instance.Report(3, false);
         // Only 2 and 248 are tried, one case below and one above the point where the heat case's
         // frames wrap round.
         b.state.TempZone[5].AcDeadBand.Report(static_cast<std::uint8_t>(v), false);
     },
     [](StepBench& b, bool up) { b.thermo.DeadBand(false, up); },
     "2 +: 1FFE0:03FFFFFFFFFF04FF / 1FFE0:03FFFFFFFFFF06FF\n"
     "2 -: 1FFE0:03FFFFFFFFFF02FF / 1FFE0:03FFFFFFFFFF02FF\n"
     "248 +: 1FFE0:03FFFFFFFFFF00FF / 1FFE0:03FFFFFFFFFF02FF\n"
     "248 -: 1FFE0:03FFFFFFFFFFF6FF / 1FFE0:03FFFFFFFFFFF4FF\n"},
    {"Water heater ignition time", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.IgnitionTime; }),
     [](StepBench& b, bool up) { b.water.IgnitionTime(up); },
     "0 +: EFFA:B301FFFFFFFFFFFF / EFFA:B301FFFFFFFFFFFF\n"
     "0 -: EFFA:B301FFFFFFFFFFFF / EFFA:B301FFFFFFFFFFFF\n"
     "1 +: EFFA:B302FFFFFFFFFFFF / EFFA:B302FFFFFFFFFFFF\n"
     "1 -: EFFA:B301FFFFFFFFFFFF / EFFA:B301FFFFFFFFFFFF\n"
     "2 +: EFFA:B303FFFFFFFFFFFF / EFFA:B303FFFFFFFFFFFF\n"
     "2 -: EFFA:B301FFFFFFFFFFFF / EFFA:B301FFFFFFFFFFFF\n"
     "248 +: EFFA:B3F9FFFFFFFFFFFF / EFFA:B3F9FFFFFFFFFFFF\n"
     "248 -: EFFA:B3F7FFFFFFFFFFFF / EFFA:B3F7FFFFFFFFFFFF\n"
     "249 +: EFFA:B300FFFFFFFFFFFF / EFFA:B300FFFFFFFFFFFF\n"
     "249 -: EFFA:B3F8FFFFFFFFFFFF / EFFA:B3F8FFFFFFFFFFFF\n"
     "250 +: EFFA:B301FFFFFFFFFFFF / EFFA:B301FFFFFFFFFFFF\n"
     "250 -: EFFA:B3F9FFFFFFFFFFFF / EFFA:B3F9FFFFFFFFFFFF\n"},
    {"Water heater retries", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.MaxRetries; }),
     [](StepBench& b, bool up) { b.water.MaxRetries(up); },
     "0 +: EFFA:B3FF01FFFFFFFFFF / EFFA:B3FF01FFFFFFFFFF\n"
     "0 -: EFFA:B3FF00FFFFFFFFFF / EFFA:B3FF00FFFFFFFFFF\n"
     "1 +: EFFA:B3FF02FFFFFFFFFF / EFFA:B3FF02FFFFFFFFFF\n"
     "1 -: EFFA:B3FF00FFFFFFFFFF / EFFA:B3FF00FFFFFFFFFF\n"
     "2 +: EFFA:B3FF03FFFFFFFFFF / EFFA:B3FF03FFFFFFFFFF\n"
     "2 -: EFFA:B3FF01FFFFFFFFFF / EFFA:B3FF01FFFFFFFFFF\n"
     "248 +: EFFA:B3FFF9FFFFFFFFFF / EFFA:B3FFF9FFFFFFFFFF\n"
     "248 -: EFFA:B3FFF7FFFFFFFFFF / EFFA:B3FFF7FFFFFFFFFF\n"
     "249 +: EFFA:B3FF00FFFFFFFFFF / EFFA:B3FF00FFFFFFFFFF\n"
     "249 -: EFFA:B3FFF8FFFFFFFFFF / EFFA:B3FFF8FFFFFFFFFF\n"
     "250 +: EFFA:B3FF01FFFFFFFFFF / EFFA:B3FF01FFFFFFFFFF\n"
     "250 -: EFFA:B3FFF9FFFFFFFFFF / EFFA:B3FFF9FFFFFFFFFF\n"},
    {"Water heater pause", kBytes,
     Reported([](StepBench& b) -> Byte& { return b.state.PauseBetweenRetries; }),
     [](StepBench& b, bool up) { b.water.Pause(up); },
     "0 +: EFFA:B3FFFF01FFFFFFFF / EFFA:B3FFFF01FFFFFFFF\n"
     "0 -: EFFA:B3FFFF01FFFFFFFF / EFFA:B3FFFF01FFFFFFFF\n"
     "1 +: EFFA:B3FFFF02FFFFFFFF / EFFA:B3FFFF02FFFFFFFF\n"
     "1 -: EFFA:B3FFFF01FFFFFFFF / EFFA:B3FFFF01FFFFFFFF\n"
     "2 +: EFFA:B3FFFF03FFFFFFFF / EFFA:B3FFFF03FFFFFFFF\n"
     "2 -: EFFA:B3FFFF01FFFFFFFF / EFFA:B3FFFF01FFFFFFFF\n"
     "248 +: EFFA:B3FFFFF9FFFFFFFF / EFFA:B3FFFFF9FFFFFFFF\n"
     "248 -: EFFA:B3FFFFF7FFFFFFFF / EFFA:B3FFFFF7FFFFFFFF\n"
     "249 +: EFFA:B3FFFF00FFFFFFFF / EFFA:B3FFFF00FFFFFFFF\n"
     "249 -: EFFA:B3FFFFF8FFFFFFFF / EFFA:B3FFFFF8FFFFFFFF\n"
     "250 +: EFFA:B3FFFF01FFFFFFFF / EFFA:B3FFFF01FFFFFFFF\n"
     "250 -: EFFA:B3FFFFF9FFFFFFFF / EFFA:B3FFFFF9FFFFFFFF\n"},
    {"Slide 1 type",
     {0, 1, 2, 3, 250},
     Reported([](StepBench& b) -> Byte& { return b.state.Slide1Type; }),
     [](StepBench& b, bool) { b.slide.ChangeType(0); },
     "0 +: EFFA:D2524156494E4521 EFFA:D901FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D901FFFFFFFFFFFF\n"
     "0 -: EFFA:D2524156494E4521 EFFA:D901FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D901FFFFFFFFFFFF\n"
     "1 +: EFFA:D2524156494E4521 EFFA:D902FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D902FFFFFFFFFFFF\n"
     "1 -: EFFA:D2524156494E4521 EFFA:D902FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D902FFFFFFFFFFFF\n"
     "2 +: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"
     "2 -: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"
     "3 +: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"
     "3 -: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"
     "250 +: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"
     "250 -: EFFA:D2524156494E4521 EFFA:D900FFFFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D900FFFFFFFFFFFF\n"},
    {"Slide 2 type",
     {0, 2},
     Reported([](StepBench& b) -> Byte& { return b.state.Slide2Type; }),
     [](StepBench& b, bool) { b.slide.ChangeType(1); },
     "0 +: EFFA:D2524156494E4521 EFFA:D9FF01FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D9FF01FFFFFFFFFF\n"
     "0 -: EFFA:D2524156494E4521 EFFA:D9FF01FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D9FF01FFFFFFFFFF\n"
     "2 +: EFFA:D2524156494E4521 EFFA:D9FF00FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D9FF00FFFFFFFFFF\n"
     "2 -: EFFA:D2524156494E4521 EFFA:D9FF00FFFFFFFFFF / EFFA:D2524156494E4521 "
     "EFFA:D9FF00FFFFFFFFFF\n"},
};

// The one rule every stepper names: a step on, landing on the end it goes
// toward and never past it, and at that end what the rule says.
TEST(StepRule, StepsLandsOnTheEndAndDoesWhatTheRuleSaysThere) {
    using limits::AtEnd;
    // No end rules are given. The cases show that this rule stays at an end and pulls out-of-range
    // values in when the press points inward toward the range. For example, 17 up gives 20 not 21,
    // 25 up gives 20, and 3 down gives 10. But 25 down gives 21 and 3 up gives 7, so a press
    // pointing away from the range is a plain step.
    const limits::StepRule stop{10, 20, 4};
    // Each end passes to the other: 60 up gives 1 and 1 down gives 60.
    const limits::StepRule wrap{1, 60, 1, AtEnd::kWrap, AtEnd::kWrap};
    // An empty result means the press is refused and there is nothing to send. That happens at 200
    // up and 0 down, and also at 250 up, which is already past the top; 250 down is a plain step
    // to 249.
    const limits::StepRule refuse{0, 200, 1, AtEnd::kRefuse, AtEnd::kRefuse};
    // Keeps the value even when it is outside the range: 81 up stays 81. A press back toward the
    // range still lands on the end, so 81 down gives 80.
    const limits::StepRule hold{0, 80, 1, AtEnd::kHold, AtEnd::kHold};
    // Only the top rule is given, and the cases show the bottom staying put, since both 1 and 0
    // down give 1. At the top, 249 up gives 250, less 250 is 0. 250 up gives 251, which comes to
    // 1. 255 up gives 256, which is 0 in a byte.
    const limits::StepRule byteRound{1, 249, 1, AtEnd::kRound};
    // A step of 10 in a word field. 65525 up is 65535, past 65529, and comes round to 5. 65530 up
    // is 65540, which is 4 in 16 bits. 10 down is a plain step to 0.
    const limits::StepRule wordRound{0, 65529, 10, AtEnd::kRound};
    // Both ends round over 0 to 3. 250 down is 249, which is 1 modulo 4. 4 up is 5, which is
    // likewise 1.
    const limits::StepRule dial{0, 3, 1, AtEnd::kRound, AtEnd::kRound};
    // The cases agree with the sum taken modulo the highest value, not highest plus one as in
    // byteRound. So 60 up gives 61, which is 1. 61 up gives 2. 125 up gives 126, which is 6. 0 up
    // gives 1. At the bottom, 1 down gives 60.
    const limits::StepRule cycle{1, 60, 1, AtEnd::kCycle, AtEnd::kCycle};
    // The top cycles, the bottom wraps, nothing is pulled in, and a seventh value is given. With
    // these settings, 1 down wraps to 60 and 61 down is a plain step to 60, while 0 down gives
    // nothing.
    const limits::StepRule minutes{
        1, 60, 1, AtEnd::kCycle, AtEnd::kWrap, limits::PullIn::kNone, AtEnd::kRefuse};
    // A step that starts in range is taken whole, even past an end: 3 down gives 1, and 248 up
    // gives 250. At an end the value stays, as with 2 down and 249 up. A value outside the range
    // is pulled to the end, so 0 down gives 2 and 255 up gives 249.
    const limits::StepRule whole{2, 249, 2, AtEnd::kWholeStep, AtEnd::kWholeStep};
    // Pulls in from above only. 30 and 21 down both land on 20. 0 up is a plain step to 1, not a
    // jump to 4. At the ends, and from 250 up, the press is refused.
    const limits::StepRule pullIn{
        4, 20, 1, AtEnd::kRefuse, AtEnd::kRefuse, limits::PullIn::kFromAbove};
    // With both ends stopping and values pulled in from either side, every result the cases give
    // lies within 7456 to 9920. 0 up gives 7456 rather than 18, and 65530 down gives 9920 rather
    // than 65512. 7450 up gives 7468 and 9930 down gives 9912, plain steps that already land
    // inside the range.
    const limits::StepRule clamp{7456,         9920,         18,
                                 AtEnd::kStop, AtEnd::kStop, limits::PullIn::kFromEither};
    // Past an end, the value rounds to the other end, as the comment in the cases says, but the
    // sum is taken in the byte first. 255 up gives 256, which is 0. 0 down gives 255. 250 up and
    // 254 up both give 1.
    const limits::StepRule inByte{1, 250, 1, AtEnd::kWrapInField, AtEnd::kWrapInField};
    // Static storage means the list outlives every rule built from it, whether Among copies it or
    // keeps a reference to it.
    static constexpr unsigned kValues[] = {0, 10, 20, 40};
    // The steps run through the listed values, not through the whole range. A value between two
    // entries steps from the higher one: 5 up steps from 10 to 20, and 5 down steps from 10 to 0.
    // Past the last entry, 45 gives 40 in either direction, and 0 down stays 0.
    const limits::StepRule among = limits::Among(kValues);
    limits::StepRule amongHeld = among;
    // Only the top rule changes: 45 up now stays at 45 where among gives 40.
    amongHeld.atTop = AtEnd::kHold;
    limits::StepRule amongTwo = among;
    // Moves two entries per press. 0 up gives 20, and 15 down steps from 20 two entries to 0.
    amongTwo.step = 2;
    // Each pair gives a starting value and the step used from there on. The cases agree with steps
    // of 5 from 10 and 25 from 50, and a step of 1 below 10.
    static constexpr limits::StepFrom kBands[] = {{10, 5}, {50, 25}};
    // A step uses the band the value moves through. 10 down enters the band below 10, so it steps
    // by 1 to 9. 11 down steps by 5 to 6. 50 down steps by 5 to 45 and 60 down by 25 to 35. 90 up
    // would be 115, so it stops at 100.
    const limits::StepRule banded{.lowest = 0, .highest = 100, .stepsFrom = kBands};
    // Rounds at 1440 rather than one past the highest value, which would be 1426. So 1425 up gives
    // 1440, which comes to 0. 1430 up gives 5, and 1500 up gives 1515, which is 75. 0 down stays
    // at 0.
    const limits::StepRule day{
        .lowest = 0, .highest = 1425, .step = 15, .atTop = AtEnd::kRound, .roundAt = 1440};
    // Holds each rule by reference, which is valid because the rules are locals that live through
    // the loop below. An empty next is the refused press, as for refuse or pullIn at an end.
    const struct {
        const limits::StepRule& rule;
        unsigned value;
        bool up;
        std::optional<unsigned> next;
    } cases[] = {
        {stop, 12, true, 16},
        {stop, 17, true, 20},
        {stop, 20, true, 20},
        {stop, 25, true, 20},
        {stop, 25, false, 21},
        {stop, 13, false, 10},
        {stop, 10, false, 10},
        {stop, 3, false, 10},
        {stop, 3, true, 7},
        {wrap, 60, true, 1},
        {wrap, 59, true, 60},
        {wrap, 1, false, 60},
        {wrap, 2, false, 1},
        {refuse, 200, true, {}},
        {refuse, 199, true, 200},
        {refuse, 0, false, {}},
        {refuse, 250, true, {}},
        {refuse, 250, false, 249},
        {hold, 81, true, 81},
        {hold, 80, true, 80},
        {hold, 0, false, 0},
        {hold, 79, true, 80},
        {hold, 81, false, 80},
        // Round as the module counts: from 0 whatever the lowest, the sum
        // taken in the field's width.
        {byteRound, 248, true, 249},
        {byteRound, 249, true, 0},
        {byteRound, 250, true, 1},
        {byteRound, 255, true, 0},
        {byteRound, 1, false, 1},
        {byteRound, 0, false, 1},
        {wordRound, 65525, true, 5},
        {wordRound, 65530, true, 4},
        {wordRound, 10, false, 0},
        {dial, 3, true, 0},
        {dial, 0, false, 3},
        {dial, 250, false, 1},
        {dial, 4, true, 1},
        {cycle, 60, true, 1},
        {cycle, 61, true, 2},
        {cycle, 0, true, 1},
        {cycle, 1, false, 60},
        {cycle, 30, false, 29},
        {cycle, 125, true, 6},
        {minutes, 0, false, {}},
        {minutes, 1, false, 60},
        {minutes, 61, false, 60},
        {whole, 3, false, 1},
        {whole, 2, false, 2},
        {whole, 0, false, 2},
        {whole, 248, true, 250},
        {whole, 249, true, 249},
        {whole, 255, true, 249},
        {pullIn, 30, false, 20},
        {pullIn, 21, false, 20},
        {pullIn, 0, true, 1},
        {clamp, 0, true, 7456},
        {clamp, 65530, false, 9920},
        {clamp, 7450, true, 7468},
        {clamp, 9930, true, 9920},
        {clamp, 9930, false, 9912},
        {clamp, 7400, false, 7456},
        {pullIn, 4, false, {}},
        {pullIn, 20, true, {}},
        {pullIn, 250, true, {}},
        // Round in the byte first: past the end, round to the other.
        {inByte, 249, true, 250},
        {inByte, 250, true, 1},
        {inByte, 254, true, 1},
        {inByte, 255, true, 0},
        {inByte, 1, false, 250},
        {inByte, 0, false, 255},
        // Among values: one between two is stepped from the higher.
        {among, 0, true, 10},
        {among, 5, true, 20},
        {among, 5, false, 0},
        {among, 10, false, 0},
        {among, 0, false, 0},
        {among, 40, true, 40},
        {among, 45, true, 40},
        {among, 45, false, 40},
        {amongHeld, 45, true, 45},
        {amongHeld, 40, true, 40},
        {amongTwo, 0, true, 20},
        {amongTwo, 20, true, 40},
        {amongTwo, 15, false, 0},
        // A step by the band it moves through.
        {banded, 9, true, 10},
        {banded, 10, true, 15},
        {banded, 10, false, 9},
        {banded, 11, false, 6},
        {banded, 50, true, 75},
        {banded, 50, false, 45},
        {banded, 60, false, 35},
        {banded, 90, true, 100},
        {banded, 0, false, 0},
        // Round at the whole count, past a last step short of it.
        {day, 1410, true, 1425},
        {day, 1425, true, 0},
        {day, 1430, true, 5},
        {day, 1500, true, 75},
        {day, 0, false, 0},
    };
    // Every case runs even after one fails, since EXPECT_EQ does not stop the test.
    for (const auto& c : cases) {
        // The message gives the value and direction, because the rule itself prints no name.
        // Together with the expected and actual optionals, that is enough to find the row.
        EXPECT_EQ(limits::Next(c.rule, c.value, c.up), c.next) << c.value << (c.up ? " +" : " -");
    }
}

// Checks each case's text as a whole, so one edit to a stepper's frames shows as a changed line in
// that case alone.
TEST(StepperFrames, EachStepperSendsTheSameBytesAtAndNearItsLimits) {
    for (const StepCase& c : kCases) {
        // Compares the whole Outcome text against want and names the case on failure. Every case
        // is checked, however many fail before it.
        EXPECT_EQ(Outcome(c), c.want) << c.name;
    }
}

}  // namespace
}  // namespace qx::brisel
