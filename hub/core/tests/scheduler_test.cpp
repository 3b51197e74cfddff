// The main window's 50 ms timer work on the real bus service and device
// list, with a recording conduit on the transmit path: the node polls and
// their search, the DM requests, when polling stops, the five ageing steps,
// the device list box's refresh and the watch on the adapter's identity.
#include "hub/core/hub_scheduler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "hub/adapters/hub_transmitter.h"
#include "hub/bus/tests/device_list_fixture.h"
#include "hub/cloud/cloud_conduit.h"
#include "hub/modules/app_killer.h"
#include "platform/mailslot.h"
#include "platform/message_notifier.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/cpu_time.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;

const Bytes kProductIdRequest = {0xEB, 0xFE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kDmRvRequest = {0xCA, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kDm1Request = {0xCA, 0xFE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The adapter's identity as a test sets it.
class IdentityConduit : public Conduit {
  public:
    using Conduit::Conduit;
    std::string GetIdentity() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return identity_;
    }
    void SetIdentity(std::string identity) {
        std::lock_guard<std::mutex> lock(mutex_);
        identity_ = std::move(identity);
    }

  private:
    mutable std::mutex mutex_;
    std::string identity_ = "NOTFOUND";
};

// What the device list box was asked to do, at which tick time.
class RecordingView : public DeviceListView {
  public:
    void RebuildDeviceList(const DeviceList::Snapshot& snapshot) override {
        rebuilds.push_back(*now);
        if (duringRebuild) {
            duringRebuild(snapshot);
        }
    }
    void RedrawDevices(const std::vector<RVCDevice>& devices) override {
        redrawn.push_back(devices);
    }

    const int* now = nullptr;
    std::function<void(const DeviceList::Snapshot&)> duringRebuild;
    std::vector<int> rebuilds;
    std::vector<std::vector<RVCDevice>> redrawn;
};

class SchedulerTest : public DeviceListTest {
  protected:
    SchedulerTest() {
        view.now = &elapsedMs;
        scheduler = std::make_unique<HubScheduler>(
            HubScheduler::Parts{*manager, *transmitter, *list, killer, nullptr}, &view, clock);
    }
    ~SchedulerTest() override {
        transmitter->SetCurrent(*conduit);
        scheduler.reset();
    }

    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            elapsedMs += HubScheduler::kTickMs;
            scheduler->Tick();
        }
    }
    // Ticks up to and through the next 900 ms step, and no further.
    void OneHousekeepingStep() {
        do {
            Ticks(1);
        } while (scheduler->tickCounter() % HubScheduler::kHousekeepingEveryMs != 0 ||
                 scheduler->tickCounter() == 0);
    }
    // Two frames from each address within the statistics window make it active.
    void MakeActive(const std::vector<int>& addresses) {
        for (int address : addresses) {
            Frame(0x1FFFF, static_cast<std::uint8_t>(address), {1});
            Frame(0x1FFFF, static_cast<std::uint8_t>(address), {2});
        }
        manager->UpdateStatistics();
    }
    // The addresses polled for their product identification, in order.
    std::vector<int> Polled(const std::vector<SentFrame>& sent) {
        std::vector<int> polled;
        for (const SentFrame& frame : sent) {
            if ((frame.dgn & 0x1FF00) == 0xEA00 && frame.data == kProductIdRequest) {
                EXPECT_EQ(frame.source, 0xF9);
                EXPECT_EQ(frame.priority, 6);
                polled.push_back(static_cast<int>(frame.dgn & 0xFF));
            }
        }
        return polled;
    }
    std::vector<SentFrame> DmRequests(const std::vector<SentFrame>& sent) {
        std::vector<SentFrame> requests;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(requests),
                     [](const SentFrame& f) { return f.data[0] == 0xCA; });
        return requests;
    }

    int elapsedMs = 0;
    AppKiller killer{[this] { return manager->HasClients(); }};
    RecordingView view;
    std::unique_ptr<HubScheduler> scheduler;
};

std::vector<int> Range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

TEST_F(SchedulerTest, WithoutActiveNodesTheSearchWalks32AddressesAStepAndPollsNothing) {
    for (int step = 1; step <= 3; ++step) {
        Ticks(4);
        EXPECT_EQ(manager->NodePollCursor(), 32 * step);
    }
    EXPECT_TRUE(Polled(Sent()).empty());
    // On past 249, which is skipped, and round after 253: 352 steps through
    // the 253 addresses end on 99.
    Ticks(8 * 4);
    EXPECT_EQ(manager->NodePollCursor(), 99);
}

