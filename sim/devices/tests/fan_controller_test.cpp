// The simulated fan controller on a hand-ticked segment: what it reports,
// the commands it applies and reports back at once, and its reboot.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/fan_controller.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim {
namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// No constructor here, so the base's startMs is left as it is.
struct FanBus : test::DeviceBus<FanController> {
    // What the fan sends during `ms` (its pages and run times only).
    Texts Reports(unsigned ms) {
        tap.Clear();
        Run(ms);
        Texts out;
        for (const CanFrame& frame : tap.frames()) {
            // The id is split J1939-style: PF in bits 16–23, PS in bits 8–15, source in bits 0–7.
            // For 18EFF98E that gives PF EF, PS F9, source 8E. Frames are kept only when the
            // source is the fan's address and the PF is EF, or PF FE with PS F1.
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
    // The run time 0x0102 shows as "02 01", low byte first, in the instance 2 frame.
    device.SetRunTime(2, 0x0102);
    device.SetFault(true);
    const Texts second = {
        "18EFF98E#81 FA 7F FF FF FF FF FF", "18EFF98E#82 01 FF FF FF FF FF FF",
        "18EFF98E#83 FC FF FF FF FF FF FF", "18EFF98E#85 FF 46 41 4E 2D 30 31",
        "19FEF18E#01 78 00 FF FF FF FF FF", "19FEF18E#02 02 01 FF FF FF FF FF",
    };
    // Two back-to-back 1000 ms windows each hold exactly one full report of six frames, the same
    // both times.
    EXPECT_EQ(Reports(1000), second);
    EXPECT_EQ(Reports(1000), second);
}

TEST_F(FanBus, AppliesWritesAndReportsThemAtOnce) {
    // Running 1100 ms first gets past the first report, so each 50 ms window below holds only the
    // reply to a write.
    Run(1100);  // past the first report, well before the next
    // Cases share one device in order. An empty answer means nothing was reported: fan mode 7,
    // heater FF, run-time instance 5, a command addressed to 0x12, and the 0x80 keep-alive.
    struct Case {
        const char* what;
        std::uint32_t dgn;
        std::uint8_t to;
        Bytes data;
        Texts answer;
    } cases[] = {
        {"fan mode high",
         0xEF00,
         0x8E,
         {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"18EFF98E#82 02 FF FF FF FF FF FF"}},
        {"fan mode out of range",
         0xEF00,
         0x8E,
         {0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"heater on",
         0xEF00,
         0x8E,
         {0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"18EFF98E#83 FD FF FF FF FF FF FF"}},
        {"heater no change", 0xEF00, 0x8E, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"unit name",
         0xEF00,
         0x8E,
         {0x05, 0x00, 'A', 'B', 'C', 0, 0, 0},
         {"18EFF98E#85 FF 41 42 43 00 00 00"}},
        {"run time",
         0x1FEF0,
         0xFF,
         {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {"19FEF18E#01 2C 01 FF FF FF FF FF"}},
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
        {"keep-alive", 0xEF00, 0x8E, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
    };
    for (const Case& c : cases) {
        // Each write is stamped with `now`, then Reports(50) runs 50 ms and collects whatever the
        // fan sent.
        tool.Send(c.dgn, c.to, c.data, now);
        EXPECT_EQ(Reports(50), c.answer) << c.what;
    }
    // Fan mode 2 survives the refused 7. Run time 300 is 0x012C from bytes 2C 01. runTime gives -1
    // for the unknown instance 5, and the one keep-alive is counted.
    EXPECT_EQ(device.fanMode(), 2);
    EXPECT_EQ(device.heater(), 1);
    EXPECT_EQ(device.unitName(), "ABC");
    EXPECT_EQ(device.runTime(1), 300);
    EXPECT_EQ(device.runTime(5), -1);
    EXPECT_EQ(device.keepAlives(), 1u);

    // Page 0x06 with 01 answers with every page at once. Fan mode is back to 01 and the name to
    // its first value, but run time 1 keeps the 2C 01 (300) written above.
    tool.Send(0xEF00, 0x8E, {0x06, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    EXPECT_EQ(Reports(50),
              (Texts{"18EFF98E#81 FA 3F FF FF FF FF FF", "18EFF98E#82 01 FF FF FF FF FF FF",
                     "18EFF98E#83 FC FF FF FF FF FF FF", "18EFF98E#85 FF 46 41 4E 2D 30 31",
                     "19FEF18E#01 2C 01 FF FF FF FF FF"}))
        << "restore defaults keeps the run time";
}

TEST_F(FanBus, ARefusedWriteGetsNoAnswerAndTheOldValueIsReported) {
    Run(1100);
    // Only page 0x02 under kProprietary is refused. The page 0x03 heater write still goes through,
    // and its report is the only frame heard.
    device.RefuseWrites(FanController::kProprietary, {0x02});  // the fan mode only
    tool.Send(0xEF00, 0x8E, {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0xEF00, 0x8E, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0xEF00, 0x8E, {0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    EXPECT_EQ(Reports(50), Texts{"18EFF98E#83 FD FF FF FF FF FF FF"});
    EXPECT_EQ(device.refusedWrites(), 1u);
    EXPECT_EQ(device.keepAlives(), 1u) << "a keep-alive is no write";
    // The next once-a-second report's second frame is page 0x82, which still carries the old mode
    // 01.
    const Texts next = Reports(1000);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[1], "18EFF98E#82 01 FF FF FF FF FF FF") << "still the old fan mode";
    // Reports clears the tap first, so only the last report's frames are checked for a PF of E8.
    for (const CanFrame& frame : tap.frames()) {
        EXPECT_NE((frame.id >> 16) & 0xFF, 0xE8u) << "no acknowledgement in its protocol";
    }
}

TEST_F(FanBus, RebootsOnTheResetRequestAndKeepsItsSettings) {
    Run(1000);
    // Fan mode 0 is written before the reset so the check after the reboot can show it was kept.
    tool.Send(0xEF00, 0x8E, {0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    // The reset addressed to 0x12 is another node's, and reboots stays 0.
    tool.Send(FanController::kReset, 0x12, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    EXPECT_EQ(device.reboots(), 0u) << "another node's reset";
    tool.Send(FanController::kReset, 0x8E, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    // The first window stops 50 ms short of kRebootOffMs, so nothing is sent and no reboot is
    // counted yet. The next 200 ms crosses that mark: reboots becomes 1 and one report of five
    // frames arrives.
    EXPECT_EQ(Reports(FanController::kRebootOffMs - 50), Texts{}) << "off the bus";
    EXPECT_EQ(device.reboots(), 0u);
    const Texts back = Reports(200);
    EXPECT_EQ(device.reboots(), 1u);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[1], "18EFF98E#82 00 FF FF FF FF FF FF") << "the fan mode survived";
    EXPECT_NE(DeviceCatalogue::Find("fan"), nullptr);
}

}  // namespace
}  // namespace qx::sim
