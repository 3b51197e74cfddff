// Intake from three producer threads while the window thread resets and
// drains, the poll serves modules that come and go, and the hub answers and
// echoes. Run under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts what intake hands the device list instead of keeping it. The test reads the counters only
// after every feeding thread has joined and the input has been drained, so nothing else writes
// them while they are read.
class CountingDeviceList : public DeviceListSink {
  public:
    // Called under the intake lock only.
    void OnFrame(const rvc::CookedFrameRecord& record) override {
        ++frames;
        bytes += record.length;
    }
    // The closing check needs at least one call here during the run.
    void Clear() override { ++clears; }
    void InjectHubRecords() override {}
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    int clears = 0;
};

// Drops the console text and keeps only a byte count. The count is atomic so that concurrent
// writers do not race on it.
class DiscardingSink : public ConsoleSink {
  public:
    void Send(std::string_view text) override { sent.fetch_add(text.size()); }
    std::atomic<std::size_t> sent{0};
};

// One producer. Until the deadline it picks one of six kinds of traffic at random. The seed fixes
// both the sequence and the sender, so producers 0, 1 and 2 send as 0x40, 0x41 and 0x42 and never
// share a transfer.
void FeedFrames(RVCManager& manager, unsigned seed, Clock::time_point until) {
    std::mt19937 random(seed);
    const auto source = static_cast<std::uint8_t>(0x40 + seed);
    // Builds a raw record at priority 6 and calls InputFrame on this producer's own thread, so
    // three threads enter intake at once.
    auto frame = [&](std::uint32_t dgn, std::uint8_t from,
                     std::initializer_list<std::uint8_t> data) {
        rvc::RawFrameRecord record;
        record.dgn = dgn;
        record.source = from;
        record.priority = 6;
        record.length = static_cast<std::uint16_t>(data.size());
        std::copy(data.begin(), data.end(), record.data.begin());
        manager.InputFrame(record);
    };
    while (Clock::now() < until) {
        // Cases 0 and 1 share a branch, so plain 0x1FFB7 frames make up two of every six picks.
        switch (random() % 6) {
            case 0:
            case 1:
                frame(0x1FFB7, source, {1, 2, 3, 4, 5, 6, 7, 8});
                break;
            case 2:  // a whole broadcast transfer
                // Announces 20 bytes of PGN 0x1FEDA in 3 packets (3 × 7 = 21 ≥ 20), then sends all
                // three data packets.
                frame(0xECFF, source, {0x20, 20, 0, 3, 0xFF, 0xDA, 0xFE, 0x01});
                for (std::uint8_t k = 1; k <= 3; ++k) {
                    frame(0xEBFF, source, {k, 1, 2, 3, 4, 5, 6, 7});
                }
                break;
            case 3:  // a request to send: the hub answers from inside intake
                // Announces 14 bytes in 2 packets to address 0x80, followed by both data packets.
                frame(0xEC80, source, {0x10, 14, 0, 2, 0xFF, 0xDA, 0xFE, 0x01});
                frame(0xEB80, source, {1, 1, 2, 3, 4, 5, 6, 7});
                frame(0xEB80, source, {2, 1, 2, 3, 4, 5, 6, 7});
                break;
            case 4:  // product identification: five answer frames, echoed
                frame(0xEA00, source, {0xEB, 0xFE, 0x00});
                break;
            default:
                // Requests 0x1FECA, which HubAnswersAsNode249 shows the hub answering with one
                // DM-RV frame when it is not muted.
                frame(0xEA00, source, {0xCA, 0xFE, 0x01});
                break;
        }
    }
}

