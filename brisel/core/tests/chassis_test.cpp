/*
 * Drives ChassisCore and ChargeBridgeCore through a DialogBench, whose clock, list of sent frames,
 * module state and log each test sets and reads. The chassis tests cover several behaviours: when
 * Tick polls and when it reports a refresh, how Refresh turns the state into texts and a sorted
 * address list, and how typed addresses become 0xF8 and 0xF7 frames. The bridge tests cover the
 * poll cycle, the text of each setting, and the single command frame each stepper or toggle builds
 * from the state, with some preceded by an unlock frame. Each test builds its own bench and core,
 * so no state carries between tests, and a press on a setting not yet read only logs.
 */
#include "brisel/core/chassis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

using test::X;

TEST(Chassis, PollsBridgedDevicesEvery50100MsAndRefreshesTwoTicksLater) {
    DialogBench b;
    ChassisCore chassis(b.context);
    chassis.Open();
    b.state.SeenNumbers[9] = 1;  // from before the poll: cleared by it
    std::vector<int> polls, refreshes;
    // Each pass checks the tick and then moves the clock 100 ms, so tick n runs at (n-1)*100 ms. A
    // tick counts as a poll when it grew the sent list.
    for (int tick = 1; tick <= 1010; ++tick) {
        const std::size_t before = b.sent.frames.size();
        if (chassis.Tick()) {
            refreshes.push_back(tick);
        }
        if (b.sent.frames.size() > before) {
            polls.push_back(tick);
            EXPECT_EQ(b.sent.frames.back(), Frame(0xEFFA, {0xF6, X, X, X, X, X, X, X}));
            // The poll itself zeroes the flag for address 9 that was set before the loop, and this
            // is checked right after each poll.
            EXPECT_EQ(b.state.SeenNumbers[9], 0);
        }
        b.clock.AdvanceMs(100);
    }
    // Polls are 501 ticks apart (502 - 1), and 501 ticks of 100 ms is 50,100 ms.
    EXPECT_EQ(polls, (std::vector<int>{1, 502, 1003}));
    // Each refresh tick is its poll tick plus 2.
    EXPECT_EQ(refreshes, (std::vector<int>{3, 504, 1005}));

    // "Update": the next tick polls. "Clear All" over an empty list sends
    // nothing and puts the next poll 11 ticks away.
    chassis.Update();
    // Emptied so that the count below holds only what is sent from here on.
    b.sent.frames.clear();
    // Update has left the poll due, so this Tick polls with no clock advance.
    chassis.Tick();
    EXPECT_EQ(b.sent.frames.size(), 1u);
    // Refresh comes first because ClearAll works on the list Refresh shows. The poll has just
    // zeroed the flags, so that list is empty.
    chassis.Refresh();
    chassis.ClearAll();
    EXPECT_EQ(b.sent.frames.size(), 1u);
    // In this loop the clock moves before each Tick. Ticks 1 to 10 send nothing, and tick 11,
    // 1,100 ms after ClearAll, sends the poll as the second frame in the list.
    for (int tick = 1; tick <= 11; ++tick) {
        b.clock.AdvanceMs(100);
        chassis.Tick();
        EXPECT_EQ(b.sent.frames.size(), tick < 11 ? 1u : 2u) << tick;
    }
}

