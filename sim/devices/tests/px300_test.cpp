// The simulated PX300 on a hand-ticked segment: page polls, page commands,
// the overcurrent reset, RV-C commands with their status, and its reboot.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/px300.h"
#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Px300Bus : ::testing::Test {
    Segment segment;
    test::Listener tool{0xF9};
    Px300Device px300;
    std::uint64_t now = 0;

    void SetUp() override {
        px300.SetDmRvPeriodMs(0);
        segment.Attach(tool);
        segment.Attach(px300);
        Run(20);
        tool.messages.clear();
    }
    void Run(unsigned ms) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
    void Command(Bytes data) {
        tool.Send(Px300Device::kProprietary, Px300Device::kAddress, std::move(data), now);
        Run(20);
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
    EXPECT_EQ(px300.Page(0x1C)[1], 7);
    // Group 2 sync to master: the other two-bit fields say 3, no change.
    Command({0x1D, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(px300.Page(0x1C)[2], 0x04);
    EXPECT_EQ(px300.Page(0x1C)[1], 7);
    // Channel 3's type.
    Command({0x1F, 0x03, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(px300.Page(0x1E, 3)[2], 0x02);
    EXPECT_EQ(px300.Page(0x1E, 2)[2], 0x02);  // channel 2 started as DC load too
    // Fast capacity nibble.
    Command({0x1B, 0x01, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(px300.Page(0x1A, 1)[2], 0x93);
}

TEST_F(Px300Bus, OvercurrentResetClearsTheTrips) {
    Command({0x1B, 0x04, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(px300.Page(0x1A, 4)[4], 0x55);
    Command({0x1B, 0x04, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(px300.Page(0x1A, 4)[4], 0x00);
}

TEST_F(Px300Bus, RvcCommandsReportTheirStatus) {
    tool.Send(0x1FEF9, 0xFF, {17, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0x1FEDB, 0xFF, {11, 0xFF, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_EQ(px300.Status(0x1FFE2, 17), (Bytes{17, 0xF0, 0, 0xE7, 0x24, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(px300.Status(0x1FEDA, 11)[2], 100);
    bool heard = false;
    for (const Message& m : tool.messages) {
        heard = heard || (m.dgn == 0x1FFE2 && m.data[0] == 17 && m.data[1] == 0xF0);
    }
    EXPECT_TRUE(heard);
}

TEST_F(Px300Bus, ResetRebootsWithTheSettingsKept) {
    Command({0x1D, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    tool.Send(Px300Device::kReset, Px300Device::kAddress,
              {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(20);
    EXPECT_TRUE(px300.silent());
    tool.messages.clear();
    Command({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(Pages(0x1C).empty());
    Run(Px300Device::kRebootOffMs);
    EXPECT_FALSE(px300.silent());
    EXPECT_EQ(px300.reboots(), 1u);
    tool.messages.clear();
    Command({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(Pages(0x1C).size(), 1u);
    EXPECT_EQ(Pages(0x1C)[0][1], 9);
}

TEST(Px300Catalogue, OfferedAt0x92) {
    const DeviceEntry* entry = DeviceCatalogue::Find("px300");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->defaultAddress, 0x92);
}

}  // namespace
}  // namespace qx::sim
