/*
 * Drives FloorHeatCore on a bench that records sent frames and log lines and steps a clock. A
 * parser writes received frames into the shared module state. The core polls the module on the
 * first tick after Opening and then every sixth tick, builds its view from the state through
 * Refresh, and turns a press into a command frame only once the value it steps from has been read.
 * The dual-sensor switch is followed 250 ms later by one reset frame sent from Service or
 * FlushReset, or dropped with a warning if the link was lost meanwhile. The helpers for the
 * setpoint table, temperature and time texts and quarter-hour steps are checked on their own.
 */
#include "brisel/core/floor_heat.h"

#include <gtest/gtest.h>

#include <functional>

#include "brisel/core/parser.h"
#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;
using Zone = FloorHeatCore::Zone;
using Period = FloorHeatCore::Period;

// Adds the core under test and a parser built with 249 over the bench's state, so Receive feeds
// module frames through the same path as received traffic.
struct FloorBench : DialogBench {
    FloorHeatCore heat{context, clock};
    VRVCParser parser{249, state};

    void Receive(std::uint32_t dgn, std::initializer_list<std::uint8_t> data) {
        parser.Parse(ReceivedFrame(dgn, data));
    }
};

// From the cases: 0 steps up to 9120, while 1, 9100 and 9120 step up to 9440, and every value up
// to 9120 steps down to 0. From 9440 to the top, 9800, steps are 40, and an off-table 9450 goes up
// to 9520 and down to 9440. Anything above 9800 gives 9800 both ways, so a stray reading comes
// back into range.
TEST(FloorHeat, SetpointStepsFollowTheTable) {
    struct Case {
        std::uint16_t from, up, down;
    } cases[] = {
        {0, 9120, 0},        {9120, 9440, 0},     {9100, 9440, 0},     {1, 9440, 0},
        {9440, 9480, 9120},  {9450, 9520, 9440},  {9720, 9760, 9680},  {9760, 9800, 9720},
        {9800, 9800, 9760},  {9801, 9800, 9800},  {32766, 9800, 9800}, {32767, 9800, 9800},
        {40000, 9800, 9800}, {65530, 9800, 9800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limits::Next(kSetpointRule, c.from, true), c.up) << c.from;
        EXPECT_EQ(limits::Next(kSetpointRule, c.from, false), c.down) << c.from;
    }
}

TEST(FloorHeat, TextsOfTemperaturesAndBeginTimes) {
    // Temperatures are right-aligned to eight characters with one decimal; raw 0 reads as −459.4
    // F.
    EXPECT_EQ(FloorTemperatureText(0), "-459.4 F");
    EXPECT_EQ(FloorTemperatureText(9440), "  71.6 F");  // 22 °C
    EXPECT_EQ(FloorTemperatureText(9120), "  53.6 F");  // 12 °C
    // Times are 12-hour with no leading zero on the hour, so hour 0 reads as 12 AM and hour 12 as
    // 12 PM. An hour above 23 or a minute above 59 gives --:--.
    struct Case {
        std::uint8_t hour, minute;
        const char* text;
    } cases[] = {{0, 0, "12:00 AM"},
                 {0, 5, "12:05 AM"},
                 {1, 7, "1:07 AM"},
                 {11, 59, "11:59 AM"},
                 {12, 0, "12:00 PM"},
                 {12, 30, "12:30 PM"},
                 {13, 0, "1:00 PM"},
                 {23, 45, "11:45 PM"},
                 // The module's mark of a disabled period, and what is no time.
                 {24, 60, "--:--"},
                 {24, 0, "--:--"},
                 {6, 60, "--:--"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScheduleTime(c.hour, c.minute), c.text);
    }
}

// Times are minutes since midnight. Up from 23:45 wraps to 0, and down from 0:10 or 0:15 stops at
// 0. 0:16 down gives 1, so a step is 15 minutes with no rounding to the grid. Up from the 24:60
// mark, which is 1500 minutes, gives 75, that is 1:15.
TEST(FloorHeat, BeginTimesStepByAQuarterHour) {
    struct Case {
        std::uint8_t hour, minute;
        bool up;
        std::uint16_t t;
    } cases[] = {{23, 45, true, 0},
                 {0, 10, false, 0},
                 {0, 15, false, 0},
                 {0, 16, false, 1},
                 {24, 60, true, 75},
                 {6, 0, true, 6 * 60 + 15},
                 {6, 0, false, 5 * 60 + 45},
                 // Down from the disabled mark, or from what is no time of
                 // day, a real time: the day's last quarter hour.
                 {24, 60, false, 23 * 60 + 45},
                 {24, 0, false, 23 * 60 + 45},
                 {23, 60, false, 23 * 60 + 45},
                 {25, 10, false, 23 * 60 + 45}};
    for (const auto& c : cases) {
        EXPECT_EQ(limits::Next(limits::kQuarterHoursRoundMidnight, c.hour * 60u + c.minute, c.up),
                  c.t)
            << int(c.hour) << ":" << int(c.minute);
    }
}

