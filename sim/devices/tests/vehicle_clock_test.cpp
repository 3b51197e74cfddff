// The clocks of the simulated modules of one vehicle: they agree from the
// start, and a setting to everyone, before 2030 too, reaches them alike.
#include <gtest/gtest.h>

#include <map>
#include "sim/devices/kv214.h"
#include "sim/devices/kv2200.h"

#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

using ClockFrame = std::vector<std::uint8_t>;

TEST(VehicleClocks, AgreeAndTakeASettingBefore2030) {
    Segment segment;
    test::Listener tool{0xF9};
    Kv2200Device kv2200;
    Kv214Device kv214;
    for (Endpoint* endpoint : std::initializer_list<Endpoint*>{&tool, &kv2200, &kv214}) {
        segment.Attach(*endpoint);
    }
    std::uint64_t now = 0;
    const auto lastClocks = [&](unsigned ms) {
        tool.messages.clear();
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
        std::map<std::uint8_t, ClockFrame> last;
        for (const Message& m : tool.messages) {
            if (m.dgn == 0x1FFFF) {
                last[m.source] = m.data;
            }
        }
        return last;
    };
    auto clocks = lastClocks(2500);
    ASSERT_EQ(clocks.size(), 2u);
    // Date and time agree; the last byte is each module's own time zone.
    const auto dateTime = [](const ClockFrame& f) { return ClockFrame(f.begin(), f.begin() + 7); };
    EXPECT_EQ(dateTime(clocks[Kv2200Device::kAddress]), dateTime(clocks[Kv214Device::kAddress]));
    EXPECT_EQ(clocks[Kv214Device::kAddress], (ClockFrame{30, 6, 15, 7, 12, 0, 2, 0xFF}));

    // "Sync to PC" on a Monday in 2026.
    tool.Send(0x1FFFE, 0xFF, {26, 12, 14, 2, 8, 30, 0, 0xFF}, now);
    clocks = lastClocks(1500);
    ASSERT_EQ(clocks.size(), 2u);
    EXPECT_EQ(dateTime(clocks[Kv2200Device::kAddress]), dateTime(clocks[Kv214Device::kAddress]));
    EXPECT_EQ(ClockFrame(clocks[Kv214Device::kAddress].begin(),
                         clocks[Kv214Device::kAddress].begin() + 6),
              (ClockFrame{26, 12, 14, 2, 8, 30}));
}

}  // namespace
}  // namespace qx::sim
