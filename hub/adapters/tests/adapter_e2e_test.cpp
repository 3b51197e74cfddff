// End to end through each adapter: a simulated vehicle behind a simulated
// adapter on a pseudo-terminal, found through its environment setting as
// real hardware would be; the bus service in-process on real mailslots; a
// module registered over them.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

#include "hub/adapters/apox_conduit.h"
#include "hub/adapters/tests/adapter_fixture.h"
#include "hub/adapters/zt_series_conduit.h"
#include "rvc/j1939.h"
#include "sim/segment.h"
#include "sim/usb_can.h"
#include "sim/vehicle.h"
#include "sim/zt.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;
using qx::sim::CanFrame;
using qx::sim::Vehicle;

// The two adapter kinds each end-to-end test runs against.
enum class Kind { UsbCan, ZtSeries };

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::UsbCan ? "UsbCan" : "ZtSeries";
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Each test gets a simulated segment carrying a vehicle, a recorder of the bus, one simulated
// adapter on a pseudo-terminal, and the hub conduit for that adapter kind.
class AdapterEndToEnd : public AdapterTest, public ::testing::WithParamInterface<Kind> {
  protected:
    AdapterEndToEnd() {
        // Every frame the segment carries is kept with the segment's time. The mutex guards it
        // because TimesOf reads the list from the test thread.
        segment.SetMonitor([this](const CanFrame& frame, std::uint64_t nowMs) {
            std::lock_guard<std::mutex> lock(carriedMutex_);
            carried_.push_back({frame, nowMs});
        });
        vehicle = std::make_unique<Vehicle>(segment);
        segment.Attach(bus);
        if (GetParam() == Kind::UsbCan) {
            adapter = std::make_unique<qx::sim::UsbCanAdapter>();
            hubConduit = std::make_unique<ApoxConduit>(*manager, console, notifier, adapterSettings,
                                                       settings.store());
        } else {
            adapter = std::make_unique<qx::sim::ZtAdapter>();
            hubConduit = std::make_unique<ZTSeriesConduit>(*manager, console, notifier,
                                                           adapterSettings, settings.store());
        }
        // Plugged before the adapter joins the segment, so the environment setting already names
        // the device when a test opens the conduit.
        Plug();
        segment.Attach(*adapter);
        segment.Start();
    }
    ~AdapterEndToEnd() override {
        // Frame sources first, then the transmit path's conduit.
        hubConduit->Stop();
        // The transmit path is pointed back at the fixture's conduit before hubConduit is freed,
        // so no sender is left holding a freed conduit.
        transmitter->SetCurrent(*conduit);
        hubConduit.reset();
        segment.Stop();
        segment.Detach(*adapter);
    }

    // Plugs the adapter in (a new device each time) and points the hub's
    // setting at it.
    void Plug() {
        // Each Plug makes a new device.
        ASSERT_TRUE(adapter->Plug());
        if (GetParam() == Kind::UsbCan) {
            // emplace destroys any earlier ScopedEnv before setting the entry for the new device.
            env.emplace("QX_FTDI_DEVICES",
                        static_cast<qx::sim::UsbCanAdapter&>(*adapter).FtdiEntry());
        } else {
            env.emplace("QX_SERIAL_PORTS", adapter->devicePath());
        }
    }
    void Connect() {
        // Opened before it becomes current, so module transmissions only ever reach an opened
        // conduit.
        ASSERT_TRUE(hubConduit->Open());
        transmitter->SetCurrent(*hubConduit);
    }
    const char* ReaderName() const {
        // Reader thread names, used to check that the threads end after a loss or a stop.
        return GetParam() == Kind::UsbCan ? "qx-usbcan-read" : "qx-zt-read";
    }
    // The segment's times of the frames with this identifier.
    std::vector<std::uint32_t> TimesOf(std::uint32_t id) {
        std::lock_guard<std::mutex> lock(carriedMutex_);
        std::vector<std::uint32_t> times;
        for (const auto& [frame, nowMs] : carried_) {
            if (frame.id == id) {
                times.push_back(static_cast<std::uint32_t>(nowMs));
            }
        }
        return times;
    }
    // What the hub put on the bus (frames from its own address).
    std::vector<std::string> FromHub() {
        std::vector<std::string> out;
        for (const CanFrame& frame : bus.frames()) {
            // Keeps only frames whose source is the hub's address: the F9 in every expected line
            // below.
            if (j1939::SourceOf(frame.id) == j1939::kHubAddress) {
                out.push_back(qx::sim::test::FrameText(frame));
            }
        }
        return out;
    }