TEST(Chassis, ListShowsFlaggedAddressesOnlyAtTheRefreshAfterAPoll) {
    DialogBench b;
    ChassisCore chassis(b.context);
    chassis.Open();
    chassis.Tick();  // the poll
    // These are set after the poll so its clearing does not erase them. They are written out of
    // order so the check below shows that the list comes back sorted.
    b.state.SeenNumbers[16] = 1;
    b.state.SeenNumbers[5] = 1;
    b.state.SeenNumbers[254] = 1;
    auto& m = b.state.ChassisMobility;
    m.EngineRpm.Set(812.5f);
    m.SpeedMph.Set(55.25f);
    m.ParkBrake.Set(1);
    // The refresh arrives on the second tick after the poll, not the first.
    EXPECT_FALSE(chassis.Tick());
    ASSERT_TRUE(chassis.Tick());
    auto v = chassis.Refresh();
    // The order is numeric, not textual: 5, then 16, then 254.
    EXPECT_EQ(v.devices, (std::vector<std::string>{"5", "16", "254"}));
    // Both readings are right-aligned in six places before the unit. 812.5 shows with no decimal
    // as 812, and 55.25 shows with one decimal as 55.2.
    EXPECT_EQ(v.rpm, "   812 RPM");
    EXPECT_EQ(v.speed, "  55.2 MPH");
    EXPECT_EQ(v.parkBrake, 1);

    // "Clear All" removes what the list shows, first to last.
    b.sent.frames.clear();
    chassis.ClearAll();
    // ClearAll sends one 0xF7 frame per listed address, with the address in byte 1, in the list's
    // order.
    EXPECT_EQ(b.sent.frames,
              (std::vector<SentFrame>{Frame(0xEFFA, {0xF7, 5, X, X, X, X, X, X}),
                                      Frame(0xEFFA, {0xF7, 16, X, X, X, X, X, X}),
                                      Frame(0xEFFA, {0xF7, 254, X, X, X, X, X, X})}));
    // After ClearAll, the wait until the next poll is reset to kAfterClearMs.
    EXPECT_EQ(chassis.MsUntilPoll(), ChassisCore::kAfterClearMs);

    DialogBench fresh;
    ChassisCore unread(fresh.context);
    // This state was never filled, so every text reads "---" and the park brake reads 2 rather
    // than 0 or 1.
    v = unread.Refresh();
    EXPECT_EQ(v.devices, std::vector<std::string>{"---"});
    EXPECT_EQ(v.parkBrake, 2);
    EXPECT_EQ(v.rpm, "---");
    EXPECT_EQ(v.speed, "---");
    // A list that came empty is an empty list.
    unread.Open();
    // Frames sent by Open are dropped so that only AskMissing's output is compared.
    fresh.sent.frames.clear();
    unread.AskMissing();
    // With no list received yet, AskMissing asks for it with the poll command 0xF6.
    EXPECT_EQ(fresh.sent.frames, std::vector<SentFrame>{Command(0xF6)});
    // Once SeenNumbersReceived is set, AskMissing has nothing to ask for, and Refresh gives an
    // empty list instead of "---".
    fresh.state.SeenNumbersReceived = true;
    fresh.sent.frames.clear();
    unread.AskMissing();
    EXPECT_TRUE(fresh.sent.frames.empty());
    EXPECT_TRUE(unread.Refresh().devices.empty());
}

TEST(Chassis, TypedAddressIsAWholeNumberUpTo253) {
    // Each text is tried once through Add and once through Remove. sent is the address expected in
    // byte 1, or empty when the text must be refused.
    struct Case {
        const char* typed;
        std::optional<int> sent;
    } cases[] = {
        {"70", 70},  {" 70 ", 70}, {"0", 0},     {"253", 253}, {"254", {}},
        {"255", {}}, {"", {}},     {"  ", {}},   {"abc", {}},  {"7x", {}},
        {"-1", {}},  {"-70", {}},  {"12.5", {}}, {"1e2", {}},  {"0x46", {}},
    };
    for (const auto& c : cases) {
        for (const bool add : {true, false}) {
            DialogBench b;
            ChassisCore chassis(b.context);
            chassis.Open();
            // The first Tick polls. After the second, the countdown is at 1, so it can be checked
            // that a refusal leaves it untouched.
            chassis.Tick();
            chassis.Tick();  // countdown at 1
            b.sent.frames.clear();
            // An empty string means the text was accepted. Any other string is the refusal text.
            const std::string refusal = add ? chassis.Add(c.typed) : chassis.Remove(c.typed);
            if (!c.sent) {
                // A fraction names the whole numbers on either side.
                EXPECT_EQ(refusal,
                          std::string_view(c.typed) == "12.5"
                              ? "Device Address: 12.5 is not a value this setting holds: the "
                                "nearest are 12 and 13; nothing was sent"
                              : "Device Address: enter a whole number from 0 to 253.")
                    << c.typed;
                // A refusal sends nothing and leaves the refresh countdown at 1.
                EXPECT_TRUE(b.sent.frames.empty()) << c.typed;
                EXPECT_EQ(chassis.countdown(), 1);
                continue;
            }
            EXPECT_EQ(refusal, "") << c.typed;
            // Add sends 0xF8 and Remove sends 0xF7, each with the address in byte 1. Surrounding
            // blanks, as in " 70 ", are accepted.
            EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Frame(
                                         0xEFFA, {add ? 0xF8 : 0xF7, *c.sent, X, X, X, X, X, X})})
                << c.typed;
            // The refresh follows three ticks later.
            EXPECT_FALSE(chassis.Tick());
            EXPECT_FALSE(chassis.Tick());
            EXPECT_TRUE(chassis.Tick());
        }
    }
    // As the hub receives "+" with 70.
    DialogBench b;
    ChassisCore chassis(b.context);
    // There is no Open or Tick first, and Add still sends at once.
    chassis.Add("70");
    // In the bytes the hub receives, the DGN 0xEFFA appears low byte first (0xFA, 0xEF), and the
    // data begin with 0xF8 followed by 0x46, which is 70.
    EXPECT_EQ(test::AsTheHubReceivesIt(b.sent.frames[0]),
              test::Bytes(
                  {0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xF8, 0x46, X, X, X, X, X, X}));
}