// Ticks are 100 ms apart. Each poll is the two frames Command(0xE4) then Command(0xEB), on ticks
// 1, 7 and 13.
TEST(FloorHeat, QueriesOnTheFirstTickThenEverySixth) {
    FloorBench b;
    b.heat.Opening();
    std::vector<int> polled;
    for (int tick = 1; tick <= 14; ++tick) {
        b.sent.frames.clear();
        b.heat.Tick();
        if (!b.sent.frames.empty()) {
            EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xE4), Command(0xEB)}));
            polled.push_back(tick);
        }
        b.clock.AdvanceMs(100);
    }
    EXPECT_EQ(polled, (std::vector<int>{1, 7, 13}));
    // Showing it again polls at once.
    b.sent.frames.clear();
    b.heat.Opening();
    b.heat.Tick();
    EXPECT_EQ(b.sent.frames.size(), 2u);
}

TEST(FloorHeat, ShowsBothZonesAndTheScheduleFromTheModule) {
    FloorBench b;
    // Nothing received yet: no value of the module's, and the secondary
    // zone not greyed by a switch not reported.
    auto v = b.heat.Refresh();
    for (const auto& zone : v.zones) {
        for (const std::string* text : {&zone.mode, &zone.status, &zone.element, &zone.scheduling,
                                        &zone.temperature, &zone.setPoint, &zone.dwell}) {
            EXPECT_EQ(*text, "---");
        }
    }
    EXPECT_EQ(v.begin, (std::array<std::string, 4>{"---", "---", "---", "---"}));
    EXPECT_EQ(v.setting, (std::array<std::string, 4>{"---", "---", "---", "---"}));
    EXPECT_EQ(v.adcCounts, "---");
    // dualSensor is 2 while the switch is unreported, which is neither of the reported values 0
    // and 1.
    EXPECT_EQ(v.dualSensor, 2);

    // Main: manual, on, scheduling off, main element on; 22 °C, set 24 °C.
    b.Receive(0x1FEFC, {1, 0x15, 0xE0, 0x24, 0x20, 0x25, 0xFF, 0xFC});
    // Secondary: auto, status in error, scheduling on; its element bit in d7.
    b.Receive(0x1FEFC, {2, 0x78, 0x20, 0x25, 0x40, 0x25, 0xFF, 0xFD});
    // Bytes 5 and 6 of this 0xE2 frame are the zone dwells, shown five times the raw byte: 250
    // reads 1250 and 3 reads 15.
    b.Receive(0xEFF9, {0xE2, 0x20, 0x25, 0x60, 0x24, 250, 3, 0xFD});
    // 0xE3 carries two begin times as hour, minute pairs: 6:30, then 24:60, the disabled mark
    // shown as --:--.
    b.Receive(0xEFF9, {0xE3, 6, 30, 24, 60, 0xFF, 0xFF, 0xFF});
    // 0xBB carries 17:00, shown as 5:00 PM, and 0:05, shown as 12:05 AM.
    b.Receive(0xEFF9, {0xBB, 17, 0, 0, 5, 0xFF, 0xFF, 0xFF});
    // Bytes 1-2 read 0x2560, shown as setting[2], 78.8 F.
    b.Receive(0xEFF9, {0xBA, 0x60, 0x25, 0x00, 0x24, 0xFF, 0xFF, 0xFF});
    // Bytes 5-6 of 0xE9 read little-endian as 0x1234, shown as adcCounts 4660.
    b.Receive(0xEFF9, {0xE9, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xFF});
    v = b.heat.Refresh();
    EXPECT_EQ(v.zones[0].mode, "Manual");
    EXPECT_EQ(v.zones[0].status, "On     ");
    EXPECT_EQ(v.zones[0].scheduling, "Off");
    EXPECT_EQ(v.zones[0].element, "On     ");
    EXPECT_EQ(v.zones[0].temperature, "  71.6 F");
    EXPECT_EQ(v.zones[0].setPoint, "  75.2 F");
    EXPECT_EQ(v.zones[0].dwell, "1250");
    EXPECT_EQ(v.zones[1].mode, "Auto");
    EXPECT_EQ(v.zones[1].status, "Off");  // an error reads as 0
    EXPECT_EQ(v.zones[1].scheduling, "On     ");
    EXPECT_EQ(v.zones[1].element, "On     ");
    EXPECT_EQ(v.zones[1].dwell, "15");
    EXPECT_EQ(v.begin, (std::array<std::string, 4>{"6:30 AM", "--:--", "5:00 PM", "12:05 AM"}));
    EXPECT_EQ(v.setting[0], "  75.2 F");
    EXPECT_EQ(v.setting[2], "  78.8 F");
    EXPECT_EQ(v.adcCounts, "4660");
    EXPECT_EQ(v.dualSensor, 1);
}

