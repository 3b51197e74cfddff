// The simulated PX300 on a hand-ticked segment: page polls, page commands
// with their acknowledgements and refusals, the overcurrent reset with DM1,
// RV-C commands with their status, and its reboot.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/px300.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Px300Bus : test::DeviceBus<Px300Device> {
    Px300Bus() {
        startMs = 20;
        answerMs = 20;
    }
    std::vector<Bytes> Pages(std::uint8_t code) {
        std::vector<Bytes> out;
        for (const Message& m : tool.messages) {
            if (m.dgn == Px300Device::kProprietary && !m.data.empty() && m.data[0] == code) {
                out.push_back(m.data);
            }
        }
        return out;
    }
};

TEST_F(Px300Bus, PollsAnswerWithTheirPages) {
    const struct {
        std::uint8_t poll, page;
        std::size_t frames;
    } polls[] = {{0x1D, 0x1C, 1},  {0x1F, 0x1E, 10}, {0x11, 0x10, 1},
                 {0x1B, 0x1A, 10}, {0x17, 0x16, 10}, {0x13, 0x12, 1},
                 {0x15, 0x14, 10}, {0x19, 0x18, 10}, {0x32, 0x33, 1}};
    for (const auto& p : polls) {
        tool.messages.clear();
        Command({p.poll, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        const auto pages = Pages(p.page);
        ASSERT_EQ(pages.size(), p.frames) << int(p.poll);
        EXPECT_EQ(tool.messages.back().destination, 0xF9);
        if (p.frames == 10) {
            EXPECT_EQ(pages[9][1], 10);
        }
    }
}

TEST_F(Px300Bus, CommandsChangeOnlyWhatTheyName) {
    Command({0x1D, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1C)[1], 7);
    // Group 2 sync to master: the other two-bit fields say 3, no change.
    Command({0x1D, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1C)[2], 0x04);
    EXPECT_EQ(device.Page(0x1C)[1], 7);
    // Channel 3's type.
    Command({0x1F, 0x03, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1E, 3)[2], 0x02);
    EXPECT_EQ(device.Page(0x1E, 2)[2], 0x02);  // channel 2 started as DC load too
    // Fast capacity nibble.
    Command({0x1B, 0x01, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1A, 1)[2], 0x93);
}

TEST_F(Px300Bus, CommandsAreAcknowledgedAndImpossibleOnesRefused) {
    const struct {
        const char* what;
        Bytes command;
        std::uint8_t code;  // 0 taken, 1 refused
    } cases[] = {
        {"a unit id", {0x1D, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"a known channel type", {0x1F, 0x03, 18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"no such channel type", {0x1F, 0x03, 19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"no such channel", {0x19, 0x0B, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"the statistics are read only", {0x15, 0x01, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tool.messages.clear();
        const auto before = device.Page(0x1E, 3);
        Command(c.command);
        std::vector<Bytes> acks;
        for (const Message& m : tool.messages) {
            if (m.dgn == 0xE800 && m.destination == 0xF9) {
                acks.push_back(m.data);
            }
        }
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0],
                  (Bytes{c.code, 0xFF, 0xFF, 0xFF, 0xF9, Px300Device::kAddress, 0xEF, 0x00}));
        if (c.code == 1) {
            EXPECT_EQ(device.Page(0x1E, 3), before);
        }
    }
    EXPECT_EQ(device.Page(0x1E, 3)[2], 18);
    EXPECT_EQ(device.Page(0x14, 1)[2], 120);
}

// A thermostat command for an instance whose status the module has not
// made yet (its channel was given another type, or has just become a
// thermostat): the bytes it leaves alone (0xFF) keep the thermostat's
// start, so the fan speed reads 0 as on any thermostat, never "no data".
TEST_F(Px300Bus, AThermostatFirstCommandedKeepsTheBytesTheCommandLeaves) {
    tool.Send(0x1FEF9, 0xFF, {11, 0xF2, 0xFF, 0xE1, 0x24, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(device.Status(0x1FFE2, 11), (Bytes{11, 0xF2, 0, 0xE1, 0x24, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Px300Bus, RefusesOnDemandAndRebootsToItsDefaults) {
    device.RefuseWrites(Px300Device::kProprietary, {0x1D});
    device.RefuseWrites(0x1FEF9);
    tool.messages.clear();
    Command({0x1D, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    tool.Send(0x1FEF9, 0xFF, {17, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(device.Page(0x1C)[1], 1);
    EXPECT_EQ(device.Status(0x1FFE2, 17)[1], 0xF2);
    EXPECT_EQ(device.refusedWrites(), 2u);
    bool nak = false;
    for (const Message& m : tool.messages) {
        nak = nak || (m.dgn == 0xE800 && m.data[0] == 1 && m.data[5] == Px300Device::kAddress);
    }
    EXPECT_TRUE(nak);
    // A poll is no write: still answered.
    tool.messages.clear();
    Command({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Pages(0x1C).size(), 1u);

    device.AcceptWrites();
    Command({0x1D, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0x11, 0xFF, 45, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1C)[1], 9);
    device.Reboot(100, DeviceModel::kResetSettings);
    Run(200);
    EXPECT_EQ(device.Page(0x1C)[1], 1);
    EXPECT_EQ(device.Page(0x10)[2], 31);
}

TEST_F(Px300Bus, TripsAreReportedInDm1UntilTheOvercurrentReset) {
    auto dm1 = [&] {
        std::vector<Bytes> out;
        for (const Message& m : tool.messages) {
            if (m.dgn == 0xFECA) {
                out.push_back(m.data);
            }
        }
        return out;
    };
    Run(1100);
    EXPECT_TRUE(dm1().empty());
    Command({0x1B, 0x04, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1A, 4)[4], 0x55);
    tool.messages.clear();
    Run(1100);
    // Amber lamp; SPN 520196 (channel 4), FMI 6, seen once.
    ASSERT_FALSE(dm1().empty());
    EXPECT_EQ(dm1().back(), (Bytes{0x04, 0xFF, 0x04, 0xF0, 0xE6, 0x01, 0xFF, 0xFF}));
    Command({0x1B, 0x04, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.Page(0x1A, 4)[4], 0x00);
    tool.messages.clear();
    Run(2200);
    // One all-clear, then nothing.
    EXPECT_EQ(dm1(), (std::vector<Bytes>{{0x00, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}}));
}

TEST_F(Px300Bus, RvcCommandsReportTheirStatus) {
    tool.Send(0x1FEF9, 0xFF, {17, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0x1FEDB, 0xFF, {11, 0xFF, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(device.Status(0x1FFE2, 17), (Bytes{17, 0xF0, 0, 0xEA, 0x24, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(device.Status(0x1FEDA, 11)[2], 100);
    bool heard = false;
    for (const Message& m : tool.messages) {
        heard = heard || (m.dgn == 0x1FFE2 && m.data[0] == 17 && m.data[1] == 0xF0);
    }
    EXPECT_TRUE(heard);
}

// RV-C commands are taken by whichever device has their instance: the
// module answers those of its channels' instances (11 to 20) and of its LIN
// devices' (water heater 3, air heater 4, thermostat 6), no others.
TEST_F(Px300Bus, RvcCommandsAreAnsweredOnlyForItsOwnInstances) {
    const struct {
        const char* what;
        std::uint32_t command, status;
        std::uint8_t instance;
        bool answered;
    } cases[] = {
        {"a dimmer of its channel 1", 0x1FEDB, 0x1FEDA, 11, true},
        {"another node's dimmer", 0x1FEDB, 0x1FEDA, 1, false},
        {"a DC load beyond its channels", 0x1FFBC, 0x1FFBD, 21, false},
        {"RGB at channel 4's instance", 0x1FFB9, 0x1FFBB, 14, true},
        {"a thermostat at a channel's instance", 0x1FEF9, 0x1FFE2, 20, true},
        {"its LIN thermostat", 0x1FEF9, 0x1FFE2, 6, true},
        {"the coach's main thermostat", 0x1FEF9, 0x1FFE2, 1, false},
        {"its water heater", 0x1FFF6, 0x1FFF7, 3, true},
        {"a water heater at a channel's instance", 0x1FFF6, 0x1FFF7, 11, false},
        {"its furnace", 0x1FFE3, 0x1FFE4, 4, true},
        {"another furnace", 0x1FFE3, 0x1FFE4, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tool.messages.clear();
        tool.Send(c.command, 0xFF, {c.instance, 0xFF, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
        Run(20);
        bool answered = false;
        for (const Message& m : Heard(c.status)) {
            answered = answered || m.data[0] == c.instance;
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(device.Status(c.status, c.instance).empty(), !c.answered);
    }

    // Channel 1 moved to instance 1: the dimmer there is its own now, and
    // the one at 11 no longer reports.
    Command({0x1F, 0x01, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF});
    tool.messages.clear();
    tool.Send(0x1FEDB, 0xFF, {1, 0xFF, 50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(2000);
    std::vector<std::uint8_t> instances;
    for (const Message& m : Heard(0x1FEDA)) {
        instances.push_back(m.data[0]);
    }
    EXPECT_FALSE(instances.empty());
    for (std::uint8_t instance : instances) {
        EXPECT_EQ(instance, 1);
    }
}

// A channel given a thermostat type is a thermostat at its instance from
// then on, as the module presents it: it reports its status (off) before
// any command reaches it. Other types present none.
TEST_F(Px300Bus, AChannelMadeAThermostatReportsItAtOnce) {
    const struct {
        std::uint8_t channel, type;
        bool thermostat;
    } cases[] = {{1, 14, true}, {2, 15, true}, {3, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.channel));
        const auto instance = static_cast<std::uint8_t>(10 + c.channel);
        Command({0x1F, c.channel, c.type, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        tool.messages.clear();
        Run(2000);
        bool heard = false;
        for (const Message& m : Heard(0x1FFE2)) {
            heard = heard || m.data[0] == instance;
        }
        EXPECT_EQ(heard, c.thermostat);
        const Bytes presented = {instance, 0xF0, 0, 0xE9, 0x24, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(device.Status(0x1FFE2, instance), c.thermostat ? presented : Bytes{});
    }
}

TEST_F(Px300Bus, FurnaceHeatSourceIsOneSixBitField) {
    // Mode "Auto" kept (bits 0-1 all ones), heat source 3 in bits 2-7.
    tool.Send(0x1FFE3, 0xFF, {4, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(device.Status(0x1FFE4, 4)[1], 0x0C);
    // The mode alone: the source stays.
    tool.Send(0x1FFE3, 0xFF, {4, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(device.Status(0x1FFE4, 4)[1], 0x0D);
}

TEST_F(Px300Bus, EveryRgbChannelReportsItsStatus) {
    // Channels 3 and 4 are RGB white and red, instances 13 and 14.
    EXPECT_EQ(device.Page(0x1E, 3)[2], 4);
    EXPECT_EQ(device.Page(0x1E, 4)[2], 5);
    EXPECT_FALSE(device.Status(0x1FFBB, 13).empty());
    EXPECT_FALSE(device.Status(0x1FFBB, 14).empty());
}

TEST_F(Px300Bus, ResetRebootsWithTheSettingsKept) {
    Command({0x1D, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    tool.Send(Px300Device::kReset, Px300Device::kAddress,
              {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_TRUE(device.silent());
    tool.messages.clear();
    Command({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(Pages(0x1C).empty());
    Run(Px300Device::kRebootOffMs);
    EXPECT_FALSE(device.silent());
    EXPECT_EQ(device.reboots(), 1u);
    tool.messages.clear();
    Command({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(Pages(0x1C).size(), 1u);
    EXPECT_EQ(Pages(0x1C)[0][1], 9);

    // Asked to, the next reset loses the settings; the one after keeps them.
    auto reset = [this] {
        tool.Send(Px300Device::kReset, Px300Device::kAddress,
                  {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
        Run(Px300Device::kRebootOffMs + 20);
    };
    device.ResetSettingsOnNextReboot();
    reset();
    EXPECT_EQ(device.Page(0x1C)[1], 1);
    Command({0x1D, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    reset();
    EXPECT_EQ(device.Page(0x1C)[1], 5);
    EXPECT_EQ(device.reboots(), 3u);
}

TEST(Px300Types, StartsAndResetsWithTheTypesItIsGiven) {
    Px300Device device(0x93, {3, 3, 3, 3, 3, 3, 3, 3, 3, 17});
    EXPECT_EQ(device.Page(0x1E, 4)[2], 3);
    EXPECT_EQ(device.Page(0x1E, 10)[2], 17);
    EXPECT_EQ(Px300Device().Page(0x1E, 10)[2], Px300Device::kStartTypes[9]);
}

TEST(Px300Catalogue, OfferedAt0x92) {
    const DeviceEntry* entry = DeviceCatalogue::Find("px300");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->defaultAddress, 0x92);
}

}  // namespace
}  // namespace qx::sim