TEST(ChargeBridge, PollsOnTheSecondTickAndThenEverySixth) {
    DialogBench b;
    ChargeBridgeCore bridge(b.context);
    bridge.Open();
    std::vector<int> polls;
    // The clock moves before each Tick. Polls land on ticks 2, 8, 14 and 20: first on the second
    // tick, then every sixth.
    for (int tick = 1; tick <= 20; ++tick) {
        b.clock.AdvanceMs(100);
        const std::size_t before = b.sent.frames.size();
        bridge.Tick();
        if (b.sent.frames.size() > before) {
            polls.push_back(tick);
            // Each poll sends three requests together, in the order 0xBF, 0xB0, 0xFB.
            ASSERT_EQ(b.sent.frames.size(), before + 3);
            EXPECT_EQ(b.sent.frames[before], Command(0xBF));
            EXPECT_EQ(b.sent.frames[before + 1], Command(0xB0));
            EXPECT_EQ(b.sent.frames[before + 2], Command(0xFB));
        }
    }
    EXPECT_EQ(polls, (std::vector<int>{2, 8, 14, 20}));
}

TEST(ChargeBridge, TextsOfTheSettings) {
    DialogBench b;
    ChargeBridgeCore bridge(b.context);
    // Before any report, every text field reads "---" and both toggles read 2.
    auto v = bridge.Refresh();
    for (const std::string* text :
         {&v.minCharge, &v.maxCharge, &v.minChassis, &v.status, &v.chargeTime, &v.cutoff, &v.minRpm,
          &v.minAlternator, &v.socTrigger, &v.minHouseSoc}) {
        EXPECT_EQ(*text, "---");
    }
    EXPECT_EQ(v.feedback, 2);
    EXPECT_EQ(v.ignoreChargerStatus, 2);
    // Zero gets real text, unlike an unread value, and status 0 reads "Off".
    b.state.BridgeMinChargeVoltage.Set(0);
    b.state.BridgeHouseSocTrigger.Set(0);
    b.state.BridgeMinHouseSoc.Set(0);
    b.state.BridgeStatus.Set(0);
    v = bridge.Refresh();
    EXPECT_EQ(v.minCharge, "0.00");
    EXPECT_EQ(v.socTrigger, "  0 %");
    EXPECT_EQ(v.minHouseSoc, "0.0 %");
    EXPECT_EQ(v.status, "Off");

    ModuleState& s = b.state;
    // Voltage words show as raw times 0.05 with two decimals (250 gives 12.50, 264 gives 13.20).
    // The minimum rpm shows as raw divided by 8 (3200 gives 400). The SoC trigger shows as raw/2,
    // whole, in three places (181 gives " 90"). The minimum house SoC shows as raw/2 with one
    // decimal (101 gives 50.5).
    s.BridgeMinChargeVoltage.Set(250);
    s.BridgeMaxChargeVoltage.Set(300);
    s.BridgeMinChassisVoltage.Set(251);
    s.BridgeChargeTime.Set(30);
    s.BridgeStatus.Set(1);
    s.BridgeMinRpm.Set(3200);
    s.BridgeMinAlternatorVoltage.Set(264);
    s.BridgeCutoffVoltage.Set(256);
    s.BridgeHouseSocTrigger.Set(181);
    s.BridgeIgnoreChargerStatus.Set(1);
    s.BridgeMinHouseSoc.Set(101);
    s.Flags.FeedbackInput11.Set(1);
    v = bridge.Refresh();
    EXPECT_EQ(v.minCharge, "12.50");
    EXPECT_EQ(v.maxCharge, "15.00");
    EXPECT_EQ(v.minChassis, "12.55");
    EXPECT_EQ(v.chargeTime, "30");
    // Status 1 reads "On" followed by five spaces.
    EXPECT_EQ(v.status, "On     ");
    EXPECT_EQ(v.minRpm, "400");
    EXPECT_EQ(v.minAlternator, "13.20");
    EXPECT_EQ(v.cutoff, "12.80");
    EXPECT_EQ(v.socTrigger, " 90 %");
    EXPECT_EQ(v.minHouseSoc, "50.5 %");
    // feedback comes from Flags.FeedbackInput11, not from a Bridge field.
    EXPECT_TRUE(v.feedback);
    EXPECT_EQ(v.ignoreChargerStatus, 1);
}