// One module thread. Each round registers a fresh name (STRESS1X0, STRESS1X1, …), subscribes,
// sends and reads for 5 to 24 ms, then leaves in one of three ways.
void ComeAndGo(int which, Clock::time_point until) {
    std::mt19937 random(static_cast<unsigned>(which));
    int round = 0;
    while (Clock::now() < until) {
        const std::string name = "STRESS" + std::to_string(which) + "X" + std::to_string(round++);
        TestClient client(name);
        client.Send(mailslot::EncodeRegisterClient(name));
        // The window thread may drop the client before its answer is
        // written; then no answer comes, as for a module the hub forgot.
        if (!client.slot->WaitForMessage(500ms)) {
            continue;
        }
        // A reply that is not a registration answer also ends the round.
        const auto token = mailslot::DecodeClientRegistered(*client.Next());
        if (!token) {
            continue;
        }
        // Broad filters, so the producers' traffic keeps being written to this slot while the
        // window thread may drop the client.
        client.Send(mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, *token, 0xFF));
        client.Send(mailslot::EncodeAddressFilterRequest(mailslot::kAddRawFilter, *token, 0xFF));
        client.Send(mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, *token, 0x1FEDA));
        client.Send(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes(20, 0x5A)));
        client.Send(mailslot::EncodeSimulateReceive(0x1FFB7, 0x77, Bytes{1, 2, 3}));
        // random() % 20 is 0 to 19, so the wait runs from 5 to 24 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(5 + random() % 20);
        // Keeps reading while waiting, so the slot does not fill.
        while (Clock::now() < deadline) {
            client.slot->WaitForMessage(1ms);
            client.TakeAll();
        }
        switch (random() % 3) {
            case 0:  // polite exit
                client.Send(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, *token));
                break;
            case 1:  // a stale token from an earlier round
                // The token may name another client or none. Either way this client is not
                // unregistered, and its slot goes away with the TestClient, as in the third case.
                client.Send(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, *token - 3));
                break;
            default:  // the module just dies
                break;
        }
    }
}

TEST(HubStress, ProducersResetsAndClientsComingAndGoing) {
    TempSettings settings;
    DiscardingSink sink;
    ConsoleOutput console;
    console.Attach(&sink);
    RVCManager::Options options;
    // The poll starts serving after 1 ms, so modules are answered during the short run.
    options.firstPoll = 1ms;
    auto manager = std::make_unique<RVCManager>(settings.store(), console, options);
    CountingDeviceList deviceList;
    manager->SetDeviceList(&deviceList);
    auto conduit = std::make_unique<Conduit>(*manager, settings.store());
    // With echo on, the hub's own answers come back into intake beside the producers' frames.
    conduit->echoSetting().Set(1);
    auto transmitter = std::make_unique<HubTransmitter>(*conduit, console);
    manager->SetTransmit(transmitter.get());

    const auto until = Clock::now() + 1500ms;
    std::vector<std::thread> threads;
    for (unsigned p = 0; p < 3; ++p) {
        // std::ref passes the manager itself rather than a copy. It stays alive because every
        // thread is joined before the teardown.
        threads.emplace_back(FeedFrames, std::ref(*manager), p, until);
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back(ComeAndGo, c, until);
    }

    // The window thread.
    int cycle = 0;
    // Each pass plays one window tick. Input is held for about a millisecond while the producers
    // keep feeding, then drained, so holding and draining overlap intake on every pass.
    while (Clock::now() < until) {
        manager->SetInputHold();
        std::this_thread::sleep_for(1ms);
        manager->DrainInput();
        manager->UpdateStatistics();
        (void)manager->IsActive(0x40);
        (void)manager->TakeRecentAddresses();
        // On a ten-cycle rotation: cycles 3, 13, 23 reset the tables, 6, 16, … drop every client,
        // and 8, 18, … print the report.
        switch (++cycle % 10) {
            case 3:
                manager->ResetTables();
                break;
            case 6:
                manager->DropAllClients();
                break;
            case 8:
                manager->Report();
                break;
            default:
                break;
        }
    }
    // Joined before any teardown, so no producer or module thread touches the manager after this.
    for (auto& t : threads) {
        t.join();
    }

    // The transmitter is detached from the manager before it is destroyed, and the conduit goes
    // after it. The final drain delivers anything still held before the counts are checked.
    manager->StopPoll();
    manager->SetTransmit(nullptr);
    transmitter.reset();
    conduit.reset();
    manager->DrainInput();
    EXPECT_GT(deviceList.frames, 0u);
    EXPECT_GT(deviceList.clears, 0);
    // The sink is detached only after the manager is gone, so the console stays attached for the
    // manager's whole life.
    manager.reset();
    console.Attach(nullptr);
}

}  // namespace

}  // namespace qx::hub
