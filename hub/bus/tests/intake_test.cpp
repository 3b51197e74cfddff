// Frame intake: the input ring, cooked records, statistics, table resets
// and the echo of the hub's own transmissions.
#include <gtest/gtest.h>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

namespace {

TEST_F(HubTest, InputRingHolds1023RecordsAndCountsTheOverrun) {
    // The drain hands the client 1,023 records at once, more than its socket
    // holds: give its reader time to keep up, so only the ring is measured.
    RVCManager::Options patient;
    // Draining hands the client all 1,023 records at once, so this long wait keeps the client's
    // socket from limiting the test.
    patient.frameWriteWait = std::chrono::seconds(5);
    RestartWith(patient);
    auto client = Register("RINGWATCH");
    AddFilter(*client, mailslot::kAddRawFilter, 0xFF);
    // Holding the input queues frames in the ring. Nothing reaches the clients or the device list
    // until DrainInput.
    manager->SetInputHold();
    manager->TakeRecentAddresses();
    for (std::uint32_t i = 0; i < 1023; ++i) {
        // Each frame's timestamp is its index, so arrival order can be checked after the drain.
        // The source is i narrowed to a byte, so the last frame, i = 1022, comes from 1022 mod 256
        // = 0xFE.
        Frame(0x1FFB7, static_cast<std::uint8_t>(i), {1}, 6, i);
    }
    EXPECT_EQ(OverrunsSaid(), "RVCManager    RVC overruns=0 ");
    EXPECT_EQ(manager->TakeRecentAddresses().back(), 0xFE);
    // This 1,024th frame finds the ring full, so it is dropped and counted as one overrun.
    Frame(0x1FFB7, 0x77, {1}, 6, 1023);
    EXPECT_EQ(OverrunsSaid(), "RVCManager    RVC overruns=1 ");
    // The dropped record still shows in the recent addresses.
    EXPECT_EQ(manager->TakeRecentAddresses(), (std::vector<std::uint8_t>{0x77}));
    EXPECT_EQ(client->Waiting(), 0u);
    EXPECT_TRUE(deviceList.frames.empty());

    // DrainInput delivers the 1,023 queued records in the order they arrived and lifts the hold.
    manager->DrainInput();
    EXPECT_FALSE(manager->inputHold());
    const auto records = client->TakeAll();
    ASSERT_EQ(records.size(), 1023u);
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(mailslot::DecodeRaw(records[i])->timestamp, i) << "arrival order";
    }
    EXPECT_EQ(deviceList.frames.size(), 1023u);

    Frame(0x1FFB7, 0x42, {1});
    EXPECT_EQ(client->TakeAll().size(), 1u) << "processed at once after the drain";
}

