/*
 * Checks WaterHeaterCore's Tick, which polls the module and returns the dialog's view, and its
 * ignition steppers, using a DialogBench to capture frames and log lines. The first test walks the
 * view from nothing reported, through the feature reported off, to each operating mode with the
 * feature on. The second presses each stepper first unread and then from a set value, and checks
 * the single command frame it sends.
 */
#include "brisel/core/water_heater.h"

#include <gtest/gtest.h>

#include <functional>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

TEST(WaterHeater, TicksPollAndShowTheStatusOnlyWithTheFeature) {
    DialogBench b;
    WaterHeaterCore heater(b.context);
    // Nothing reported yet: nothing shown as the module's, nothing greyed.
    auto v = heater.Tick();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Command(0xF4)});  // no 0xB3 without the flag
    // Before the water heater flag is reported, the controls stay enabled rather than greyed.
    EXPECT_TRUE(v.modesEnabled);
    EXPECT_EQ(v.mode, "---");
    EXPECT_EQ(v.ignition, "---");
    EXPECT_EQ(v.ignitionTime, "---");
    EXPECT_EQ(v.maxRetries, "---");
    EXPECT_EQ(v.pause, "---");
    // The feature off: greyed.
    b.state.Flags.WaterHeater.Set(0);
    b.state.IgnitionTime.Set(0);
    b.sent.frames.clear();
    v = heater.Tick();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Command(0xF4)});
    EXPECT_FALSE(v.modesEnabled);
    EXPECT_EQ(v.mode, "Disabled");
    EXPECT_EQ(v.ignition, "Disabled");
    EXPECT_EQ(v.ignitionTime, "0");

    b.state.Flags.WaterHeater.Set(1);
    struct Case {
        int mode, fault;
        const char* modeText;
        const char* ignition;
    } cases[] = {{0, 0, "Off", "Ok"},       {1, 1, "Gas", "Fault"},
                 {2, 0, "Electric", "Ok"},  {3, 0, "Gas+Elec", "Ok"},
                 {4, 0, "Error [4]", "Ok"}, {255, 0, "Error [255]", "Ok"}};
    // With the flag on, each Tick sends the 0xF4 query and then 0xB3. Modes 0 to 3 have names, any
    // other value shows as an error with its number, and a nonzero fault reads "Fault".
    for (const auto& c : cases) {
        b.sent.frames.clear();
        b.state.WaterHeaterStatus.OperatingMode.Set(static_cast<std::uint8_t>(c.mode));
        b.state.WaterHeaterStatus.IgnitionFault.Set(static_cast<std::uint8_t>(c.fault));
        v = heater.Tick();
        EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{Command(0xF4), Command(0xB3)}));
        EXPECT_TRUE(v.modesEnabled);
        EXPECT_EQ(v.mode, c.modeText);
        EXPECT_EQ(v.ignition, c.ignition);
    }
    // Mode(3) sends DGN 0x1FFF6 with 1 and then the mode in its first two bytes.
    heater.Mode(3);
    EXPECT_EQ(b.sent.frames.back(), Frame(0x1FFF6, {1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Each case names the state field, the press, the byte of the 0xB3 command that carries the
// result, and the raw value before and the value sent. Ignition time goes from 249, 250 and 255 up
// to 0, 1 and 0, and stops at 1 going down. Retries stop at 0 going down, and pause stops at 1 and
// goes from 249 up to 0.
TEST(WaterHeater, IgnitionSteppersWrapAndStopAtTheirFloors) {
    using Press = std::function<void(const WaterHeaterCore&)>;
    struct Case {
        Byte ModuleState::*field;
        Press press;
        int byte;
        std::uint8_t from, sent;
    } cases[] = {
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(true); }, 1, 249, 0},
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(true); }, 1, 250, 1},
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(true); }, 1, 255, 0},
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(false); }, 1, 1, 1},
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(false); }, 1, 0, 1},
        {&ModuleState::IgnitionTime, [](auto& h) { h.IgnitionTime(false); }, 1, 7, 6},
        {&ModuleState::MaxRetries, [](auto& h) { h.MaxRetries(false); }, 2, 0, 0},
        {&ModuleState::MaxRetries, [](auto& h) { h.MaxRetries(true); }, 2, 3, 4},
        {&ModuleState::PauseBetweenRetries, [](auto& h) { h.Pause(false); }, 3, 1, 1},
        {&ModuleState::PauseBetweenRetries, [](auto& h) { h.Pause(true); }, 3, 249, 0},
    };
    for (const auto& c : cases) {
        DialogBench b;
        WaterHeaterCore heater(b.context);
        c.press(heater);
        EXPECT_TRUE(b.sent.frames.empty());  // nothing before the module's answer
        ASSERT_EQ(b.log.size(), 1u);
        EXPECT_NE(b.log[0].find("value not yet read"), std::string::npos);
        (b.state.*c.field).Set(c.from);
        c.press(heater);
        ASSERT_EQ(b.sent.frames.size(), 1u);
        SentFrame want = Command(0xB3);
        want.data[c.byte] = c.sent;
        EXPECT_EQ(b.sent.frames[0], want) << int(c.from);
        EXPECT_EQ((b.state.*c.field).value, c.from);  // the dialog leaves the state alone
    }
}

}  // namespace
}  // namespace qx::brisel
