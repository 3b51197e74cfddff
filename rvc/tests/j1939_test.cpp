#include "rvc/j1939.h"

#include <gtest/gtest.h>

namespace {

struct IdCase {
    std::uint8_t priority;
    std::uint32_t dgn;
    std::uint8_t source;
    std::uint32_t id;
};

TEST(J1939, IdentifierPacksAndUnpacks) {
    const IdCase cases[] = {
        {6, 0xEAFF, 0xF9, 0x18EAFFF9},  {3, 0xFEF2, 0xF3, 0x0CFEF2F3},
        {6, 0x1FECA, 0x42, 0x19FECA42}, {7, 0x3FFFF, 0xFF, 0x1FFFFFFF},
        {0, 0x00000, 0x00, 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(j1939::MakeId(c.priority, c.dgn, c.source), c.id);
        EXPECT_EQ(j1939::DgnOf(c.id), c.dgn & 0x1FFFF);
        EXPECT_EQ(j1939::SourceOf(c.id), c.source);
        EXPECT_EQ(j1939::PriorityOf(c.id), c.priority);
        EXPECT_EQ(j1939::ExtendedPageOf(c.id), (c.dgn >> 17) & 1);
    }
}

TEST(J1939, DestinationAndPackets) {
    EXPECT_TRUE(j1939::IsDestinationSpecific(0xEC42));
    EXPECT_EQ(j1939::DestinationOf(0xEC42), 0x42);
    EXPECT_FALSE(j1939::IsDestinationSpecific(0xFEEB));
    EXPECT_TRUE(j1939::IsDestinationSpecific(0x1EC00));
    EXPECT_EQ(j1939::PacketCount(8), 2u);
    EXPECT_EQ(j1939::PacketCount(9), 2u);
    EXPECT_EQ(j1939::PacketCount(14), 2u);
    EXPECT_EQ(j1939::PacketCount(15), 3u);
    EXPECT_EQ(j1939::PacketCount(1785), 255u);
}

}  // namespace