TEST_F(SchedulerTest, OneActiveNodeIsPolledEveryEighthStep) {
    MakeActive({10});
    std::vector<int> pollTimes;
    for (int step = 1; step <= 20; ++step) {
        Ticks(4);
        if (!Polled(Sent()).empty()) {
            pollTimes.push_back(elapsedMs);
        }
    }
    EXPECT_EQ(pollTimes, (std::vector<int>{200, 1800, 3400}));
}

TEST_F(SchedulerTest, WithEveryNodeActiveConsecutiveStepsPollConsecutiveAddresses) {
    MakeActive(Range(0, 255));
    Ticks(4 * 3);
    EXPECT_EQ(Polled(Sent()), (std::vector<int>{0, 1, 2}));

    // After 248 the cursor stands on 249, which is tested before any step;
    // after 253 and 254 the same holds for 254 and 255.
    manager->SetNodePollCursor(247);
    Ticks(4 * 10);
    EXPECT_EQ(Polled(Sent()), (std::vector<int>{247, 248, 249, 250, 251, 252, 253, 254, 255, 0}));
}

TEST_F(SchedulerTest, DmRequestsOneSecondAfterStartThenEveryFiveSeconds) {
    struct Case {
        int legacyDm1;
        std::vector<Bytes> atEachRequest;
    };
    for (const Case& c : {Case{1, {kDmRvRequest, kDm1Request}}, Case{0, {kDmRvRequest}}}) {
        SCOPED_TRACE(c.legacyDm1);
        manager->supportLegacyDM1().Set(c.legacyDm1);
        manager->SetDmCountdown(5);
        Sent();
        const int caseStart = elapsedMs;
        std::vector<int> times;
        for (int tick = 0; tick < 240; ++tick) {  // 12 s
            Ticks(1);
            std::vector<SentFrame> requests = DmRequests(Sent());
            if (requests.empty()) {
                continue;
            }
            times.push_back(elapsedMs);
            ASSERT_EQ(requests.size(), c.atEachRequest.size());
            for (std::size_t i = 0; i < requests.size(); ++i) {
                EXPECT_EQ(requests[i].dgn, 0xEAFFu);
                EXPECT_EQ(requests[i].source, 0xF9);
                EXPECT_EQ(requests[i].priority, 6);
                EXPECT_EQ(requests[i].data, c.atEachRequest[i]);
            }
        }
        EXPECT_EQ(times, (std::vector<int>{caseStart + 1000, caseStart + 6000, caseStart + 11000}));
    }
}

TEST_F(SchedulerTest, NothingIsRequestedWhileScanningIsOffOrNothingMayBeSent) {
    MakeActive({10});
    struct Case {
        const char* name;
        int scan;
        Mute mute;
        bool requests;
    };
    for (const Case& c : {Case{"scan off", 0, Mute::kTransmitNormally, false},
                          Case{"transmit nothing", 1, Mute::kTransmitNothing, false},
                          Case{"housekeeping only", 1, Mute::kHousekeepingOnly, true}}) {
        SCOPED_TRACE(c.name);
        manager->SetNetworkScan(c.scan);
        manager->SetMuteMode(c.mute);
        manager->SetDmCountdown(5);
        manager->SetNodePollCursor(0);
        Sent();
        Ticks(4 * 5);
        const std::vector<SentFrame> sent = Sent();
        EXPECT_EQ(!sent.empty(), c.requests);
        EXPECT_EQ(manager->DmCountdown(), c.requests ? 25 : 5) << "the countdown stands still";
        EXPECT_EQ(manager->NodePollCursor() != 0, c.requests);
    }
}

