/*
 * Drives the LPG tank core and the TQB tank core against a DialogBench, whose sent.frames, state
 * and log stand in for the bus and the module's reports. Each test builds a fresh bench and core,
 * calls the entry points in dialog order (Open, then Tick and the setters), and compares the exact
 * frames queued and the texts returned. Reported values are preset by writing fields of b.state
 * directly, so a field left unset is one the module never reported.
 */
#include "brisel/core/lpg_tqb.h"

#include <gtest/gtest.h>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

TEST(LpgTank, PollsShowsAndSendsItsFrames) {
    DialogBench b;
    LpgCore lpg(b.context);
    auto v = lpg.Tick();
    EXPECT_EQ(b.sent.frames,
              (std::vector<SentFrame>{
                  Frame(0xEAFF, {0xB7, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Command(0xEB)}));
    // Nothing reported yet: no reading, rather than a tank of 0.
    EXPECT_EQ(v.level, "---");
    EXPECT_EQ(v.gallons, "---");
    EXPECT_EQ(v.size, "---");
    // Index 3 is the tank this core shows; its reported size and raw counts are written straight
    // into the state.
    b.state.TankStatus[3].TankSize.Set(189);
    b.state.TankStatus[3].RawCounts.Set(512);
    v = lpg.Tick();
    // 189 counts show as 50, and SetSize("50") below sends 189 (0xBD, 0x00), so the shown size and
    // the sent size pass through the same conversion in opposite directions.
    EXPECT_EQ(v.size, "    50");
    EXPECT_EQ(v.raw, "512");

    // Cleared so the expected list below holds only what the setters send.
    b.sent.frames.clear();
    EXPECT_EQ(lpg.SetSize("50"), "");
    // Refused input returns a message naming the field and, as the expected list shows, sends no
    // frame; an empty string is refused like a word.
    EXPECT_NE(lpg.SetSize("fifty").find("Tank Size"), std::string::npos);
    EXPECT_NE(lpg.SetSize("").find("Tank Size"), std::string::npos);
    // The two calibrations differ only in byte 1 (0x00 for false, 0x64 for true); each sends one
    // frame to tank 3.
    lpg.Calibrate(false);
    lpg.Calibrate(true);
    // SenderDefaults puts its argument in byte 2 of a frame that starts with 0xF3.
    lpg.SenderDefaults(0);
    lpg.SenderDefaults(1);
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{
                                 Frame(0x1FFB6, {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xBD, 0x00, 0xFF}),
                                 Frame(0x1FFB6, {3, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                 Frame(0x1FFB6, {3, 0x64, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                 Frame(0xEFFA, {0xF3, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                 Frame(0xEFFA, {0xF3, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                             }));
}

// Open sends its three queries at once; afterwards only tick 4 asks for a live refresh and only
// tick 5 for a size reload, which at the timings in the comment means 250 ms per tick.
TEST(TqbTanks, QueriesAtOpeningAndOnTheCountdownOnly) {
    DialogBench b;
    TqbCore tqb(b.context);
    const std::vector<SentFrame> queries = {Command(0xF4), Command(0xEC), Command(0xEB)};
    tqb.Open();
    EXPECT_EQ(b.sent.frames, queries);
    std::vector<int> live, sizes;
    for (int tick = 1; tick <= 12; ++tick) {
        const auto step = tqb.Tick();
        if (step.refreshLive) {
            live.push_back(tick);
        }
        if (step.reloadSizes) {
            sizes.push_back(tick);
        }
    }
    // 1.0 s and 1.25 s after opening, then nothing.
    EXPECT_EQ(live, std::vector<int>{4});
    EXPECT_EQ(sizes, std::vector<int>{5});
    // Three frames at Open plus three more during the twelve ticks.
    EXPECT_EQ(b.sent.frames.size(), 6u);
}

// Each case gives the control, the direction, the starting value (empty when never reported) and
// the value expected on the bus (empty when nothing may go out). The table pins sensor steps to
// 4..20 and revision steps to 0..25, with an out-of-range start pulled to the nearest bound: 30
// down sends 20, 26 down sends 25.
TEST(TqbTanks, SensorsAndRevisionStepWithinTheirBounds) {
    struct Case {
        bool revision, up;
        std::optional<std::uint8_t> from;
        std::optional<std::uint8_t> sent;
    } cases[] = {
        {false, true, {}, {}}, {false, true, 19, 20}, {false, true, 20, {}}, {false, false, 30, 20},
        {false, false, 5, 4},  {false, false, 4, {}}, {true, true, {}, {}},  {true, true, 0, 1},
        {true, true, 25, {}},  {true, false, 0, {}},  {true, false, 26, 25},
    };
    for (const auto& c : cases) {
        DialogBench b;
        TqbCore tqb(b.context);
        // The reference picks which state field the case presets: the board revision flag or the
        // resolution of tank 1.
        Byte& field =
            c.revision ? b.state.Flags.TqbBoardRevision : b.state.TankStatus[1].Resolution;
        if (c.from) {
            field.Set(*c.from);
        }
        c.revision ? tqb.Revision(c.up) : tqb.Sensors(c.up);
        EXPECT_EQ(tqb.countdown(), c.revision ? 5 : 3);  // set also when nothing goes out
        if (!c.sent) {
            EXPECT_TRUE(b.sent.frames.empty());
            // An unreported value writes one log entry; a value already at its bound is dropped
            // without one.
            EXPECT_EQ(b.log.size(), c.from ? 0u : 1u);
            continue;
        }
        if (c.revision) {
            // A revision change goes out as the unlock frame followed by the value in the last
            // byte of an 0xF5 frame.
            ASSERT_EQ(b.sent.frames.size(), 2u);
            EXPECT_EQ(b.sent.frames[0], LockCodes{}.UnlockFrame());
            EXPECT_EQ(b.sent.frames[1],
                      Frame(0xEFFA, {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, *c.sent}));
        } else {
            ASSERT_EQ(b.sent.frames.size(), 3u);
            // A sensor change goes to each of the tanks 0..2 with the value in byte 2.
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(b.sent.frames[i],
                          Frame(0x1FFB6, {i, 0xFF, *c.sent, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
            }
        }
    }
    // The two ends of the revision range read as Rev A and Rev Z.
    EXPECT_EQ(RevisionText(0), "Rev A");
    EXPECT_EQ(RevisionText(25), "Rev Z");
}

TEST(TqbTanks, SizesAndDryCalibration) {
    DialogBench b;
    TqbCore tqb(b.context);
    // An accepted size starts the same three-tick countdown as a sensor step; a negative size is
    // refused.
    EXPECT_EQ(tqb.SetSize(1, "50"), "");
    EXPECT_EQ(tqb.countdown(), 3);
    EXPECT_NE(tqb.SetSize(1, "-50").find("Tank Size"), std::string::npos);
    tqb.Open();
    // Clearing after Open leaves only the dry calibration frames for the comparison.
    b.sent.frames.clear();
    tqb.Tick();
    const int before = tqb.countdown();
    tqb.DryCalibrate();
    // Unlike SetSize, dry calibration leaves the countdown where Tick left it.
    EXPECT_EQ(tqb.countdown(), before);
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{
                                 Frame(0x1FFB6, {0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                 Frame(0x1FFB6, {1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                 Frame(0x1FFB6, {2, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}));
    b.state.TankStatus[1].TankSize.Set(189);
    // This core pads sizes to width 4, where the LPG core uses width 6 for the same 189 counts.
    EXPECT_EQ(tqb.Sizes()[1], "  50");
}

}  // namespace
}  // namespace qx::brisel