    qx::sim::Segment segment;
    std::unique_ptr<Vehicle> vehicle;
    qx::sim::test::Recorder bus;
    std::unique_ptr<qx::sim::PtyAdapter> adapter;
    std::optional<ScopedEnv> env;
    std::unique_ptr<Conduit> hubConduit;

  private:
    std::mutex carriedMutex_;
    std::vector<std::pair<CanFrame, std::uint64_t>> carried_;
};

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterEndToEnd, ::testing::Values(Kind::UsbCan, Kind::ZtSeries),
                         KindName);

TEST_P(AdapterEndToEnd, NodesReachTheModuleCookedAndRaw) {
    auto module = Listen("E2EFRAMES");
    RecordLog log(*module);
    Connect();
    EXPECT_EQ(HubRecordInjections(), 1);

    // Device index 1 is taken as the inverter, and the assertion holds the test to that.
    const Vehicle::Device& inverter = Vehicle::Devices()[1];
    ASSERT_EQ(inverter.address, Vehicle::kInverter);
    ASSERT_TRUE(log.WaitUntil([&](RecordLog& l) {
        return l.FindRaw(inverter.statusDgn, inverter.address) &&
               l.FindCooked(inverter.statusDgn, inverter.address) &&
               l.FindCooked(j1939::kDgnDmRv, Vehicle::kGeneratorStart) &&
               l.FindCooked(j1939::kDgnDmRv, Vehicle::kTankSystem);
    }));
    const rvc::CookedFrameRecord cooked = *log.FindCooked(inverter.statusDgn, inverter.address);
    EXPECT_EQ(DataOf(cooked), inverter.status);
    const rvc::RawFrameRecord raw = *log.FindRaw(inverter.statusDgn, inverter.address);
    EXPECT_EQ(DataOf(raw), inverter.status);
    // The simulated inverter sends its status at priority 6, the same value used to build `id`
    // below.
    EXPECT_EQ(raw.priority, 6);
    EXPECT_EQ(raw.flag, 0);
    // The adapter stamps each frame with its own clock: the segment's time.
    const std::uint32_t id = j1939::MakeId(6, inverter.statusDgn, inverter.address);
    const std::vector<std::uint32_t> times = TimesOf(id);
    // The raw record's stamp must match a time the segment actually carried that frame, proving
    // the adapter stamps frames with the bus clock.
    EXPECT_NE(std::find(times.begin(), times.end(), raw.timestamp), times.end())
        << "time stamp " << raw.timestamp;
    // A zero stamp would look like an echo from Transmit, not a frame stamped by the adapter.
    EXPECT_NE(raw.timestamp, 0u);
}

TEST_P(AdapterEndToEnd, ModuleTransmissionsReachTheBus) {
    Connect();
    auto module = Register("E2ETX");
    Request(*module, mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{0x01, 0x02, 0x03}));
    // Sent from address 0x80, so FromHub skips it; it is looked for among all bus texts instead.
    Request(*module, mailslot::EncodeSendFromAddress(0x80, 0x1FF9C, 3, Bytes{0xAA}));
    // 20 bytes: a broadcast announce and three data packets (0x10 among
    // the data, which the USB-CAN link doubles on the wire).
    Request(*module, mailslot::EncodeSendFrame(0x1FEDA, 6, Sequence(20)));
    // Five frames: the 3-byte frame, the announce and three data packets. The SendFromAddress
    // frame does not count here.
    ASSERT_TRUE(WaitFor([&] { return FromHub().size() >= 5; }, 5000ms));
    EXPECT_EQ(FromHub(), (std::vector<std::string>{
                             "19FEDAF9#01 02 03",
                             "18ECFFF9#20 14 00 03 FF DA FE 01",
                             "18EBFFF9#01 01 02 03 04 05 06 07",
                             "18EBFFF9#02 08 09 0A 0B 0C 0D 0E",
                             "18EBFFF9#03 0F 10 11 12 13 14 FF",
                         }));
    std::vector<std::string> all = bus.texts();
    EXPECT_NE(std::find(all.begin(), all.end(), "0DFF9C80#AA"), all.end());
}