TEST_F(SchedulerTest, TheRelayTicksEvery200MsWhetherOrNotAnythingIsPolled) {
    struct NoLogin : CloudLoginPrompt {
        bool Run(Fields&) override { return false; }
    } prompt;
    struct NoBoxes : qx::platform::MessageNotifier {
        void ShowMessage(const qx::platform::OkBox&) override {}
    } notifier;
    CloudConduit cloud(*manager, console, prompt, notifier, settings.store());
    HubScheduler withRelay({*manager, *transmitter, *list, killer, &cloud}, &view, clock);
    struct Case {
        const char* name;
        int scan;
        Mute mute;
    };
    for (const Case& c : {Case{"scan off", 0, Mute::kTransmitNormally},
                          Case{"transmit nothing", 1, Mute::kTransmitNothing},
                          Case{"scanning", 1, Mute::kTransmitNormally}}) {
        SCOPED_TRACE(c.name);
        manager->SetNetworkScan(c.scan);
        manager->SetMuteMode(c.mute);
        // A relay link still "connecting" without a connection is given up
        // at the relay's next tick.
        cloud.SetState(kConduitConnecting);
        for (int tick = 1; tick < 4; ++tick) {
            withRelay.Tick();
            EXPECT_EQ(cloud.GetState(), kConduitConnecting) << tick;
        }
        withRelay.Tick();
        EXPECT_EQ(cloud.GetState(), kConduitClosed);
    }
}

// A relay login that fails reaches the window as a lost adapter does: the
// title's line and one box, with the Part's line, the reason and the remedy.
TEST_F(SchedulerTest, AFailedRelayLoginIsSaidAsALostAdapterIs) {
    struct Login : CloudLoginPrompt {
        bool Run(Fields& fields) override {
            fields.userName = "ann";
            return true;
        }
    } prompt;
    struct NoBoxes : qx::platform::MessageNotifier {
        void ShowMessage(const qx::platform::OkBox&) override { ++shown; }
        int shown = 0;
    } notifier;
    settings.store().WriteString(kHubSettingsSection, "CirrovaneHost", "127.0.0.1:1");
    CloudConduit cloud(*manager, console, prompt, notifier, settings.store());
    HubScheduler withRelay({*manager, *transmitter, *list, killer, &cloud}, &view, clock);
    ASSERT_TRUE(cloud.Open());
    transmitter->SetCurrent(cloud);
    ASSERT_TRUE(qx::kit::WaitUntil(
        [&] {
            withRelay.Tick();
            return withRelay.adapterLost().has_value();
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(withRelay.adapterLost()->caption, "Cirrovane Connection Error");
    EXPECT_EQ(withRelay.adapterLost()->status,
              "Error [7] connecting to Cirrovane account (the relay refused the connection or "
              "cannot be reached): check the network and the relay host, then choose Connect > "
              "Cloud");
    EXPECT_EQ(withRelay.adapterLost()->box,
              "Error [7] connecting to Cirrovane account\r\n"
              "The relay refused the connection or cannot be reached.\r\n"
              "Check the network and the relay host, then choose Connect > Cloud.");
    EXPECT_EQ(withRelay.adapterLossCount(), 1u);
    EXPECT_EQ(notifier.shown, 0);
    transmitter->SetCurrent(*conduit);
}

TEST_F(SchedulerTest, FiveHousekeepingStepsACycleWithOneGapOf1400Ms) {
    for (int tick = 0; tick < 200; ++tick) {  // two cycles
        list->MarkChanged();
        Ticks(1);
    }
    EXPECT_EQ(view.rebuilds,
              (std::vector<int>{900, 1800, 2700, 3600, 4500, 5900, 6800, 7700, 8600, 9500}));
    EXPECT_EQ(scheduler->tickCounter(), 0) << "the counter wraps at 5,000";
}

TEST_F(SchedulerTest, TheHousekeepingStepAgesTheListAndStepsTheStatistics) {
    DmRv(0x41, 0x05, 0x40);
    Frame(0x1FFFF, 0x30, {1});
    Ticks(18);
    EXPECT_EQ(manager->Stats(0x30).framesLastStep, 1u);
    EXPECT_EQ(list->TakeSnapshot().devices.size(), 1u);

    clock.AdvanceSeconds(DeviceList::kDeviceLifetime + 1);
    Ticks(18);
    EXPECT_EQ(manager->Stats(0x30).framesLastStep, 0u);
    EXPECT_TRUE(list->TakeSnapshot().devices.empty()) << "the silent device aged out";
}

TEST_F(SchedulerTest, ARebuildHoldsFramesBackAndProcessesThemAfter) {
    DmRv(0x41, 0x05, 0x40);
    bool heldDuringRebuild = false;
    std::size_t devicesShown = 0;
    view.duringRebuild = [&](const DeviceList::Snapshot& snapshot) {
        heldDuringRebuild = manager->inputHold();
        devicesShown = snapshot.devices.size();
        DmRv(0x42, 0x05, 0x41);  // arrives while the box is rebuilt
        EXPECT_EQ(list->TakeSnapshot().devices.size(), 1u);
    };
    Ticks(18);
    ASSERT_EQ(view.rebuilds.size(), 1u);
    EXPECT_TRUE(heldDuringRebuild);
    EXPECT_EQ(devicesShown, 1u);
    EXPECT_FALSE(manager->inputHold());
    EXPECT_EQ(list->TakeSnapshot().devices.size(), 2u) << "the held frame was processed";
}

TEST_F(SchedulerTest, WithoutAListChangeOnlyDevicesWhoseStatusChangedAreRedrawn) {
    DmRv(0x41, 0x05, 0x40);
    DmRv(0x42, 0x05, 0x41);
    Ticks(18);
    ASSERT_EQ(view.rebuilds.size(), 1u);
    DmRv(0x42, 0x45, 0x41);
    Ticks(18);
    EXPECT_EQ(view.rebuilds.size(), 1u);
    ASSERT_EQ(view.redrawn.size(), 1u);
    ASSERT_EQ(view.redrawn[0].size(), 1u);
    EXPECT_EQ(view.redrawn[0][0].sourceAddress, 0x42);
    EXPECT_EQ(view.redrawn[0][0].status, 0x45);
    Ticks(18);
    EXPECT_EQ(view.redrawn.size(), 1u) << "the flag was cleared";
}

TEST_F(SchedulerTest, RunDueTicksByTheClockWithoutABurstAfterALongStop) {
    clock.AdvanceMs(120);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 100);
    clock.AdvanceMs(29);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 100);
    clock.AdvanceMs(1);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 150);

    clock.AdvanceMs(60'000);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 200) << "one tick, not a minute of them";
    clock.AdvanceMs(49);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 200) << "the next one a whole tick later";
    clock.AdvanceMs(1);
    scheduler->RunDue();
    EXPECT_EQ(scheduler->tickCounter(), 250);
}

