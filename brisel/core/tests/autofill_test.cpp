/*
 * Drives AutofillCore on a DialogBench and checks the frames it hands the recorder, the lines it
 * logs, its countdown and the texts its views build. Each test makes a fresh bench and core, so
 * frames, log and countdown start empty and no module value is reported. A test then sets state
 * fields the way the module's reports would. Expected frames are built with Frame, where X marks a
 * byte sent as no data. The tests cover the poll rotation, the single-frame commands, the checking
 * of typed settings, the options, the steppers and toggles, the implementation and
 * hookup-detection frames, and the status texts.
 */
#include "brisel/core/autofill.h"

#include <gtest/gtest.h>

#include <functional>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

using test::X;

TEST(Autofill, RotatesSixPollsRedrawsAfterTheFillStatusAndReloadsOnItsCountdown) {
    DialogBench b;
    AutofillCore fill(b.context);
    // The pressure is set before Open so that the check below shows Open does not let an earlier
    // value through.
    b.state.WaterPumpStatus.WaterPressure.Set(45.0f);
    fill.Open();
    EXPECT_EQ(fill.Redraw().pressure, "---");  // until the module reports again
    const SentFrame polls[] = {
        Frame(0xEAFF, {0xB1, 0xFF, 0x01, X, X, X, X, X}),
        Frame(0xEAFF, {0xB3, 0xFF, 0x01, X, X, X, X, X}),
        Frame(0xEFFA, {0xEE, X, X, X, X, X, X, X}),
        Frame(0xEFFA, {0xD5, X, X, X, X, X, X, X}),
        Frame(0xEFFA, {0xB7, X, X, X, X, X, X, X}),
        Frame(0xEFFA, {0xC2, X, X, X, X, X, X, X}),
    };
    std::vector<int> redraws, loads;
    // Each tick sends exactly one poll, polls[tick % 6]. Tick 1 sends the second entry and every
    // sixth tick sends the first, so over 18 ticks each poll goes out three times.
    for (int tick = 1; tick <= 18; ++tick) {
        const std::size_t before = b.sent.frames.size();
        const auto step = fill.Tick();
        ASSERT_EQ(b.sent.frames.size(), before + 1);
        EXPECT_EQ(b.sent.frames.back(), polls[tick % 6]) << tick;
        // Redraws are expected on ticks 6, 12 and 18, the ticks that send polls[0].
        if (step.redrawStatus) {
            redraws.push_back(tick);
        }
        if (step.loadSettings) {
            loads.push_back(tick);
        }
        // After Open the first load comes at tick 4. The command at tick 9 sets the countdown to
        // 5, so the next load is expected at tick 14, with none in between.
        if (tick == 9) {
            fill.Send(AutofillCommand::StartFill);  // reload five ticks on
        }
    }
    EXPECT_EQ(redraws, (std::vector<int>{6, 12, 18}));
    EXPECT_EQ(loads, (std::vector<int>{4, 14}));
}

TEST(Autofill, PumpFillAndValveCommands) {
    struct Case {
        AutofillCommand command;
        SentFrame sent;
    } cases[] = {
        {AutofillCommand::StartFill, Frame(0x1FFB0, {0xFD, X, X, X, X, X, X, X})},
        {AutofillCommand::CancelFill, Frame(0x1FFB0, {0xFC, X, X, X, X, X, X, X})},
        {AutofillCommand::OpenValve, Frame(0x1FFB0, {0xF7, X, X, X, X, X, X, X})},
        {AutofillCommand::CloseValve, Frame(0x1FFB0, {0xF3, X, X, X, X, X, X, X})},
        {AutofillCommand::StartPump, Frame(0x1FFB2, {0xFD, X, X, X, X, X, X, X})},
        {AutofillCommand::StopPump, Frame(0x1FFB2, {0xFC, X, X, X, X, X, X, X})},
        {AutofillCommand::StartPump2, Frame(0xEFFA, {0xB7, 0xFD, X, X, X, X, X, X})},
        {AutofillCommand::StopPump2, Frame(0xEFFA, {0xB7, 0xFC, X, X, X, X, X, X})},
    };
    // Each case gets a new bench, so each command is seen alone: exactly one frame, and a
    // countdown of 5 although nothing was pending before.
    for (const auto& c : cases) {
        DialogBench b;
        AutofillCore fill(b.context);
        fill.Send(c.command);
        EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{c.sent});
        EXPECT_EQ(fill.countdown(), 5);
    }
}