using BridgePress = std::function<void(const ChargeBridgeCore&)>;

TEST(ChargeBridge, SteppersStayWithinTheirLimitsAndStepOnFromTheValueAsked) {
    // The min/max pair: each limits the other.
    struct Case {
        // press calls one stepper, and min and max load both charge-voltage words. sent is the
        // frame expected, or empty when the press must send nothing.
        BridgePress press;
        int min, max;
        std::optional<SentFrame> sent;
    } pairs[] = {
        {[](auto& c) { c.MinChargeVoltage(true); }, 299, 300,
         Frame(0xEFFA, {0xC0, 0x2C, 0x01, X, X, X, X, X})},
        {[](auto& c) { c.MinChargeVoltage(true); }, 300, 300, {}},
        {[](auto& c) { c.MinChargeVoltage(false); }, 0, 300, {}},
        {[](auto& c) { c.MinChargeVoltage(false); }, 250, 300,
         Frame(0xEFFA, {0xC0, 0xF9, 0x00, X, X, X, X, X})},
        {[](auto& c) { c.MaxChargeVoltage(false); }, 300, 300, {}},
        {[](auto& c) { c.MaxChargeVoltage(false); }, 250, 300,
         Frame(0xEFFA, {0xC0, X, X, 0x2B, 0x01, X, X, X})},
        // The highest word setting: a step past it would be a reserved code.
        {[](auto& c) { c.MaxChargeVoltage(true); }, 250, 65530, {}},
    };
    // Frame 0xC0 carries the minimum charge word in bytes 1-2 and the maximum in bytes 3-4, low
    // byte first. If min is 299 with max 300, stepping min up sends 0x012C (300); at 300 min may
    // not pass max, so nothing is sent. Stepping min down from 250 sends 0x00F9 (249). Stepping
    // max down from 300 sends 0x012B (299) when min is 250, but nothing when min is 300.
    for (const auto& c : pairs) {
        DialogBench b;
        ChargeBridgeCore bridge(b.context);
        // Both words are set, so neither stepper meets an unread value.
        b.state.BridgeMinChargeVoltage.Set(static_cast<std::uint16_t>(c.min));
        b.state.BridgeMaxChargeVoltage.Set(static_cast<std::uint16_t>(c.max));
        c.press(bridge);
        if (!c.sent) {
            EXPECT_TRUE(b.sent.frames.empty()) << c.min << " " << c.max;
            continue;
        }
        ASSERT_EQ(b.sent.frames.size(), 1u) << c.min << " " << c.max;
        EXPECT_EQ(b.sent.frames[0], *c.sent);
    }

    // One field each, from its own value.
    struct Single {
        BridgePress press;
        int from;
        std::optional<SentFrame> sent;
    } singles[] = {
        {[](auto& c) { c.MinChassisVoltage(true); }, 250,
         Frame(0xEFFA, {0xC0, X, X, X, X, 0xFB, 0x00, X})},
        {[](auto& c) { c.MinChassisVoltage(false); }, 0, {}},
        {[](auto& c) { c.ChargeTime(true); }, 60, Frame(0xEFFA, {0xC0, X, X, X, X, X, X, 0xC1})},
        {[](auto& c) { c.ChargeTime(true); }, 0, Frame(0xEFFA, {0xC0, X, X, X, X, X, X, 0xC1})},
        {[](auto& c) { c.ChargeTime(true); }, 30, Frame(0xEFFA, {0xC0, X, X, X, X, X, X, 0xDF})},
        {[](auto& c) { c.ChargeTime(false); }, 1, Frame(0xEFFA, {0xC0, X, X, X, X, X, X, 0xFC})},
        {[](auto& c) { c.ChargeTime(false); }, 0, {}},
        // Steps stop on the limits: 4,000 rpm (32000), and 0.
        {[](auto& c) { c.MinRpm(true); }, 31999, Frame(0xEFFA, {0xB1, 0x00, 0x7D, X, X, X, X, X})},
        {[](auto& c) { c.MinRpm(true); }, 32000, {}},
        {[](auto& c) { c.MinRpm(false); }, 800, Frame(0xEFFA, {0xB1, 0x00, 0x00, X, X, X, X, X})},
        {[](auto& c) { c.MinRpm(false); }, 3200, Frame(0xEFFA, {0xB1, 0x60, 0x09, X, X, X, X, X})},
        {[](auto& c) { c.MinAlternatorVoltage(true); }, 65530, {}},
        {[](auto& c) { c.MinAlternatorVoltage(false); }, 0, {}},
        {[](auto& c) { c.MinAlternatorVoltage(false); }, 264,
         Frame(0xEFFA, {0xB1, X, X, 0x07, 0x01, X, X, X})},
        {[](auto& c) { c.Cutoff(true); }, 256, Frame(0xEFFA, {0xB1, X, X, X, X, 0x01, 0x01, X})},
        {[](auto& c) { c.Cutoff(false); }, 0, Frame(0xEFFA, {0xB1, X, X, X, X, 0x00, 0x00, X})},
        {[](auto& c) { c.SocTrigger(true); }, 196, Frame(0xEFFA, {0xB1, X, X, X, X, X, X, 200})},
        {[](auto& c) { c.SocTrigger(true); }, 195, Frame(0xEFFA, {0xB1, X, X, X, X, X, X, 199})},
        {[](auto& c) { c.SocTrigger(false); }, 3, Frame(0xEFFA, {0xB1, X, X, X, X, X, X, 0})},
        {[](auto& c) { c.SocTrigger(false); }, 5, Frame(0xEFFA, {0xB1, X, X, X, X, X, X, 1})},
    };
    // Frame 0xC0 holds the minimum chassis word in bytes 5-6 and the charge time in byte 7 as 0xC0
    // plus minutes. Frame 0xB1 holds rpm, alternator and cutoff words in bytes 1-6 and the SoC
    // trigger in byte 7. Charge time wraps within 1 to 60: 60 up gives 0xC1, 1 down gives 0xFC,
    // and 0 up gives 1. Rpm steps by 800 and clamps, so 31999 up gives 32000. The SoC trigger
    // steps by 4 within 0 to 200.
    for (const auto& c : singles) {
        DialogBench b;
        ChargeBridgeCore bridge(b.context);
        c.press(bridge);  // nothing before the module's report
        EXPECT_TRUE(b.sent.frames.empty());
        // The refused press leaves exactly one log line, which names the unread value.
        ASSERT_EQ(b.log.size(), 1u);
        EXPECT_NE(b.log[0].find("value not yet read"), std::string::npos);

        ModuleState& s = b.state;
        const auto from = static_cast<std::uint16_t>(c.from);
        // Every word and byte a stepper here might read gets the same start value, so one setup
        // serves every case.
        for (Word* w : {&s.BridgeMinChassisVoltage, &s.BridgeMinRpm, &s.BridgeMinAlternatorVoltage,
                        &s.BridgeCutoffVoltage}) {
            w->Set(from);
        }
        for (Byte* v : {&s.BridgeChargeTime, &s.BridgeHouseSocTrigger}) {
            v->Set(static_cast<std::uint8_t>(from));
        }
        c.press(bridge);
        if (!c.sent) {
            EXPECT_TRUE(b.sent.frames.empty()) << c.from;
            continue;
        }
        ASSERT_EQ(b.sent.frames.size(), 1u) << c.from;
        const SentFrame& f = b.sent.frames[0];
        EXPECT_EQ(f, *c.sent) << c.from;
        // The new value is what a second press steps on from; what is
        // shown stays the module's until it answers.
        const auto& d = f.data;
        // Fields not being set go out as 0xFF. The command byte and the first field that is not
        // 0xFF therefore tell which setting was sent, and that setting's Base() must equal the
        // number in those bytes: for example, 0xC1 in byte 7 means charge time 1.
        if (d[0] == 0xC0 && d[5] != 0xFF) {
            EXPECT_EQ(s.BridgeMinChassisVoltage.Base(), d[5] | d[6] << 8);
        } else if (d[0] == 0xC0) {
            EXPECT_EQ(s.BridgeChargeTime.Base(), d[7] - 0xC0);
        } else if (d[1] != 0xFF) {
            EXPECT_EQ(s.BridgeMinRpm.Base(), d[1] | d[2] << 8);
        } else if (d[3] != 0xFF) {
            EXPECT_EQ(s.BridgeMinAlternatorVoltage.Base(), d[3] | d[4] << 8);
        } else if (d[5] != 0xFF) {
            EXPECT_EQ(s.BridgeCutoffVoltage.Base(), d[5] | d[6] << 8);
        } else {
            EXPECT_EQ(s.BridgeHouseSocTrigger.Base(), d[7]);
        }
    }
}