TEST_P(AdapterEndToEnd, ProductIdentificationReachesTheModuleWhole) {
    Connect();
    auto module = Register("E2EPID");
    AddFilter(*module, mailslot::kAddSAFilter, Vehicle::kGeneratorStart);
    RecordLog log(*module);
    const Bytes productId = ToBytes(Vehicle::Devices()[0].productId);
    // Answered by broadcast announce, then by request-to-send to the hub,
    // which must answer clear-to-send through the adapter.
    for (bool directed : {false, true}) {
        vehicle->identity(Vehicle::kGeneratorStart).SetDirectedAnswers(directed);
        log.Clear();
        Request(*module, mailslot::EncodeSendFrame(j1939::kDgnRequest + Vehicle::kGeneratorStart, 6,
                                                   Bytes{0xEB, 0xFE, 0x00}));
        ASSERT_TRUE(log.WaitUntil([](RecordLog& l) {
            return l.FindCooked(j1939::kDgnProductId, Vehicle::kGeneratorStart).has_value();
        })) << (directed ? "directed" : "broadcast");
        EXPECT_EQ(DataOf(*log.FindCooked(j1939::kDgnProductId, Vehicle::kGeneratorStart)),
                  productId);
        for (const rvc::CookedFrameRecord& cooked : log.Cooked()) {
            // Masking off the low byte drops the destination address, so transport frames to any
            // address are caught.
            const std::uint32_t group = cooked.dgn & 0x1FF00;
            EXPECT_TRUE(group != j1939::kDgnTpConnection && group != j1939::kDgnTpData)
                << "transport frames never reach a cooked filter";
        }
    }
    bool clearToSend = false;
    // Looks for a clear-to-send from the hub addressed to the generator-start node, sent during
    // the directed round.
    for (const CanFrame& frame : bus.frames()) {
        clearToSend = clearToSend || (j1939::SourceOf(frame.id) == j1939::kHubAddress &&
                                      j1939::DgnOf(frame.id) ==
                                          j1939::kDgnTpConnection + Vehicle::kGeneratorStart &&
                                      frame.data[0] == j1939::kTpClearToSend);
    }
    EXPECT_TRUE(clearToSend);
}