TEST(DeviceRows, OrderPhantomsAndReselection) {
    auto device = [](std::uint8_t current, std::uint8_t defaultAddress, bool identified) {
        RVCDevice d;
        d.sourceAddress = current;
        d.defaultSourceAddress = defaultAddress;
        d.identified = identified ? 1 : 0;
        return d;
    };
    const std::vector<RVCDevice> devices = {device(0x50, 0x50, true), device(0x41, 0x40, true),
                                            device(0x90, 0x90, false), device(0x42, 0x40, true),
                                            device(0xF9, 0xF9, true)};
    auto order = [](const std::vector<RVCDevice>& rows) {
        std::vector<int> addresses;
        for (const RVCDevice& row : rows) {
            addresses.push_back(row.sourceAddress);
        }
        return addresses;
    };
    // The later of two devices with one default address comes first.
    EXPECT_EQ(order(DeviceRows(devices, false)), (std::vector<int>{0x42, 0x41, 0x50, 0xF9}));
    EXPECT_EQ(order(DeviceRows(devices, true)), (std::vector<int>{0x42, 0x41, 0x50, 0x90, 0xF9}));

    // Tens of thousands of phantoms sort quickly, in the same order.
    std::vector<RVCDevice> many;
    for (int i = 0; i < 60000; ++i) {
        many.push_back(
            device(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), false));
        many.back().timeLastSeen = i;  // tells the rows apart
    }
    // The thread's own processor time: a busy machine does not count.
    const auto start = qx::kit::ThreadCpuTime();
    const std::vector<RVCDevice> sorted = DeviceRows(many, true);
    EXPECT_LT(qx::kit::ThreadCpuTime() - start, std::chrono::seconds(1));
    ASSERT_EQ(sorted.size(), many.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        ASSERT_LE(sorted[i - 1].defaultSourceAddress, sorted[i].defaultSourceAddress);
    }
    // Default 0 comes from i = 0, 256, 512, ...: the last of them first.
    EXPECT_EQ(sorted[0].timeLastSeen, 59904);
    EXPECT_EQ(sorted[1].timeLastSeen, 59648);

    const std::vector<RVCDevice> rows = {device(0x41, 0x40, true), device(0x41, 0x40, true),
                                         device(0x00, 0x40, true), device(0x41, 0x00, true)};
    EXPECT_EQ(ReselectRow(rows, 0x40, 0x41), 1u) << "the last of several matches";
    EXPECT_EQ(ReselectRow(rows, 0x40, 0x00), std::nullopt);
    EXPECT_EQ(ReselectRow(rows, 0x00, 0x41), std::nullopt);
    EXPECT_EQ(ReselectRow(rows, 0x40, 0x42), std::nullopt);
}