TEST(Autofill, SendNewSettingsTakesWholeNumbersWithinEachFieldsRange) {
    // The boxes are in the order SettingsView fills them: cutoff level, run-after minutes,
    // run-after seconds, timeout, auto-trigger level.
    const AutofillCore::Settings good = {"12", "1", "30", "20", "25"};
    {
        DialogBench b;
        AutofillCore fill(b.context);
        EXPECT_EQ(fill.SendSettings(good), "");
        // The percentages go in halves: cutoff 12 becomes 24 in byte 1, and auto-trigger 25
        // becomes 50 in byte 4. Seconds 30 go in byte 2, timeout 20 in byte 3 and minutes 1 in
        // byte 6, with bytes 5 and 7 as no data.
        EXPECT_EQ(b.sent.frames,
                  std::vector<SentFrame>{Frame(0xEFFA, {0xEE, 24, 30, 20, 50, 0xFF, 1, 0xFF})});
        EXPECT_EQ(fill.countdown(), 5);
        b.sent.frames.clear();
        // These are the range ends: " 125 " has its spaces ignored and gives 250, and the other
        // boxes at 250 and 0 go out unchanged.
        EXPECT_EQ(fill.SendSettings({" 125 ", "250", "0", "250", "0"}), "");
        EXPECT_EQ(b.sent.frames,
                  std::vector<SentFrame>{Frame(0xEFFA, {0xEE, 250, 0, 250, 0, 0xFF, 250, 0xFF})});
    }
    // Each case puts one bad box among good ones. A non-whole number is told its two nearest whole
    // values; anything else, including empty, blank, words, exponent and hex forms, gets the
    // field's range text.
    struct Case {
        AutofillBox box;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {AutofillBox::CutoffLevel, "12.5",
         "Cutoff Level: 12.5 is not a value this setting holds: the nearest are 12 % and 13 %; "
         "nothing was sent"},
        {AutofillBox::CutoffLevel, "150", "Cutoff Level: enter a whole number from 0 to 125 %."},
        {AutofillBox::CutoffLevel, "", "Cutoff Level: enter a whole number from 0 to 125 %."},
        {AutofillBox::AutoTrigger, "-5",
         "AutoTrigger Level: enter a whole number from 0 to 125 %."},
        {AutofillBox::AutoTrigger, "126",
         "AutoTrigger Level: enter a whole number from 0 to 125 %."},
        {AutofillBox::RunAfterMinutes, "251",
         "Run After (minutes): enter a whole number from 0 to 250."},
        {AutofillBox::RunAfterMinutes, "one",
         "Run After (minutes): enter a whole number from 0 to 250."},
        {AutofillBox::RunAfterSeconds, "-1",
         "Run After (seconds): enter a whole number from 0 to 250."},
        {AutofillBox::RunAfterSeconds, " ",
         "Run After (seconds): enter a whole number from 0 to 250."},
        {AutofillBox::RunAfterSeconds, "1.5",
         "Run After (seconds): 1.5 is not a value this setting holds: the nearest are 1 and 2; "
         "nothing was sent"},
        {AutofillBox::RunAfterSeconds, "1e1",
         "Run After (seconds): enter a whole number from 0 to 250."},
        {AutofillBox::Timeout, "300", "Timeout: enter a whole number from 0 to 250 minutes."},
        {AutofillBox::Timeout, "0x14", "Timeout: enter a whole number from 0 to 250 minutes."},
        {AutofillBox::Timeout, "", "Timeout: enter a whole number from 0 to 250 minutes."},
    };
    // Every refusal leaves nothing sent and the countdown at 0, so a refused command schedules no
    // reload.
    for (const auto& c : cases) {
        DialogBench b;
        AutofillCore fill(b.context);
        auto typed = good;
        typed[static_cast<int>(c.box)] = c.typed;
        EXPECT_EQ(fill.SendSettings(typed), c.refusal) << c.typed;
        EXPECT_TRUE(b.sent.frames.empty()) << c.typed;
        EXPECT_EQ(fill.countdown(), 0) << c.typed;
    }
}

