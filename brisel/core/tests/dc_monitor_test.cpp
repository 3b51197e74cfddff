/*
 * Tests the DC source dialog core and the DC disconnect relay core against a DialogBench. The
 * bench records sent frames and log lines and holds the ModuleState that VRVCParser fills from
 * received frames. Each test builds a core on the bench's context and drives it with calls such as
 * Opening, Refresh, AskMissing, the stepper presses, Tick, Connect and Disconnect. Frames are fed
 * through a parser between those calls, and the bench's frames, log and state are then compared
 * with expected values. sent.frames is cleared before each phase so that only that phase's frames
 * are compared.
 */
#include "brisel/core/dc_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "brisel/core/parser.h"
#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

TEST(DcSource, OpeningQueriesAndTextsFromTheModule) {
    DialogBench b;
    DcSourceCore dc(b.context);
    dc.Opening();
    // Opening sends exactly these three queries, in this order.
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xDD), Command(0xB9), Command(0xA6)}));
    // Until the answers come: nothing shown as the module's, and the
    // queries asked again.
    auto v = dc.Refresh();
    // Each of the seven texts shows "---" while its value has not been received.
    for (const std::string* text : {&v.voltage, &v.chargeVoltage, &v.chargingState, &v.instance,
                                    &v.topoffPercent, &v.topoffTime, &v.modules}) {
        EXPECT_EQ(*text, "---");
    }
    b.sent.frames.clear();
    // Nothing has been received yet, so AskMissing repeats all three queries.
    dc.AskMissing();
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xDD), Command(0xB9), Command(0xA6)}));

    // The parser writes into b.state, which is the state the core reads. Frames only count once
    // they are parsed through it.
    VRVCParser parser(249, b.state);
    parser.Parse(ReceivedFrame(0xEFF9, {0xDE, 2, 10, 11, 12, 13, 14, 20}));
    b.sent.frames.clear();
    dc.AskMissing();
    // After this one 0xEFF9 record, 0xDD is no longer asked for, while the other two queries still
    // are.
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xB9), Command(0xA6)}));
    b.sent.frames.clear();
    parser.Parse(
        ReceivedFrame(0x1FFFD, {1, 100, 0x08, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));  // not watched
    parser.Parse(ReceivedFrame(0x1FFFD, {2, 100, 0xFC, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    parser.Parse(ReceivedFrame(0x1FFC7, {1, 0x10, 0x01, 0xFF, 0xFF, 0xFF, 6, 0xFF}));
    parser.Parse(ReceivedFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 250, 0xFF}));
    parser.Parse(ReceivedFrame(0xEFF9, {0xA7, 0xFF, 0xFF, 0x85, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Refresh only formats what the parsed records left in the state.
    v = dc.Refresh();
    EXPECT_EQ(v.voltage, "12.60 V");
    EXPECT_EQ(v.chargeVoltage, "13.60 V");
    EXPECT_EQ(v.chargingState, "Float");
    EXPECT_EQ(v.instance, "2");
    EXPECT_EQ(v.topoffPercent, " 90 %");
    EXPECT_EQ(v.topoffTime, "1250 min");
    EXPECT_EQ(v.modules, "8");
    EXPECT_TRUE(b.sent.frames.empty());  // showing values sends nothing
    dc.AskMissing();
    EXPECT_TRUE(b.sent.frames.empty()) << "everything came";
}

// Codes 0 to 7 map to the names in table order. Any code past 7, such as 8 or 250, falls back to
// "Disabled".
TEST(DcSource, ChargingStateTexts) {
    const char* const texts[] = {"Disabled",   "Standby",  "Bulk",  "Absorption",
                                 "Overcharge", "Equalize", "Float", "Constant VA"};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(ChargingStateText(static_cast<std::uint8_t>(s)), texts[s]);
    }
    EXPECT_EQ(ChargingStateText(8), "Disabled");
    EXPECT_EQ(ChargingStateText(250), "Disabled");
}

// Each case uses a fresh bench and presses twice. The first press comes before any value is read:
// it only logs. The second press comes after the field is set to from: it sends want, or nothing
// at a limit. The table shows the following limits. Instance wraps within 1 to 249, and down from
// 0 sends 0xFF. Topoff percent steps by 4 and is clamped to 0 to 200 (195 gives 199, 196 gives
// 200). Float time steps by 1 and is clamped to 0 to 250. The modules byte moves its upper nibble
// by one within 1 to 8 and keeps the lower nibble (0x7A gives 0x8A).
TEST(DcSource, SteppersStepFromTheModulesValueWithinTheirLimits) {
    using Press = std::function<void(const DcSourceCore&)>;
    const Press instUp = [](auto& d) { d.Instance(true); };
    const Press instDown = [](auto& d) { d.Instance(false); };
    const Press pctUp = [](auto& d) { d.TopoffPercent(true); };
    const Press pctDown = [](auto& d) { d.TopoffPercent(false); };
    const Press timeUp = [](auto& d) { d.TopoffTime(true); };
    const Press timeDown = [](auto& d) { d.TopoffTime(false); };
    const Press modUp = [](auto& d) { d.Modules(true); };
    const Press modDown = [](auto& d) { d.Modules(false); };
    auto instance = [](int v) {
        return Frame(0xEFFA, {0x02, 0xFD, 0x00, v, 0xFF, 0xFF, 0xFF, 0xFF});
    };
    auto topoff = [](int byte, int v) {
        SentFrame f = Command(0xB9);
        f.data[byte] = static_cast<std::uint8_t>(v);
        return f;
    };
    auto modules = [](int v) {
        return Frame(0xEFFA, {0xA6, 0xFF, 0xFF, v, 0xFF, 0xFF, 0xFF, 0xFF});
    };
    struct Case {
        const char* what;
        Byte ModuleState::*field;
        Press press;
        std::uint8_t from;
        std::optional<SentFrame> want;  // nullopt: nothing at this limit
    } cases[] = {
        {"Instance", nullptr, instUp, 249, instance(1)},
        {"Instance", nullptr, instUp, 5, instance(6)},
        {"Instance", nullptr, instDown, 1, instance(249)},
        {"Instance", nullptr, instDown, 0, instance(0xFF)},
        {"Instance", nullptr, instDown, 7, instance(6)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctUp, 197, topoff(5, 200)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctUp, 196, topoff(5, 200)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctUp, 195, topoff(5, 199)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctDown, 3, topoff(5, 0)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctDown, 4, topoff(5, 0)},
        {"Topoff Percent", &ModuleState::TopoffPercent, pctDown, 5, topoff(5, 1)},
        {"Topoff Float Time", &ModuleState::TopoffFloatTime, timeUp, 250, topoff(6, 250)},
        {"Topoff Float Time", &ModuleState::TopoffFloatTime, timeUp, 249, topoff(6, 250)},
        {"Topoff Float Time", &ModuleState::TopoffFloatTime, timeDown, 0, topoff(6, 0)},
        {"Topoff Float Time", &ModuleState::TopoffFloatTime, timeDown, 12, topoff(6, 11)},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modUp, 0x85, std::nullopt},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modDown, 0x85, modules(0x75)},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modUp, 0x7A, modules(0x8A)},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modDown, 0x13, std::nullopt},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modUp, 0x03, modules(0x13)},
        {"Number of Modules", &ModuleState::VoltaModulesByte, modDown, 0x23, modules(0x13)},
    };
    for (const auto& c : cases) {
        DialogBench b;
        DcSourceCore dc(b.context);
        // Both the reference and the press act on the same bench state, so Set here is what the
        // second press steps from.
        Byte& field = c.field != nullptr ? b.state.*c.field : b.state.DcSource.Instance;
        c.press(dc);
        EXPECT_TRUE(b.sent.frames.empty()) << c.what;  // nothing before the module's answer
        // The refusal leaves exactly one log line, named after the stepper.
        EXPECT_EQ(b.log, std::vector<std::string>{std::string(c.what) + ": value not yet read"});
        field.Set(c.from);
        c.press(dc);
        if (c.want) {
            EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{*c.want})
                << c.what << " " << int(c.from);
        } else {
            EXPECT_TRUE(b.sent.frames.empty()) << c.what << " " << int(c.from);
        }
        // A press never writes the field: the shown value stays the module's until a new report
        // arrives.
        EXPECT_EQ(field.value, c.from);  // the module reports the change
    }
}