TEST_P(AdapterEndToEnd, UnpluggingLeavesTheHubRunningAndSaysSo) {
    auto module = Listen("E2ELOST");
    RecordLog log(*module);
    Connect();
    ASSERT_TRUE(log.WaitUntil([](RecordLog& l) { return !l.Raw().empty(); }));
    const std::string device = adapter->devicePath();
    const int clears = DeviceListClears();
    Console();

    // Unplugging is what makes the reader thread see the loss.
    adapter->Unplug();
    // The state turns first; the tables' reset and the report follow it.
    ASSERT_TRUE(WaitFor(
        [&] { return hubConduit->GetState() == kConduitClosed && hubConduit->losses() > 0; },
        5000ms));
    // The USB-CAN line names the adapter's serial; the ZT-series line names the device path
    // captured before the unplug.
    const std::string lost = GetParam() == Kind::UsbCan
                                 ? "USB-CAN adapter SIM00001 lost\r\n"
                                 : "ZT-series adapter on " + device + " lost\r\n";
    EXPECT_EQ(Console(), lost);
    // The window is told too, with its box caption: once.
    EXPECT_EQ(hubConduit->losses(), 1u);
    EXPECT_EQ(hubConduit->lastLoss().text + "\r\n", lost);
    EXPECT_EQ(hubConduit->lastLoss().caption,
              GetParam() == Kind::UsbCan ? "USB Error" : "ZTseries Error");
    EXPECT_EQ(DeviceListClears(), clears + 1) << "the tables reset as at a stop";
    EXPECT_TRUE(WaitFor([&] {
        return ThreadsNamed(ReaderName()) == 0 && ThreadsNamed("qx-zt-write") == 0;
    })) << "the threads end instead of spinning on a dead port";
    // The loss goes to the console and to lastLoss; the reader thread itself shows no message box.
    EXPECT_TRUE(notifier.Take().empty()) << "no box from a reader thread";

    // The hub goes on: transmissions are dropped, modules are served.
    Request(*module, mailslot::EncodeSendFrame(0x1FEDA, 6, Sequence(20)));
    // A simulated receive still reaches the module's cooked filter with the adapter gone.
    Request(*module, mailslot::EncodeSimulateReceive(0x1FFB7, 0x48, Bytes{0x00, 0x02}));
    log.Clear();
    ASSERT_TRUE(
        log.WaitUntil([](RecordLog& l) { return l.FindCooked(0x1FFB7, 0x48).has_value(); }));

    // Plugged in again: the technician's reconnect finds it.
    Plug();
    // The base Reopen would just reopen; the adapter conduit has to find the newly plugged device.
    ASSERT_TRUE(hubConduit->Reopen());
    EXPECT_EQ(hubConduit->GetState(), kConduitOpen);
    log.Clear();
    ASSERT_TRUE(log.WaitUntil([](RecordLog& l) { return !l.Raw().empty(); }));

    hubConduit->Stop();
    // The USB-CAN link's close exchange ends beside the caller.
    EXPECT_TRUE(WaitFor([&] { return ThreadsNamed(ReaderName()) == 0; }));
    EXPECT_EQ(ThreadsNamed("qx-zt-write"), 0);
    EXPECT_NE(Register("E2EAGAIN")->token, 0u) << "the hub still takes registrations";
}

// The ZT-series adapter with no room (its bus cable off), then unplugged
// and plugged back: what was asked for before never reaches the bus.
class NoRoomEndToEnd : public AdapterEndToEnd {};

// Only the ZT-series adapter can be given the no-credits fault.
INSTANTIATE_TEST_SUITE_P(Adapters, NoRoomEndToEnd, ::testing::Values(Kind::ZtSeries), KindName);

TEST_P(NoRoomEndToEnd, NothingAskedBeforeAReplugGoesOutAfterIt) {
    auto& zt = static_cast<qx::sim::ZtAdapter&>(*adapter);
    // With no credits the adapter takes nothing, so the first frame stays queued in the conduit.
    zt.SetFaults(qx::sim::ZtDevice::kNoCredits);
    Connect();
    transmitter->SendFromHub(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{0xDE, 0xAD}));

    adapter->Unplug();
    ASSERT_TRUE(WaitFor([&] { return hubConduit->GetState() == kConduitClosed; }, 5000ms));
    // The queued frame is dropped when the link is lost, and counted as unsent.
    EXPECT_EQ(hubConduit->unsentFrames(), 1u) << "the held frame is dropped and counted";

    zt.SetFaults(0);
    Plug();
    ASSERT_TRUE(hubConduit->Reopen());
    transmitter->SendFromHub(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{0x01}));
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> sent = FromHub();
            return std::find(sent.begin(), sent.end(), "19FEDAF9#01") != sent.end();
        },
        5000ms));
    // Only the frame sent after the replug ever leaves the hub; the 0xDE 0xAD frame asked for
    // earlier never appears.
    EXPECT_EQ(FromHub(), std::vector<std::string>{"19FEDAF9#01"});
}

}  // namespace

}  // namespace qx::hub
