// The USB-CAN conduit against simulated and scripted adapters on the
// simulator's pseudo-terminals, through the system FTDI driver; a thin
// wrapper around it stands in where a driver call has to fail.
#include "hub/adapters/apox_conduit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "hub/adapters/tests/adapter_fixture.h"
#include "platform/serial.h"
#include "sim/segment.h"
#include "sim/usb_can.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::Hex;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;
using qx::platform::FT_OK;
using qx::platform::FtHandle;
using qx::platform::FtStatus;
using Box = RecordingNotifier::Box;

// Payload bytes as the scripted adapter keeps them.
std::string Wire(std::initializer_list<std::uint8_t> bytes) {
    // Each listed byte becomes one char, so the result compares equal to a unit the scripted
    // adapter cut from the port; Wire({0x00, 0xD2}), for example, is the two-byte start command
    // that StartCounter counts.
    return std::string(bytes.begin(), bytes.end());
}

// The box expected whenever the handshake ends without the adapter ready. The "silent" and
// odd-state rows expect it last, after their more specific box.
const Box kFault{"USB Error",
                 "Tool Firmware Fault.\n\rUnplug the adapter, plug it back in, and try again."};

// The system driver, with calls that can be made to fail and a record of
// the configuration calls.
class FaultyDriver : public qx::platform::FtdiDriver {
  public:
    // A status set in listNumber is returned before anything else, and count is left untouched.
    // noDevices instead reports zero devices with FT_OK, so the two rows in SearchAndOpenFailures
    // expect different boxes for "listing fails" and "no device at all".
    FtStatus ListNumber(std::uint32_t* count) override {
        if (listNumber != FT_OK) {
            return listNumber;
        }
        if (noDevices) {
            *count = 0;
            return FT_OK;
        }
        return system_.ListNumber(count);
    }
    // A forced status replaces the system call entirely, so descriptions is never filled. The
    // listing before it still succeeds, which is what separates this row from the listing failure.
    FtStatus ListDescriptions(std::vector<std::string>* descriptions) override {
        return listDescriptions != FT_OK ? listDescriptions
                                         : system_.ListDescriptions(descriptions);
    }
    // These calls pass straight to the system driver and are not noted; TakeCalls lists only the
    // configuration calls.
    FtStatus SerialByIndex(std::uint32_t index, std::string* serial) override {
        return system_.SerialByIndex(index, serial);
    }
    FtStatus OpenBySerial(const std::string& serial, FtHandle* handle) override {
        return system_.OpenBySerial(serial, handle);
    }
    FtStatus ResetDevice(FtHandle handle) override {
        // Each configuration call is noted before it is forwarded, so TakeCalls shows the
        // conduit's order of calls whatever the system driver answers.
        Note("ResetDevice");
        return system_.ResetDevice(handle);
    }
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override {
        Note("Purge " + std::to_string(mask));
        return system_.Purge(handle, mask);
    }
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        Note("SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
        return system_.SetTimeouts(handle, readMs, writeMs);
    }
    FtStatus SetUSBParameters(FtHandle handle, std::uint32_t in, std::uint32_t out) override {
        Note("SetUSBParameters " + std::to_string(in) + " " + std::to_string(out));
        // The system call still runs, and is still noted, before the forced status replaces its
        // result. The port is configured as usual but the conduit sees a failure, which leaves it
        // failed with its link kept.
        FtStatus status = system_.SetUSBParameters(handle, in, out);
        return usbParameters != FT_OK ? usbParameters : status;
    }
    FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask,
                                  qx::platform::AutoResetEvent* event) override {
        return system_.SetEventNotification(handle, mask, event);
    }
    FtStatus GetStatus(FtHandle handle, std::uint32_t* rx, std::uint32_t* tx,
                       std::uint32_t* events) override {
        return system_.GetStatus(handle, rx, tx, events);
    }
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t* read) override {
        return system_.Read(handle, buffer, count, read);
    }
    FtStatus Write(FtHandle handle, const void* data, std::uint32_t count,
                   std::uint32_t* written) override {
        return system_.Write(handle, data, count, written);
    }
    FtStatus Close(FtHandle handle) override { return system_.Close(handle); }

    // Returns the calls and empties the list, so each check sees only the calls since the previous
    // take; the same mutex as Note covers both.
    std::vector<std::string> TakeCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(calls_, {});
    }

    // FT_OK or false means pass-through; SearchAndOpenFailures puts all four back before each
    // row's arrangement.
    FtStatus listNumber = FT_OK;
    bool noDevices = false;
    FtStatus listDescriptions = FT_OK;
    FtStatus usbParameters = FT_OK;

  private:
    void Note(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Bound once to the process's system driver; every call that is not forced goes there.
    qx::platform::FtdiDriver& system_ = qx::platform::SystemFtdiDriver();
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A conduit whose single-frame send the test may call directly.
class OpenApoxConduit : public ApoxConduit {
  public:
    using ApoxConduit::ApoxConduit;
    using ApoxConduit::SendFrame;
};

// A scripted adapter that starts not ready and becomes ready after
// `startsNeeded` start commands; it counts them. Each state query it
// answers moves `clock` (when given) on by `queryMs`.
struct StartCounter {
    // clock and queryMs only matter for state queries; with no clock, the counter only decides
    // ready or not.
    explicit StartCounter(int needed, qx::platform::FakeClock* clock = nullptr,
                          std::uint64_t queryMs = 0)
        : startsNeeded(needed), clock_(clock), queryMs_(queryMs) {}
    // The answer captures this, so the counter must outlive the device holding the answer.
    // ReadyHandshake declares the counter before the device, so the device and its port thread go
    // first.
    ScriptedDevice::Answer Answer() {
        return [this](const std::string& payload) {
            // A start command is only counted and gets no reply. The adapter shows its readiness
            // only through the later state queries.
            if (payload == Wire({0x00, 0xD2})) {
                ++starts;
                return std::string();
            }
            // Each state query moves the fake clock on before it is answered, so the conduit's
            // time bound runs out after a fixed number of queries, however slowly the machine
            // runs.
            if (clock_ != nullptr && payload == Wire({0x00, 0x80})) {
                clock_->AdvanceMs(queryMs_);
            }
            // With startsNeeded 3, queries after zero, one or two starts read 0x55, and from the
            // third start on they read 0xCC.
            const std::uint8_t state = starts >= startsNeeded ? 0xCC : 0x55;
            return ScriptedUsbCan::ReadyIn(state)(payload);
        };
    }
    const int startsNeeded;
    // Incremented on the port's thread, where answers run.
    std::atomic<int> starts{0};

  private:
    qx::platform::FakeClock* clock_;
    const std::uint64_t queryMs_;
};

// Counts exact matches among the units cut so far; Forget on the device resets what this sees.
std::size_t CountPayload(ScriptedDevice& device, const std::string& payload) {
    std::vector<std::string> units = device.Units();
    return static_cast<std::size_t>(std::count(units.begin(), units.end(), payload));
}

class ApoxConduitTest : public AdapterTest {
  protected:
    // The conduit is destroyed before anything else the fixture holds, because it was built on the
    // driver, the clock and the base's manager, console, notifier and settings.
    ~ApoxConduitTest() override { conduit.reset(); }
    ConduitState State() { return conduit->GetState(); }

    FaultyDriver driver;
    qx::platform::FakeClock clock;
    // Tests put the adapters' entries here before an open, as ';'-separated
    // "description|serial|path" strings like FtdiEntry builds. It starts empty, so no adapter is
    // found until a test sets it.
    ScopedEnv devices{"QX_FTDI_DEVICES", ""};
    std::unique_ptr<OpenApoxConduit> conduit = std::make_unique<OpenApoxConduit>(
        *manager, console, notifier, adapterSettings, settings.store(), driver);
};

// Each row arranges one failure on a cleared setup and checks the single box, the state and the
// identity the failed open leaves behind.
TEST_F(ApoxConduitTest, SearchAndOpenFailures) {
    ScriptedUsbCan device("FAIL0001");
    std::unique_ptr<qx::platform::SerialPort> holder;
    struct Row {
        const char* what;
        std::function<void()> arrange;
        Box box;
        ConduitState state;
        const char* identity;
    };
    const std::vector<Row> rows = {
        {"listing fails",
         [&] { driver.listNumber = qx::platform::FT_IO_ERROR; },
         {"USB Error", "[4] Cannot Find Adapter"},
         kConduitClosed,
         "NOTFOUND"},
        {"no device at all",
         [&] { driver.noDevices = true; },
         {"USB Error", "[2] Cannot Find Adapter"},
         kConduitClosed,
         "NOTFOUND"},
        {"descriptions cannot be read",
         [&] {
             // The device is listed and counted, so only the reading of descriptions fails.
             devices.Set(device.FtdiEntry());
             driver.listDescriptions = qx::platform::FT_OTHER_ERROR;
         },
         {"USB Error", "[0] Cannot Find Adapter"},
         kConduitClosed,
         "NOTFOUND"},
        {"no description begins USB-CAN",
         [&] { devices.Set("CAN-USB|X1|/dev/null;usb-can|X2|/dev/null;USB-CA|X3|/dev/null"); },
         {"USB Error", "[0] Cannot Find Adapter"},
         kConduitClosed,
         "NOTFOUND"},
        {"the adapter is in use",
         [&] {
             // The test holds the adapter's pseudo-terminal itself, so the adapter is found, and
             // its serial becomes the identity, but it cannot be initialized.
             devices.Set(device.FtdiEntry());
             holder = qx::platform::SerialPort::Open(device.path());
         },
         {"USB Error", "[3] Cannot Initialize Adapter"},
         kConduitFailed,
         "FAIL0001"},
        {"the USB parameters are refused",
         [&] {
             devices.Set(device.FtdiEntry());
             driver.usbParameters = qx::platform::FT_IO_ERROR;
         },
         {"USB Error", "[4] Cannot Initialize Adapter"},
         kConduitFailed,
         "FAIL0001"},
    };
    // Every switch, the held port and the device list are put back first, so one row's arrangement
    // never leaks into the next.
    for (const Row& row : rows) {
        driver.listNumber = FT_OK;
        driver.noDevices = false;
        driver.listDescriptions = FT_OK;
        driver.usbParameters = FT_OK;
        holder.reset();
        devices.Set("");
        row.arrange();
        EXPECT_FALSE(conduit->Open()) << row.what;
        EXPECT_EQ(notifier.Take(), std::vector<Box>{row.box}) << row.what;
        EXPECT_EQ(State(), row.state) << row.what;
        EXPECT_EQ(conduit->GetIdentity(), row.identity) << row.what;
        // A stop closes even a failed conduit. The wait that follows covers a reader that a failed
        // open left running.
        conduit->Stop();
        EXPECT_EQ(State(), kConduitClosed);
        EXPECT_TRUE(WaitFor([] { return ThreadsNamed("qx-usbcan-read") == 0; })) << row.what;
    }
}

TEST_F(ApoxConduitTest, AdapterReadyAtOnce) {
    ScriptedUsbCan device("READY001");
    devices.Set(device.FtdiEntry());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(conduit->Open());
    // The open is expected to take at least 250 ms even for an adapter that is ready at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(State(), kConduitOpen);
    EXPECT_EQ(conduit->GetIdentity(), "READY001");
    EXPECT_TRUE(notifier.Take().empty());
    // The configuration calls must come in exactly this order, with the same purge before and
    // after the timeouts and USB parameters.
    EXPECT_EQ(driver.TakeCalls(),
              (std::vector<std::string>{"ResetDevice", "Purge 3", "SetTimeouts 378 128",
                                        "SetUSBParameters 2048 2048", "Purge 3"}));
    std::vector<std::string> payloads;
    for (const std::string& unit : device.Units()) {
        payloads.push_back(Hex(unit));
    }
    // Two state queries and the bit-rate command for the fixture's rate setting, with no start
    // command in between.
    EXPECT_EQ(payloads, (std::vector<std::string>{"00 80", "00 80", "00 B2"}))
        << "no start command for a ready adapter";
    EXPECT_EQ(DeviceListClears(), 1) << "the open resets the tables";
    EXPECT_EQ(HubRecordInjections(), 1);
}

TEST_F(ApoxConduitTest, ReadyHandshake) {
    // The handshake's bound is time on the conduit's clock, which each
    // state query moves on: a slow adapter, or a slow machine, does not
    // stretch it.
    constexpr std::uint64_t kQueryMs = 100;
    // Rebuilt on the fake clock, so the handshake's bound counts the clock moves each state query
    // makes rather than wall time.
    conduit = std::make_unique<OpenApoxConduit>(*manager, console, notifier, adapterSettings,
                                                settings.store(), driver, clock);
    // Two queries a try; the start before the tries and one in each.
    constexpr int kTriesInTime = static_cast<int>(ApoxConduit::kReadyWaitMs / (2 * kQueryMs));
    struct Row {
        const char* what;
        int startsNeeded;  // -1: the adapter answers no state query
        // A nonzero oddState replaces the counter's answer with one that always reports that
        // state, so no start ever counts.
        std::uint8_t oddState;
        std::vector<Box> boxes;
        ConduitState state;
        int starts;
    } rows[] = {
        {"ready after one start", 1, 0, {}, kConduitOpen, 1},
        {"ready after three", 3, 0, {}, kConduitOpen, 3},
        {"ready in the last try", kTriesInTime + 1, 0, {}, kConduitOpen, kTriesInTime + 1},
        {"never ready", 1000, 0, {kFault}, kConduitFailed, 1 + kTriesInTime},
        {"silent", -1, 0, {{"USB Error", "Tool Not Responding."}, kFault}, kConduitFailed, 0},
        {"a state of neither kind",
         0,
         0x42,
         {{"USB Error", "Cannot Read Tool State."}, kFault},
         kConduitFailed,
         0},
    };
    for (const Row& row : rows) {
        // The counter is declared before the device, so it outlives the port thread that calls its
        // answer.
        StartCounter counter(row.startsNeeded, &clock, kQueryMs);
        ScriptedDevice::Answer answer = counter.Answer();
        // The silent row answers nothing at all, so the conduit never gets a state and sends no
        // start command.
        if (row.startsNeeded < 0) {
            answer = [](const std::string&) { return std::string(); };
        } else if (row.oddState != 0) {
            answer = ScriptedUsbCan::ReadyIn(row.oddState);
        }
        ScriptedUsbCan device("SHAKE001", answer);
        devices.Set(device.FtdiEntry());
        EXPECT_EQ(conduit->Open(), row.state == kConduitOpen) << row.what;
        EXPECT_EQ(notifier.Take(), row.boxes) << row.what;
        EXPECT_EQ(State(), row.state) << row.what;
        EXPECT_EQ(CountPayload(device, Wire({0x00, 0xD2})), static_cast<std::size_t>(row.starts))
            << row.what;
        // Stopped while this row's device still exists, before the device's destructor unplugs it.
        conduit->Stop();
    }
}

// An adapter whose start-up failed keeps its link (and its identity) until
// the next open or stop, but what it sends is no longer the bus's: no frame
// of it reaches a module or the device list.
TEST_F(ApoxConduitTest, AnAdapterWhoseStartUpFailedFeedsNothing) {
    auto module = Listen("USBFAILED");
    RecordLog log(*module);
    // State 0x42 is neither of the two states StartCounter uses, so the open fails as in the
    // handshake's odd-state row, but the link stays.
    ScriptedUsbCan device("MUTE0001", ScriptedUsbCan::ReadyIn(0x42));
    devices.Set(device.FtdiEntry());
    EXPECT_FALSE(conduit->Open());
    ASSERT_EQ(State(), kConduitFailed);
    // The failure's boxes are not what this test checks.
    notifier.Take();
    const std::string record =
        Wire({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42});
    // The adapter sends a frame unprompted, framed the way the adapter's own replies are.
    device.Send(qx::sim::usbcan::Frame(record));
    // The same frame from an open adapter arrives well within this.
    EXPECT_FALSE(log.WaitUntil([](RecordLog& l) { return !l.Raw().empty(); }, 500ms));
    conduit->Stop();
}

TEST_F(ApoxConduitTest, BitRateCommand) {
    struct Row {
        std::int32_t setting;
        std::uint8_t command;
    } rows[] = {{AdapterSettings::kRate250k, 0xB2},
                {AdapterSettings::kRate500k, 0xB1},
                // Values the window never stores: the adapter's own indexes, or out of range.
                {0, 0xB0},
                {3, 0xB3},
                {7, 0xB2},
                {-1, 0xB2}};
    ScriptedUsbCan device("RATE0001");
    devices.Set(device.FtdiEntry());
    // The same device serves every row, and each open comes while the previous one is still in
    // place. Forget lets the count see only this open's payloads, so exactly one rate command per
    // open is checked.
    for (const Row& row : rows) {
        adapterSettings.apoxBaudRate.Set(row.setting);
        device.Forget();
        ASSERT_TRUE(conduit->Open());
        EXPECT_EQ(CountPayload(device, Wire({0x00, row.command})), 1u) << row.setting;
    }

    // An adapter that does not confirm the rate: the open still succeeds.
    device.SetAnswer([](const std::string& payload) {
        return payload == Wire({0x00, 0xB2}) ? std::string() : ScriptedUsbCan::Ready(payload);
    });
    adapterSettings.apoxBaudRate.Set(AdapterSettings::kRate250k);
    EXPECT_TRUE(conduit->Open());
    EXPECT_EQ(notifier.Take(), (std::vector<Box>{{"USB Error", "Error Setting Data Rate"}}));
    EXPECT_EQ(State(), kConduitOpen);
}

TEST_F(ApoxConduitTest, FirstOfTwoAdaptersIsTaken) {
    qx::sim::UsbCanAdapter first("USB-CAN Adapter", "SERA0001");
    qx::sim::UsbCanAdapter second("USB-CAN Adapter", "SERB0002");
    ASSERT_TRUE(first.Plug());
    ASSERT_TRUE(second.Plug());
    // A non-USB-CAN entry comes first. Of the two matching adapters only the first listed is
    // started and given a rate; the second keeps its initial state and no rate (-1).
    devices.Set("Other Device|OTHER001|/dev/null;" + first.FtdiEntry() + ";" + second.FtdiEntry());
    ASSERT_TRUE(conduit->Open());
    EXPECT_EQ(conduit->GetIdentity(), "SERA0001");
    EXPECT_EQ(first.state(), qx::sim::UsbCanDevice::kReady);
    EXPECT_EQ(first.bitRate(), 2);
    EXPECT_EQ(second.state(), qx::sim::UsbCanDevice::kNotReady);
    EXPECT_EQ(second.bitRate(), -1);

    conduit->Stop();
    // Stop clears the identity at once; the close command reaches the adapter afterwards, hence
    // the wait.
    EXPECT_EQ(conduit->GetIdentity(), "NOTFOUND");
    EXPECT_TRUE(WaitFor([&] { return first.state() == qx::sim::UsbCanDevice::kNotReady; }))
        << "the close command went out";
    EXPECT_EQ(DeviceListClears(), 2) << "open and stop both reset the tables";
}

TEST_F(ApoxConduitTest, ReceivedFramesBecomeRawRecordsWhateverTheLinkCarries) {
    auto module = Listen("USBFRAMES");
    RecordLog log(*module);
    qx::sim::Segment segment;
    qx::sim::UsbCanAdapter adapter;
    ASSERT_TRUE(adapter.Plug());
    segment.Attach(adapter);
    devices.Set(adapter.FtdiEntry());

    using Device = qx::sim::UsbCanDevice;
    struct Row {
        const char* what;
        unsigned faults;
        std::size_t copies;  // records per frame
    } rows[] = {
        {"a clean link", 0, 1},
        {"bad check bytes", Device::kBadCheck, 1},
        {"stray bytes", Device::kStrayBytes, 1},
        {"notices", Device::kNotices, 1},
        {"short payloads", Device::kShortPayload, 1},
        // A copy of each frame claims 255 data bytes: not a whole frame.
        {"oversize payloads", Device::kOversize, 1},
        {"everything at once",
         Device::kBadCheck | Device::kStrayBytes | Device::kNotices | Device::kShortPayload |
             Device::kOversize,
         1},
    };
    // Every row delivers at a later time, and records must carry it truncated to 32 bits. The
    // first row delivers at 13345, so both of its records carry 13345.
    std::uint64_t now = 1000;
    for (const Row& row : rows) {
        adapter.SetFaults(row.faults);
        ASSERT_TRUE(conduit->Open()) << row.what;
        log.Clear();
        // As the checks below expect, 0x18FEF2F3 becomes DGN 0xFEF2 from 0xF3 at priority 6.
        // 0x1BFECA42 becomes DGN 0x1FECA from 0x42, also priority 6 (0x1B >> 2), with flag 1.
        segment.Inject(qx::sim::CanFrame::Make(0x18FEF2F3, {1, 2, 3, 4, 5, 6, 7, 8}));
        segment.Inject(qx::sim::CanFrame::Make(0x1BFECA42, {0x10, 0x10}));
        segment.Deliver(now += 12345);
        ASSERT_TRUE(log.WaitUntil([&](RecordLog& l) { return l.Raw().size() >= 2 * row.copies; }))
            << row.what;
        // The extra read after a pause lets any duplicate that a fault produced show up, so the
        // exact size check can catch it.
        std::this_thread::sleep_for(20ms);
        log.Read();
        std::vector<rvc::RawFrameRecord> raw = log.Raw();
        ASSERT_EQ(raw.size(), 2 * row.copies) << row.what;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const bool first = i < row.copies;
            EXPECT_EQ(raw[i].dgn, first ? 0xFEF2u : 0x1FECAu) << row.what;
            EXPECT_EQ(raw[i].source, first ? 0xF3 : 0x42) << row.what;
            EXPECT_EQ(raw[i].priority, 6) << row.what;
            EXPECT_EQ(raw[i].flag, first ? 0 : 1) << row.what;
            EXPECT_EQ(raw[i].timestamp, static_cast<std::uint32_t>(now)) << row.what;
            EXPECT_EQ(DataOf(raw[i]), (first ? Bytes{1, 2, 3, 4, 5, 6, 7, 8} : Bytes{0x10, 0x10}))
                << row.what;
        }
        EXPECT_TRUE(notifier.Take().empty()) << row.what;
        conduit->Stop();
    }
    segment.Detach(adapter);
}

