#include "hub/adapters/apox_conduit.h"

#include <algorithm>
#include <vector>

#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::hub {

using qx::platform::FT_OK;
using qx::platform::FtStatus;
using qx::platform::StrPrintf;

namespace {

constexpr const char* kNotFound = "NOTFOUND";
constexpr const char* kFaultText =
    "Tool Firmware Fault.\n\rUnplug the adapter, plug it back in, and try again.";

// Driver configuration of the open.
constexpr std::uint32_t kPurgeBoth = qx::platform::FT_PURGE_RX | qx::platform::FT_PURGE_TX;
constexpr std::uint32_t kReadTimeoutMs = 378;
constexpr std::uint32_t kWriteTimeoutMs = 128;
constexpr std::uint32_t kTransferSize = 2048;

// Commands and the adapter's states.
constexpr std::uint8_t kStateQuery = 0x80;
constexpr std::uint8_t kStart = 0xD2;
constexpr std::uint8_t kBitRate = 0xB0;  // + r
constexpr int kNotReady = 0x55;
constexpr int kReady = 0xCC;
constexpr unsigned kStartSettleMs = 250;
constexpr unsigned kTryPauseMs = 10;

// The r of the bit-rate command: the stored setting itself. The window
// stores only kRate500k and kRate250k; anything outside the adapter's 0 to 3
// takes RV-C's rate.
std::uint8_t BitRateIndex(std::int32_t setting) {
    return static_cast<std::uint8_t>(setting >= 0 && setting <= 3 ? setting
                                                                  : AdapterSettings::kRate250k);
}

}  // namespace

ApoxConduit::ApoxConduit(RVCManager& manager, ConsoleOutput& console,
                         qx::platform::MessageNotifier& notifier, AdapterSettings& adapterSettings,
                         qx::platform::SettingsStore& settings, qx::platform::FtdiDriver& driver,
                         const qx::platform::Clock& clock)
    : Conduit(manager, settings),
      manager_(manager),
      console_(console),
      notifier_(notifier),
      adapterSettings_(adapterSettings),
      driver_(driver),
      clock_(clock) {}

ApoxConduit::~ApoxConduit() {
    JoinCloser();
    if (std::unique_ptr<ApoxLink> link = DetachLink()) {
        link->Close();
    }
}

void ApoxConduit::CloseBeside(std::unique_ptr<ApoxLink> link) {
    JoinCloser();
    closer_ = std::thread([closing = std::move(link)] { closing->Close(); });
}

void ApoxConduit::JoinCloser() {
    if (closer_.joinable()) {
        closer_.join();
    }
}

bool ApoxConduit::Fail(ConduitState state, const std::string& text) {
    Conduit::SetState(state);
    notifier_.ShowMessage({.caption = kErrorCaption, .text = text});
    return false;
}

bool ApoxConduit::Open() {
    if (GetState() == kConduitDisabled) {
        return false;
    }
    manager_.ResetTables();
    // A link that a stop is still closing says goodbye to the adapter first.
    JoinCloser();
    if (std::unique_ptr<ApoxLink> previous = DetachLink()) {
        previous->Close();
    }
    Conduit::SetState(kConduitClosed);

    std::uint32_t count = 0;
    FtStatus status = driver_.ListNumber(&count);
    if (status != FT_OK) {
        return Fail(kConduitClosed,
                    StrPrintf("[%d] Cannot Find Adapter", static_cast<int>(status)));
    }
    if (count == 0) {
        return Fail(kConduitClosed, StrPrintf("[%d] Cannot Find Adapter", 2));
    }
    std::vector<std::string> descriptions;
    if (driver_.ListDescriptions(&descriptions) != FT_OK) {
        return Fail(kConduitClosed, StrPrintf("[%d] Cannot Find Adapter", 0));
    }
    std::vector<std::uint32_t> adapters;
    for (std::uint32_t i = 0; i < descriptions.size(); ++i) {
        if (descriptions[i].compare(0, 7, kDescriptionPrefix) == 0) {
            adapters.push_back(i);
        }
    }
    if (adapters.empty()) {
        return Fail(kConduitClosed, StrPrintf("[%d] Cannot Find Adapter", 0));
    }
    // The first adapter in the driver's list is the one taken.
    std::string serial;
    driver_.SerialByIndex(adapters.front(), &serial);

    auto made = std::make_unique<ApoxLink>(serial, driver_);
    ApoxLink& link = *made;
    {
        std::lock_guard<std::mutex> lock(linkMutex_);
        link_ = std::move(made);
    }
    status = link.OpenDevice();
    if (status != FT_OK) {
        return Fail(kConduitFailed,
                    StrPrintf("[%d] Cannot Initialize Adapter", static_cast<int>(status)));
    }
    const qx::platform::FtHandle handle = link.handle();
    driver_.ResetDevice(handle);
    driver_.Purge(handle, kPurgeBoth);
    driver_.SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs);
    const FtStatus usbStatus = driver_.SetUSBParameters(handle, kTransferSize, kTransferSize);
    driver_.Purge(handle, kPurgeBoth);

    // Both callbacks are in place before the reader starts, so no frame
    // waits in the queue for a later one.
    link.SetReceiveCallback([this, &link] { DrainReceiveQueue(link); });
    link.SetLostCallback([this, &link] { OnLinkLost(link); });
    link.SetDroppedCallback([this](std::uint64_t dropped) { CountRefusedIn(dropped); });
    link.StartReader();
    if (usbStatus != FT_OK) {
        return Fail(kConduitFailed,
                    StrPrintf("[%d] Cannot Initialize Adapter", static_cast<int>(usbStatus)));
    }
    if (!MakeReady(link)) {
        return false;
    }

    const std::uint8_t rate = BitRateIndex(adapterSettings_.apoxBaudRate.Value());
    if (!CommandAnswered(link, {apox::kReplyMarker, static_cast<std::uint8_t>(kBitRate + rate)},
                         nullptr)) {
        notifier_.ShowMessage({.caption = kErrorCaption, .text = "Error Setting Data Rate"});
    }
    Conduit::SetState(kConduitOpen);
    if (link.lost()) {
        // Gone while the open finished: its loss found the conduit not yet open.
        ExchangeState(kConduitOpen, kConduitClosed);
        return false;
    }
    manager_.InjectHubRecords();
    return true;
}

