// A simulated device on a segment the test ticks by hand in 5 ms steps,
// with a tool at 0xF9 that sends and keeps the messages it hears, and a tap
// that keeps every frame on the bus.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sim/tests/sim_test.h"

namespace qx::sim::test {

template <typename Device>
struct DeviceBus : ::testing::Test {
    template <typename... Args>
    explicit DeviceBus(Args&&... args) : device(std::forward<Args>(args)...) {}

    Segment segment;
    Recorder tap;
    Listener tool{kTool};
    Device device;
    std::uint64_t now = 0;
    // How long the device is given to start (its start-up frames are then
    // forgotten; 0 keeps them) and to answer a command.
    unsigned startMs = 0;
    unsigned answerMs = 50;

    // The device's own DM-RV would only get in the way of what a test hears.
    void SetUp() override {
        device.SetDmRvPeriodMs(0);
        segment.Attach(tap);
        segment.Attach(tool);
        segment.Attach(device);
        if (startMs > 0) {
            Run(startMs);
            Forget();
        }
    }
    void Run(unsigned ms = 50) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
    void Forget() {
        tool.messages.clear();
        tap.Clear();
    }
    // A proprietary command from the tool to the device, given time to answer.
    void Command(std::vector<std::uint8_t> data) {
        tool.Send(Device::kDgnProprietary, Device::kAddress, std::move(data), now);
        Run(answerMs);
    }
    // The messages the tool heard on `dgn`.
    std::vector<Message> Heard(std::uint32_t dgn) const {
        std::vector<Message> out;
        for (const Message& m : tool.messages) {
            if (m.dgn == dgn) {
                out.push_back(m);
            }
        }
        return out;
    }
};

}  // namespace qx::sim::test