// Each zone command is one 0x1FEFB frame: the zone instance (1 main, 2 secondary) in byte 0, the
// action's code in byte 1 and 0xFF elsewhere. No read value is needed.
TEST(FloorHeat, ZoneCommandsCarryTheirInstanceAndFields) {
    using A = FloorHeatCore::Action;
    struct Case {
        Zone zone;
        A action;
        int instance, field;
    } cases[] = {
        {Zone::Main, A::ForceOn, 1, 0xF5},          {Zone::Main, A::ForceOff, 1, 0xF1},
        {Zone::Main, A::Normal, 1, 0xF4},           {Zone::Main, A::ScheduleOn, 1, 0xDF},
        {Zone::Secondary, A::ScheduleOff, 2, 0xCF}, {Zone::Secondary, A::ForceOn, 2, 0xF5}};
    for (const auto& c : cases) {
        FloorBench b;  // nothing received: these need no value
        b.heat.ZoneCommand(c.zone, c.action);
        EXPECT_EQ(b.sent.frames,
                  (std::vector<SentFrame>{
                      Frame(0x1FEFB, {c.instance, c.field, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}));
    }
}

// A stepper with no read value logs "<name>: value not yet read" and sends nothing; once its
// source is in state it sends one frame with the stepped value. Settings go out little-endian in
// their slot, so {0x48, 0x26} is 0x2648 = 9800, with 0xFF in the other slots. Begin steps wrap
// 23:45 up to 0:00 and take 24:60 up to 1:15 or down to 23:45. A dwell of 250 stays 250 going up,
// 248 goes to 249, and 0 stays 0 going down.
TEST(FloorHeat, SteppersSendNothingBeforeTheirSourceThenTheirFrame) {
    using Press = std::function<void(FloorHeatCore&)>;
    struct Case {
        const char* what;
        std::function<void(ModuleState&)> receive;
        Press press;
        SentFrame want;
    } cases[] = {
        {"Main Set Point", [](ModuleState& s) { s.FloorHeatStatus[0].SetPoint.Set(9120); },
         [](FloorHeatCore& h) { h.SetPoint(Zone::Main, false); },
         Frame(0x1FEFB, {1, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Secondary Set Point", [](ModuleState& s) { s.FloorHeatStatus[1].SetPoint.Set(9760); },
         [](FloorHeatCore& h) { h.SetPoint(Zone::Secondary, true); },
         Frame(0x1FEFB, {2, 0xFF, 0x48, 0x26, 0xFF, 0xFF, 0xFF, 0xFF})},  // 9800
        {"Day/Morning Setting", [](ModuleState& s) { s.DayMorningSetting.Set(0); },
         [](FloorHeatCore& h) { h.Setting(Period::DayMorning, true); },
         Frame(0xEFFA, {0xE5, 0xA0, 0x23, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},  // 9120
        {"Night/Away Setting", [](ModuleState& s) { s.NightAwaySetting.Set(9800); },
         [](FloorHeatCore& h) { h.Setting(Period::NightAway, false); },
         Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0x20, 0x26, 0xFF, 0xFF, 0xFF})},  // 9760
        {"Evening Setting", [](ModuleState& s) { s.EveningSetting.Set(9440); },
         [](FloorHeatCore& h) { h.Setting(Period::Evening, true); },
         Frame(0xEFFA, {0xBC, 0x08, 0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},  // 9480
        {"Night Setting", [](ModuleState& s) { s.NightSetting.Set(50000); },
         [](FloorHeatCore& h) { h.Setting(Period::Night, false); },
         Frame(0xEFFA, {0xBC, 0xFF, 0xFF, 0x48, 0x26, 0xFF, 0xFF, 0xFF})},  // 9800
        {"Day/Morning Begin",
         [](ModuleState& s) {
             s.DayMorningBeginHour.Set(23);
             s.DayMorningBeginMinute.Set(45);
         },
         [](FloorHeatCore& h) { h.Begin(Period::DayMorning, true); },
         Frame(0xEFFA, {0xE6, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Night/Away Begin",
         [](ModuleState& s) {
             s.NightAwayBeginHour.Set(24);
             s.NightAwayBeginMinute.Set(60);
         },
         [](FloorHeatCore& h) { h.Begin(Period::NightAway, false); },
         Frame(0xEFFA, {0xE6, 0xFF, 0xFF, 23, 45, 0xFF, 0xFF, 0xFF})},
        {"Evening Begin",
         [](ModuleState& s) {
             s.EveningBeginHour.Set(24);
             s.EveningBeginMinute.Set(60);
         },
         [](FloorHeatCore& h) { h.Begin(Period::Evening, true); },
         Frame(0xEFFA, {0xBD, 1, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Night Begin",
         [](ModuleState& s) {
             s.NightBeginHour.Set(0);
             s.NightBeginMinute.Set(10);
         },
         [](FloorHeatCore& h) { h.Begin(Period::Night, false); },
         Frame(0xEFFA, {0xBD, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF})},
        {"Main Dwell", [](ModuleState& s) { s.MainDwell.Set(250); },
         [](FloorHeatCore& h) { h.Dwell(Zone::Main, true); },
         Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 250, 0xFF, 0xFF})},
        {"Main Dwell", [](ModuleState& s) { s.MainDwell.Set(248); },
         [](FloorHeatCore& h) { h.Dwell(Zone::Main, true); },
         Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 249, 0xFF, 0xFF})},
        {"Secondary Dwell", [](ModuleState& s) { s.SecondaryDwell.Set(0); },
         [](FloorHeatCore& h) { h.Dwell(Zone::Secondary, false); },
         Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF})},
        {"Secondary Dwell", [](ModuleState& s) { s.SecondaryDwell.Set(7); },
         [](FloorHeatCore& h) { h.Dwell(Zone::Secondary, false); },
         Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0xFF})},
    };
    for (const auto& c : cases) {
        FloorBench b;
        c.press(b.heat);
        EXPECT_TRUE(b.sent.frames.empty()) << c.what;
        // Exactly one log line and no frame: a press without its value does nothing else.
        EXPECT_EQ(b.log, std::vector<std::string>{std::string(c.what) + ": value not yet read"});
        // The values are set straight into state, bypassing the parser.
        c.receive(b.state);
        c.press(b.heat);
        EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{c.want}) << c.what;
    }
}

// Only the hour has been read, so Begin sends nothing; it needs both halves of the time.
TEST(FloorHeat, BeginTimeNeedsBothHourAndMinute) {
    FloorBench b;
    b.state.EveningBeginHour.Set(17);
    b.heat.Begin(Period::Evening, true);
    EXPECT_TRUE(b.sent.frames.empty());
}

// Disable needs no read value. It writes 24:60 into the period's pair: bytes 1-2 for the first
// period of a frame and 3-4 for the second. Day/Morning and Night/Away go under 0xE6, Evening and
// Night under 0xBD.
TEST(FloorHeat, DisableSendsTheEndOfDayMarkWithoutAValue) {
    struct Case {
        Period period;
        SentFrame want;
    } cases[] = {{Period::DayMorning, Frame(0xEFFA, {0xE6, 24, 60, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
                 {Period::NightAway, Frame(0xEFFA, {0xE6, 0xFF, 0xFF, 24, 60, 0xFF, 0xFF, 0xFF})},
                 {Period::Evening, Frame(0xEFFA, {0xBD, 24, 60, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
                 {Period::Night, Frame(0xEFFA, {0xBD, 0xFF, 0xFF, 24, 60, 0xFF, 0xFF, 0xFF})}};
    for (const auto& c : cases) {
        FloorBench b;
        b.heat.Disable(c.period);
        EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{c.want});
    }
}

// The switch goes out as 0xE5 with byte 7 set to the opposite of the read input: 0xFD from 0, 0xFC
// from 1. A fixed 0x17FFA reset follows 250 ms later. Service returns true while the reset still
// waits and false once it has gone.
TEST(FloorHeat, DualSensorSwitchThenTheResetAQuarterSecondLater) {
    const SentFrame reset = Frame(0x17FFA, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (std::uint8_t now : {0, 1}) {
        FloorBench b;
        b.heat.ToggleDualSensor();  // not yet read: nothing
        EXPECT_TRUE(b.sent.frames.empty());
        EXPECT_FALSE(b.heat.busy());
        b.state.DualSensorInput.Set(now);
        b.heat.ToggleDualSensor();
        const std::uint8_t x = now == 0 ? 0xFD : 0xFC;
        ASSERT_EQ(b.sent.frames, std::vector<SentFrame>{
                                     Frame(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, x})});
        b.heat.ToggleDualSensor();  // a second press while the reset waits is ignored
        EXPECT_EQ(b.sent.frames.size(), 1u);
        b.clock.AdvanceMs(249);
        // At 249 ms the reset still waits.
        EXPECT_TRUE(b.heat.Service());
        EXPECT_EQ(b.sent.frames.size(), 1u);
        b.clock.AdvanceMs(1);
        EXPECT_FALSE(b.heat.Service());
        ASSERT_EQ(b.sent.frames.size(), 2u);
        EXPECT_EQ(b.sent.frames[1], reset);
        EXPECT_FALSE(b.heat.Service());  // once
        EXPECT_EQ(b.sent.frames.size(), 2u);
        EXPECT_EQ(b.state.DualSensorInput.value, now);  // the module reports the change
    }
}

// MsUntilReset counts down from 250 on the bench clock and reads 0 with nothing pending.
// FlushReset sends a pending reset at once and clears it, so later Service calls send nothing.
TEST(FloorHeat, APendingResetCanBeSentAtOnceButOnlyOnce) {
    FloorBench b;
    b.heat.FlushReset();  // nothing pending: nothing
    EXPECT_TRUE(b.sent.frames.empty());
    b.state.DualSensorInput.Set(0);
    b.heat.ToggleDualSensor();
    EXPECT_EQ(b.heat.MsUntilReset(), 250u);
    b.clock.AdvanceMs(100);
    EXPECT_EQ(b.heat.MsUntilReset(), 150u);
    b.heat.FlushReset();
    ASSERT_EQ(b.sent.frames.size(), 2u);
    EXPECT_EQ(b.sent.frames[1].dgn, 0x17FFAu);
    EXPECT_FALSE(b.heat.busy());
    EXPECT_EQ(b.heat.MsUntilReset(), 0u);
    b.clock.AdvanceMs(500);
    EXPECT_FALSE(b.heat.Service());
    EXPECT_EQ(b.sent.frames.size(), 2u);
}

}  // namespace
// The adapter lost between the switch and its reset: the reset is not sent,
// now, at the dialog's close or when the link is back; the log names it.
TEST(FloorHeat, ALossOfTheLinkEndsAPendingReset) {
    // With closing set, the loss is met by FlushReset, as at the dialog's close; otherwise Service
    // meets it.
    for (const bool closing : {false, true}) {
        FloorBench b;
        b.state.DualSensorInput.Set(0);
        b.heat.ToggleDualSensor();
        ASSERT_EQ(b.sent.frames.size(), 1u);
        // One recorded loss of the adapter link on the bench's sender makes the pending reset be
        // dropped instead of sent.
        b.sent.losses = 1;
        b.sent.loss = qx::toolkit::LinkLoss::kAdapter;
        if (closing) {
            b.heat.FlushReset();
        } else {
            EXPECT_FALSE(b.heat.Service());
        }
        // Even with the link back and the delay long past, neither Service nor FlushReset sends
        // the dropped reset.
        b.sent.loss = qx::toolkit::LinkLoss::kNone;  // back
        b.clock.AdvanceMs(1000);
        EXPECT_FALSE(b.heat.Service());
        b.heat.FlushReset();
        EXPECT_EQ(b.sent.frames.size(), 1u) << closing;
        // One warning line only; rfind at position 0 checks that the line starts with this text.
        ASSERT_EQ(b.log.size(), 1u) << closing;
        EXPECT_EQ(b.log[0].rfind("WARNING  Floor heat: the module reset after Dual Sensor Input = "
                                 "reset was not sent: the link to the module was lost",
                                 0),
                  0u)
            << b.log[0];
    }
}

}  // namespace qx::brisel
