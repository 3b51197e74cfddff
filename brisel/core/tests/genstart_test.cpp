/*
 * Drives the generator-start dialog cores on a bench that records sent frames and log lines.
 * GenStartCore works over the criteria table and demand status, AutoChargerCore over one
 * auto-charger criterion and its presentation, and ExerciserCore and UserSwitchCore over their
 * criteria. Each core reads values from the shared criteria, demand and module state, shows them
 * as texts through Refresh, and turns a press into command frames built from the read value. A
 * stepper whose value is unread logs that and sends nothing. The cases fix frame bytes, the points
 * where steps stop or wrap, and the text formats.
 */
#include "brisel/core/genstart.h"

#include <gtest/gtest.h>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

// The core is built over this bench's criteria and demand and sees later changes to them, which
// the refresh test relies on.
struct GenStartBench : DialogBench {
    GenStartCriteria criteria;
    GenDemandStatus demand;
    GenStartCore core{context, criteria, demand};
};

// Ticks are 100 ms apart, and each poll adds three frames, on ticks 1, 7 and 13. The middle frame
// is a request on 0xEAFF whose first three bytes, read little-endian, name DGN 0x1FEFE, the status
// frame that DecodeStatus reads.
TEST(GenStart, PollsAtOnceThenEverySixthTick) {
    GenStartBench b;
    b.core.Open();
    std::vector<int> pollTicks;
    for (int tick = 1; tick <= 13; ++tick) {
        const auto before = b.sent.frames.size();
        b.core.Tick();
        if (b.sent.frames.size() != before) {
            EXPECT_EQ(b.sent.frames.size() - before, 3u);
            pollTicks.push_back(tick);
        }
        b.clock.AdvanceMs(100);
    }
    EXPECT_EQ(pollTicks, (std::vector<int>{1, 7, 13}));
    EXPECT_EQ(b.sent.frames[0], Frame(0xEFFA, {0xE7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[1], Frame(0xEAFF, {0xFE, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[2], Frame(0xEFFA, {0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Arm puts the criterion number in byte 0 and 0xF4 (arm) or 0xF0 (disarm) in byte 1. The charge
// method goes in the low bits of byte 3 under 0xF2, so 3 gives 0xF3. Disable-on-movement uses the
// same byte: 0xDF on, 0xCF off. ClearActivity is a 0x1FEFF frame with 0xDF in byte 0.
TEST(GenStart, ArmingAndTheFixedCommands) {
    GenStartBench b;
    b.core.Arm(1, true);
    b.core.Arm(10, false);
    b.core.SetChargeMethod(3);
    b.core.ClearActivity();
    b.core.DisableOnMovement(true);
    b.core.DisableOnMovement(false);
    const std::vector<SentFrame> want = {
        Frame(0x1FEFD, {0x01, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FEFD, {0x0A, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0xEFFA, {0xF2, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FEFF, {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0xEFFA, {0xF2, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0xEFFA, {0xF2, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    EXPECT_EQ(b.sent.frames, want);
}

TEST(GenStart, RefreshShowsRowsDemandAndSettings) {
    GenStartBench b;
    b.criteria.DecodeStatus(ReceivedFrame(0x1FEFE, {0, 0xF5}));  // SOC top-off via 0
    b.criteria.DecodeStatus(ReceivedFrame(0x1FEFE, {1, 0xF4}));
    // Bytes 2-3 are the quiet-time begin hour and minute, bytes 4-5 the end, and byte 6 the
    // minimum cycle time.
    b.demand.Decode(ReceivedFrame(0x1FF80, {0x01, 0x40, 22, 5, 7, 30, 15}));
    b.state.ChargeCompletionMethod.Set(3);
    b.state.PlusTime.Set(45);
    b.state.Flags.InputPin6SafetyLock.Set(1);
    b.criteria.autoTemp.DeadBand.Set(15);
    const auto v = b.core.Refresh();
    EXPECT_EQ(v.rows[0], std::make_pair(1, 0));  // AutoCharger #1
    EXPECT_EQ(v.rows[6], std::make_pair(1, 1));  // SOC - TopOff shows entry 0
    EXPECT_EQ(v.rows[9], std::make_pair(2, 2)) << "no status yet: neither";
    EXPECT_EQ(v.demand, (std::array<int, 8>{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(v.chargeMethod, (std::array<int, 6>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(v.qtBegin, "22:05");
    EXPECT_EQ(v.qtEnd, "7:30");
    EXPECT_EQ(v.minCycleTime, "15");
    EXPECT_EQ(v.plusTime, "45 Min");
    // A raw 15 shows as 1.5, so the dead band is read in tenths of a degree.
    EXPECT_EQ(v.deadBand, " 1.5 deg C");
    EXPECT_EQ(v.pin6, "Safety Lock");
    // Not reported yet.
    EXPECT_EQ(v.pin12, "---");
    EXPECT_EQ(v.disableOnMovement, "---");
    EXPECT_EQ(v.maxRunTime, "---");
    b.state.Flags.InputPin12SafetyLock.Set(0);
    b.state.DisableOnMovement.Set(0);
    // Refresh reads the state each time, so a value set after an earlier refresh shows at once.
    EXPECT_EQ(b.core.Refresh().pin12, "Thermostat");
    EXPECT_EQ(b.core.Refresh().disableOnMovement, "Off");
}

// Off-grid times land on a quarter hour: 7:05 goes to 7:15 up and 6:45 down. The step never passes
// 0:00 or 23:45, so 23:50 up gives 23:45 and the 24:60 mark gives 23:45 either way; unlike the
// floor-heat begin time, it does not wrap round midnight.
TEST(GenStart, QuietTimeStepsFallOnQuarterHours) {
    struct Case {
        unsigned h, m;
        bool up;
        unsigned wantH, wantM;
    } cases[] = {{23, 50, true, 23, 45},
                 {0, 10, false, 0, 0},
                 {7, 5, true, 7, 15},
                 {7, 5, false, 6, 45},
                 {23, 30, true, 23, 45},
                 {0, 15, false, 0, 0},
                 // Down from the disabled mark, or from an hour of 24, a
                 // real time: the day's last quarter hour.
                 {24, 60, false, 23, 45},
                 {24, 30, false, 23, 45},
                 {24, 60, true, 23, 45}};
    for (const auto& c : cases) {
        const auto [h, m] = QuietTimeStep(c.h, c.m, c.up);
        EXPECT_EQ(h, c.wantH) << c.h << ":" << c.m;
        EXPECT_EQ(m, c.wantM) << c.h << ":" << c.m;
    }
    GenStartBench b;
    b.core.QtEnd(true);
    EXPECT_TRUE(b.sent.frames.empty());
    EXPECT_EQ(b.log, std::vector<std::string>{"QT End: value not yet read"});
    b.demand.Decode(ReceivedFrame(0x1FF80, {0xFF, 0xFF, 22, 5, 7, 30}));
    b.core.QtEnd(true);
    b.core.QtBegin(false);
    // QtEnd steps 7:30 up to 7:45 in bytes 4-5 of a 0x1FEFF frame; QtBegin steps 22:05 down to
    // 21:45 in bytes 2-3.
    EXPECT_EQ(b.sent.frames[0], Frame(0x1FEFF, {0xFF, 0xFF, 0xFF, 0xFF, 7, 45, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[1], Frame(0x1FEFF, {0xFF, 0xFF, 21, 45, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A bench with nothing read sends nothing and logs one line; a second bench with the source set
// sends one frame. The cycle byte sends 0 from 249 up and 1 from 250 up. A dead band of 250 up
// goes to 0 in instance 3's 0x1FEFD frame. Max run time 65525 up gives 5, the limit 300 up gives
// 0x0136 = 310, and plus time 1439 up gives 4. Going down from small values, each stops at 0.
TEST(GenStart, SteppersOfCycleDeadBandAndLimits) {
    struct Case {
        const char* what;
        std::function<void(GenStartBench&, unsigned)> set;
        // A pointer to a const member taking the direction, called through .* in the loop.
        void (GenStartCore::*step)(bool) const;
        bool up;
        unsigned from;
        SentFrame want;
    };
    auto cycle = [](GenStartBench& b, unsigned v) { b.demand.MinCycleTime.Set(std::uint8_t(v)); };
    auto band = [](GenStartBench& b, unsigned v) {
        b.criteria.autoTemp.DeadBand.Set(std::uint8_t(v));
    };
    auto maxRun = [](GenStartBench& b, unsigned v) { b.state.MaxRunTime.Set(std::uint16_t(v)); };
    auto limit = [](GenStartBench& b, unsigned v) {
        b.state.MaxRunTimeLimit.Set(std::uint16_t(v));
    };
    auto plus = [](GenStartBench& b, unsigned v) { b.state.PlusTime.Set(std::uint16_t(v)); };
    const Case cases[] = {
        {"cycle 249 +", cycle, &GenStartCore::MinCycle, true, 249,
         Frame(0x1FEFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF})},
        {"cycle 250 +", cycle, &GenStartCore::MinCycle, true, 250,
         Frame(0x1FEFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF})},
        {"cycle 0 -", cycle, &GenStartCore::MinCycle, false, 0,
         Frame(0x1FEFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF})},
        {"band 250 +", band, &GenStartCore::DeadBand, true, 250,
         Frame(0x1FEFD, {3, 0xFC, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        {"band 0 -", band, &GenStartCore::DeadBand, false, 0,
         Frame(0x1FEFD, {3, 0xFC, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        {"band 20 -", band, &GenStartCore::DeadBand, false, 20,
         Frame(0x1FEFD, {3, 0xFC, 3, 0xFF, 0xFF, 0xFF, 0xFF, 19})},
        {"max run 65525 +", maxRun, &GenStartCore::MaxRunTime, true, 65525,
         Frame(0xEFFA, {0xF2, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"max run 5 -", maxRun, &GenStartCore::MaxRunTime, false, 5,
         Frame(0xEFFA, {0xF2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"limit 300 +", limit, &GenStartCore::MaxRunTimeLimit, true, 300,
         Frame(0xEFFA, {0x7E, 0x36, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"plus 1439 +", plus, &GenStartCore::PlusTime, true, 1439,
         Frame(0xEFFA, {0xF2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0})},
        {"plus 3 -", plus, &GenStartCore::PlusTime, false, 3,
         Frame(0xEFFA, {0xF2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate unread bench per case, so its one log line is counted alone.
        GenStartBench unread;
        (unread.core.*c.step)(c.up);
        EXPECT_TRUE(unread.sent.frames.empty());
        EXPECT_EQ(unread.log.size(), 1u);
        GenStartBench b;
        c.set(b, c.from);
        (b.core.*c.step)(c.up);
        EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{c.want});
    }
}

// Each toggle sends the unlock frame first, then 0xC3 with byte 3 set to the opposite of the read
// input. Pin 12 is in bits 2-3: 0xF7 sets 1 and 0xF3 sets 0. Pin 6 is in bits 0-1: 0xFD sets 1 and
// 0xFC sets 0.
TEST(GenStart, InputPinsToggleAfterTheUnlock) {
    const SentFrame unlock = LockCodes{}.UnlockFrame();
    struct Case {
        bool pin12;
        std::uint8_t from;
        std::uint8_t d3;
    } cases[] = {{true, 1, 0xF3}, {true, 0, 0xF7}, {false, 1, 0xFC}, {false, 0, 0xFD}};
    for (const auto& c : cases) {
        GenStartBench b;
        (c.pin12 ? b.state.Flags.InputPin12SafetyLock : b.state.Flags.InputPin6SafetyLock)
            .Set(c.from);
        c.pin12 ? b.core.TogglePin12() : b.core.TogglePin6();
        EXPECT_EQ(b.sent.frames,
                  (std::vector<SentFrame>{
                      unlock, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, c.d3, 0xFF, 0xFF, 0xFF, 0xFF})}));
    }
}

struct ChargerBench : DialogBench {
    GenStartCriteria criteria;
    // Casts that entry of criteria to AGSAutoCharger and pairs it with PresentationFor(number), so
    // each number passed must name an auto-charger entry.
    AutoChargerCore Core(std::uint8_t number) {
        return AutoChargerCore(context, static_cast<AGSAutoCharger&>(*criteria[number]),
                               *PresentationFor(number));
    }
};

// Each case steps once with nothing read and expects no frame, then sets the given fields and
// steps again, expecting one frame. Instance wraps between 250 and 0, and triggers stop at 65530
// or 0. Times step by 1 below 10 and by 10 from 10, stop at 240, and a value past 240 comes back
// to it. The SOC criteria keep start percent in Trigger's low byte and stop in its high byte:
// 0x10C7 is start 199, 0x6450 start 80 and stop 100.
TEST(AutoCharger, SteppersEachSendOneSetting) {
    struct Case {
        const char* what;
        std::uint8_t number;
        void (AutoChargerCore::*step)(bool) const;
        bool up;
        int instance, trigger, time;  // -1: not received
        std::vector<int> data;        // data[3..7]
    } cases[] = {
        {"instance 250 +", 1, &AutoChargerCore::Instance, true, 250, -1, -1, {0, -1, -1, -1, -1}},
        {"instance 0 -", 1, &AutoChargerCore::Instance, false, 0, -1, -1, {250, -1, -1, -1, -1}},
        // A stepper stops on its limit, never past it.
        {"trigger 65528 + stops on 65530",
         1,
         &AutoChargerCore::Trigger,
         true,
         -1,
         65528,
         -1,
         {-1, 0xFA, 0xFF, -1, -1}},
        {"trigger at step - stops on 0",
         1,
         &AutoChargerCore::Trigger,
         false,
         -1,
         2,
         -1,
         {-1, 0, 0, -1, -1}},
        {"temp trigger +", 3, &AutoChargerCore::Trigger, true, -1, 100, -1, {-1, 118, 0, -1, -1}},
        {"time 9 +", 1, &AutoChargerCore::Time, true, -1, -1, 9, {-1, -1, -1, 10, -1}},
        {"time 10 +", 1, &AutoChargerCore::Time, true, -1, -1, 10, {-1, -1, -1, 20, -1}},
        {"time 235 + stops on 240",
         1,
         &AutoChargerCore::Time,
         true,
         -1,
         -1,
         235,
         {-1, -1, -1, 240, -1}},
        {"time 245 + comes back to 240",
         1,
         &AutoChargerCore::Time,
         true,
         -1,
         -1,
         245,
         {-1, -1, -1, 240, -1}},
        {"time 245 -", 1, &AutoChargerCore::Time, false, -1, -1, 245, {-1, -1, -1, 235, -1}},
        {"time 10 -", 1, &AutoChargerCore::Time, false, -1, -1, 10, {-1, -1, -1, 9, -1}},
        {"time 1 -", 1, &AutoChargerCore::Time, false, -1, -1, 1, {-1, -1, -1, 0, -1}},
        {"start 199 + stops on 200",
         9,
         &AutoChargerCore::StartPercent,
         true,
         -1,
         0x10C7,
         -1,
         {-1, 200, -1, -1, -1}},
        {"start 1 - stops on 0, not on the no-data code",
         9,
         &AutoChargerCore::StartPercent,
         false,
         -1,
         0x1001,
         -1,
         {-1, 0, -1, -1, -1}},
        {"start 200 +",
         10,
         &AutoChargerCore::StartPercent,
         true,
         -1,
         200,
         -1,
         {-1, 200, -1, -1, -1}},
        {"stop 100 -",
         9,
         &AutoChargerCore::StopPercent,
         false,
         -1,
         0x6450,
         -1,
         {1, -1, 98, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChargerBench b;
        auto& criterion = static_cast<AGSAutoCharger&>(*b.criteria[c.number]);
        auto core = b.Core(c.number);
        (core.*c.step)(c.up);
        EXPECT_TRUE(b.sent.frames.empty());
        if (c.instance >= 0)
            criterion.Instance.Set(std::uint8_t(c.instance));
        if (c.trigger >= 0)
            criterion.Trigger.Set(std::uint16_t(c.trigger));
        if (c.time >= 0)
            criterion.Time.Set(std::uint8_t(c.time));
        (core.*c.step)(c.up);
        ASSERT_EQ(b.sent.frames.size(), 1u);
        // The expected frame starts from the criterion's base command; entries of -1 keep its
        // bytes.
        SentFrame want = CriterionCommand(c.number);
        for (int i = 0; i < 5; ++i) {
            if (c.data[i] >= 0) {
                want.data[3 + i] = static_cast<std::uint8_t>(c.data[i]);
            }
        }
        EXPECT_EQ(b.sent.frames[0], want);
    }
}

// A main-charger trigger of 280 shows 14.00 V and a time of 25 shows 2.5 Min. The SOC trigger
// 0xA050 splits into start 0x50 = 80 and stop 0xA0 = 160, shown as 40.0 and 80.0 Pct, and its time
// 12 shows as 60 Sec. A group a criterion does not use is disabled and shows an empty text.
TEST(AutoCharger, GroupsAndTextsByCriterion) {
    ChargerBench b;
    b.criteria.mainCharger.Trigger.Set(280);
    b.criteria.mainCharger.Time.Set(25);
    b.criteria.soc.Trigger.Set(0xA050);
    b.criteria.soc.Time.Set(12);
    b.criteria.autoTemp.Trigger.Set(10000);
    using G = AutoChargerCore::Group;
    auto main = b.Core(1);
    EXPECT_TRUE(main.Enabled(G::Trigger));
    EXPECT_FALSE(main.Enabled(G::StartPercent));
    EXPECT_EQ(main.Refresh().trigger, " 14.00 V");
    EXPECT_EQ(main.Refresh().time, "   2.5 Min");
    EXPECT_EQ(main.Refresh().startPercent, "");
    auto soc = b.Core(9);
    EXPECT_FALSE(soc.Enabled(G::Trigger));
    EXPECT_TRUE(soc.Enabled(G::StopPercent));
    EXPECT_EQ(soc.Refresh().startPercent, "  40.0 Pct");
    EXPECT_EQ(soc.Refresh().stopPercent, "  80.0 Pct");
    EXPECT_EQ(soc.Refresh().time, "    60 Sec");
    EXPECT_EQ(soc.Refresh().trigger, "");
    auto socTopoff = b.Core(10);
    EXPECT_TRUE(socTopoff.Enabled(G::StartPercent));
    EXPECT_FALSE(socTopoff.Enabled(G::StopPercent));
    EXPECT_EQ(b.Core(3).Refresh().trigger, "   103 Deg F");
}

// Each day is a 2-bit switch, four to a byte from data[3], at bits 2 × (day mod 4). ToggleDay
// writes the opposite of the read value there, 01 from 0 and 00 from 1, with the other bits left
// set.
TEST(Exerciser, DaysStartTimeAndRunTime) {
    DialogBench b;
    GenStartCriteria criteria;
    ExerciserCore core(b.context, criteria.exerciser);
    const std::uint8_t whenOff[] = {0xFD, 0xF7, 0xDF, 0x7F, 0xFD, 0xF7, 0xDF};
    const std::uint8_t whenOn[] = {0xFC, 0xF3, 0xCF, 0x3F, 0xFC, 0xF3, 0xCF};
    for (int day = 0; day < 7; ++day) {
        for (std::uint8_t value : {0, 1}) {
            b.sent.frames.clear();
            criteria.exerciser.Days[day].Set(value);
            core.ToggleDay(day);
            SentFrame want = CriterionCommand(6);
            // day / 4 picks data[3] for days 0-3 and data[4] for days 4-6.
            want.data[3 + day / 4] = value ? whenOn[day] : whenOff[day];
            EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{want}) << day;
        }
    }
    // The start time steps 15 minutes with no rounding and stops at 0:00 and 23:59, so 0:16 down
    // gives 0:01.
    struct Case {
        unsigned h, m;
        bool up;
        unsigned wantH, wantM;
    } times[] = {{23, 44, true, 23, 59},
                 {23, 45, true, 23, 59},  // stops on the day's last minute
                 {0, 15, false, 0, 0},
                 {0, 16, false, 0, 1}};
    for (const auto& t : times) {
        b.sent.frames.clear();
        criteria.exerciser.StartHour.Set(std::uint8_t(t.h));
        criteria.exerciser.StartMinute.Set(std::uint8_t(t.m));
        core.StartTime(t.up);
        ASSERT_EQ(b.sent.frames.size(), 1u);
        // The hour goes in byte 5 and the minute in byte 6.
        EXPECT_EQ(b.sent.frames[0].data[5], t.wantH);
        EXPECT_EQ(b.sent.frames[0].data[6], t.wantM);
    }
    criteria.exerciser.RunTime.Set(12);
    // Run time shows five times its raw value, so 12 reads 60 Min. The start time still reads
    // 0:16, the last value set, since sending a frame does not change state.
    EXPECT_EQ(core.Refresh().runTime, "60 Min");
    EXPECT_EQ(core.Refresh().startTime, "0:16");
    b.sent.frames.clear();
    criteria.exerciser.RunTime.Set(250);
    core.RunTime(true);
    // Up from 250 stays at 250.
    EXPECT_EQ(b.sent.frames[0].data[7], 250);

    UserSwitchCore userSwitch(b.context, criteria.userSwitch);
    // With no delay read, the text is --- and stepping only logs.
    EXPECT_EQ(userSwitch.DelayText(), "---");
    userSwitch.Delay(true);
    EXPECT_EQ(b.log.back(), "Activation Delay: value not yet read");
    criteria.userSwitch.Delay.Set(7);
    // The delay is shown in quarter seconds: 7 × 0.25 = 1.75.
    EXPECT_EQ(userSwitch.DelayText(), " 1.75 sec");
    b.sent.frames.clear();
    userSwitch.Delay(false);
    // Down from 7 sends 6 in byte 3 of instance 7's 0x1FEFD frame.
    EXPECT_EQ(b.sent.frames,
              std::vector<SentFrame>{Frame(0x1FEFD, {7, 0xFC, 0xFF, 6, 0xFF, 0xFF, 0xFF, 0xFF})});
}

}  // namespace
}  // namespace qx::brisel
