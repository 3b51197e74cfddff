/*
 * Tests the tank dialog core through a DialogBench, which records the frames and messages sent,
 * the log, and the module state the core reads. ReadTyped and TypedRefusal check typed text before
 * any command goes out. TanksCore turns accepted text into single frames or into one long geometry
 * message. It also polls on every Tick and reloads its boxes on a countdown that commands reset.
 * Expected bytes are written out in full, and AsTheHubReceivesIt shows the same data with the
 * header the hub gets.
 */
#include "brisel/core/tanks.h"

#include <gtest/gtest.h>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

TEST(TypedNumbers, TheWholeTextIsOneNumberWithinTheFieldsRange) {
    // A local field for testing the whole-number and unit rules; its refusals show it takes whole
    // numbers from 0 to 125 with the unit %.
    const TypedField percent{"Cutoff", 0, 125, true, "%"};
    struct Case {
        const TypedField& field;
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {kTankSizeField, "40", 40},
        {kTankSizeField, " 40 ", 40},
        {kTankSizeField, "17311", 17311},
        {kTankSizeField, "12.5", 12.5},
        {kTankSizeField, "", {}},
        {kTankSizeField, "   ", {}},
        {kTankSizeField, "abc", {}},
        {kTankSizeField, "40 gal", 40},
        {kTankSizeField, "40 Gal", 40},
        {kTankSizeField, "40 L", {}},
        {kTankSizeField, "40,5", {}},
        {kTankSizeField, "-1", {}},
        {kTankSizeField, "17312", {}},
        {kTankSizeField, "0x10", {}},
        {kTankSizeField, "inf", {}},
        {kTankSizeField, "nan", {}},
        {kTankSizeField, "1e300000", {}},
        // What would reach the module as nothing: no tank of 0 L, no
        // geometry point typed as more than 0 sent as 0, CPI whole from 1.
        {kTankSizeField, "0", {}},
        {kTankSizeField, "0.1", {}},
        {kTankSizeField, "0.3", 0.3},
        {kTankGeometryField, "0", 0},
        {kTankGeometryField, "0.04", {}},
        {kTankGeometryField, "-0.04", {}},
        {kTankGeometryField, "0.1", 0.1},
        {kTankGeometryField, "12.34", {}},  // sent in tenths: it would be rounded
        {kTankGeometryField, "12.3", 12.3},
        {kTankSizeField, "1e1", {}},
        {kTankCpiField, "250", 250},
        {kTankCpiField, "251", {}},
        {kTankCpiField, "12.5", {}},
        {kTankCpiField, "0", {}},
        {kTankCpiField, "1", 1},
        {percent, "12", 12},
        {percent, "12.5", {}},
        {percent, "150", {}},
    };
    // The whole text must parse after spaces are trimmed, and only the field's own unit may
    // follow, in any case ("40 Gal" passes, "40 L" fails). Comma decimals, hex, inf, nan,
    // exponents and overflow are refused rather than read in part.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadTyped(c.text, c.field), c.want) << '"' << c.text << '"';
    }
    // A plain refusal names the field, its range and its unit; a second argument replaces the
    // field's own name.
    EXPECT_EQ(TypedRefusal(kTankSizeField), "Tank Size: enter a number from 0.3 to 17311 gal.");
    EXPECT_EQ(TypedRefusal(kTankGeometryField, "Geometry 1/4"),
              "Geometry 1/4: enter 0 or a number from 0.1 to 6553.");
    EXPECT_EQ(TypedRefusal(kTankCpiField), "CPI: enter a whole number from 1 to 250.");
    EXPECT_EQ(TypedRefusal(percent), "Cutoff: enter a whole number from 0 to 125 %.");
    // A number within the range that the field would round names the
    // nearest values it holds; any other refusal names the range.
    EXPECT_EQ(TypedRefusal(kTankGeometryField, "Geometry 1/4", "12.34"),
              "Geometry 1/4: 12.34 is not a value this setting holds: the nearest are 12.3 and "
              "12.4; nothing was sent");
    // 0.04 is within the range but lies between 0 and the lowest nonzero value 0.1, so it is
    // refused as a rounding case, not as out of range.
    EXPECT_EQ(TypedRefusal(kTankGeometryField, "Geometry 1/4", "0.04"),
              "Geometry 1/4: 0.04 is not a value this setting holds: the nearest are 0 and 0.1; "
              "nothing was sent");
    EXPECT_EQ(TypedRefusal(kTankCpiField, {}, "12.5"),
              "CPI: 12.5 is not a value this setting holds: the nearest are 12 and 13; nothing "
              "was sent");
    // The typed text is quoted as given, unit included, and the unit is added to each neighbour.
    EXPECT_EQ(TypedRefusal(percent, {}, "12.5 %"),
              "Cutoff: 12.5 % is not a value this setting holds: the nearest are 12 % and 13 %; "
              "nothing was sent");
    // Text that is out of range or unreadable gets the plain range refusal even when it is passed
    // in.
    EXPECT_EQ(TypedRefusal(kTankCpiField, {}, "251"), "CPI: enter a whole number from 1 to 250.");
    EXPECT_EQ(TypedRefusal(kTankCpiField, {}, "abc"), "CPI: enter a whole number from 1 to 250.");
}

