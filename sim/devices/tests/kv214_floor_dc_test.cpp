// The simulated KV214's floor heat and DC functions.
#include <gtest/gtest.h>

#include "sim/devices/tests/kv214_bus.h"

namespace qx::sim {
namespace {

using test::Kv214Bus;
using Bytes = std::vector<std::uint8_t>;

// Fills the bytes a command leaves unset.
constexpr std::uint8_t kFF = 0xFF;

TEST_F(Kv214Bus, FloorHeatWordsAnswerTheQueryAndTakeSettingsOnceUnlocked) {
    Command({0xE4, kFF, kFF, kFF, kFF, kFF, kFF, kFF});
    // Replies build up over the commands until tool.messages is cleared. The E4 query's four
    // answers sit at indexes 0–3, so the EB query's answers come after them at 4 and 5.
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 4u);
    // Setting words are stored low byte first: E0 24 is 0x24E0 = 9440, settings[0], and 30 25 in
    // the BA word is 9520, settings[2].
    EXPECT_EQ(replies[0].data, (Bytes{0xE2, 0xE0, 0x24, 0xA0, 0x23, 12, 12, 0xFD}));
    EXPECT_EQ(replies[1].data, (Bytes{0xE3, 6, 30, 22, 0, kFF, kFF, kFF}));
    EXPECT_EQ(replies[2].data, (Bytes{0xBA, 0x30, 0x25, 0xA0, 0x23, kFF, kFF, kFF}));
    EXPECT_EQ(replies[3].data, (Bytes{0xBB, 17, 0, 24, 60, kFF, kFF, kFF}));
    Command({0xEB, kFF, kFF, kFF, kFF, kFF, kFF, kFF});
    EXPECT_EQ(Heard(0xEF00)[4].data[0], 0xEA);  // the tanks' counts as before
    // The LPG tank's counts (172) with the floor sensor's.
    EXPECT_EQ(Heard(0xEF00)[5].data, (Bytes{0xE9, 172, 0, kFF, kFF, 0x00, 0x02, kFF}));

    // Before the unlock, this E5 only raises refusals to 1, and dualSensor stays 1.
    Command({0xE5, kFF, kFF, kFF, kFF, 20, kFF, 0xFC});  // refused while locked
    EXPECT_EQ(device.refusals(), 1u);
    EXPECT_EQ(device.floorHeat().dualSensor, 1);
    // After this D2 command, the settings writes that follow are accepted.
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    // E5 sets settings[1] to 0x2648 = 9800 and the main dwell to 20. Its FC byte leaves dualSensor
    // 0, while the secondary dwell keeps 12.
    Command({0xE5, kFF, kFF, 0x48, 0x26, 20, kFF, 0xFC});
    Command({0xE6, kFF, kFF, 5, 45, kFF, kFF, kFF});
    Command({0xBD, 24, 60, kFF, kFF, kFF, kFF, kFF});
    // BC sets settings[3] to 0x2620 = 9760, in place of the 0x23A0 in the first BA word.
    Command({0xBC, kFF, kFF, 0x20, 0x26, kFF, kFF, kFF});
    const auto f = device.floorHeat();
    EXPECT_EQ(f.settings, (std::array<std::uint16_t, 4>{9440, 9800, 9520, 9760}));
    EXPECT_EQ(f.mainDwell, 20);
    EXPECT_EQ(f.secondaryDwell, 12);
    EXPECT_EQ(f.dualSensor, 0);
    EXPECT_EQ(f.begins[0], (std::array<std::uint8_t, 2>{6, 30}));
    EXPECT_EQ(f.begins[1], (std::array<std::uint8_t, 2>{5, 45}));
    EXPECT_EQ(f.begins[2], (std::array<std::uint8_t, 2>{24, 60}));
    // Each setting is answered with its words, so the last reply heard is the BB word.
    EXPECT_EQ(Heard(0xEF00).back().data[0], 0xBB);  // each setting answers with the words
}

TEST_F(Kv214Bus, FloorHeatZonesReportAndFollowTheirCommand) {
    // The 2100 ms run lets the zones' 0x1FEFC status frames be broadcast. Zone 1's set point
    // appears as E0 24, which is 9440.
    Run(2100);
    auto status = Heard(0x1FEFC);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[0].data, (Bytes{1, 0x54, 0xC0, 0x24, 0xE0, 0x24, kFF, 0xFC}));
    EXPECT_EQ(status[1].data[0], 2);
    // Clearing here means the later 0x1FEFC check sees exactly the two frames sent after the
    // commands.
    tool.messages.clear();
    // Secondary "Force On", then its set point; standard commands need no unlock.
    tool.Send(0x1FEFB, 0xFF, {2, 0xF5, kFF, kFF, kFF, kFF, kFF, kFF}, now);
    // The second command to zone 2 only sets the point, 48 26 = 9800. Its FF mode byte leaves the
    // Force On from the first command in place.
    tool.Send(0x1FEFB, 0xFF, {2, kFF, 0x48, 0x26, kFF, kFF, kFF, kFF}, now);
    Run(50);
    const auto z = device.floorHeat().zones[1];
    EXPECT_EQ(z.mode, 1);
    EXPECT_EQ(z.status, 1);
    EXPECT_EQ(z.scheduling, 1);  // 11 keeps it
    EXPECT_EQ(z.setPoint, 9800);
    status = Heard(0x1FEFC);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[1].data, (Bytes{2, 0x55, 0x80, 0x24, 0x48, 0x26, kFF, 0xFD}));
}