TEST(Autofill, OptionsSendTheirStateAfterTheModulesReport) {
    // Each option comes with its module-state field and the byte 5 codes expected when it is sent
    // checked and unchecked.
    struct Case {
        AutofillOption option;
        Byte ModuleState::*field;
        std::uint8_t checked, unchecked;
    } cases[] = {
        {AutofillOption::CancelIfPumpStarted, &ModuleState::CancelIfPumpStarted, 0xFD, 0xFC},
        {AutofillOption::DisableIfBypassDetected, &ModuleState::DisableIfBypassDetected, 0xF7,
         0xF3},
        {AutofillOption::KeepPumpOnWhenFilling, &ModuleState::KeepPumpOnWhenFilling, 0xDF, 0xCF},
        {AutofillOption::CheckPressureWhenFilling, &ModuleState::CheckPressureWhenFilling, 0x7F,
         0x3F},
    };
    for (const auto& c : cases) {
        DialogBench b;
        AutofillCore fill(b.context);
        // Before the field is reported the option is refused: it returns false, sends no frame,
        // logs one line and sets no countdown.
        EXPECT_FALSE(fill.SetOption(c.option, true));
        EXPECT_TRUE(b.sent.frames.empty());
        ASSERT_EQ(b.log.size(), 1u);
        EXPECT_NE(b.log[0].find("value not yet read"), std::string::npos);
        EXPECT_EQ(fill.countdown(), 0);
        (b.state.*c.field).Set(0);
        EXPECT_TRUE(fill.SetOption(c.option, true));
        EXPECT_TRUE(fill.SetOption(c.option, false));
        EXPECT_EQ(b.sent.frames,
                  (std::vector<SentFrame>{Frame(0xEFFA, {0xEE, X, X, X, X, c.checked, X, X}),
                                          Frame(0xEFFA, {0xEE, X, X, X, X, c.unchecked, X, X})}));
        EXPECT_EQ(fill.countdown(), 5);
    }
}

using AutofillPress = std::function<void(AutofillCore&)>;

