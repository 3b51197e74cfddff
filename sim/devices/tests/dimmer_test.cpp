// The simulated dimmer on a hand-ticked segment: each command and the
// status frame it brings, requests for the status, and the period.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/dimmer.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim {
namespace {

using Texts = std::vector<std::string>;

// Fixture with the dimmer as the device under test; it sets the base's startMs to 20 before any
// test runs.
struct DimmerBus : test::DeviceBus<DimmerDevice> {
    DimmerBus() { startMs = 20; }
    // The dimmer's frames heard in `ms` after the tool sent `data`.
    Texts Heard(std::uint32_t dgn, std::uint8_t to, std::vector<std::uint8_t> data,
                unsigned ms = 30) {
        // Clearing the tap first means only frames from this exchange are returned, not ones left
        // from an earlier step.
        tap.Clear();
        // The tool's frame is stamped with the current `now`, then Run advances the segment by
        // `ms` (30 by default) so the dimmer has time to answer.
        tool.Send(dgn, to, std::move(data), now);
        Run(ms);
        Texts out;
        for (const std::string& text : tap.texts()) {
            // Characters 6 and 7 of a frame's text are the id's low byte in hex: "19FEDA83#..."
            // gives "83". Only frames ending in 83 are kept, so the tool's own frames are dropped.
            if (text.substr(6, 2) == "83") {
                out.push_back(text);
            }
        }
        return out;
    }
};

TEST_F(DimmerBus, CommandsChangeTheChannelAndItsStatusIsBroadcast) {
    // The steps share one device and run in order, so each depends on the ones before. The toggle
    // brings back level 100 because "off" followed "set level 50 %". Level 100 shows as 64 and 200
    // as C8 in the status.
    const struct Step {
        const char* what;
        std::vector<std::uint8_t> command;
        Texts heard;
    } steps[] = {
        {"set level 50 %",
         {2, 0xFF, 100, 0, 0xFF, 0, 0xFF, 0xFF},
         {"19FEDA83#02 FF 64 00 FF 00 F4 FF"}},
        {"off", {2, 0xFF, 0xFF, 3, 0xFF, 0, 0xFF, 0xFF}, {"19FEDA83#02 FF 00 00 FF 03 F0 FF"}},
        {"toggle: back to the last level",
         {2, 0xFF, 0xFF, 5, 0xFF, 0, 0xFF, 0xFF},
         {"19FEDA83#02 FF 64 00 FF 05 F4 FF"}},
        {"on with a level",
         {1, 0xFF, 200, 1, 0xFF, 0, 0xFF, 0xFF},
         {"19FEDA83#01 FF C8 00 FF 01 F4 FF"}},
        {"lock", {1, 0xFF, 0xFF, 33, 0xFF, 0, 0xFF, 0xFF}, {"19FEDA83#01 FF C8 01 FF 21 F4 FF"}},
        {"locked: off ignored", {1, 0xFF, 0xFF, 3, 0xFF, 0, 0xFF, 0xFF}, {}},
        {"unlock", {1, 0xFF, 0xFF, 34, 0xFF, 0, 0xFF, 0xFF}, {"19FEDA83#01 FF C8 00 FF 22 F4 FF"}},
        {"set level without a level: ignored", {1, 0xFF, 0xFB, 0, 0xFF, 0, 0xFF, 0xFF}, {}},
        {"unknown command", {1, 0xFF, 50, 99, 0xFF, 0, 0xFF, 0xFF}, {}},
        {"unknown instance", {9, 0xFF, 50, 0, 0xFF, 0, 0xFF, 0xFF}, {}},
        {"too short", {1, 0xFF, 50}, {}},
    };
    // Every command goes to the global address 0xFF on the dimmer's command DGN. An empty
    // expectation means nothing with source 83 was heard in the 30 ms.
    for (const Step& step : steps) {
        EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, step.command), step.heard) << step.what;
    }
    // Channel 1 keeps 200 from "on with a level" through the lock, the ignored off and the unlock.
    // Channel 2 holds the 100 the toggle restored. Channel 3 was never addressed.
    EXPECT_EQ(device.channel(1).level, 200);
    EXPECT_FALSE(device.channel(1).locked);
    EXPECT_EQ(device.channel(2).level, 100);
    EXPECT_EQ(device.channel(3).level, DimmerDevice::kFullLevel) << "as it started";
}

