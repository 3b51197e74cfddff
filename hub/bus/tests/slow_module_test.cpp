// A module that stays registered but stops reading must cost the others
// nothing: frames reach them at full rate, its own records are dropped and
// counted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

using qx::platform::TimedMutex;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST_F(HubTest, AModuleThatStopsReadingNeitherSlowsNorStarvesTheOthers) {
    auto reading = Register("READER");
    AddFilter(*reading, mailslot::kAddRawFilter, 0xFF);
    // Its reader takes in one record and then leaves the rest in the socket.
    qx::platform::MailslotReader::Options tiny;
    tiny.maxQueuedMessages = 1;
    TestClient stalled("STALLED", tiny);
    Register(stalled);
    for (int k = 0; k < 4; ++k) {  // filters are not capped; each writes per frame
        AddFilter(stalled, mailslot::kAddRawFilter, 0xFF);
    }
    AddFilter(stalled, mailslot::kAddSAFilter, 0xFF);

    // 2,000 frames/s for one second (the cost of a frame beside a stalled
    // module is qx_hub_bus_bench's figure).
    constexpr int kFrames = 2000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        std::this_thread::sleep_until(start + i * 500us);
        Frame(0x1FFB7, 0x42, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    }
    // A wait on the stalled slot costs at least 5 ms per filter: every
    // frame would take 25 ms and the second of traffic 50 s. Half of that
    // tells the two apart on any machine that runs the test at all.
    EXPECT_LT(Clock::now() - start, kFrames * 25ms / 2)
        << "intake waited on the stalled module's slot";

    const std::vector<Bytes> records = reading->TakeAll();
    ASSERT_EQ(records.size(), std::size_t{kFrames}) << "the reading module lost frames";
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(records[i],
                  RawImage(0x1FFB7, 0x42,
                           {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}, 6))
            << "record " << i;
    }

    Console();
    manager->Report();
    const std::string report = Console();
    EXPECT_NE(report.find("Slot: STALLED"), std::string::npos);
    EXPECT_NE(report.find("Dropped (slot full): "), std::string::npos) << report;
    EXPECT_EQ(manager->ClientCount(), 2u) << "a module that is slow is not gone";
}

// Exposes the client table so a test can hold it busy.
class BusyTableManager : public RVCManager {
  public:
    using RVCManager::clientTableMutex;
    using RVCManager::RVCManager;
};

TEST(ClientCount, ABusyTableIsNotAnEmptyOne) {
    TempSettings settings;
    ConsoleOutput console;
    RVCManager::Options options;
    options.startPoll = false;
    options.serverSlot = "\\\\.\\mailslot\\RVC\\BusyTableTest";
    BusyTableManager manager(settings.store(), console, options);
    EXPECT_EQ(manager.ClientCount(), 0u);
    EXPECT_FALSE(manager.HasClients());
    std::lock_guard<TimedMutex> busy(manager.clientTableMutex());
    EXPECT_EQ(manager.ClientCount(), std::nullopt);
    EXPECT_TRUE(manager.HasClients()) << "the programs it started must still be stopped";
}

}  // namespace

}  // namespace qx::hub