TEST_F(ApoxConduitTest, FramesGoOutWithTheirIdentifier) {
    qx::sim::Segment segment;
    qx::sim::UsbCanAdapter adapter;
    qx::sim::test::Recorder bus;
    ASSERT_TRUE(adapter.Plug());
    segment.Attach(adapter);
    segment.Attach(bus);
    segment.Start(1ms);
    devices.Set(adapter.FtdiEntry());
    ASSERT_TRUE(conduit->Open());

    // The identifier is built from priority, DGN and source. Priority 6, DGN 0xEAFF and source
    // 0xF9 give 18EAFFF9; priority 3, DGN 0x1FEDA and source 0x80 give 0x0C | 0x01 = 0x0D, so
    // 0DFEDA80.
    conduit->Transmit(0xEAFF, 0xF9, 6, Bytes{0x00, 0xEE, 0x00});
    // Nine data bytes are one more than a frame holds, so only two frames reach the bus.
    conduit->SendFrame(0x1FEDA, 0xF9, 6, Bytes(9, 0x01));  // longer than a frame: dropped
    conduit->Transmit(0x1FEDA, 0x80, 3, Bytes{0x10});
    ASSERT_TRUE(WaitFor([&] { return bus.frames().size() >= 2; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bus.texts(), (std::vector<std::string>{"18EAFFF9#00 EE 00", "0DFEDA80#10"}));

    conduit->Stop();
    // Once stopped, a transmit reaches nothing; the frame count stays at two.
    conduit->Transmit(0xEAFF, 0xF9, 6, Bytes{0x01});  // closed: dropped
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bus.frames().size(), 2u);
    segment.Stop();
    segment.Detach(adapter);
}

TEST_F(ApoxConduitTest, DisabledConduitRefusesToOpen) {
    ScriptedUsbCan device("DISA0001");
    devices.Set(device.FtdiEntry());
    ASSERT_TRUE(conduit->Open());
    conduit->SetState(kConduitDisabled);
    EXPECT_EQ(State(), kConduitDisabled);
    // Disabling stops an open conduit first, which clears the identity and sends one close
    // command, 0x93.
    EXPECT_EQ(conduit->GetIdentity(), "NOTFOUND") << "disabling stops first";
    EXPECT_TRUE(WaitFor([&] { return CountPayload(device, Wire({0x00, 0x93})) == 1u; }));
    // Open and Reopen are both refused on a disabled conduit, and neither shows a box.
    EXPECT_FALSE(conduit->Open());
    EXPECT_FALSE(conduit->Reopen());
    EXPECT_TRUE(notifier.Take().empty());
    conduit->Stop();
    EXPECT_EQ(State(), kConduitClosed) << "a stop closes even a disabled conduit";
}

// The close exchange waits up to a second for the adapter: a stop on the
// window thread never does; the next open waits for it instead.
TEST_F(ApoxConduitTest, AStopNeverWaitsForTheAdaptersAnswer) {
    ScriptedUsbCan device("MUTE0002", [](const std::string&) { return std::string(); });
    devices.Set(device.FtdiEntry());
    // The forced USB-parameter failure leaves the conduit failed with its link kept, and the mute
    // adapter will never answer the close command.
    driver.usbParameters = qx::platform::FT_IO_ERROR;  // failed, its link kept
    EXPECT_FALSE(conduit->Open());
    notifier.Take();
    const auto start = std::chrono::steady_clock::now();
    conduit->Stop();
    // Stop must return well before the one-second close wait would end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "the stop waited for the adapter";
    EXPECT_EQ(conduit->GetIdentity(), "NOTFOUND");
    // The close command is still sent after Stop has returned.
    EXPECT_TRUE(WaitFor([&] {
        return CountPayload(device, Wire({0x00, 0x93})) == 1u;
    })) << "the adapter is still told goodbye";
    EXPECT_TRUE(WaitFor([] { return ThreadsNamed("qx-usbcan-read") == 0; }));
}

TEST_F(ApoxConduitTest, DestroyingAFailedConduitJoinsItsReader) {
    ScriptedUsbCan device("GONE0001");
    devices.Set(device.FtdiEntry());
    driver.usbParameters = qx::platform::FT_IO_ERROR;
    EXPECT_FALSE(conduit->Open());
    EXPECT_EQ(State(), kConduitFailed);
    // A failed open keeps its reader thread running until a stop, another open or destruction.
    EXPECT_TRUE(WaitFor([] { return ThreadsNamed("qx-usbcan-read") == 1; }))
        << "the failed open's reader still runs";
    // Destruction alone must join the reader: the count is checked at once, with no wait.
    conduit.reset();  // never made current, never stopped
    EXPECT_EQ(ThreadsNamed("qx-usbcan-read"), 0);
    // The conduit has let go of the pseudo-terminal, so the test can open it.
    EXPECT_TRUE(qx::platform::SerialPort::Open(device.path())) << "the device is free again";
}

}  // namespace

}  // namespace qx::hub