bool ApoxConduit::MakeReady(ApoxLink& link) {
    // The adapter's state, or -1 when the query failed or its reply was empty.
    std::vector<std::uint8_t> reply;
    auto query = [&](int* state) {
        reply.clear();
        const int result = link.Command({apox::kReplyMarker, kStateQuery}, &reply);
        *state = reply.empty() ? -1 : reply[0];
        return result == apox::kOk;
    };
    const std::array<std::uint8_t, 2> start = {apox::kReplyMarker, kStart};

    int state = -1;
    if (query(&state) && state == kNotReady) {
        link.WriteFramed(start);
    }
    qx::platform::SleepMs(kStartSettleMs);
    reply.clear();
    const bool answered = CommandAnswered(link, {apox::kReplyMarker, kStateQuery}, &reply);
    state = reply.empty() ? -1 : reply[0];
    if (!answered) {
        Fail(kConduitFailed, "Tool Not Responding.");
        return Fail(kConduitFailed, kFaultText);
    }
    if (state == kReady) {
        return true;
    }
    if (state != kNotReady) {
        Fail(kConduitFailed, "Cannot Read Tool State.");
        return Fail(kConduitFailed, kFaultText);
    }
    const std::uint64_t deadline = clock_.MonotonicMs() + kReadyWaitMs;
    do {
        if (query(&state) && state == kNotReady) {
            link.WriteFramed(start);
        }
        const bool ready = query(&state) && state == kReady;
        qx::platform::SleepMs(kTryPauseMs);
        if (ready) {
            return true;
        }
    } while (clock_.MonotonicMs() < deadline);
    return Fail(kConduitFailed, kFaultText);
}

bool ApoxConduit::CommandAnswered(ApoxLink& link, std::array<std::uint8_t, 2> command,
                                  std::vector<std::uint8_t>* reply) {
    // An adapter that answers late still answers: the command is sent again
    // and a late reply to the earlier one counts, before it is called mute.
    for (int attempt = 0; attempt < kLateReplyTries; ++attempt) {
        if (link.Command(command, reply) == apox::kOk) {
            return true;
        }
        if (link.lost()) {
            return false;
        }
    }
    return false;
}

bool ApoxConduit::Reopen() {
    return Open();
}

void ApoxConduit::Stop() {
    manager_.ResetTables();
    Conduit::SetState(kConduitClosed);
    // The close exchange waits up to a second for the adapter's answer: it
    // runs beside the caller (the window), which never waits for it. Nothing
    // reaches the bus or the hub through the link once it is detached.
    if (std::unique_ptr<ApoxLink> link = DetachLink()) {
        CloseBeside(std::move(link));
    }
}

void ApoxConduit::SetState(ConduitState state) {
    if (state == kConduitDisabled) {
        Stop();
    }
    Conduit::SetState(state);
}

std::string ApoxConduit::GetIdentity() const {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return link_ ? link_->name() : kNotFound;
}

void ApoxConduit::SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                            std::span<const std::uint8_t> data) {
    // The transmit path has refused what no frame carries; what still does
    // not fit an identifier is not sent as some other frame.
    const rvc::CheckedId id = rvc::MakeCheckedId(priority, dgn, source);
    if (data.size() > 8 || !id) {
        return;
    }
    std::lock_guard<std::mutex> lock(linkMutex_);
    if (link_) {
        link_->SendFrame(*id.id, data);
    }
}

std::unique_ptr<ApoxLink> ApoxConduit::DetachLink() {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return std::move(link_);
}

bool ApoxConduit::HasLink(const ApoxLink& link) const {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return link_.get() == &link;
}

void ApoxConduit::DrainReceiveQueue(ApoxLink& link) {
    // A link being closed no longer feeds the hub: its conduit has reset
    // the tables already.
    LinkRecord record;
    while (HasLink(link) && link.PopRecord(&record)) {
        // Only an open adapter feeds the hub: one whose start-up failed, or
        // is still under way, lists no device.
        if (GetState() != kConduitOpen) {
            continue;
        }
        rvc::RawFrameRecord raw;
        raw.dgn = j1939::DgnOf(record.identifier);
        raw.source = j1939::SourceOf(record.identifier);
        raw.timestamp = record.timestamp;
        // A raw record holds one CAN frame: longer claims are cut to 8.
        raw.length = std::min<std::uint16_t>(record.dataLength, 8);
        raw.priority = j1939::PriorityOf(record.identifier);
        raw.flag = j1939::ExtendedPageOf(record.identifier);
        std::copy_n(record.data.begin(), raw.length, raw.data.begin());
        manager_.InputFrame(raw);
    }
}

void ApoxConduit::OnLinkLost(ApoxLink& link) {
    console_.Printf("USB-CAN adapter %s lost\r\n", link.name().c_str());
    // The conduit closes itself as a stop would; a failed start-up keeps
    // its failed state. Threads are joined by the next open, stop or exit.
    if (HasLink(link) && ExchangeState(kConduitOpen, kConduitClosed)) {
        manager_.ResetTables();
        ReportLoss({kErrorCaption, "USB-CAN adapter " + link.name() + " lost", kReplugRemedy, ""});
    }
}

}  // namespace qx::hub