// ---- the adapter's identity ----

// An adapter conduit whose adapter a test pulls out, as a reader thread
// finds it gone.
class LosingConduit : public Conduit {
  public:
    using Conduit::Conduit;
    void Lose(const std::string& what) {
        if (ExchangeState(kConduitOpen, kConduitClosed)) {
            ReportLoss({"USB Error", what, kReplugRemedy, ""});
        }
    }
};

TEST_F(SchedulerTest, ALostAdapterIsSaidOnceUntilTheNextConnect) {
    LosingConduit adapter{*manager, settings.store()};
    ASSERT_TRUE(adapter.Open());
    transmitter->SetCurrent(adapter);
    Ticks(2);
    EXPECT_FALSE(scheduler->adapterLost());
    // The modules are told how the hub is on the bus, as each tick finds it.
    EXPECT_EQ(manager->BusLink(), rvc::HubLink::kOnBus);

    // A stop of the technician's own is no loss.
    adapter.Stop();
    Ticks(2);
    EXPECT_FALSE(scheduler->adapterLost());
    EXPECT_EQ(manager->BusLink(), rvc::HubLink::kNotConnected);
    ASSERT_TRUE(adapter.Open());

    adapter.Lose("USB-CAN adapter SIM00001 lost");
    Ticks(1);
    EXPECT_EQ(manager->BusLink(), rvc::HubLink::kAdapterLost);
    const AdapterLostNotice said = {
        "USB Error", "USB-CAN adapter SIM00001 lost: plug it in again and choose Connect > USB",
        "USB-CAN adapter SIM00001 lost.\r\nPlug it in again and choose Connect > USB."};
    EXPECT_EQ(scheduler->adapterLost(), said);
    EXPECT_EQ(scheduler->adapterLossCount(), 1u);
    // It stays said, once, through a disconnect, until a conduit opens.
    Ticks(40);
    transmitter->SetCurrent(*nullConduit);
    Ticks(2);
    EXPECT_EQ(scheduler->adapterLost(), said);
    // Disconnected since: a chosen disconnect, no longer the lost adapter.
    EXPECT_EQ(manager->BusLink(), rvc::HubLink::kNotConnected);
    EXPECT_EQ(scheduler->adapterLossCount(), 1u);
    ASSERT_TRUE(adapter.Open());
    transmitter->SetCurrent(adapter);
    Ticks(1);
    EXPECT_FALSE(scheduler->adapterLost());
    EXPECT_EQ(manager->BusLink(), rvc::HubLink::kOnBus);

    // Lost again: said again.
    adapter.Lose("USB-CAN adapter SIM00001 lost");
    Ticks(1);
    EXPECT_EQ(scheduler->adapterLost(), said);
    EXPECT_EQ(scheduler->adapterLossCount(), 2u);
}

// A conduit whose queue a test makes drop frames.
class DroppingConduit : public Conduit {
  public:
    using Conduit::Conduit;
    void Drop(std::uint64_t count) { CountUnsent(count); }
};

// Frames a conduit dropped unsent are said with their count, in the title
// while the conduit lasts and through its loss until the next connect, and
// once a housekeeping step as a line for standard error.
TEST_F(SchedulerTest, FramesDroppedUnsentAreSaidWithTheirCountUntilTheNextConnect) {
    DroppingConduit adapter{*manager, settings.store()};
    adapter.Drop(5);  // before it was chosen: not this connection's
    ASSERT_TRUE(adapter.Open());
    transmitter->SetCurrent(adapter);
    Ticks(2);
    EXPECT_FALSE(scheduler->unsentFrames());

    adapter.Drop(1);
    Ticks(1);
    EXPECT_EQ(scheduler->unsentFrames(), "1 frame dropped: not sent within 2 s");
    adapter.Drop(2);
    Ticks(1);
    EXPECT_EQ(scheduler->unsentFrames(), "3 frames dropped: not sent within 2 s");
    Ticks(HubScheduler::kHousekeepingEveryMs / HubScheduler::kTickMs);
    EXPECT_EQ(scheduler->TakeUnsentNews(),
              std::vector<std::string>{"3 frames dropped: not sent within 2 s"});
    Ticks(HubScheduler::kHousekeepingEveryMs / HubScheduler::kTickMs);
    EXPECT_EQ(scheduler->TakeUnsentNews(), std::vector<std::string>{}) << "said once a change";

    // The link ends with frames queued: they count too, and stay said
    // through the disconnect.
    adapter.Stop();
    adapter.Drop(4);
    Ticks(1);
    EXPECT_EQ(scheduler->unsentFrames(), "7 frames dropped: not sent within 2 s");
    transmitter->SetCurrent(*nullConduit);
    Ticks(2);
    EXPECT_EQ(scheduler->unsentFrames(), "7 frames dropped: not sent within 2 s");

    // The next connect starts afresh.
    ASSERT_TRUE(adapter.Open());
    transmitter->SetCurrent(adapter);
    Ticks(1);
    EXPECT_FALSE(scheduler->unsentFrames());
    adapter.Drop(1);
    Ticks(1);
    EXPECT_EQ(scheduler->unsentFrames(), "1 frame dropped: not sent within 2 s");
}

