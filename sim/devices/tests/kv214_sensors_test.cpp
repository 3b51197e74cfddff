// The simulated KV214's zones and thermostat, slide drive types, door lock,
// DC loads and the TQB board revision.
#include <gtest/gtest.h>

#include <functional>

#include "sim/devices/tests/kv214_bus.h"

namespace qx::sim {
namespace {

using test::Kv214Bus;
using Bytes = std::vector<std::uint8_t>;

// Fills the bytes a command leaves unset.
constexpr std::uint8_t kNo = 0xFF;

// Each case pairs a settings command with a check of whether it was taken. Locked, each command
// adds exactly one refusal and is not taken. After the D2 unlock, each is taken with no further
// refusal, so the total equals the four cases.
TEST_F(Kv214Bus, SettingsOfTheZonesSlidesAndBoardRevisionAreTakenOnlyUnlocked) {
    struct Case {
        Bytes command;
        std::function<bool(const Kv214Device&)> taken;
    } const cases[] = {
        {{0xD9, 0, 1, kNo, kNo, kNo, kNo, kNo},
         [](const Kv214Device& k) {
             return k.slideTypes() == std::array<std::uint8_t, 2>{0, 1};
         }},
        {{0x02, 0xFD, 7, 44, kNo, kNo, kNo, kNo},
         [](const Kv214Device& k) { return k.zones().instance[6] == 44; }},
        {{0xF9, 1, 0x00, 0x25, kNo, kNo, kNo, kNo},
         [](const Kv214Device& k) { return k.zones().ambient[0] == 0x2500; }},
        // The revision is a whole byte: 3 ("D") is no 2-bit "no change".
        {{0xF5, kNo, kNo, kNo, kNo, kNo, kNo, 3},
         [](const Kv214Device& k) { return k.flagWord(0xF0)[7] == 3; }},
    };
    for (const auto& c : cases) {
        const unsigned before = device.refusals();
        Command(c.command);
        EXPECT_EQ(device.refusals(), before + 1) << int(c.command[0]);
        EXPECT_FALSE(c.taken(device)) << int(c.command[0]);
    }
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    for (const auto& c : cases) {
        Command(c.command);
        EXPECT_TRUE(c.taken(device)) << int(c.command[0]);
    }
    EXPECT_EQ(device.refusals(), std::size(cases));
}

TEST_F(Kv214Bus, QueriesOfSlidesDoorAndZonesAreAnswered) {
    // Queries for instance 1 are answered while locked, four words in all, with DD answering
    // twice. No refusal is counted.
    for (std::uint8_t code : {0xD8, 0x9D, 0xDD}) {
        Command({code, 0x01, kNo, kNo, kNo, kNo, kNo, kNo});
    }
    const auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].data, (Bytes{0xD7, 1, 2, kNo, kNo, kNo, kNo, kNo}));
    EXPECT_EQ(replies[1].data, (Bytes{0x9C, 1, 1, 0xFC, kNo, kNo, kNo, kNo}));
    EXPECT_EQ(replies[2].data, (Bytes{0xDE, 1, 10, 11, 12, 13, 14, 20}));
    EXPECT_EQ(replies[3].data, (Bytes{0xAE, 30, 31, 32, kNo, kNo, kNo, kNo}));
    EXPECT_EQ(device.refusals(), 0u);
}

TEST_F(Kv214Bus, ThermostatAndLoadCommandsAreAnsweredWithTheirStatus) {
    // Thermostat 20 off, its furnace dead band 2.0; another instance's ignored.
    tool.Send(0x1FEF9, 0xFF, {20, 0xF0, kNo, kNo, kNo, kNo, kNo, kNo}, now);
    tool.Send(0x1FFE3, 0xFF, {20, kNo, kNo, kNo, 20, kNo, kNo, kNo}, now);
    tool.Send(0x1FEF9, 0xFF, {21, 0xF2, kNo, 0, 0, kNo, kNo, kNo}, now);
    // Load 240 to 100 %, then a bare poll of load 241.
    tool.Send(0x1FFBC, 0xFF, {240, kNo, 200, kNo, kNo, kNo, kNo, kNo}, now);
    tool.Send(0x1FFBC, 0xFF, {241, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, now);
    Run(50);
    const auto z = device.zones();
    EXPECT_EQ(z.mode, 0);
    EXPECT_EQ(z.furnaceDeadBand, 20);
    // Heat 9376 is 0x24A0 and appears as A0 24 in the thermostat status.
    EXPECT_EQ(z.heat, 9376);
    const auto status = Heard(0x1FFE2);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().data, (Bytes{20, 0xF0, kNo, 0xA0, 0x24, 0xC0, 0x25, kNo}));
    EXPECT_EQ(device.loadLevel(240), 200);
    const auto loads = Heard(0x1FFBD);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].data, (Bytes{240, kNo, 200, kNo, kNo, kNo, kNo, kNo}));
    EXPECT_EQ(loads[1].data, (Bytes{241, kNo, 0, kNo, kNo, kNo, kNo, kNo}));
}

}  // namespace
}  // namespace qx::sim