TEST(Autofill, SteppersAndChangesStepFromTheModulesReport) {
    // In each case, from is the reported value. Thresholds are set as from × 0.5 %, so 249 is
    // 124.5 %. Stepping up clears the lowest bit and adds 2 (248 → 250), 250 holds, 0 holds going
    // down, and 181 goes 180 → 178. The pump type wraps between 0 and 3 (3 up → 0, 0 down → 3),
    // and an out-of-range 7 goes to 0 up and 2 down.
    struct Case {
        const char* what;
        AutofillPress press;
        std::function<void(ModuleState&, int)> set;
        // RV-C instances wrap between 1 and 250: 250 up gives 1, and 1, 0, 251 or 252 down give
        // 250, while 255 up is expected as 0. The external instance holds at 1 and at 250 instead.
        // The input, relay and bypass toggles send one of two codes, chosen by the reported 0 or
        // 1.
        int from;
        std::optional<SentFrame> sent;  // nullopt: nothing
        // Whether the press sets the countdown to 5; threshold and external-instance steps leave
        // it at 0.
        bool countdown;
    } cases[] = {
        // Black full signal threshold, in half percents with the lowest bit cleared.
        {"threshold +", [](auto& f) { f.Threshold(true); },
         [](auto& s, int v) { s.BlackFullThreshold.Set(v * 0.5f); }, 249,
         Frame(0xEFFA, {0xEE, X, X, X, X, X, X, 250}), false},
        {"threshold +", [](auto& f) { f.Threshold(true); },
         [](auto& s, int v) { s.BlackFullThreshold.Set(v * 0.5f); }, 250,
         Frame(0xEFFA, {0xEE, X, X, X, X, X, X, 250}), false},
        {"threshold -", [](auto& f) { f.Threshold(false); },
         [](auto& s, int v) { s.BlackFullThreshold.Set(v * 0.5f); }, 0,
         Frame(0xEFFA, {0xEE, X, X, X, X, X, X, 0}), false},
        {"threshold -", [](auto& f) { f.Threshold(false); },
         [](auto& s, int v) { s.BlackFullThreshold.Set(v * 0.5f); }, 181,
         Frame(0xEFFA, {0xEE, X, X, X, X, X, X, 178}), false},
        // The pump configuration.
        {"input", [](auto& f) { f.PumpInputType(); },
         [](auto& s, int v) { s.PumpInputType.Set(v); }, 0,
         Frame(0xEFFA, {0xD6, 0xFD, X, X, X, X, X, X}), true},
        {"input", [](auto& f) { f.PumpInputType(); },
         [](auto& s, int v) { s.PumpInputType.Set(v); }, 1,
         Frame(0xEFFA, {0xD6, 0xFC, X, X, X, X, X, X}), true},
        {"relay", [](auto& f) { f.PumpRelayType(); },
         [](auto& s, int v) { s.PumpRelayType.Set(v); }, 0,
         Frame(0xEFFA, {0xD6, 0xF7, X, X, X, X, X, X}), true},
        {"relay", [](auto& f) { f.PumpRelayType(); },
         [](auto& s, int v) { s.PumpRelayType.Set(v); }, 1,
         Frame(0xEFFA, {0xD6, 0xF3, X, X, X, X, X, X}), true},
        {"bypass", [](auto& f) { f.BypassDetection(); },
         [](auto& s, int v) { s.BypassDetection.Set(v); }, 0,
         Frame(0xEFFA, {0xD6, X, 0xFD, X, X, X, X, X}), true},
        {"bypass", [](auto& f) { f.BypassDetection(); },
         [](auto& s, int v) { s.BypassDetection.Set(v); }, 1,
         Frame(0xEFFA, {0xD6, X, 0xFC, X, X, X, X, X}), true},
        {"type +", [](auto& f) { f.PumpType(true); }, [](auto& s, int v) { s.PumpType.Set(v); }, 3,
         Frame(0xEFFA, {0xD6, X, X, 0, X, X, X, X}), true},
        {"type +", [](auto& f) { f.PumpType(true); }, [](auto& s, int v) { s.PumpType.Set(v); }, 7,
         Frame(0xEFFA, {0xD6, X, X, 0, X, X, X, X}), true},
        {"type -", [](auto& f) { f.PumpType(false); }, [](auto& s, int v) { s.PumpType.Set(v); }, 0,
         Frame(0xEFFA, {0xD6, X, X, 3, X, X, X, X}), true},
        {"type -", [](auto& f) { f.PumpType(false); }, [](auto& s, int v) { s.PumpType.Set(v); }, 7,
         Frame(0xEFFA, {0xD6, X, X, 2, X, X, X, X}), true},
        {"instance +", [](auto& f) { f.RvcInstance(true); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 250,
         Frame(0xEFFA, {0xD6, X, X, X, 1, X, X, X}), true},
        {"instance +", [](auto& f) { f.RvcInstance(true); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 255,
         Frame(0xEFFA, {0xD6, X, X, X, 0, X, X, X}), true},
        {"instance +", [](auto& f) { f.RvcInstance(true); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 5,
         Frame(0xEFFA, {0xD6, X, X, X, 6, X, X, X}), true},
        {"instance -", [](auto& f) { f.RvcInstance(false); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 1,
         Frame(0xEFFA, {0xD6, X, X, X, 250, X, X, X}), true},
        {"instance -", [](auto& f) { f.RvcInstance(false); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 0,
         Frame(0xEFFA, {0xD6, X, X, X, 250, X, X, X}), true},
        {"instance -", [](auto& f) { f.RvcInstance(false); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 251,
         Frame(0xEFFA, {0xD6, X, X, X, 250, X, X, X}), true},
        {"instance -", [](auto& f) { f.RvcInstance(false); },
         [](auto& s, int v) { s.PumpRvcInstance.Set(v); }, 252,
         Frame(0xEFFA, {0xD6, X, X, X, 250, X, X, X}), true},
        // The external autofill's instance.
        {"external +", [](auto& f) { f.ExternalInstance(true); },
         [](auto& s, int v) { s.ExternalAutofillInstance.Set(v); }, 249,
         Frame(0xEFFA, {0x7C, X, 250, X, X, X, X, X}), false},
        {"external +", [](auto& f) { f.ExternalInstance(true); },
         [](auto& s, int v) { s.ExternalAutofillInstance.Set(v); }, 250,
         Frame(0xEFFA, {0x7C, X, 250, X, X, X, X, X}), false},
        {"external -", [](auto& f) { f.ExternalInstance(false); },
         [](auto& s, int v) { s.ExternalAutofillInstance.Set(v); }, 1,
         Frame(0xEFFA, {0x7C, X, 1, X, X, X, X, X}), false},
        {"external -", [](auto& f) { f.ExternalInstance(false); },
         [](auto& s, int v) { s.ExternalAutofillInstance.Set(v); }, 2,
         Frame(0xEFFA, {0x7C, X, 1, X, X, X, X, X}), false},
    };
    for (const auto& c : cases) {
        DialogBench b;
        AutofillCore fill(b.context);
        c.press(fill);  // nothing before the module's report
        EXPECT_TRUE(b.sent.frames.empty()) << c.what;
        ASSERT_EQ(b.log.size(), 1u) << c.what;
        EXPECT_NE(b.log[0].find("value not yet read"), std::string::npos);
        // With the value reported, the same press must now send exactly one frame.
        c.set(b.state, c.from);
        c.press(fill);
        ASSERT_EQ(b.sent.frames.size(), 1u) << c.what << " " << c.from;
        EXPECT_EQ(b.sent.frames[0], *c.sent) << c.what << " " << c.from;
        EXPECT_EQ(fill.countdown(), c.countdown ? 5 : 0) << c.what;
    }
}

TEST(Autofill, ImplementationAndHookupDetection) {
    DialogBench b;
    AutofillCore fill(b.context);
    // The implementation goes out as byte 1 of a 0x7C frame, exactly the argument given, and it
    // leaves the countdown alone.
    fill.Implementation(1);
    fill.Implementation(0);
    EXPECT_EQ(b.sent.frames,
              (std::vector<SentFrame>{Frame(0xEFFA, {0x7C, 0x01, X, X, X, X, X, X}),
                                      Frame(0xEFFA, {0x7C, 0x00, X, X, X, X, X, X})}));
    EXPECT_EQ(fill.countdown(), 0);

    b.sent.frames.clear();
    // Without a reported hookup-detection flag, nothing is sent.
    fill.HookupDetection();
    EXPECT_TRUE(b.sent.frames.empty());
    // This is the unlock frame of the default LockCodes, expected just before each
    // hookup-detection frame.
    const SentFrame unlock = LockCodes{}.UnlockFrame();
    b.state.Flags.HookupDetection.Set(1);
    // A reported 1 sends 0x3F in byte 2 and a reported 0 sends 0x7F, each after the unlock;
    // neither sets the countdown.
    fill.HookupDetection();
    b.state.Flags.HookupDetection.Set(0);
    fill.HookupDetection();
    EXPECT_EQ(b.sent.frames,
              (std::vector<SentFrame>{unlock, Frame(0xEFFA, {0xC3, X, 0x3F, X, X, X, X, X}), unlock,
                                      Frame(0xEFFA, {0xC3, X, 0x7F, X, X, X, X, X})}));
    EXPECT_EQ(fill.countdown(), 0);
}

TEST(Autofill, StatusTexts) {
    DialogBench b;
    AutofillCore fill(b.context);
    fill.Open();
    ModuleState& s = b.state;
    // Nothing reported yet: no value, no list entry, no tick, nothing greyed.
    auto v = fill.Redraw();
    for (const std::string* text :
         {&v.pump, &v.fill, &v.valve, &v.pump2Status, &v.lastFillOp, &v.pressure,
          &v.hookupDetection, &v.hookupDetected, &v.threshold, &v.pumpType, &v.rvcInstance,
          &v.inputType, &v.relayType, &v.bypass}) {
        EXPECT_EQ(*text, "---");
    }
    EXPECT_EQ(v.options, (std::array<int, 4>{2, 2, 2, 2}));
    EXPECT_EQ(v.selectImplementation, std::nullopt);
    // Before any report, pump2 and external are expected true; the reports below turn both false.
    EXPECT_TRUE(v.pump2);
    EXPECT_TRUE(v.external);
    EXPECT_EQ(v.externalInstance, "---");
    EXPECT_EQ(fill.SettingsView(), (AutofillCore::Settings{"---", "---", "---", "---", "---"}));

    // Reported off, internal, nothing set.
    s.WaterPumpStatus.PumpStatus.Set(0);
    s.Flags.SecondWaterPump.Set(0);
    s.Flags.HookupDetection.Set(0);
    s.BlackFullThreshold.Set(0.0f);
    s.AutofillImplementation.Set(0);
    s.PumpType.Set(0);
    s.PumpInputType.Set(0);
    v = fill.Redraw();
    EXPECT_EQ(v.pump, "Off");
    EXPECT_EQ(v.pump2Status, "Disabled");
    EXPECT_FALSE(v.pump2);
    EXPECT_EQ(v.pressure, "---");
    EXPECT_EQ(v.hookupDetection, "Disabled");
    // hookupDetected stays "---" while only the flag, and not the pump's detection, has been
    // reported.
    EXPECT_EQ(v.hookupDetected, "---");
    EXPECT_EQ(v.threshold, "0 %");
    EXPECT_EQ(v.pumpType, "Internal");
    EXPECT_EQ(v.inputType, "Momentary Switch");
    EXPECT_EQ(v.selectImplementation, 0);  // the first redraw after the report selects
    EXPECT_FALSE(v.external);
    // With implementation 0 there is no external instance text at all, not even "---".
    EXPECT_EQ(v.externalInstance, std::nullopt);
    // A second redraw with no change selects nothing; the later report of 1 selects again.
    EXPECT_EQ(fill.Redraw().selectImplementation, std::nullopt);

    s.WaterPumpStatus.PumpStatus.Set(1);
    s.AutofillStatus.FillStatus.Set(2);
    s.AutofillStatus.ValveStatus.Set(3);
    s.Flags.SecondWaterPump.Set(1);
    s.Pump2Status.Set(1);
    s.WaterPumpStatus.WaterPressure.Set(0.0f);
    s.Flags.HookupDetection.Set(1);
    s.BlackFullThreshold.Set(90.0f);
    s.CheckPressureWhenFilling.Set(1);
    // CancelIfPumpStarted reported as 2 is expected as option state 0, and
    // CheckPressureWhenFilling reported as 1 as state 1.
    s.CancelIfPumpStarted.Set(2);
    s.AutofillImplementation.Set(1);
    s.ExternalAutofillInstance.Set(9);
    v = fill.Redraw();
    // The On texts are padded to seven characters and "Err" to five.
    EXPECT_EQ(v.pump, "On     ");
    EXPECT_EQ(v.fill, "Err  ");
    EXPECT_EQ(v.valve, "No Data");
    EXPECT_EQ(v.pump2Status, "On     ");
    EXPECT_TRUE(v.pump2);
    EXPECT_EQ(v.pressure, "---");  // exactly 0.0 too
    EXPECT_EQ(v.hookupDetection, "Enabled");
    EXPECT_EQ(v.hookupDetected, "---") << "the pump's status has not said";
    EXPECT_EQ(v.threshold, "90 %");
    EXPECT_EQ(v.options, (std::array<int, 4>{0, 2, 2, 1}));  // 2: not reported
    EXPECT_EQ(v.selectImplementation, 1);
    EXPECT_TRUE(v.external);
    EXPECT_EQ(v.externalInstance, "9");
    // 45.04 shows as "    45.0": one decimal in a width of eight.
    s.WaterPumpStatus.WaterPressure.Set(45.04f);
    s.WaterPumpStatus.HookupDetected.Set(1);
    v = fill.Redraw();
    EXPECT_EQ(v.pressure, "    45.0");
    EXPECT_EQ(v.hookupDetected, "Detected");

    // In LastFillOpText, 0 to 5 have names, 6 and 14 are "Unknown", and 15 shows as not reported.
    struct Op {
        int op;
        const char* text;
    } ops[] = {{0, "Running"}, {1, "Success"}, {2, "Timeout"},  {3, "Aborted"}, {4, "Error"},
               {5, "Bypass"},  {6, "Unknown"}, {14, "Unknown"}, {15, "---"}};
    for (const auto& o : ops) {
        EXPECT_EQ(LastFillOpText(static_cast<std::uint8_t>(o.op)), o.text);
    }

    // With instance 4, input 1, relay 0 and bypass 1 reported, the pump type picks which texts are
    // bracketed. Internal brackets the instance; DC Load and DC Dimmer bracket input, relay and
    // bypass; External via RV-C and an undefined type bracket all four. An undefined type shows
    // its number.
    struct Pump {
        int type;
        const char *typeText, *instance, *input, *relay, *bypass;
    } pumps[] = {
        {0, "Internal", "(4)", "On-Off Switch", "Conventional", "Monitor Bypass"},
        {1, "DC Load", "4", "(On-Off Switch)", "(Conventional)", "(Monitor Bypass)"},
        {2, "DC Dimmer", "4", "(On-Off Switch)", "(Conventional)", "(Monitor Bypass)"},
        {3, "External via RV-C", "(4)", "(On-Off Switch)", "(Conventional)", "(Monitor Bypass)"},
        {7, "Undefined (7)", "(4)", "(On-Off Switch)", "(Conventional)", "(Monitor Bypass)"},
    };
    s.PumpRvcInstance.Set(4);
    s.PumpInputType.Set(1);
    s.PumpRelayType.Set(0);
    s.BypassDetection.Set(1);
    for (const auto& p : pumps) {
        s.PumpType.Set(static_cast<std::uint8_t>(p.type));
        v = fill.Redraw();
        EXPECT_EQ(v.pumpType, p.typeText);
        EXPECT_EQ(v.rvcInstance, p.instance) << p.type;
        EXPECT_EQ(v.inputType, p.input) << p.type;
        EXPECT_EQ(v.relayType, p.relay) << p.type;
        EXPECT_EQ(v.bypass, p.bypass) << p.type;
    }
    // These are the other value of each setting, under Internal, so none of the three is
    // bracketed.
    s.PumpInputType.Set(0);
    s.PumpRelayType.Set(1);
    s.BypassDetection.Set(0);
    s.PumpType.Set(0);
    v = fill.Redraw();
    EXPECT_EQ(v.inputType, "Momentary Switch");
    EXPECT_EQ(v.relayType, "Latching");
    EXPECT_EQ(v.bypass, "Ignore Bypass");

    // AutoTrigger 12.5 is expected as "12", and the other settings show their reported values as
    // whole numbers.
    s.CutoffLevel.Set(95.0f);
    s.RunAfterMinutes.Set(1);
    s.RunAfterSeconds.Set(30);
    s.FillTimeoutMinutes.Set(20);
    s.AutoTriggerLevel.Set(12.5f);
    EXPECT_EQ(fill.SettingsView(), (AutofillCore::Settings{"95", "1", "30", "20", "12"}));
}

}  // namespace
}  // namespace qx::brisel