TEST_F(DimmerBus, ARefusedChannelDrawsANakNamingTheCommand) {
    // Only instance 2 of the command DGN is refused. The reply is a single 18E8F983 frame in place
    // of a status, and the level is left alone.
    device.RefuseWrites(DimmerDevice::kCommandDgn, {2});
    // The level is read before the write so that the check after it shows the refused command
    // changed nothing.
    const std::uint8_t before = device.channel(2).level;
    EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, {2, 0xFF, 0x37, 0, 0xFF, 0, 0xFF, 0xFF}),
              Texts{"18E8F983#01 FF FF FF F9 DB FE 01"});
    EXPECT_EQ(device.channel(2).level, before);
    // Another channel is taken; a status request is answered as ever.
    EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, {1, 0xFF, 0x37, 0, 0xFF, 0, 0xFF, 0xFF}),
              Texts{"19FEDA83#01 FF 37 00 FF 00 F4 FF"});
}

TEST_F(DimmerBus, AnswersAStatusRequestWithEveryChannelAndBroadcastsWhenAsked) {
    // Read low byte first, DA FE 01 is 0x1FEDA, matching the FEDA in the status frames' ids. The
    // DB FE 01 request below asks for another DGN and gets no answer.
    const std::vector<std::uint8_t> request = {0xDA, 0xFE, 0x01};
    // As the coach was left: off, dimmed, full, off.
    const Texts all = {"19FEDA83#01 FF 00 00 FF FF F0 FF", "19FEDA83#02 FF 6B 00 FF FF F4 FF",
                       "19FEDA83#03 FF C8 00 FF FF F4 FF", "19FEDA83#04 FF 00 00 FF FF F0 FF"};
    // A request to 0x83 and a global one both draw all four channels, one status frame each, in
    // instance order.
    EXPECT_EQ(Heard(j1939::kDgnRequest, 0x83, request), all);
    EXPECT_EQ(Heard(j1939::kDgnRequest, 0xFF, request), all);
    EXPECT_EQ(Heard(j1939::kDgnRequest, 0x83, {0xDB, 0xFE, 0x01}), Texts{});  // not a status
    // Status builds one channel's frame data directly without sending it. Instance 5 lies past the
    // four channels and gives an empty vector.
    EXPECT_EQ(device.Status(4), (std::vector<std::uint8_t>{4, 0xFF, 0, 0, 0xFF, 0xFF, 0xF0, 0xFF}));
    EXPECT_TRUE(device.Status(5).empty());
    // Channel 4 reports level 0 while off, yet the toggle turns it on at 93. The level it returns
    // to is kept apart from the reported one.
    EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, {4, 0xFF, 0xFF, 5, 0xFF, 0, 0xFF, 0xFF}),
              (Texts{"19FEDA83#04 FF 93 00 FF 05 F4 FF"}))
        << "toggled on to the level it was left with";
    // SetLevel stores 30, which is 0x1E. After an off, the toggle restores that 1E rather than the
    // earlier 93.
    device.SetLevel(4, 30);
    EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, {4, 0xFF, 0xFF, 3, 0xFF, 0, 0xFF, 0xFF}),
              (Texts{"19FEDA83#04 FF 00 00 FF 03 F0 FF"}));
    EXPECT_EQ(Heard(DimmerDevice::kCommandDgn, 0xFF, {4, 0xFF, 0xFF, 5, 0xFF, 0, 0xFF, 0xFF}),
              (Texts{"19FEDA83#04 FF 1E 00 FF 05 F4 FF"}));  // back to where the switch left it

    // With no period set, 2000 ms pass with no frames. With a 500 ms period, 1100 ms give bursts
    // at 0, 500 and 1000 ms: 3 × 4 = 12 frames.
    tap.Clear();
    Run(2000);
    EXPECT_TRUE(tap.texts().empty());
    device.SetStatusPeriodMs(500);
    Run(1100);
    EXPECT_EQ(tap.texts().size(), 3 * all.size());  // at once, then twice more
}

TEST_F(DimmerBus, ARebootThatResetsItsSettingsTurnsEveryChannelOff) {
    // A plain reboot keeps channel 2 at 0x6B, the dimmed level from the status answer. With
    // kResetSettings, all four channels read 0 after the same 200 ms.
    device.Reboot(100);
    Run(200);
    EXPECT_EQ(device.channel(2).level, 0x6B) << "kept";
    device.Reboot(100, DeviceModel::kResetSettings);
    Run(200);
    for (std::uint8_t instance = 1; instance <= 4; ++instance) {
        EXPECT_EQ(device.channel(instance).level, 0) << int(instance);
    }
}

TEST(DimmerCatalogue, OfferedAtItsAddress) {
    const DeviceEntry* entry = DeviceCatalogue::Find("dimmer");
    // ASSERT stops the test before a null entry would be dereferenced.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->defaultAddress, DimmerDevice::kAddress);
}

}  // namespace
}  // namespace qx::sim