TEST(Tanks, SetSizeSendsLitresOrRefusesNamingTheField) {
    struct Case {
        const char* typed;
        int tank;
        std::optional<SentFrame> want;
    } cases[] = {
        {"40", 0, Frame(0x1FFB6, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0x00, 0xFF})},
        {"17311", 2, Frame(0x1FFB6, {2, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF})},
        {"0.3", 1, Frame(0x1FFB6, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xFF})},
        {"0", 1, {}},
        {"0.1", 1, {}},  // 0.38 L would go as 0
        {"", 0, {}},
        {"forty", 0, {}},
        {"-40", 0, {}},
        {"17312", 0, {}},
    };
    // Each case gets a fresh bench, so the frames and the countdown start empty.
    for (const auto& c : cases) {
        DialogBench b;
        TanksCore tanks(b.context);
        const std::string refusal = tanks.SetSize(c.tank, {.size = c.typed});
        // 40 gal goes as 151 L, written as 0x97 0x00 (low byte first) after the tank number; 17311
        // gal goes as 0xFFF9 (65529) and 0.3 gal as 1.
        if (c.want) {
            EXPECT_EQ(refusal, "");
            ASSERT_EQ(b.sent.frames.size(), 1u) << c.typed;
            EXPECT_EQ(b.sent.frames[0], *c.want) << c.typed;
            // Any sent command sets the reload countdown to 5 ticks.
            EXPECT_EQ(tanks.countdown(), 5);
        } else {
            // Here a refusal only has to name the field; the exact wording is checked in the test
            // above.
            EXPECT_NE(refusal.find("Tank Size"), std::string::npos) << c.typed;
            EXPECT_TRUE(b.sent.frames.empty()) << c.typed;
        }
    }
    // As the hub receives it.
    EXPECT_EQ(
        test::AsTheHubReceivesIt(Frame(0x1FFB6, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0x00, 0xFF})),
        test::Bytes({0x00, 0xB6, 0xFF, 0x01, 0x00, 0x06, 0x08, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                     0x97, 0x00, 0xFF}));
}

TEST(Tanks, GeometryIsOneLongMessageWithTheFreshColumnsCpi) {
    DialogBench b;
    TanksCore tanks(b.context);
    // Each typed value goes as a 16-bit count of tenths, low byte first: 12.3 as 123, 30.5 as 0x31
    // 0x01 (305) and 6553 as 0xFA 0xFF (65530). The CPI of 25 goes as the last byte.
    EXPECT_EQ(tanks.SetGeometry(2, {.geometry = {"0", "12.3", " 30.5", "6553"}, .cpi = "25"}), "");
    ASSERT_EQ(b.sent.messages.size(), 1u);
    const SentMessage& m = b.sent.messages[0];
    EXPECT_EQ(m.dgn, 0x1FFB4u);
    EXPECT_EQ(m.data, test::Bytes({2, 4, 0x00, 0x64, 0, 0, 0x19, 0x64, 123, 0, 0x4B, 0x64, 0x31,
                                   0x01, 0x64, 0x64, 0xFA, 0xFF, 25}));
    const auto hub = test::AsTheHubReceivesIt(m);
    // The hub form is 8 header bytes followed by the 19 data bytes; the header carries the DGN low
    // byte first and the data length, 19.
    ASSERT_EQ(hub.size(), 27u);
    EXPECT_EQ(std::vector<std::uint8_t>(hub.begin(), hub.begin() + 8),
              test::Bytes({0x00, 0xB4, 0xFF, 0x01, 0x00, 0x06, 19, 0x00}));

    // Any box wrong: a refusal naming it, nothing sent.
    struct Case {
        TanksCore::Typed typed;
        const char* names;
    } refused[] = {
        {{.geometry = {"", "1", "2", "3"}, .cpi = "25"}, "Geometry Empty"},
        {{.geometry = {"0", "1", "2", "6553.1"}, .cpi = "25"}, "Geometry Full"},
        {{.geometry = {"0", "-1", "2", "3"}, .cpi = "25"}, "Geometry 1/4"},
        {{.geometry = {"0", "1", "2", "3"}, .cpi = "251"}, "CPI"},
        {{.geometry = {"0", "1", "2", "3"}, .cpi = ""}, "CPI"},
        {{.geometry = {"0", "0.04", "2", "3"}, .cpi = "25"}, "Geometry 1/4"},
        {{.geometry = {"0", "1", "2", "3"}, .cpi = "12.5"}, "CPI"},
        {{.geometry = {"0", "1", "2", "3"}, .cpi = "0"}, "CPI"},
    };
    for (const auto& c : refused) {
        const std::string refusal = tanks.SetGeometry(0, c.typed);
        // rfind at position 0 checks that the refusal starts with the name of the one bad box in
        // each case.
        EXPECT_EQ(refusal.rfind(c.names, 0), 0u) << refusal;
    }
    // Still only the message from the first call, so no refused call sent anything.
    EXPECT_EQ(b.sent.messages.size(), 1u);
}