TEST(ChargeBridge, HouseSocAndTogglesFollowTheUnlockFrame) {
    // This is the unlock frame LockCodes builds, expected just before each command below.
    const SentFrame unlock = LockCodes{}.UnlockFrame();
    struct Case {
        BridgePress press;
        Byte ModuleState::*field;  // nullptr: the feedback flag
        int from;
        std::optional<SentFrame> sent;
    } cases[] = {
        {[](auto& c) { c.MinHouseSoc(true); }, &ModuleState::BridgeMinHouseSoc, 199,
         Frame(0xEFFA, {0xFC, X, 200, X, X, X, X, X})},
        {[](auto& c) { c.MinHouseSoc(true); }, &ModuleState::BridgeMinHouseSoc, 200, {}},
        {[](auto& c) { c.MinHouseSoc(false); }, &ModuleState::BridgeMinHouseSoc, 0, {}},
        {[](auto& c) { c.MinHouseSoc(false); }, &ModuleState::BridgeMinHouseSoc, 1,
         Frame(0xEFFA, {0xFC, X, 0, X, X, X, X, X})},
        {[](auto& c) { c.ToggleIgnoreChargerStatus(); }, &ModuleState::BridgeIgnoreChargerStatus, 0,
         Frame(0xEFFA, {0xFC, 1, X, X, X, X, X, X})},
        {[](auto& c) { c.ToggleIgnoreChargerStatus(); }, &ModuleState::BridgeIgnoreChargerStatus, 1,
         Frame(0xEFFA, {0xFC, 0, X, X, X, X, X, X})},
        {[](auto& c) { c.ToggleFeedback(); }, nullptr, 0,
         Frame(0xEFFA, {0xC3, X, X, X, X, 0xF7, X, X})},
        {[](auto& c) { c.ToggleFeedback(); }, nullptr, 1,
         Frame(0xEFFA, {0xC3, X, X, X, X, 0xF3, X, X})},
    };
    // Frame 0xFC has the ignore-charger flag in byte 1 and the minimum house SoC in byte 2, which
    // steps by 1 within 0 to 200. In frame 0xC3, byte 5 is 0xF7 when switching feedback on from 0
    // and 0xF3 when switching it off from 1.
    for (const auto& c : cases) {
        DialogBench b;
        ChargeBridgeCore bridge(b.context);
        // The member pointer selects the byte the press reads; when the pointer is null, the
        // feedback flag is used instead.
        Byte& field = c.field != nullptr ? b.state.*c.field : b.state.Flags.FeedbackInput11;
        // While the field is unread, the press sends nothing and logs one line.
        c.press(bridge);
        EXPECT_TRUE(b.sent.frames.empty());
        EXPECT_EQ(b.log.size(), 1u);
        field.Set(static_cast<std::uint8_t>(c.from));
        // Once the field is read, the press sends the unlock frame and then the command, in that
        // order.
        c.press(bridge);
        if (!c.sent) {
            EXPECT_TRUE(b.sent.frames.empty()) << c.from;
            continue;
        }
        EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{unlock, *c.sent})) << c.from;
        EXPECT_EQ(field.value, c.from);  // shown when the module answers
    }

    DialogBench b;
    // ResetToDefaults needs no read value and no unlock, and it fills every field. By the scalings
    // above, 0xC0 sets 12.50 V, 15.00 V, 12.50 V and 30 (0xDE - 0xC0). 0xB1 sets 400 rpm (0x0C80),
    // 13.20 V (0x0108), 12.80 V (0x0100) and a trigger of 180, which shows as 90 %.
    ChargeBridgeCore(b.context).ResetToDefaults();
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{
                                 Frame(0xEFFA, {0xC0, 0xFA, 0x00, 0x2C, 0x01, 0xFA, 0x00, 0xDE}),
                                 Frame(0xEFFA, {0xB1, 0x80, 0x0C, 0x08, 0x01, 0x00, 0x01, 0xB4})}));
}

}  // namespace
}  // namespace qx::brisel
