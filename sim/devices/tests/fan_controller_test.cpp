// The simulated fan controller on a hand-ticked segment: what it reports,
// the commands it applies and reports back at once, and its reboot.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/fan_controller.h"
#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

struct FanBus : ::testing::Test {
    Segment segment;
    test::Recorder tap;
    test::Listener tool{0xF9};
    FanController fan;
    std::uint64_t now = 0;

    void SetUp() override {
        fan.SetDmRvPeriodMs(0);
        segment.Attach(tap);
        segment.Attach(tool);
        segment.Attach(fan);
    }
    void Run(unsigned ms) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
    // What the fan sends during `ms` (its pages and run times only).
    Texts Reports(unsigned ms) {
        tap.Clear();
        Run(ms);
        Texts out;
        for (const CanFrame& frame : tap.frames()) {
            const std::uint32_t pf = (frame.id >> 16) & 0xFF;
            const std::uint32_t ps = (frame.id >> 8) & 0xFF;
            if ((frame.id & 0xFF) == FanController::kAddress &&
                (pf == 0xEF || (pf == 0xFE && ps == 0xF1))) {
                out.push_back(test::FrameText(frame));
            }
        }
        return out;
    }
};

TEST_F(FanBus, ReportsItsPagesAndRunTimesOnceASecond) {
    fan.SetRunTime(2, 0x0102);
    fan.SetFault(true);
    const Texts second = {
        "18EFF911#81 FA 7F FF FF FF FF FF", "18EFF911#82 01 FF FF FF FF FF FF",
        "18EFF911#83 FC FF FF FF FF FF FF", "18EFF911#85 FF 46 41 4E 2D 30 31",
        "19FEF111#01 78 00 FF FF FF FF FF", "19FEF111#02 02 01 FF FF FF FF FF",
    };
    EXPECT_EQ(Reports(1000), second);
    EXPECT_EQ(Reports(1000), second);
}

TEST_F(FanBus, AppliesWritesAndReportsThemAtOnce) {
    Run(1100);  // past the first report, well before the next
    struct Case {
        const char* what;
        std::uint32_t dgn;
        std::uint8_t to;
        Bytes data;
        Texts answer;
    } cases[] = {
        {"fan mode high",
         0xEF00,
         0x11,
         {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"18EFF911#82 02 FF FF FF FF FF FF"}},
        {"fan mode out of range",
         0xEF00,
         0x11,
         {0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"heater on",
         0xEF00,
         0x11,
         {0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"18EFF911#83 FD FF FF FF FF FF FF"}},
        {"heater no change", 0xEF00, 0x11, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"unit name",
         0xEF00,
         0x11,
         {0x05, 0x00, 'A', 'B', 'C', 0, 0, 0},
         {"18EFF911#85 FF 41 42 43 00 00 00"}},
        {"run time",
         0x1FEF0,
         0xFF,
         {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"19FEF111#01 2C 01 FF FF FF FF FF"}},
        {"run time of an unknown instance",
         0x1FEF0,
         0xFF,
         {0x05, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"another node's command",
         0xEF00,
         0x12,
         {0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"keep-alive", 0xEF00, 0x11, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
    };
    for (const Case& c : cases) {
        tool.Send(c.dgn, c.to, c.data, now);
        EXPECT_EQ(Reports(50), c.answer) << c.what;
    }
    EXPECT_EQ(fan.fanMode(), 2);
    EXPECT_EQ(fan.heater(), 1);
    EXPECT_EQ(fan.unitName(), "ABC");
    EXPECT_EQ(fan.runTime(1), 300);
    EXPECT_EQ(fan.runTime(5), -1);
    EXPECT_EQ(fan.keepAlives(), 1u);

    tool.Send(0xEF00, 0x11, {0x06, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    EXPECT_EQ(Reports(50),
              (Texts{"18EFF911#81 FA 3F FF FF FF FF FF", "18EFF911#82 01 FF FF FF FF FF FF",
                     "18EFF911#83 FC FF FF FF FF FF FF", "18EFF911#85 FF 46 41 4E 2D 30 31",
                     "19FEF111#01 2C 01 FF FF FF FF FF"}))
        << "restore defaults keeps the run time";
}

TEST_F(FanBus, ARefusedWriteGetsNoAnswerAndTheOldValueIsReported) {
    Run(1100);
    fan.RefuseWrites(FanController::kProprietary, {0x02});  // the fan mode only
    tool.Send(0xEF00, 0x11, {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0xEF00, 0x11, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0xEF00, 0x11, {0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    EXPECT_EQ(Reports(50), Texts{"18EFF911#83 FD FF FF FF FF FF FF"});
    EXPECT_EQ(fan.refusedWrites(), 1u);
    EXPECT_EQ(fan.keepAlives(), 1u) << "a keep-alive is no write";
    const Texts next = Reports(1000);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[1], "18EFF911#82 01 FF FF FF FF FF FF") << "still the old fan mode";
    for (const CanFrame& frame : tap.frames()) {
        EXPECT_NE((frame.id >> 16) & 0xFF, 0xE8u) << "no acknowledgement in its protocol";
    }
}

TEST_F(FanBus, RebootsOnTheResetRequestAndKeepsItsSettings) {
    Run(1000);
    tool.Send(0xEF00, 0x11, {0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    tool.Send(FanController::kReset, 0x12, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    EXPECT_EQ(fan.reboots(), 0u) << "another node's reset";
    tool.Send(FanController::kReset, 0x11, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    EXPECT_EQ(Reports(FanController::kRebootOffMs - 50), Texts{}) << "off the bus";
    EXPECT_EQ(fan.reboots(), 0u);
    const Texts back = Reports(200);
    EXPECT_EQ(fan.reboots(), 1u);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[1], "18EFF911#82 00 FF FF FF FF FF FF") << "the fan mode survived";
    EXPECT_NE(DeviceCatalogue::Find("fan"), nullptr);
}

}  // namespace
}  // namespace qx::sim