TEST(Tanks, DryCountsStepTheModuleValueWithinItsBounds) {
    struct Case {
        std::optional<std::uint16_t> from;
        bool up;
        std::optional<std::uint16_t> sent;
    } cases[] = {
        {{}, true, {}}, {5, true, 6}, {5, false, 4}, {1024, true, 1024}, {0, false, 0},
    };
    for (const auto& c : cases) {
        DialogBench b;
        TanksCore tanks(b.context);
        if (c.from) {
            b.state.TankStatus[1].DryCounts.Set(*c.from);
        }
        // The value steps by one from the module's last reported value and is clamped: 1024
        // stepped up stays 1024, and 0 stepped down stays 0. A value not yet read is logged and
        // nothing is sent.
        tanks.DryCounts(1, c.up);
        if (!c.sent) {
            EXPECT_TRUE(b.sent.frames.empty());
            EXPECT_EQ(b.log, std::vector<std::string>{"Dry Counts: value not yet read"});
            continue;
        }
        ASSERT_EQ(b.sent.frames.size(), 1u);
        EXPECT_EQ(b.sent.frames[0],
                  Frame(0xEFFA, {0x9F, 1, *c.sent & 0xFF, *c.sent >> 8, 0xFF, 0xFF, 0xFF, 0xFF}));
        // The stored value becomes the sent one, so a further step starts from it.
        EXPECT_EQ(b.state.TankStatus[1].DryCounts.value, *c.sent);
    }
}

TEST(Tanks, PollsEveryTickAndReloadsTheBoxesOnItsCountdown) {
    DialogBench b;
    TanksCore tanks(b.context);
    tanks.Open();
    std::vector<int> reloads;
    for (int tick = 1; tick <= 60; ++tick) {
        if (tanks.Tick()) {
            reloads.push_back(tick);
        }
        if (tick == 57) {
            tanks.SetDryPoint(0);  // a command brings the reload to 5 ticks away
        }
    }
    // The first reload comes at tick 5 and the next at 55; the command at tick 57 makes the next
    // reload due at 57 + 5 = 62.
    EXPECT_EQ(reloads, (std::vector<int>{5, 55}));
    // Sixty ticks of four poll frames each, plus one more frame.
    EXPECT_EQ(b.sent.frames.size(), 60u * 4 + 1);
    // The first four frames are the first tick's polls: one request on 0xEAFF, then three on
    // 0xEFFA.
    EXPECT_EQ(b.sent.frames[0], Frame(0xEAFF, {0xB5, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[1], Frame(0xEFFA, {0xEC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[2], Frame(0xEFFA, {0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[3], Frame(0xEFFA, {0x9F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Tick 61 must not reload and tick 62 must, which checks the countdown that the command set.
    for (int tick = 61; tick <= 62; ++tick) {
        EXPECT_EQ(tanks.Tick(), tick == 62) << tick;
    }
}

TEST(Tanks, TextsOfTheReadingsAndSettings) {
    DialogBench b;
    TanksCore tanks(b.context);
    auto r = tanks.ReadingsView();
    auto s = tanks.SettingsView();
    // Nothing reported yet: "---" in every box, rather than a 0 that reads
    // as a value (and that a Set button would send back).
    for (const std::string* shown : {&r.level[0], &r.resolution[0], &r.gallons[2], &r.raw[1],
                                     &r.dry[2], &s.size[1], &s.geometry[0][3], &s.cpi}) {
        EXPECT_EQ(*shown, "---");
    }
    // The placeholder fed back to SetSize is refused, so pressing Set on an unread box sends
    // nothing.
    EXPECT_NE(tanks.SetSize(1, {.size = s.size[1]}), "");
    EXPECT_TRUE(b.sent.frames.empty());

    auto& t = b.state.TankStatus[1];
    t.Level.Set(3);
    t.Resolution.Set(4);
    t.AbsoluteLevel.Set(151);
    t.TankSize.Set(151);
    t.Geometry[1].Set(12.3f);
    // The single CPI box is read from tank 0's status.
    b.state.TankStatus[0].CountsPerInch.Set(25);
    r = tanks.ReadingsView();
    s = tanks.SettingsView();
    EXPECT_EQ(r.level[1] + "/" + r.resolution[1], "3/4");
    // 151 shows as 40 gal, matching the 40 to 151 conversion in SetSize. Boxes are right-aligned
    // to a fixed width, and geometry is shown with two decimals.
    EXPECT_EQ(r.gallons[1], "  40 Gal");
    EXPECT_EQ(s.size[1], "    40");
    EXPECT_EQ(s.geometry[1][1], " 12.30");
    EXPECT_EQ(s.cpi, "25");
    // A count the module reports as 0 is shown as 0.
    t.RawCounts.Set(0);
    EXPECT_EQ(tanks.ReadingsView().raw[1], "0");
    // Dry still shows "---" because only RawCounts was set.
    EXPECT_EQ(tanks.ReadingsView().dry[1], "---");
}

}  // namespace
}  // namespace qx::brisel