// The title puts the remedy after the loss: a loss told as a sentence of
// its own keeps no full stop before it.
TEST(AdapterLostText, JoinsTheLossAndItsRemedyAsOneLine) {
    const AdapterLostNotice refused =
        AdapterLostText({"Cirrovane Connection Error", "Cirrovane did not recognize the login.",
                         "check the user name and password, then choose Connect > Cloud", ""});
    EXPECT_EQ(refused.status,
              "Cirrovane did not recognize the login: check the user name and password, then "
              "choose Connect > Cloud");
    EXPECT_EQ(refused.box,
              "Cirrovane did not recognize the login.\r\nCheck the user name and password, then "
              "choose Connect > Cloud.");
}

TEST(HubStateTitle, SaysWhatHoldsTheModulesFramesBack) {
    using rvc::HubLink;
    using rvc::HubMute;
    struct Case {
        rvc::HubState state;
        std::string title;
    };
    const Case cases[] = {
        {{HubLink::kOnBus, HubMute::kTransmitNormally}, ""},
        {{HubLink::kNotConnected, HubMute::kTransmitNormally},
         "Not connected (Connect > USB or Cloud)"},
        // The lost adapter's own notice says that one.
        {{HubLink::kAdapterLost, HubMute::kTransmitNormally}, ""},
        {{HubLink::kOnBus, HubMute::kTransmitNothing}, "Transmit Nothing"},
        {{HubLink::kOnBus, HubMute::kHousekeepingOnly}, "Transmit Housekeeping Messages Only"},
        {{HubLink::kNotConnected, HubMute::kTransmitNothing},
         "Not connected (Connect > USB or Cloud) - Transmit Nothing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HubStateTitle(c.state), c.title);
    }
}

// What the bus service finds at its slot reaches the window through the
// tick: a trouble in the title until it is mended and once in a box, and
// every change once as a line for standard error.
TEST_F(SchedulerTest, AServerSlotThatProgramsCannotReachIsSaidOnceUntilMended) {
    const std::string folder = qx::platform::MailslotRoot().value_or("") + "/rvc";
    const std::string file = folder + "/rvcmanager";
    // Closed again however the test ends: other tests use the folder.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> closeAgain(
        &folder, [](const std::string* path) { ::chmod(path->c_str(), 0700); });
    auto check = [&] {
        manager->KeepServerSlot();
        Ticks(1);
    };
    check();
    EXPECT_FALSE(scheduler->slotTrouble());
    EXPECT_EQ(scheduler->TakeSlotNews(), std::vector<std::string>{});

    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    check();
    const SlotTroubleNotice said = {
        "Programs started now cannot reach Quexarion: " + folder +
            " is open to other users: close it with chmod 700 " + folder,
        "Programs started now cannot reach Quexarion: " + folder +
            " is open to other users.\r\nClose it with chmod 700 " + folder +
            ".\r\nThe programs already running are still served."};
    EXPECT_EQ(scheduler->slotTrouble(), said);
    EXPECT_EQ(scheduler->slotTroubleCount(), 1u);
    EXPECT_EQ(scheduler->TakeSlotNews(), std::vector<std::string>{said.status});
    // It stays said, once.
    for (int i = 0; i < 3; ++i) {
        check();
    }
    EXPECT_EQ(scheduler->slotTrouble(), said);
    EXPECT_EQ(scheduler->slotTroubleCount(), 1u);
    EXPECT_EQ(scheduler->TakeSlotNews(), std::vector<std::string>{});

    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    check();
    EXPECT_FALSE(scheduler->slotTrouble());
    EXPECT_EQ(scheduler->TakeSlotNews(),
              std::vector<std::string>{"Programs started now reach Quexarion again: mailslot " +
                                       file + " is in order"});

    // Removed and made again: said, nothing to show.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    check();
    EXPECT_FALSE(scheduler->slotTrouble());
    EXPECT_EQ(scheduler->TakeSlotNews(),
              std::vector<std::string>{"Mailslot " + file + " had been removed: made it again"});

    // In trouble again: a box again.
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    check();
    EXPECT_EQ(scheduler->slotTroubleCount(), 2u);
}

