/*
 * Tests the clock, VIN, generator, crank and features dialog cores and their text helpers. Most
 * tests drive a core on a DialogBench and compare the frames and log lines it records.
 * FeaturesCore tests also use a FakeClock, because FeaturesCore sends in steps. Press sends the
 * first command at once, and Service then sends one more per kPacingMs. After the last command, a
 * check waits kCheckAfterMs and asks for the module's status every kCheckPollMs until
 * kCheckBoundMs have passed. During the check, a command the module did not take is sent once more
 * and a switch it never reported is logged. The series and the check end early if the link is lost
 * or the exit's bound runs out.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "brisel/core/clock_vin.h"
#include "brisel/core/features.h"
#include "brisel/core/generator.h"
#include "brisel/core/tests/brisel_fixture.h"
#include "toolkit/link/bounded_wait.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

// LockCodes' default unlock frame. Every setting command checked here goes out right after it.
const SentFrame kUnlock = LockCodes{}.UnlockFrame();

// ClockTimeText gives a 12-hour time with an unpadded hour: hour 0 reads as 12 AM and hour 12 as
// 12 PM. ClockDateText takes the weekday first, 1 to 7 for SUN to SAT, and any other weekday shows
// as ERR. Month and day are unpadded, and the year has two digits, so 3 shows as "03".
// WatchdogText shows tenths of a second in a field of width 5, so 25 shows as "  2.5 sec".
TEST(ClockTexts, TimeDateAndWatchdog) {
    struct Case {
        unsigned h, m, s;
        const char* text;
    } times[] = {{0, 5, 9, "12:05:09 AM"},
                 {12, 0, 0, "12:00:00 PM"},
                 {13, 7, 9, "1:07:09 PM"},
                 {9, 30, 0, "9:30:00 AM"},
                 {23, 59, 59, "11:59:59 PM"}};
    for (const auto& t : times) {
        EXPECT_EQ(ClockTimeText(t.h, t.m, t.s), t.text);
    }
    EXPECT_EQ(ClockDateText(1, 1, 5, 31), "SUN  1/5/31");
    EXPECT_EQ(ClockDateText(7, 12, 25, 3), "SAT  12/25/03");
    EXPECT_EQ(ClockDateText(0, 1, 5, 31), "ERR  1/5/31");
    EXPECT_EQ(ClockDateText(8, 1, 5, 31), "ERR  1/5/31");
    EXPECT_EQ(WatchdogText(25), "  2.5 sec");
    EXPECT_EQ(WatchdogText(250), " 25.0 sec");
}

// Nothing of the clock is shown before its frame, nor a month the module
// reports as "error" as a number, nor a date whose month it reports as
// "no data".
TEST(ClockDialog, ShowsTheModulesClockOnlyOnceItCame) {
    // Refresh reads only the bench state, so before any record every text is "---".
    DialogBench b;
    ClockCore clock(b.context);
    auto v = clock.Refresh();
    EXPECT_EQ(v.time, "---");
    EXPECT_EQ(v.date, "---");
    EXPECT_EQ(v.watchdog, "---");
    EXPECT_EQ(v.zone, -1);  // nothing selected
    clock.AskMissing();
    // With nothing received, AskMissing sends both of the clock's queries.
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xC2), Command(0x77)}));
    VRVCParser parser(249, b.state);
    const struct {
        std::uint8_t month;
        const char* date;
    } rows[] = {{1, "SUN  1/5/31"}, {0xFE, "SUN  ERR/5/31"}, {0xFF, "---"}};
    for (const auto& row : rows) {
        // The cases agree with these bytes being year 31, month, day 5, weekday 1, then hour 14,
        // minute 7 and second 9. That gives "SUN  1/5/31" and "2:07:09 PM". Only the month changes
        // between rows.
        parser.Parse(ReceivedFrame(0x1FFFF, {31, row.month, 5, 1, 14, 7, 9, 0xFF}));
        v = clock.Refresh();
        EXPECT_EQ(v.date, row.date) << int(row.month);
        EXPECT_EQ(v.time, "2:07:09 PM");
    }
    // The last byte, 52, becomes the watchdog text "  5.2 sec".
    parser.Parse(ReceivedFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 52}));
    parser.Parse(ReceivedFrame(0xEFF9, {0x76, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    v = clock.Refresh();
    // The 0x76 record's second byte 0xCF is reported as zone 0. Zone 0 also sends 0xCF in the
    // zone-list test.
    EXPECT_EQ(v.watchdog, "  5.2 sec");
    EXPECT_EQ(v.zone, 0);
    b.sent.frames.clear();
    clock.AskMissing();
    // Both answers have come, so nothing is asked for again.
    EXPECT_TRUE(b.sent.frames.empty());
}

// The KV-214 answering "no data" (or "error") for its CAN watchdog: the
// box says so, and the steppers send nothing built on what it said before,
// until it reports a value again; a short record's missing bytes change
// nothing.
TEST(ClockDialog, AWatchdogAnsweredAsNoDataIsNotSteppedFrom) {
    // 0xFF stands for no data and 0xFE for an error, and the box shows "No Data" and "Err" for
    // them. Each answer runs on a fresh bench.
    for (const std::uint8_t answer : {0xFF, 0xFE}) {
        DialogBench b;
        ClockCore clock(b.context);
        VRVCParser parser(249, b.state);
        parser.Parse(ReceivedFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50}));
        ASSERT_EQ(clock.Refresh().watchdog, "  5.0 sec");
        // This record is seven bytes, one short of the watchdog byte, so the value from before
        // stays.
        parser.Parse(ReceivedFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}));
        EXPECT_EQ(clock.Refresh().watchdog, "  5.0 sec") << "a short record says nothing of it";
        parser.Parse(ReceivedFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, answer}));
        EXPECT_EQ(clock.Refresh().watchdog, answer == 0xFF ? "No Data" : "Err");
        b.sent.frames.clear();
        clock.WatchdogUp();
        clock.WatchdogDown();
        EXPECT_TRUE(b.sent.frames.empty()) << int(answer);
        // Both presses are refused, and each one logs. Only the first line is checked word for
        // word.
        ASSERT_EQ(b.log.size(), 2u);
        EXPECT_EQ(b.log[0], std::string("CAN Watchdog: the KV-214 reports ") +
                                (answer == 0xFF ? "no data" : "an error") +
                                " for it: nothing is sent");
        // An answer of no data or an error counts as missing, so both queries go out again.
        clock.AskMissing();
        EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xC2), Command(0x77)}))
            << "asked for again";
        parser.Parse(ReceivedFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 52}));
        b.sent.frames.clear();
        clock.WatchdogUp();
        ASSERT_EQ(b.sent.frames.size(), 2u);
        // The second frame follows the unlock frame and carries the step from the newly reported
        // 52 to 53.
        EXPECT_EQ(b.sent.frames[1], Command(0xC3, 7, 53));
    }
}

// SyncToPc sends whatever DateTimeFrame it is given. In the std::tm, tm_year counts from 1900 and
// tm_mon from 0. So 131 becomes year byte 0x1F (31) and month 0 becomes 0x01. Hour 14, minute 7
// and second 9 appear as 0x0E, 0x07 and 0x09.
TEST(ClockDialog, SyncToPcSendsTheLocalTime) {
    DialogBench b;
    ClockCore clock(b.context);
    std::tm t{};
    t.tm_year = 131;  // 2031
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_wday = 0;  // Sunday
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    clock.SyncToPc(qx::rvc::DateTimeFrame::FromLocalTime(t));
    clock.SyncToPc(qx::rvc::DateTimeFrame::ClockUnread());
    ASSERT_EQ(b.sent.frames.size(), 2u);
    EXPECT_EQ(test::AsTheHubReceivesIt(b.sent.frames[0]),
              test::Bytes({0x00, 0xFE, 0xFF, 0x01, 0x00, 0x05, 0x08, 0x00, 0x1F, 0x01, 0x05, 0x01,
                           0x0E, 0x07, 0x09, 0xFF}));
    // ClockUnread produces the 0x1FFFE frame shown, with 5 as Frame's last argument.
    EXPECT_EQ(b.sent.frames[1], Frame(0x1FFFE, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 5));
}

// The watchdog steps by 1 and wraps within 1 to 250. Up from 250 gives 1, down from 1 gives 250,
// and 0 steps into the range, as up to 1 or down to 250. Base() takes the sent value while value
// keeps the module's. The step goes out as the unlock frame plus one 0xC3 command with the new
// value in the last byte.
TEST(ClockDialog, WatchdogSteppersWrapAndNeedAReportedValue) {
    struct Case {
        int from;
        bool up;
        int to;
    } cases[] = {{250, true, 1},  {249, true, 250}, {0, true, 1},
                 {1, false, 250}, {0, false, 250},  {100, false, 99}};
    for (const auto& c : cases) {
        DialogBench b;
        ClockCore clock(b.context);
        b.state.Flags.CanWatchdog.Set(static_cast<std::uint8_t>(c.from));
        c.up ? clock.WatchdogUp() : clock.WatchdogDown();
        SCOPED_TRACE(c.from);
        EXPECT_EQ(b.state.Flags.CanWatchdog.value, c.from) << "shown: the module's";
        EXPECT_EQ(b.state.Flags.CanWatchdog.Base(), c.to);
        ASSERT_EQ(b.sent.frames.size(), 2u);
        EXPECT_EQ(b.sent.frames[0], kUnlock);
        EXPECT_EQ(b.sent.frames[1],
                  Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, c.to}));
    }
    // A fresh bench has no watchdog value, so the press sends nothing and logs that it was not yet
    // read.
    DialogBench b;
    ClockCore clock(b.context);
    clock.WatchdogUp();
    EXPECT_TRUE(b.sent.frames.empty());
    EXPECT_EQ(b.log, std::vector<std::string>{"CAN Watchdog: value not yet read"});
}

TEST(ClockDialog, TimeZoneListFollowsTheModuleUnlessOpen) {
    DialogBench b;
    ClockCore clock(b.context);
    b.state.Flags.TimeZoneHandling.Set(1);
    EXPECT_EQ(clock.Refresh().zone, 1);
    clock.ZoneListOpened();
    // While the list is open, Refresh gives nullopt so that the module's zone does not overwrite
    // the list.
    EXPECT_EQ(clock.Refresh().zone, std::nullopt);
    // Closed without a choice: it follows the module again.
    clock.ZoneListClosed();
    EXPECT_EQ(clock.Refresh().zone, 1);
    clock.ZoneListOpened();
    // Each selection closes the list and sends the unlock frame plus a 0x78 command. Zone 0 sends
    // 0xCF and zone 1 sends 0xDF, which is why four frames are recorded.
    clock.ZoneSelected(0);
    EXPECT_FALSE(clock.editing());
    EXPECT_EQ(clock.Refresh().zone, 1) << "the module's until it reports the choice";
    clock.ZoneSelected(1);
    ASSERT_EQ(b.sent.frames.size(), 4u);
    EXPECT_EQ(b.sent.frames[0], kUnlock);
    EXPECT_EQ(b.sent.frames[1], Frame(0xEFFA, {0x78, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[3], Frame(0xEFFA, {0x78, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The cases agree with dropping the last character and returning the text after the last remaining
// '*', or the whole rest if there is none. An empty identification gives nullopt.
TEST(Vin, CurrentIsTheLastFieldOfTheIdentification) {
    EXPECT_EQ(CurrentVin(""), std::nullopt);
    EXPECT_EQ(CurrentVin("QM*KV214*1ABCD23EFGH456789*"), "1ABCD23EFGH456789");
    EXPECT_EQ(CurrentVin("NOSTARS!"), "NOSTARS");
    EXPECT_EQ(CurrentVin("*"), "");
}

// Length is checked before characters, and the first refused character is quoted as typed.
// Lowercase letters are accepted, but a lowercase 'o' is still refused. An empty refusal means the
// VIN is taken.
TEST(Vin, OnlySeventeenVinCharactersAreStored) {
    struct Case {
        const char* typed;
        const char* refusal;  // empty: taken
    } cases[] = {
        {"1FTFW1ET5DFC10312", ""},
        {"1ftfw1et5dfc10312", ""},
        {"1ab-2", "A VIN has 17 characters; this one has 5."},
        {"1FTFW1ET5DFC10312X", "A VIN has 17 characters; this one has 18."},
        {"", "A VIN has 17 characters; this one has 0."},
        {"1FTFW1ET5DFC1031-",
         "A VIN holds only 0-9 and A-Z without I, O and Q; \"-\" is not allowed."},
        {"1FTFW1ET5DFC1031I",
         "A VIN holds only 0-9 and A-Z without I, O and Q; \"I\" is not allowed."},
        {"1FTFW1ET5DFC1031o",
         "A VIN holds only 0-9 and A-Z without I, O and Q; \"o\" is not allowed."},
        {"1FTFW1ET5DFC1031Q",
         "A VIN holds only 0-9 and A-Z without I, O and Q; \"Q\" is not allowed."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VinRefusal(c.typed), c.refusal) << c.typed;
    }
}

// VinFrames sends three 0xEFFA frames with 0xE0 and the part index first. Parts 0 and 1 carry six
// characters each and part 2 carries five, then 0xFF: 6 + 6 + 5 = 17. Letters are uppercased. Any
// other disallowed character, including the byte 0xB0, becomes 'X'. Short text is padded with 'X'
// and long text is cut at 17.
TEST(Vin, TypedTextMapsToSeventeenCharacters) {
    struct Case {
        const char* typed;
        const char* sent;
    } cases[] = {
        {"1ab-2", "1ABX2XXXXXXXXXXXX"},
        {"1FTFW1ET5DFC10312EXTRA", "1FTFW1ET5DFC10312"},
        {"", "XXXXXXXXXXXXXXXXX"},
        {"z9 \xB0", "Z9XXXXXXXXXXXXXXX"},
    };
    for (const auto& c : cases) {
        const auto frames = VinFrames(c.typed);
        std::string sent;
        for (int part = 0; part < 3; ++part) {
            EXPECT_EQ(frames[part].dgn, 0xEFFAu);
            EXPECT_EQ(frames[part].data[0], 0xE0);
            EXPECT_EQ(frames[part].data[1], part);
            for (int i = 2; i < 8; ++i) {
                // The last byte of part 2 is padding, not a character.
                if (part < 2 || i < 7) {
                    sent.push_back(static_cast<char>(frames[part].data[i]));
                }
            }
        }
        EXPECT_EQ(sent, c.sent) << c.typed;
        EXPECT_EQ(frames[2].data[7], 0xFF);
    }
}

TEST(GeneratorDialog, TextsFromTheState) {
    ModuleState s;
    s.GeneratorStatus.Status.Set(10);
    s.GeneratorStatus.RunTime.Set(125);
    s.GeneratorStatus.LoadPercent.Set(42.4f);
    s.GeneratorStatus.StartBatteryVolts.Set(12.75f);
    s.GeneratorStatus2.TempShutdown.Set(1);
    s.GeneratorStatus2.OilShutdown.Set(2);
    s.GeneratorStatus2.CoolantTempF.Set(180.0f);
    s.GeneratorStatus2.OilPressure.Set(400.0f);
    s.GeneratorStatus2.EngineRpm.Set(1800.0f);
    s.GeneratorStatus2.FuelRate.Set(7.56f);
    const auto t = GeneratorTexts(s);
    // The oil level and the caution lamp have not been reported.
    const std::array<std::string, kGenTextCount> want = {
        "0a",  "2 h 5 m", "42",    "12.8 V", "On     ",  "Err  ",
        "---", "---",     "180 F", "58 PSI", "1800 RPM", "2.00 gph"};
    EXPECT_EQ(t, want);
    // A fresh state has no reported value, so all twelve texts are "---".
    const auto none = GeneratorTexts(ModuleState{});
    for (const auto& text : none) {
        EXPECT_EQ(text, "---");
    }
}

// GeneratorEnabling gives nullopt unless a generator kind is set. NonRvcGen alone enables four
// controls. Adding WithJ1939 turns on the sensor controls checked here but turns off ResetRunTime,
// and FuelRate stays off. Onan alone gives the split checked below.
TEST(GeneratorDialog, EnablingByGeneratorKind) {
    using C = GenControl;
    auto on = [](const std::array<bool, kGenControlCount>& e, C c) {
        return e[static_cast<int>(c)];
    };
    FeatureFlags f;
    EXPECT_EQ(GeneratorEnabling(f), std::nullopt);

    f.NonRvcGen.Set(1);
    auto e = *GeneratorEnabling(f);
    for (int i = 0; i < kGenControlCount; ++i) {
        const C c = static_cast<C>(i);
        const bool want =
            c == C::RunTime || c == C::Status || c == C::RunTimeHours || c == C::ResetRunTime;
        EXPECT_EQ(e[i], want) << GenControls()[i].id;
    }
    f.WithJ1939.Set(1);
    e = *GeneratorEnabling(f);
    EXPECT_FALSE(on(e, C::ResetRunTime));
    for (C c : {C::BatteryVoltage, C::CoolantTemp, C::OilPressure, C::Rpm, C::RunTime}) {
        EXPECT_TRUE(on(e, c));
    }
    EXPECT_FALSE(on(e, C::FuelRate));

    FeatureFlags onan;
    onan.Onan.Set(1);
    e = *GeneratorEnabling(onan);
    for (C c : {C::CoolantTemp, C::LoadPercent, C::Rpm, C::RunTime, C::Status, C::RunTimeHours,
                C::ResetRunTime}) {
        EXPECT_TRUE(on(e, c));
    }
    for (C c : {C::BatteryVoltage, C::CautionLamp, C::FuelRate, C::OilLevel, C::OilPressure,
                C::OilShutdown, C::TempShutdown}) {
        EXPECT_FALSE(on(e, c));
    }
}

// Hours are accepted only if they are a whole number of minutes within 0 to 4294967290 minutes.
// The limits work out as follows: 1.95 hours × 60 = 117 minutes, while 1.99 hours gives 119.4 and
// is refused. 71582788 hours × 60 = 4294967280 minutes. Adding .1 gives 4294967286, which is
// taken. Adding .16 gives 4294967289.6, which is not whole. Adding .2 gives 4294967292, which is
// over the bound. Exponent forms, trailing text, nan and empty text are refused, and "-0" gives 0.
TEST(GeneratorDialog, RunTimeResetTakesOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        long long minutes;  // -1: refused
    } cases[] = {
        {"1.95", 117},
        {"1.99", -1},  // 119.4 minutes: the module would get 119
        {"0", 0},
        {" 2 ", 120},
        {"71582788", 4294967280LL},
        {"71582788.1", 4294967286LL},
        {"71582788.16", -1},
        {"1e1", -1},
        {"71582788.2", -1},
        {"-1", -1},
        {"", -1},
        {"abc", -1},
        {"12abc", -1},
        {"1e400", -1},
        {"nan", -1},
        {"-0", 0},
    };
    for (const auto& c : cases) {
        auto result = ResetRunTimeFrame(c.text);
        SCOPED_TRACE(c.text);
        if (c.minutes < 0) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result));
            EXPECT_NE(std::get<std::string>(result).find("Run Time"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<SentFrame>(result));
        // The expected frame is 0xE1 followed by the minutes, low byte first.
        const auto m = static_cast<std::uint32_t>(c.minutes);
        EXPECT_EQ(
            std::get<SentFrame>(result),
            Frame(0xEFFA, {0xE1, static_cast<int>(m & 0xFF), static_cast<int>((m >> 8) & 0xFF),
                           static_cast<int>((m >> 16) & 0xFF), static_cast<int>(m >> 24), 0xFF,
                           0xFF, 0xFF}));
    }
    // The refusal names the two nearest whole minutes: 119.4 lies between 119 and 120.
    EXPECT_EQ(std::get<std::string>(ResetRunTimeFrame("1.99")),
              "Run Time: 1.99 hours is not a whole number of minutes; the nearest are 119 and 120 "
              "minutes. Nothing was sent.");
    // A number outside the range is told the range that is checked.
    EXPECT_EQ(std::get<std::string>(ResetRunTimeFrame("-1")),
              "Run Time: enter a number of hours from 0 to 71582788 (0 to 4294967290 minutes).");
    DialogBench b;
    GeneratorCore g(b.context);
    // On refusal ResetRunTime returns the text and sends nothing.
    EXPECT_NE(g.ResetRunTime("x"), "");
    EXPECT_TRUE(b.sent.frames.empty());
}

// Each call sends exactly one frame, in call order. Tick is the poll, and the start and stop calls
// differ by frame and first byte.
TEST(GeneratorDialog, CommandButtonsAndPoll) {
    DialogBench b;
    GeneratorCore g(b.context);
    g.Tick();
    g.Start();
    g.Stop();
    g.DirectStart();
    g.DirectStop();
    const std::vector<SentFrame> want = {
        Frame(0xEFFA, {0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FEFF, {0x51, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FEFF, {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FFDA, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x1FFDA, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    EXPECT_EQ(b.sent.frames, want);
}

TEST(CrankDialog, TextsAndSteppers) {
    // Only some codes have a name. Both 0 and 6 show "Unknown".
    EXPECT_EQ(GensetTypeText(3), "3 - Preheat+Start / Prime+Stop");
    EXPECT_EQ(GensetTypeText(0), "Unknown");
    EXPECT_EQ(GensetTypeText(6), "Unknown");

    struct Case {
        const char* what;
        void (CrankCore::*press)() const;
        int from;
        int byte;
        int sent;
    } cases[] = {
        {"type 0", &CrankCore::TypeUp, 0, 0, 1},
        {"type 5", &CrankCore::TypeUp, 5, 0, 1},
        {"type 7", &CrankCore::TypeUp, 7, 0, 3},
        {"precrank + 250", &CrankCore::PreCrankUp, 250, 1, 250},
        {"precrank - 0", &CrankCore::PreCrankDown, 0, 1, 0},
        {"max + 10", &CrankCore::MaxCrankUp, 10, 2, 11},
        {"max - 10", &CrankCore::MaxCrankDown, 10, 2, 9},
        {"stop + 249", &CrankCore::StopTimeUp, 249, 3, 250},
        {"stop - 1", &CrankCore::StopTimeDown, 1, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogBench b;
        CrankCore crank(b.context);
        auto& g = b.state.GeneratorStartConfig;
        Byte* fields[] = {&g.GensetType, &g.PreCrank, &g.MaxCrank, &g.StopTime};
        fields[c.byte]->Set(static_cast<std::uint8_t>(c.from));
        (crank.*c.press)();
        SentFrame want = Frame(0x1FFD8, {});
        want.data[c.byte] = static_cast<std::uint8_t>(c.sent);
        EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{want});
    }
    DialogBench b;
    CrankCore crank(b.context);
    // Nothing has been reported, so both presses log and send nothing.
    crank.TypeUp();
    crank.StopTimeDown();
    EXPECT_TRUE(b.sent.frames.empty());
    EXPECT_EQ(b.log.size(), 2u);
    // Tick sends one 0xEAFF request and nothing more.
    crank.Tick();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{
                                 Frame(0xEAFF, {0xD9, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
    b.state.GeneratorStartConfig.MaxCrank.Set(30);
    EXPECT_EQ(crank.Refresh().maxCrank, "30 Sec");
    // Each field shows "---" until it is reported. Once genset type 0 is reported, it reads
    // "Unknown".
    EXPECT_EQ(crank.Refresh().type, "---");
    EXPECT_EQ(crank.Refresh().preCrank, "---");
    b.state.GeneratorStartConfig.GensetType.Set(0);
    EXPECT_EQ(crank.Refresh().type, "Unknown");
}

// Finds a row by exact label, searching the rows in order. An unknown label throws with that
// label, so a mistyped case fails loudly.
const FeatureRow& FeatureRowNamed(const char* label) {
    for (const auto& row : FeatureRows()) {
        if (std::string(row.label) == label) {
            return row;
        }
    }
    throw std::runtime_error(label);
}

// 43 rows × 2 buttons = 86. The first command of every button writes its two-bit field at
// place.byte and place.bit: 01 for "+" and 00 for "-". Apart from the series rows pressed with
// "+", each button sends one command.
TEST(Features, EveryButtonSetsExactlyItsSwitch) {
    ASSERT_EQ(FeatureRows().size(), 43u);
    const std::set<std::string> series = {"DC Disconnect", "Floor Heat", "Awning Control",
                                          "Water Heater",  "Onan",       "Non-RVC Gen"};
    int buttons = 0;
    for (const auto& row : FeatureRows()) {
        const FlagPlace& place = PlaceOf(row.field);
        for (bool plus : {true, false}) {
            ++buttons;
            const auto commands = FeatureCommands(row, plus);
            ASSERT_FALSE(commands.empty());
            const SentFrame& first = commands.front();
            SCOPED_TRACE(std::string(row.label) + (plus ? " +" : " -"));
            EXPECT_EQ(first.dgn, 0xEFFAu);
            EXPECT_EQ(first.data[0], SetCodeOf(place.code));
            EXPECT_EQ((first.data[place.byte] >> place.bit) & 3, plus ? 1 : 0);
            if (!series.count(row.label) || !plus) {
                ASSERT_EQ(commands.size(), 1u);
                // Every other bit stays 1: nothing else changes.
                for (int i = 1; i < 8; ++i) {
                    // In the switch's own byte, its two bits are masked out. Every other data byte
                    // must be 0xFF.
                    const int mask = i == place.byte ? ~(3 << place.bit) & 0xFF : 0xFF;
                    EXPECT_EQ(first.data[i] & mask, mask) << i;
                }
            }
        }
    }
    EXPECT_EQ(buttons, 86);
}

TEST(Features, FramesOfTheNamedButtons) {
    struct Case {
        const char* label;
        bool plus;
        SentFrame frame;
    } cases[] = {
        {"GenStart", true, Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Water Heater", false, Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF})},
        {"Onan", true, Frame(0xEFFA, {0xF5, 0xF7, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xFF})},
        {"Non-RVC Gen", true, Frame(0xEFFA, {0xF5, 0xF3, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF})},
        {"Li Mgmt", true, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF})},
        {"Volta", false, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF})},
        {"Door Lock Output", true, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF})},
        {"Cool Control", true, Frame(0xEFFA, {0x78, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeatureCommands(FeatureRowNamed(c.label), c.plus).front(), c.frame) << c.label;
    }
    // AsTheHubReceivesIt shows the same command as the bytes the hub gets. The command's eight
    // data bytes end the line.
    EXPECT_EQ(
        test::AsTheHubReceivesIt(FeatureCommands(FeatureRowNamed("Non-RVC Gen"), true).front()),
        test::Bytes(
            {0x00, 0xFA, 0xEF, 0, 0, 6, 8, 0, 0xF5, 0xF3, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF}));
}

TEST(Features, ConflictingSwitchesGoOutOneSecondApart) {
    DialogBench b;
    // The FakeClock starts at 0. Only AdvanceMs moves it.
    qx::platform::FakeClock clock(0, 5000);
    FeaturesCore features(b.context, clock);
    features.Press(FeatureRowNamed("DC Disconnect"), true);
    EXPECT_TRUE(features.busy());
    // The first command of the series goes out at once, with its unlock frame.
    ASSERT_EQ(b.sent.frames.size(), 2u);
    // Nothing more until a full second has passed, and presses meanwhile do nothing.
    clock.AdvanceMs(999);
    features.Service();
    // The core is busy, so this press sends nothing now or later.
    features.Press(FeatureRowNamed("GenStart"), true);
    EXPECT_EQ(b.sent.frames.size(), 2u);
    // One pair goes out at 1000, 2000 and 3000 ms. A second Service at the same moment adds
    // nothing.
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(i == 0 ? 1 : 1000);
        EXPECT_TRUE(features.Service());  // then the check of what was taken
        EXPECT_EQ(b.sent.frames.size(), 4u + 2u * i);
        features.Service();  // at most one per gap
        EXPECT_EQ(b.sent.frames.size(), 4u + 2u * i);
    }
    // The DC Disconnect "+" series: first the switch itself, then three other switches cleared.
    const std::vector<SentFrame> want = {
        kUnlock, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}),
        kUnlock, Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF}),
        kUnlock, Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF}),
        kUnlock, Frame(0xEFFA, {0xF5, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    EXPECT_EQ(b.sent.frames, want);
    EXPECT_FALSE(features.busy());
    EXPECT_TRUE(features.checking());
    // The check ends kCheckAfterMs + kCheckBoundMs after the last command.
    clock.AdvanceMs(FeaturesCore::kCheckAfterMs);
    features.Service();
    clock.AdvanceMs(FeaturesCore::kCheckBoundMs);
    features.Service();
    EXPECT_FALSE(features.checking());

    // "-" sends its two frames and nothing after.
    b.sent.frames.clear();
    features.Press(FeatureRowNamed("DC Disconnect"), false);
    clock.AdvanceMs(5000);
    features.Service();
    EXPECT_EQ(b.sent.frames.size(), 2u);
}

// The link lost while a series runs: the rest of it is not sent and its
// checks end, each switch named; nothing goes when the link is back.
TEST(Features, ALossOfTheLinkEndsTheSeries) {
    // The link is reported lost after the series' second command, while two commands are still to
    // send.
    DialogBench b;
    qx::platform::FakeClock clock(0, 5000);
    FeaturesCore features(b.context, clock);
    features.Press(FeatureRowNamed("DC Disconnect"), true);
    ASSERT_EQ(b.sent.frames.size(), 2u);
    clock.AdvanceMs(1000);
    features.Service();
    ASSERT_EQ(b.sent.frames.size(), 4u);
    b.sent.losses = 1;
    b.sent.loss = qx::toolkit::LinkLoss::kHub;
    clock.AdvanceMs(1000);
    // Service returns false, and the series and its check both stop at once.
    EXPECT_FALSE(features.Service());
    EXPECT_FALSE(features.busy());
    EXPECT_FALSE(features.checking());
    b.sent.loss = qx::toolkit::LinkLoss::kNone;
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(1000);
        features.Service();
    }
    EXPECT_EQ(b.sent.frames.size(), 4u) << "nothing of the series after the loss";
    // The two commands sent are not confirmed, the two left not sent.
    const auto count = [&](const std::string& text) {
        return std::count_if(b.log.begin(), b.log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    // Four log lines, one per switch of the series.
    EXPECT_EQ(b.log.size(), 4u);
    EXPECT_EQ(count("is not confirmed: the link to the module was lost: Quexarion is not running"),
              2);
    EXPECT_EQ(count("was not sent: the link to the module was lost: Quexarion is not running"), 2);
}

// The program's exit: a series keeps its pace while the exit's bound runs,
// then what is left goes out at once and the log says so.
TEST(Features, AtExitASeriesKeepsItsPaceUntilTheBoundThenEnds) {
    DialogBench b;
    qx::platform::FakeClock clock(0, 5000);
    FeaturesCore features(b.context, clock);
    features.Press(FeatureRowNamed("DC Disconnect"), true);
    // The exit's bound is 1500 ms from time 0. Up to then ServiceUntil keeps the 1000 ms pace and
    // returns true.
    qx::toolkit::BoundedWait exit{1500};
    exit.Start(clock.MonotonicMs());
    EXPECT_TRUE(features.ServiceUntil(exit));
    EXPECT_EQ(b.sent.frames.size(), 2u);
    clock.AdvanceMs(1000);
    EXPECT_TRUE(features.ServiceUntil(exit));
    EXPECT_EQ(b.sent.frames.size(), 4u) << "at its pace";
    clock.AdvanceMs(499);
    EXPECT_TRUE(features.ServiceUntil(exit));
    EXPECT_EQ(b.sent.frames.size(), 4u);
    EXPECT_TRUE(b.log.empty());
    clock.AdvanceMs(1);
    // At 1500 ms the bound has run out. The two commands left, four frames in all, go out
    // together, one log line says so, and it returns false.
    EXPECT_FALSE(features.ServiceUntil(exit));
    EXPECT_EQ(b.sent.frames.size(), 8u) << "the rest at once";
    EXPECT_EQ(b.log, std::vector<std::string>{
                         "Features: the last 2 commands went out without their pause (exit)"});
    EXPECT_FALSE(features.busy());
}

// After a series the module's next status is read: what it did not take
// goes out once more, and what it still did not take is logged by name.
TEST(Features, ASeriesIsCheckedAgainstTheModulesNextStatus) {
    // The commands that clear these two switches. A resend is checked by these frames.
    const SentFrame awningOff = Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF});
    const SentFrame heaterOff = Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF});
    const struct Row {
        const char* what;
        // The awning's and the water heater's reported state at the first
        // and at the second check (2: no report).
        int first, second;
        std::vector<SentFrame> again;
        std::vector<std::string> log;
        // Steps of 100 ms during which the module's values are not current
        // (the module, the adapter or the hub away); its report comes after.
        int away = 0;
    } rows[] = {
        {"all taken", 0, -1, {}, {}},
        {"lost, then taken", 1, 0, {kUnlock, awningOff, kUnlock, heaterOff}, {}},
        {"never taken",
         1,
         1,
         {kUnlock, awningOff, kUnlock, heaterOff},
         {"WARNING  Awning Control: the module did not take Off (sent 2 times); it reports "
          "On. No longer sent.",
          "WARNING  Water Heater: the module did not take Off (sent 2 times); it reports On. "
          "No longer sent."}},
        {"no report",
         2,
         -1,
         {},
         {"Features: the KV-214 did not report Awning Control after the change",
          "Features: the KV-214 did not report Water Heater after the change"}},
        {"no report while the link is away, taken once it is back", 2, -1, {}, {}, 40},
    };
    for (const Row& row : rows) {
        DialogBench b;
        bool linkUp = true;
        // current reports whether the module's values are up to date. The "away" row uses it to
        // hold the link down.
        b.context.current = [&linkUp] { return linkUp; };
        qx::platform::FakeClock clock(0, 5000);
        FeaturesCore features(b.context, clock);
        FeatureFlags& flags = b.state.Flags;
        features.Press(FeatureRowNamed("DC Disconnect"), true);
        for (int i = 0; i < 3; ++i) {
            clock.AdvanceMs(FeaturesCore::kPacingMs);
            features.Service();
        }
        // A report from before the check does not count.
        flags.AwningControl.Set(0);
        flags.WaterHeater.Set(0);
        clock.AdvanceMs(FeaturesCore::kCheckAfterMs);
        b.sent.frames.clear();
        features.Service();
        EXPECT_EQ(b.sent.frames,
                  (std::vector<SentFrame>{Command(0xF4), Command(0xC2), Command(0x77)}))
            << row.what;
        // Stands in for the module's status. DC Disconnect on and Floor Heat off match what the
        // series sent, and 2 leaves the other two switches unreported.
        const auto report = [&flags](int state) {
            flags.DcDisconnect.Set(1);
            flags.FloorHeat.Set(0);
            if (state != 2) {
                flags.AwningControl.Set(static_cast<std::uint8_t>(state));
                flags.WaterHeater.Set(static_cast<std::uint8_t>(state));
            }
        };
        report(row.first);
        b.sent.frames.clear();
        bool again = false;
        // Time advances in 100 ms steps, 10 s at most, until the check and any resend are over.
        for (int step = 0; step < 100 && (features.checking() || features.busy()); ++step) {
            linkUp = step >= row.away;
            if (row.away > 0 && step == row.away) {
                report(0);
            }
            again = again || features.busy();
            // Once a resend has started and the awning no longer counts as received, the status
            // for the second check is reported.
            if (again && !flags.AwningControl.received()) {
                report(row.second);  // the second check's status
            }
            clock.AdvanceMs(100);
            features.Service();
        }
        EXPECT_FALSE(features.checking()) << row.what;
        std::vector<SentFrame> sent;
        for (const SentFrame& frame : b.sent.frames) {
            // The poll and the two queries are left out, so only resent commands stay.
            if (frame.data[0] != 0xF4 && frame.data[0] != 0xC2 && frame.data[0] != 0x77) {
                sent.push_back(frame);
            }
        }
        EXPECT_EQ(sent, row.again) << row.what;
        EXPECT_EQ(b.log, row.log) << row.what;
    }
}

// The check of a series on the clock: the module's status is asked for
// once the module has had kCheckAfterMs to apply the last command, then
// again every kCheckPollMs, until kCheckBoundMs have passed without it.
TEST(Features, TheCheckAsksAtItsPaceUntilItsBound) {
    DialogBench b;
    qx::platform::FakeClock clock(0, 5000);
    FeaturesCore features(b.context, clock);
    // The Water Heater "+" series also clears DC Disconnect, so both switches are checked. Neither
    // is ever reported.
    features.Press(FeatureRowNamed("Water Heater"), true);
    clock.AdvanceMs(FeaturesCore::kPacingMs);
    features.Service();  // the series' last command
    const std::uint64_t lastCommand = clock.MonotonicMs();
    b.sent.frames.clear();
    std::vector<std::uint64_t> asked;  // after the last command
    std::uint64_t ended = 0;
    while (features.checking() && clock.MonotonicMs() - lastCommand < 10000) {
        clock.AdvanceMs(100);
        features.Service();
        for (const SentFrame& frame : b.sent.frames) {
            if (frame == Command(0xF4)) {
                asked.push_back(clock.MonotonicMs() - lastCommand);
            }
        }
        b.sent.frames.clear();
        ended = clock.MonotonicMs() - lastCommand;
    }
    std::vector<std::uint64_t> want;
    // One ask at kCheckAfterMs after the last command, then one every kCheckPollMs, strictly
    // before kCheckAfterMs + kCheckBoundMs.
    for (std::uint64_t t = 0; t < FeaturesCore::kCheckBoundMs; t += FeaturesCore::kCheckPollMs) {
        want.push_back(FeaturesCore::kCheckAfterMs + t);
    }
    EXPECT_EQ(asked, want);
    EXPECT_EQ(ended, FeaturesCore::kCheckAfterMs + FeaturesCore::kCheckBoundMs);
    EXPECT_EQ(b.log, (std::vector<std::string>{
                         "Features: the KV-214 did not report Water Heater after the change",
                         "Features: the KV-214 did not report DC Disconnect after the change"}));
}

TEST(Features, OtherSeriesAndTheFixedFrames) {
    // commands[0] sets the pressed switch. Each further command clears one switch, through the
    // same FeatureCommand used for value 0.
    struct Case {
        const char* label;
        std::vector<std::pair<int, const char*>> clears;  // command code, switch cleared
    } cases[] = {
        {"Floor Heat", {{0xF5, "Awning Control"}, {0xC3, "DC Disconnect"}}},
        {"Awning Control", {{0xC3, "DC Disconnect"}, {0xF5, "Floor Heat"}}},
        {"Water Heater", {{0xC3, "DC Disconnect"}}},
    };
    for (const auto& c : cases) {
        const auto commands = FeatureCommands(FeatureRowNamed(c.label), true);
        ASSERT_EQ(commands.size(), 1 + c.clears.size()) << c.label;
        for (std::size_t i = 0; i < c.clears.size(); ++i) {
            EXPECT_EQ(commands[i + 1],
                      FeatureCommand(FeatureRowNamed(c.clears[i].second).field, 0));
            EXPECT_EQ(commands[i + 1].data[0], c.clears[i].first);
        }
    }
    DialogBench b;
    qx::platform::FakeClock clock;
    FeaturesCore features(b.context, clock);
    // Together the three calls send these five frames, in this order.
    features.Poll();
    features.Reset();
    features.Done();
    const std::vector<SentFrame> want = {
        Frame(0xEFFA, {0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0xEFFA, {0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0xEFFA, {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Frame(0x17FFA, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        kUnlock,
    };
    EXPECT_EQ(b.sent.frames, want);
    // Feature flags read "On" for 1 and "Err" for 2, each padded. Row 0 reads "---" until its own
    // flag is reported.
    b.state.Flags.SlideRoom.Set(1);
    b.state.Flags.Volta.Set(2);
    auto texts = features.Texts();
    EXPECT_EQ(texts[0], "---") << "not reported";
    (b.state.Flags.*FeatureRows()[0].field).Set(0);
    texts = features.Texts();
    EXPECT_EQ(texts[0], "Off");
    EXPECT_EQ(texts[34], "On     ");  // Slide Room
    EXPECT_EQ(texts[13], "Err  ");    // Volta
}

}  // namespace
}  // namespace qx::brisel