// Tick returns 2 for a lamp until the relay's status arrives. Only instance 1 records move the
// lamps. The steps agree with bits 4 and 5 of d1 choosing the lamps: 00 turns power on, 01 turns
// bypass on, 11 keeps both lamps, and 10 turns both off.
TEST(DcDisconnect, LampsFollowInstanceOneAndTheCommandsAreExact) {
    DialogBench b;
    DisconnectCore relay(b.context);
    VRVCParser parser(249, b.state);
    auto lamps = relay.Tick();
    EXPECT_EQ(lamps.power, 2) << "neither before the relay's status";
    EXPECT_EQ(lamps.bypass, 2);
    struct Step {
        std::uint8_t instance, d1;
        int power, bypass;
    } steps[] = {
        {1, 0xCD, 1, 0}, {1, 0xDC, 0, 1}, {2, 0xCD, 0, 1},  // another relay: nothing
        {1, 0xFF, 0, 1},                                    // 11 keeps both lamps
        {1, 0xED, 1, 0},                                    // 10 is an error: off
    };
    for (const auto& s : steps) {
        // The record has only two data bytes; the bytes after them are left out.
        parser.Parse(ReceivedFrame(0x1FED0, {s.instance, s.d1}));
        lamps = relay.Tick();
        EXPECT_EQ(lamps.power, s.power) << int(s.d1);
        EXPECT_EQ(lamps.bypass, s.bypass) << int(s.d1);
    }
    EXPECT_TRUE(b.sent.frames.empty());  // it polls nothing
    // Disconnect and then Connect each send one 0x1FECF frame for instance 1. The frames are
    // recorded in call order and differ only in their second byte.
    relay.Disconnect();
    relay.Connect();
    EXPECT_EQ(
        b.sent.frames,
        (std::vector<SentFrame>{Frame(0x1FECF, {0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                Frame(0x1FECF, {0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}));
}

}  // namespace
}  // namespace qx::brisel