TEST_F(SchedulerTest, AProgramThatLosesFramesAtItsSlotIsNamedOnceWithItsCount) {
    // A module that takes in one record and leaves the rest in its slot.
    qx::platform::MailslotReader::Options tiny;
    tiny.maxQueuedMessages = 1;
    TestClient stalled("STALLED", tiny);
    Register(stalled);
    AddFilter(stalled, mailslot::kAddRawFilter, 0xFF);
    const std::string program = qx::platform::ProgramNameOf(::getpid());
    ASSERT_FALSE(program.empty());
    auto dropped = [&] {
        const auto drops = manager->Drops();
        return drops && drops->size() == 1 ? (*drops)[0].drops : 0;
    };
    auto flood = [&](std::uint64_t more) {
        const std::uint64_t before = dropped();
        for (int i = 0; i < 100000 && dropped() < before + more; ++i) {
            Frame(0x1FFB7, 0x42, {static_cast<std::uint8_t>(i)});
        }
        ASSERT_GE(dropped(), before + more);
    };

    OneHousekeepingStep();
    EXPECT_TRUE(scheduler->slotDropStatus().empty()) << "nothing dropped yet";
    EXPECT_TRUE(scheduler->TakeSlotDropBoxes().empty());

    flood(5);
    OneHousekeepingStep();
    const std::uint64_t first = dropped();
    const SlotDropNotice said = SlotDropText(program, "STALLED", first);
    EXPECT_EQ(said.status, program + ": " + std::to_string(first) + " frames dropped (slot full)");
    EXPECT_EQ(scheduler->slotDropStatus(), std::vector<std::string>{said.status});
    EXPECT_EQ(scheduler->TakeSlotDropBoxes(), std::vector<std::string>{said.box});
    EXPECT_NE(said.box.find(program + " reads the bus too slowly: " + std::to_string(first) +
                            " frames for it were dropped"),
              std::string::npos);

    // More drops: the count follows, the box is not shown again.
    flood(3);
    OneHousekeepingStep();
    EXPECT_EQ(scheduler->slotDropStatus(),
              std::vector<std::string>{SlotDropText(program, "STALLED", dropped()).status});
    EXPECT_TRUE(scheduler->TakeSlotDropBoxes().empty());

    // No more lost: the title no longer says it; nor once the program is gone.
    OneHousekeepingStep();
    EXPECT_TRUE(scheduler->slotDropStatus().empty());
    flood(1);
    OneHousekeepingStep();
    EXPECT_EQ(scheduler->slotDropStatus().size(), 1u);
    manager->RemoveClient(stalled.token);
    OneHousekeepingStep();
    EXPECT_TRUE(scheduler->slotDropStatus().empty());
    EXPECT_TRUE(scheduler->TakeSlotDropBoxes().empty());

    EXPECT_EQ(SlotDropText("", "KV2200TOOL123", 1).status,
              "The program on slot KV2200TOOL123: 1 frame dropped (slot full)");
}

TEST_F(SchedulerTest, BrokenFramesFromTheAdapterAreSaidAsTheyGrow) {
    OneHousekeepingStep();
    EXPECT_TRUE(scheduler->TakeAdapterNews().empty());
    EXPECT_FALSE(scheduler->refusedInput());
    conduit->CountRefusedIn(3);
    OneHousekeepingStep();
    EXPECT_EQ(scheduler->TakeAdapterNews(),
              std::vector<std::string>{
                  "Dropped 3 broken frame(s) from the adapter (3 since it was chosen)"});
    EXPECT_EQ(scheduler->refusedInput(), "Dropped 3 broken frame(s) from the adapter");
    OneHousekeepingStep();
    EXPECT_TRUE(scheduler->TakeAdapterNews().empty()) << "said once";
    EXPECT_EQ(scheduler->refusedInput(), "Dropped 3 broken frame(s) from the adapter")
        << "the title keeps the count";
    conduit->CountRefusedIn(2);
    OneHousekeepingStep();
    EXPECT_EQ(scheduler->refusedInput(), "Dropped 5 broken frame(s) from the adapter");
}

