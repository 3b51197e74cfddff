/*
 * Runs the session with the module through the hub's mailslot. Register sends the client
 * registration; each Tick then drains incoming records, handles the target's frames, waits for the
 * watched items to be filled before enabling the module controls, refreshes the shown page,
 * resends unconfirmed settings about once a second, and sends one phase of polls. Reboot and a tab
 * change after a channel edit send a reboot and pause the tick work until the module identifies
 * itself again. Closing is a two-step handshake: BeginClose asks to unregister, and ClosePoll is
 * called repeatedly until the hub confirms or the poll count runs out. The state shared across
 * these calls is the token, the flags for rebooting, init, closing and closed, and the poll phase
 * and round.
 */
#include "vontar/app/main_logic.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"
#include "rvc/mailslot_protocol.h"
#include "vontar/items/report_item.h"

namespace vontar {

namespace {

// Three poll phases, each of three request codes, sent as the first byte of a frame.
constexpr std::uint8_t kPolls[3][3] = {{0x1D, 0x1F, 0x11}, {0x1B, 0x17, 0x13}, {0x15, 0x19, 0x32}};

bool IsDestinationSpecific(std::uint32_t dgn) {
    // For these DGNs SendHubFrame adds the target address before sending.
    return dgn == 0xEF00 || dgn == 0xEA00 || dgn == 0x17F00;
}

std::uint8_t ByteAt(std::span<const std::uint8_t> data, std::size_t i) {
    return i < data.size() ? data[i] : 0xFF;
}

}  // namespace

std::string ClientName(std::int64_t wallSeconds) {
    std::time_t now = static_cast<std::time_t>(wallSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    // The minute and second of local time follow "PX300": at 14:07:09 the name is "PX3000709".
    return qx::platform::StrPrintf("PX300%02d%02d", local.tm_min, local.tm_sec);
}

MainLogic::MainLogic(VontarContext& context, const Catalogue& catalogue, RecordSource& source,
                     MainView& view, Later& later)
    : context_(context), catalogue_(catalogue), source_(source), view_(view), later_(later) {}

void MainLogic::Register(const std::string& clientName) {
    // The hub's answer, carrying the token, is read by a later Drain in Tick.
    context_.Write(mailslot::EncodeRegisterClient(clientName));
    context_.Status("Opening Mailslot");
    // Zero means there is no registration yet; BeginClose relies on this.
    token_ = 0;
    elapsedMs_ = 0;
    pollPhase_ = 0;
    view_.ShowMessages("No Message");
    view_.ShowProductId("No Message");
    if (!context_.HasTarget()) {
        view_.SetRebootEnabled(false);
        context_.Status(kNoTargetText);
    }
}

void MainLogic::Tick() {
    // Records are applied before anything else, so the page refresh and the readiness check see
    // this tick's values.
    Drain();
    if (rebooting_ || closing_) {
        // While rebooting, only draining goes on; the product-id frame clears rebooting_. While
        // closing, polls and resends stop.
        return;
    }
    const int tab = view_.SelectedTab();
    if (context_.rebootPending) {
        context_.rebootPending = false;
        Reboot();
    }
    if (!initDone_) {
        if (ReadinessComplete()) {
            initDone_ = true;
            view_.EnableModuleControls();
            // Clearing the remembered instances forces the serial rows to be built once, even if
            // the instances match what was seen before.
            serialFor_.reset();
            FollowSerialInstances();
        } else if (context_.HasTarget()) {
            context_.Status("Initializing Instance Data");
        }
    }
    if (initDone_) {
        FollowSerialInstances();
    }
    RebuildThermostatItems(context_, catalogue_);
    profiles_.Apply(context_, catalogue_);
    view_.RefreshPage(tab);
    ResendPass();
    Poll();
}

void MainLogic::FollowSerialInstances() {
    const SerialInstances coming = ComingSerialInstances(catalogue_);
    // Rows are rebuilt only when the serial instances change, so an unchanged set leaves the list
    // as it is.
    if (serialFor_ == coming) {
        return;
    }
    serialFor_ = coming;
    view_.ShowSerialRows(BuildSerialItems(context_, catalogue_));
}

void MainLogic::Drain() {
    while (auto record = source_.ReadRecord()) {
        // An oversized record is logged and skipped, and draining carries on with the next one.
        if (record->size() > kMaxRecordSize) {
            context_.Log(qx::platform::StrPrintf("Dropped a record of %zu bytes", record->size()));
            continue;
        }
        HandleRecord(*record);
    }
}

void MainLogic::HandleRecord(const std::vector<std::uint8_t>& record) {
    if (record.empty()) {
        return;
    }
    // The first byte gives the record kind; kinds not listed here are ignored.
    switch (record[0]) {
        case mailslot::kClientRegistered:
            if (auto token = mailslot::DecodeClientRegistered(record)) {
                token_ = *token;
                context_.Status(
                    qx::platform::StrPrintf("Mailslot Established.  Handle = %u \r\n", token_));
                // Without a target the filter's address 255 would ask for
                // every node's frames.
                if (!context_.HasTarget()) {
                    context_.Status(kNoTargetText);
                    break;
                }
                context_.Write(mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, token_,
                                                                    context_.targetAddress));
                context_.Status(qx::platform::StrPrintf(
                    "Starting SA %3d [%02X]", context_.targetAddress, context_.targetAddress));
            }
            break;
        case mailslot::kClientUnregistered:
            // An unregistration counts only after BeginClose; otherwise the record is ignored.
            if (closing_) {
                context_.Status("Mailslot Closed");
                token_ = 0;
                closed_ = true;
            }
            break;
        case mailslot::kCookedRecord:
            if (auto frame = mailslot::DecodeCooked(record)) {
                // Frames from any node other than the target are dropped.
                if (frame->source == context_.targetAddress) {
                    HandleFrame(frame->dgn, frame->payload());
                }
            }
            break;
        default:
            break;
    }
}

void MainLogic::HandleFrame(std::uint32_t dgn, std::span<const std::uint8_t> data) {
    // Every frame from the target is shown, always with eight data bytes; bytes the frame lacks
    // show as FF.
    view_.ShowMessages(qx::platform::StrPrintf(
        "PGN: %06X  SA: %02X  Data: %02X %02X %02X %02X %02X %02X %02X %02X", dgn,
        context_.targetAddress, ByteAt(data, 0), ByteAt(data, 1), ByteAt(data, 2), ByteAt(data, 3),
        ByteAt(data, 4), ByteAt(data, 5), ByteAt(data, 6), ByteAt(data, 7)));
    switch (dgn) {
        case 0xFECA:
            context_.Status("Obsolete routine...");
            return;
        case 0xE8F9:
        case 0xE8FF: {
            const std::uint8_t code = ByteAt(data, 0);
            // The first byte gives the outcome: 6 shows "6 - Locked"; any code other than 0, 1 and
            // 6 shows as "Failure".
            const char* text = code == 0   ? "Ok"
                               : code == 1 ? "Denied"
                               : code == 6 ? "Locked"
                                           : "Failure";
            context_.Status(qx::platform::StrPrintf("%d - %s", code, text));
            return;
        }
        case 0xFEEB:
            // The payload bytes become the product-id text, and this frame is what ends a reboot.
            view_.ShowProductId(std::string(data.begin(), data.end()));
            context_.Status("Ready");
            rebooting_ = false;
            return;
        default:
            DispatchFrame(context_, dgn, data);
    }
}

bool MainLogic::ReadinessComplete() const {
    std::vector<const ReportItem*> watched;
    for (std::size_t c = 0; c < kChannels; ++c) {
        watched.push_back(catalogue_.highSide.At(ChannelFamily::kType, c));
        watched.push_back(catalogue_.highSide.At(ChannelFamily::kInstance, c));
    }
    for (SerialItem s : {SerialItem::kHellaInstance, SerialItem::kWaterHeaterInstance,
                         SerialItem::kAirHeaterInstance, SerialItem::kDeviceType}) {
        watched.push_back(catalogue_.serial[s]);
    }
    for (const ReportItem* item : watched) {
        // An item whose value text still contains "N/A" has not been answered, so the controls
        // stay off.
        if (item->ValueText().find("N/A") != std::string::npos) {
            return false;
        }
    }
    return true;
}

void MainLogic::ResendPass() {
    elapsedMs_ += kTickMs;
    // Resends happen at most once for each 1000 ms of ticks; the counter is then reset.
    if (elapsedMs_ <= 1000) {
        return;
    }
    elapsedMs_ = 0;
    bool resent = false;
    for (const auto& item : context_.items) {
        // Only items that are not yet at their pending value are sent again.
        if (item->IsAtPending()) {
            continue;
        }
        item->SendPending();
        context_.Status("Updating " + item->PaddedName() + " " + item->ValueText() + " -> " +
                        item->PendingText());
        resent = true;
    }
    // A clone that made the module reboot is finished once the module is
    // back, not while its settings are still on their way through the
    // reboot.
    if (context_.cloning && !resent && !rebooting_) {
        context_.cloning = false;
        context_.Status("Finished Cloning");
    }
}

void MainLogic::Poll() {
    if (!context_.HasTarget()) {
        return;
    }
    const std::uint8_t* codes = kPolls[pollPhase_];
    // A frame still waiting when Reboot is pressed or the window closes is
    // dropped: the module is not polled again until it has announced itself.
    const unsigned round = ++pollRound_;
    // Each call to Poll, and each Reboot, raises pollRound_, so a delayed frame is sent only if no
    // later Poll or Reboot has run since its own Poll.
    auto frame = [this, round](std::uint8_t code) {
        if (round != pollRound_ || closing_) {
            return;
        }
        const std::uint8_t data[8] = {code, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        SendHubFrame(0xEF00, data);
    };
    frame(codes[0]);
    const std::uint8_t second = codes[1];
    const std::uint8_t third = codes[2];
    later_.After(kPollGapMs, [frame, second] { frame(second); });
    // The third frame follows after two gaps, except in phase 2, where the second and third frames
    // both go after one gap.
    later_.After(pollPhase_ == 2 ? kPollGapMs : 2 * kPollGapMs, [frame, third] { frame(third); });
    pollPhase_ = (pollPhase_ + 1) % 3;
}

void MainLogic::SendHubFrame(std::uint32_t dgn, const std::uint8_t (&data)[8]) {
    if (IsDestinationSpecific(dgn)) {
        if (!context_.HasTarget()) {
            return;
        }
        // For example, DGN 0xEF00 with target 0x80 goes out as 0xEF80.
        dgn += context_.targetAddress;
    }
    context_.Write(mailslot::EncodeSendFrame(dgn, 6, data));
}

void MainLogic::Reboot() {
    if (!context_.HasTarget()) {
        context_.Status(kNoTargetText);
        return;
    }
    // What already waits is read first: an identification the module sent
    // before it was told to reboot must not end the reboot it has not begun.
    Drain();
    const std::uint8_t data[8] = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    SendHubFrame(0x17F00, data);
    context_.Status(qx::platform::StrPrintf("Rebooting Device at SA %d", context_.targetAddress));
    // From here Tick only drains records until the product-id frame arrives; initDone_ makes
    // readiness be checked again, and raising the round drops polls still queued.
    rebooting_ = true;
    initDone_ = false;
    ++pollRound_;
}

void MainLogic::TabChanged() {
    // A channel change made on a page is applied by rebooting the module when the tab changes.
    if (context_.channelsChanged) {
        context_.channelsChanged = false;
        Reboot();
    }
}

void MainLogic::BeginClose() {
    closing_ = true;
    closePolls_ = 0;
    // Without a token there is nothing to unregister, so closing finishes at once.
    if (token_ == 0) {
        closed_ = true;
        return;
    }
    context_.Write(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, token_));
    context_.Status("Closing Mailslot");
}

bool MainLogic::ClosePoll() {
    if (!closed_) {
        // Draining is where the unregistration record sets closed_.
        Drain();
    }
    if (closed_) {
        return true;
    }
    // After kClosePolls calls without an answer, closing finishes anyway.
    if (++closePolls_ >= kClosePolls) {
        context_.Status("Hub did not answer");
        closed_ = true;
    }
    return closed_;
}

}  // namespace vontar