TEST_F(Kv214Bus, DcSettingsAnswerTheirQueriesAndTheDisconnectFollowsItsCommand) {
    for (std::uint8_t code : {0xDD, 0xB9, 0xA6}) {
        // The DD, B9 and A6 queries give four replies: DD answers twice, with DE and AE, B9 with
        // B8, A6 with A7.
        Command({code, kFF, kFF, kFF, kFF, kFF, kFF, kFF});  // queries: never refused
    }
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].data[1], 1);     // watches DC source 1
    EXPECT_EQ(replies[1].data[0], 0xAE);  // DD's second answer: the zones 6 to 8
    EXPECT_EQ(replies[2].data, (Bytes{0xB8, kFF, kFF, kFF, kFF, 180, 24, kFF}));
    EXPECT_EQ(replies[3].data, (Bytes{0xA7, kFF, kFF, 0x41, kFF, kFF, kFF, kFF}));
    // Sent while locked, this write is refused. After the D2 unlock, the same write sets the DC
    // instance to 2.
    Command({0x02, 0xFD, 0x00, 2, kFF, kFF, kFF, kFF});
    EXPECT_EQ(device.refusals(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    Command({0x02, 0xFD, 0x00, 2, kFF, kFF, kFF, kFF});
    // B9 sets the top-off percent to 200 while the time keeps the 24 from its B8 reply. A6 sets
    // modules to 0x51, where they were 0x41.
    Command({0xB9, kFF, kFF, kFF, kFF, 200, kFF, kFF});
    Command({0xA6, kFF, kFF, 0x51, kFF, kFF, kFF, kFF});
    Command({0x02, 0xFD, 0x00, kFF, kFF, kFF, kFF, kFF});  // "no data" keeps it
    const auto dc = device.dc();
    EXPECT_EQ(dc.instance, 2);
    EXPECT_EQ(dc.topoffPercent, 200);
    EXPECT_EQ(dc.topoffTime, 24);
    EXPECT_EQ(dc.modules, 0x51);
    EXPECT_EQ(Heard(0xEF00).back().data[1], 2);

    // The 2100 ms run lets the DC status frames be broadcast before they are read.
    Run(2100);  // the status broadcasts
    EXPECT_FALSE(Heard(0x1FFFD).empty());
    ASSERT_FALSE(Heard(0x1FFC7).empty());
    EXPECT_EQ(Heard(0x1FFC7).back().data, (Bytes{1, 0x10, 0x01, kFF, kFF, kFF, 6, kFF}));
    ASSERT_FALSE(Heard(0x1FED0).empty());
    EXPECT_EQ(Heard(0x1FED0).back().data[1], 0xCD);  // power on, no bypass
    tool.messages.clear();
    // Relay 1 with FC sets power to 0 and brings a single 0x1FED0 frame whose second byte drops
    // from CD to CC. The command to instance 2 leaves power at 0.
    tool.Send(0x1FECF, 0xFF, {1, 0xFC, kFF, kFF, kFF, kFF, kFF, kFF}, now);
    Run(50);
    EXPECT_EQ(device.dc().power, 0);
    ASSERT_EQ(Heard(0x1FED0).size(), 1u);
    EXPECT_EQ(Heard(0x1FED0)[0].data[1], 0xCC);
    tool.Send(0x1FECF, 0xFF, {2, 0xFD, kFF, kFF, kFF, kFF, kFF, kFF}, now);  // another relay
    Run(50);
    EXPECT_EQ(device.dc().power, 0);
}

}  // namespace
}  // namespace qx::sim