class IdentityWatchTest : public SchedulerTest {
  protected:
    // The adapter is open, so the modules hear nothing of the hub's state.
    IdentityWatchTest() {
        adapter.Open();
        transmitter->SetCurrent(adapter);
    }
    ~IdentityWatchTest() override {
        transmitter->SetCurrent(*conduit);
        for (pid_t pid : started_) {
            qx::platform::StopProcessGroup(pid, 0);
        }
    }

    // One housekeeping step with the adapter showing `identity`.
    void SeeIdentity(const std::string& identity) {
        adapter.SetIdentity(identity);
        Ticks(18);
    }
    // A started module program, recorded as the launcher records it.
    pid_t StartProgram() {
        const std::string record = scratch / ("record" + std::to_string(started_.size()));
        qx::kit::ScopedEnv out("QX_HELPER_OUT", record);
        qx::platform::StartedProgram started = qx::platform::StartProgram(QX_PROCESS_HELPER, "");
        EXPECT_TRUE(started.ok) << started.error;
        started_.push_back(started.pid);
        killer.Add("helper.exe", started.pid);
        EXPECT_TRUE(qx::kit::WaitUntil([&] { return std::filesystem::exists(record); }));
        return started.pid;
    }
    static bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 && !Zombie(pid); }
    static bool Zombie(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
    }
    IdentityConduit adapter{*manager, settings.store()};
    qx::kit::ScratchDir scratch;

  private:
    std::vector<pid_t> started_;
};

TEST_F(IdentityWatchTest, ReconnectingTheSameAdapterChangesNothing) {
    auto module = Register("IDSAME");
    AddFilter(*module, mailslot::kAddSAFilter, 0x41);
    const pid_t program = StartProgram();
    for (const char* identity : {"NOTFOUND", "ZT000042", "NOTFOUND", "ZT000042"}) {
        SeeIdentity(identity);
    }
    EXPECT_EQ(scheduler->lastIdentity(), "ZT000042");
    EXPECT_EQ(manager->ClientCount(), 1u);
    EXPECT_EQ(module->Waiting(), 0u);
    EXPECT_TRUE(Alive(program));
}

TEST_F(IdentityWatchTest, AnotherAdapterStopsStartedProgramsAndDropsEveryModule) {
    auto first = Register("IDONE");
    AddFilter(*first, mailslot::kAddSAFilter, 0x41);
    AddFilter(*first, mailslot::kAddPGNFilter, 0x1FFB7);
    auto second = Register("IDTWO");
    const pid_t program = StartProgram();
    SeeIdentity("SIM00001");
    EXPECT_TRUE(Alive(program));

    SeeIdentity("ZT000042");
    EXPECT_EQ(scheduler->lastIdentity(), "ZT000042");
    // The programs are stopped, then the modules dropped, in the background.
    EXPECT_TRUE(qx::kit::WaitUntil([&] { return manager->ClientCount() == 0u; }));
    EXPECT_FALSE(Alive(program));
    // Only the filters' removal notices: no "unregistered" answer.
    const auto notice = mailslot::EncodeAddressFilterReply(mailslot::kRemoveSAFilter, 0x41);
    const auto pgnNotice = mailslot::EncodePgnFilterReply(mailslot::kRemovePGNFilter, 0x1FFB7);
    // The slot's reader may still be delivering the second notice.
    EXPECT_TRUE(qx::kit::WaitUntil([&] { return first->Waiting() >= 2u; }));
    EXPECT_EQ(first->TakeAll(), (std::vector<Bytes>{Bytes(notice.begin(), notice.end()),
                                                    Bytes(pgnNotice.begin(), pgnNotice.end())}));
    EXPECT_TRUE(second->TakeAll().empty());
}

TEST_F(IdentityWatchTest, WithoutARegisteredModuleStartedProgramsAreLeftRunning) {
    const pid_t program = StartProgram();
    SeeIdentity("SIM00001");
    SeeIdentity("SIM00002");
    EXPECT_EQ(scheduler->lastIdentity(), "SIM00002");
    EXPECT_TRUE(Alive(program));
}

}  // namespace

}  // namespace qx::hub