TEST_F(HubTest, CookedRecordOfAShortFrameIsPaddedWithFF) {
    auto client = Register("SHORTFRAME");
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    Frame(0x1FFB7, 0x42, {1, 2, 3});
    EXPECT_EQ(client->TakeAll(), (std::vector<Bytes>{CookedImage(0x1FFB7, 0x42, {1, 2, 3})}));
    ASSERT_EQ(deviceList.frames.size(), 1u);
    // The cooked record keeps the real length, 3, and fills the rest of the 8 bytes with 0xFF.
    const rvc::CookedFrameRecord& cooked = deviceList.frames[0];
    EXPECT_EQ(cooked.length, 3);
    EXPECT_EQ(Bytes(cooked.data.begin(), cooked.data.begin() + 8),
              (Bytes{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(HubTest, SingleTransportFramesReachRawFiltersAndTheDeviceListOnly) {
    auto client = Register("TPWATCH");
    AddFilter(*client, mailslot::kAddSAFilter, 0xFF);
    AddFilter(*client, mailslot::kAddRawFilter, 0x42);
    const Bytes dt = {1, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    // The transport data frame reaches the raw filter on 0x42 but not the SA filter, so the client
    // gets one record. The device list sees it, the script does not, and it still counts in the
    // statistics.
    Frame(0xEBFF, 0x42, dt);
    EXPECT_EQ(client->TakeAll(), (std::vector<Bytes>{RawImage(0xEBFF, 0x42, dt, 6)}));
    EXPECT_EQ(deviceList.frames.size(), 1u);
    EXPECT_TRUE(script.frames.empty());
    manager->UpdateStatistics();
    EXPECT_EQ(manager->Stats(0x42).framesLastStep, 1u);

    // Data page 1: not a transport frame.
    Frame(0x1EC00, 0x42, {0x10, 20, 0, 3, 0xFF, 0xDA, 0xFE, 0x01});
    // Outside transport, the client gets both the raw record and the cooked record, and the cooked
    // one comes second.
    const auto records = client->TakeAll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], mailslot::kCookedRecord);
    EXPECT_TRUE(Sent().empty()) << "no clear-to-send for a data page 1 frame";
}

TEST_F(HubTest, StatisticsSteps) {
    struct Case {
        const char* what;
        std::vector<int> framesPerStep;
        std::uint32_t rate;
        std::uint8_t active;
    };
    // Every case uses a fresh address after ResetTables, so no case carries over into the next.
    // The rates the cases expect follow the step sums: 5 gives 1, 3 gives 1 and 2 gives 0. One
    // frame does not make an address active. Two frames keep it active for 10 empty steps after,
    // but not for 11.
    const Case cases[] = {
        {"1 frame in each of 5 steps", {1, 1, 1, 1, 1}, 1, 1},
        {"a sum of 2 rounds down", {1, 1}, 0, 1},
        {"a sum of 3 rounds up", {2, 1}, 1, 1},
        {"1 frame is not active", {1}, 0, 0},
        {"two frames stay active for 10 steps", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1},
        {"and not for 11", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    std::uint8_t address = 0x40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager->ResetTables();
        for (int frames : c.framesPerStep) {
            for (int i = 0; i < frames; ++i) {
                Frame(0x1FFB7, address, {1});
            }
            manager->UpdateStatistics();
        }
        const AddressStats stats = manager->Stats(address);
        EXPECT_EQ(stats.rate, c.rate);
        EXPECT_EQ(stats.active, c.active);
        EXPECT_EQ(manager->IsActive(address), c.active != 0);
        ++address;
    }
    manager->ResetTables();
    Frame(0x1FFB7, 1, {1});
    Frame(0x1FFB7, 2, {1});
    Frame(0x1FFB7, 2, {1});
    manager->UpdateStatistics();
    // Totals add up every address: 3 frames from two senders in one step give a total rate of 1.
    const AddressStats totals = manager->Totals();
    EXPECT_EQ(totals.framesLastStep, 3u);
    EXPECT_EQ(totals.totalFrames, 3u);
    EXPECT_EQ(totals.rate, 1u);
}

TEST_F(HubTest, ResetTablesStartsAfresh) {
    Frame(0x1FFB7, 0x42, {1});
    Frame(0x1FFB7, 0x42, {1});
    manager->UpdateStatistics();
    ASSERT_TRUE(manager->IsActive(0x42));
    manager->SetInputHold();
    for (int i = 0; i < 1030; ++i) {
        Frame(0x1FFB7, 0x43, {1});
    }
    // 1,030 frames into the 1,023-record ring leave 7 overruns.
    ASSERT_EQ(OverrunsSaid(), "RVCManager    RVC overruns=7 ");
    manager->SetDmCountdown(17);
    deviceList.frames.clear();

    // Resetting clears the device list once, sets overruns to 0 and the DM countdown to 2
    // (whatever it was before), zeroes the statistics and drops records still queued in the ring.
    manager->ResetTables();
    EXPECT_EQ(deviceList.clears, 1);
    EXPECT_EQ(OverrunsSaid(), "RVCManager    RVC overruns=0 ");
    EXPECT_EQ(manager->DmCountdown(), 2);
    EXPECT_EQ(manager->Stats(0x42).totalFrames, 0u);
    EXPECT_FALSE(manager->IsActive(0x42));
    manager->DrainInput();
    EXPECT_TRUE(deviceList.frames.empty()) << "queued records were dropped";

    // The busy address starts again like a new one.
    Frame(0x1FFB7, 0x42, {1});
    manager->UpdateStatistics();
    EXPECT_FALSE(manager->IsActive(0x42));
    Frame(0x1FFB7, 0x42, {1});
    manager->UpdateStatistics();
    EXPECT_TRUE(manager->IsActive(0x42));
}

TEST_F(HubTest, EchoOfALongTransmissionIsItsTransportFramesAndOneWholeMessage) {
    conduit->echoSetting().Set(1);
    auto module = Register("ECHOWATCH");
    AddFilter(*module, mailslot::kAddRawFilter, 0xF9);
    AddFilter(*module, mailslot::kAddPGNFilter, 0x1FEDA);
    // 20 bytes need an announce frame plus (20 + 6) / 7 = 3 data frames, which gives the 4 frames
    // sent.
    Bytes data(20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    Request(*module, mailslot::EncodeSendFrame(0x1FEDA, 6, data));
    const std::vector<SentFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    std::vector<Bytes> expected;
    for (const SentFrame& frame : sent) {
        expected.push_back(RawImage(frame.dgn, 0xF9, frame.data, 6));
    }
    // The last data frame completes the message, whose cooked record goes
    // out just before that frame's raw one.
    expected.insert(expected.end() - 1, CookedImage(0x1FEDA, 0xF9, data));
    EXPECT_EQ(module->TakeAll(), expected);
    // The script gets the message once, whole, with all 20 bytes.
    ASSERT_EQ(script.frames.size(), 1u);
    EXPECT_EQ(Bytes(script.frames[0].payload().begin(), script.frames[0].payload().end()), data);
}

TEST_F(HubTest, EchoOfAnAnswerFollowsTheFrameThatCausedIt) {
    conduit->echoSetting().Set(1);
    auto sniffer = Register("SNIFFER");
    AddFilter(*sniffer, mailslot::kAddRawFilter, 0xFF);
    const Bytes rts = {0x10, 100, 0, 15, 0xFF, 0xDA, 0xFE, 0x01};
    // DGN 0xEC80 addresses this frame to 0x80. The hub answers as 0x80 with DGN 0xEC42, and the
    // echo of that answer follows the incoming frame in the sniffer's records.
    Frame(0xEC80, 0x42, rts);
    const Bytes cts = {0x11, 15, 0x01, 0xFF, 0xFF, 0xDA, 0xFE, 0x01};
    EXPECT_EQ(sniffer->TakeAll(),
              (std::vector<Bytes>{RawImage(0xEC80, 0x42, rts, 6), RawImage(0xEC42, 0x80, cts, 6)}));
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0xEC42, 0x80, 6, cts}}));
    // The echoed answer is counted in 0x80's statistics, just like a received frame.
    EXPECT_EQ(manager->Stats(0x80).framesSinceStep, 1u) << "the echo is counted as a frame";
}

TEST_F(HubTest, EchoWhileTheInputIsHeldWaitsInTheRing) {
    conduit->echoSetting().Set(1);
    auto module = Register("HELDECHO");
    AddFilter(*module, mailslot::kAddRawFilter, 0xF9);
    // While the input is held, the echo of the hub's own frame waits in the ring with everything
    // else. DrainInput then delivers it.
    manager->SetInputHold();
    Request(*module, mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{1, 2}));
    EXPECT_EQ(module->Waiting(), 0u);
    manager->DrainInput();
    EXPECT_EQ(module->TakeAll(), (std::vector<Bytes>{RawImage(0x1FEDA, 0xF9, {1, 2}, 6)}));
}

}  // namespace

}  // namespace qx::hub
