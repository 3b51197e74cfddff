// The simulated KV214 on a segment that a test ticks by hand, with a tool
// at 0xF9 that sends commands and keeps what it hears.
#pragma once

#include <gtest/gtest.h>

#include "sim/devices/kv214.h"
#include "sim/tests/sim_test.h"

namespace qx::sim::test {

constexpr std::uint8_t kTool = 0xF9;

struct Kv214Bus : ::testing::Test {
    Segment segment;
    test::Listener tool{kTool};
    Kv214Device kv214;
    std::uint64_t now = 0;

    void SetUp() override {
        kv214.SetDmRvPeriodMs(0);
        segment.Attach(tool);
        segment.Attach(kv214);
        Run(50);
        tool.messages.clear();
    }
    void Run(unsigned ms) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
    void Command(std::vector<std::uint8_t> data) {
        tool.Send(0xEF00, Kv214Device::kAddress, std::move(data), now);
        Run(50);
    }
    std::vector<Message> Heard(std::uint32_t dgn) {
        std::vector<Message> out;
        for (const auto& m : tool.messages) {
            if (m.dgn == dgn) {
                out.push_back(m);
            }
        }
        return out;
    }
};

}  // namespace qx::sim::test
