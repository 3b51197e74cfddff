#include "hub/core/hub_scheduler.h"

#include <algorithm>
#include <array>

#include "hub/adapters/hub_transmitter.h"
#include "hub/bus/rvc_manager.h"
#include "hub/cloud/cloud_conduit.h"
#include "hub/modules/app_killer.h"
#include "platform/process.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

namespace {

constexpr std::uint8_t kRequestPriority = 6;
// The node search never lands on the hub's own address, and wraps before
// the null and global addresses.
constexpr int kSearchModulus = 254;

}  // namespace

AdapterLostNotice AdapterLostText(const Conduit::Loss& loss) {
    const std::string sentence = AsSentence(loss.remedy);
    // A text that is a sentence of its own ("... the login.") loses its
    // full stop where the remedy follows it.
    std::string text = loss.text;
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return {loss.caption, text + ": " + loss.remedy,
            loss.box.empty() ? text + ".\r\n" + sentence + "." : loss.box};
}

std::string UnsentFramesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames") +
           " dropped: not sent within " + std::to_string(kFrameHoldMs / 1000) + " s";
}

SlotTroubleNotice SlotTroubleText(const std::string& trouble, const std::string& remedy) {
    const std::string cannot = "Programs started now cannot reach Quexarion: ";
    SlotTroubleNotice notice{cannot + trouble, cannot + trouble + ".\r\n"};
    if (!remedy.empty()) {
        notice.status += ": " + remedy;
        notice.box += AsSentence(remedy) + ".\r\n";
    }
    notice.box += "The programs already running are still served.";
    return notice;
}

SlotDropNotice SlotDropText(const std::string& program, const std::string& slot,
                            std::uint64_t drops) {
    const std::string who = program.empty() ? "The program on slot " + slot : program;
    const std::string count = std::to_string(drops) + (drops == 1 ? " frame" : " frames");
    return {who + ": " + count + " dropped (slot full)",
            who + " reads the bus too slowly: " + count +
                " for it were dropped so far (its slot was full).\r\n"
                "What it shows may have missed changes meanwhile."};
}

std::vector<RVCDevice> DeviceRows(const std::vector<RVCDevice>& devices, bool showPhantoms) {
    // By default address; of several with one default address, the later
    // comes first. A sort, not an insertion per row: tens of thousands of
    // phantom devices must not stall intake while the list is rebuilt.
    std::vector<RVCDevice> rows;
    rows.reserve(devices.size());
    for (auto device = devices.rbegin(); device != devices.rend(); ++device) {
        if (device->identified != 0 || showPhantoms) {
            rows.push_back(*device);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const RVCDevice& a, const RVCDevice& b) {
        return a.defaultSourceAddress < b.defaultSourceAddress;
    });
    return rows;
}

std::optional<std::size_t> ReselectRow(const std::vector<RVCDevice>& rows,
                                       std::uint8_t defaultAddress, std::uint8_t currentAddress) {
    std::optional<std::size_t> selected;
    if (defaultAddress == 0 || currentAddress == 0) {
        return selected;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].defaultSourceAddress == defaultAddress &&
            rows[i].sourceAddress == currentAddress) {
            selected = i;
        }
    }
    return selected;
}

HubScheduler::HubScheduler(Parts parts, DeviceListView* view, const qx::platform::Clock& clock)
    : parts_(parts), view_(view), clock_(clock), nextTickMs_(clock.MonotonicMs() + kTickMs) {}

void HubScheduler::RunDue() {
    const std::uint64_t now = clock_.MonotonicMs();
    if (now >= nextTickMs_ + kMaxCatchUpMs) {
        nextTickMs_ = now;  // the process was held up: no burst of old ticks
    }
    while (now >= nextTickMs_) {
        Tick();
        nextTickMs_ += kTickMs;
    }
}

void HubScheduler::Tick() {
    tickCounter_ += kTickMs;
    WatchAdapter();
    WatchUnsent();
    FollowLink();
    WatchServerSlot();
    if (tickCounter_ % kPollEveryMs == 0) {
        PollStep();
    }
    if (tickCounter_ % kHousekeepingEveryMs == 0) {
        HousekeepingStep();
    }
    if (tickCounter_ >= kCycleMs) {
        tickCounter_ = 0;
    }
}

void HubScheduler::PollStep() {
    RVCManager& manager = parts_.manager;
    if (manager.NetworkScan() != 0 && manager.MuteMode() != Mute::kTransmitNothing) {
        SearchAndPollNode();
        const auto countdown = static_cast<std::uint8_t>(manager.DmCountdown() - 1);
        manager.SetDmCountdown(countdown);
        if (countdown == 0) {
            SendRequest(j1939::kGlobalAddress, j1939::kDgnDmRv);
            if (manager.supportLegacyDM1().Value() != 0) {
                SendRequest(j1939::kGlobalAddress, j1939::kDgnDm1);
            }
            manager.SetDmCountdown(kDmRequestSteps);
        }
    }
    if (parts_.cloud != nullptr) {
        parts_.cloud->Tick();
    }
}

void HubScheduler::SearchAndPollNode() {
    RVCManager& manager = parts_.manager;
    std::uint8_t address = manager.NodePollCursor();
    for (int step = 0; step < kNodeSearchSteps && !manager.IsActive(address); ++step) {
        address = static_cast<std::uint8_t>((address + 1) % 256 % kSearchModulus);
        if (address == j1939::kHubAddress) {
            ++address;
        }
        manager.SetNodePollCursor(address);
    }
    if (manager.IsActive(address)) {
        SendRequest(address, j1939::kDgnProductId);
        // The next search tests the following address before it steps.
        manager.SetNodePollCursor(static_cast<std::uint8_t>(address + 1));
    }
}

void HubScheduler::SendRequest(std::uint8_t destination, std::uint32_t requestedDgn) {
    const std::array<std::uint8_t, 8> data = j1939::RequestData(requestedDgn);
    // The hub's polls are housekeeping: they go on under Housekeeping Only.
    parts_.transmitter.SendFromHub(
        mailslot::EncodeSendFrame(j1939::kDgnRequest + destination, kRequestPriority, data),
        SendKind::kHousekeeping);
}

void HubScheduler::HousekeepingStep() {
    if (unsentNewsDue_ && unsentNotice_) {
        unsentNews_.push_back(*unsentNotice_);
    }
    unsentNewsDue_ = false;
    parts_.deviceList.Age();
    parts_.manager.UpdateStatistics();
    WatchSlotDrops();
    WatchRefusedInput();
    WatchIdentity();
    RefreshDeviceList();
    // Started modules that have ended leave no zombies behind.
    qx::platform::ReapChildren();
}

void HubScheduler::WatchIdentity() {
    const std::string identity = parts_.transmitter.current().GetIdentity();
    // A closed adapter ("NOTFOUND") never replaces the last identity, so
    // reconnecting the same adapter changes nothing.
    if (identity == lastIdentity_ || identity == kNoIdentity) {
        return;
    }
    if (lastIdentity_ != kNoIdentity) {
        // Another adapter: no module may go on talking to the old bus. The
        // started programs are stopped first, then every module is dropped;
        // the window goes on meanwhile.
        parts_.appKiller.KillAllInBackground(
            [&manager = parts_.manager] { manager.DropAllClients(); });
    }
    lastIdentity_ = identity;
}

std::string HubStateTitle(const rvc::HubState& state) {
    std::string title;
    if (state.link == rvc::HubLink::kNotConnected) {
        title = "Not connected (Connect > USB or Cloud)";
    }
    const char* mute = nullptr;
    switch (state.mute) {
        case rvc::HubMute::kHousekeepingOnly:
            mute = "Transmit Housekeeping Messages Only";
            break;
        case rvc::HubMute::kTransmitNothing:
            mute = "Transmit Nothing";
            break;
        default:
            break;
    }
    if (mute != nullptr) {
        title += title.empty() ? mute : std::string(" - ") + mute;
    }
    return title;
}

void HubScheduler::FollowLink() {
    rvc::HubLink link = rvc::HubLink::kNotConnected;
    if (parts_.transmitter.current().GetState() == kConduitOpen) {
        link = rvc::HubLink::kOnBus;
    } else if (adapterLost_ && &parts_.transmitter.current() == lostConduit_) {
        link = rvc::HubLink::kAdapterLost;
    }
    // A loss and a return since the last look start a new epoch too.
    parts_.transmitter.FollowWay();
    parts_.manager.SetBusLink(link);
}

void HubScheduler::WatchAdapter() {
    const Conduit& conduit = parts_.transmitter.current();
    const std::uint32_t losses = conduit.losses();
    if (&conduit != watched_) {
        // Another conduit chosen: only its losses from now on count.
        watched_ = &conduit;
        seenLosses_ = losses;
    } else if (losses != seenLosses_) {
        seenLosses_ = losses;
        adapterLost_ = AdapterLostText(conduit.lastLoss());
        lostConduit_ = &conduit;
        ++lossCount_;
        return;
    }
    if (adapterLost_ && conduit.GetState() == kConduitOpen) {
        adapterLost_.reset();
    }
}

void HubScheduler::WatchUnsent() {
    const Conduit& conduit = parts_.transmitter.current();
    const std::uint64_t unsent = conduit.unsentFrames();
    const bool open = conduit.GetState() == kConduitOpen;
    if (&conduit != unsentWatched_) {
        // Another conduit chosen: only its drops from now on count.
        unsentWatched_ = &conduit;
        unsentSeen_ = unsent;
        unsentWasOpen_ = false;
    } else if (unsent != unsentSeen_) {
        unsentDropped_ += unsent - unsentSeen_;
        unsentSeen_ = unsent;
        unsentNotice_ = UnsentFramesText(unsentDropped_);
        unsentNewsDue_ = true;
    }
    // Said through a loss and a disconnect, until a conduit opens.
    if (open && !unsentWasOpen_) {
        unsentDropped_ = 0;
        unsentNotice_.reset();
        unsentNewsDue_ = false;
    }
    unsentWasOpen_ = open;
}

void HubScheduler::WatchServerSlot() {
    const RVCManager::ServerSlotHealth health = parts_.manager.serverSlotHealth();
    if (health.remade != slotRemakes_) {
        slotRemakes_ = health.remade;
        slotNews_.push_back("Mailslot " + health.path + " had been removed: made it again");
    }
    if (health.trouble.empty()) {
        if (slotTrouble_) {
            slotTrouble_.reset();
            slotNews_.push_back("Programs started now reach Quexarion again: mailslot " +
                                health.path + " is in order");
        }
        return;
    }
    SlotTroubleNotice notice = SlotTroubleText(health.trouble, health.remedy);
    if (!slotTrouble_) {
        ++slotTroubleCount_;
    }
    if (notice != slotTrouble_) {
        slotNews_.push_back(notice.status);
        slotTrouble_ = std::move(notice);
    }
}

void HubScheduler::WatchSlotDrops() {
    const std::optional<std::vector<RVCManager::SlotDrops>> clients = parts_.manager.Drops();
    if (!clients) {
        return;  // the table is busy: the next step looks again
    }
    std::map<std::uint32_t, std::uint64_t> seen;
    slotDropStatus_.clear();
    for (const RVCManager::SlotDrops& client : *clients) {
        if (client.drops == 0) {
            continue;
        }
        const SlotDropNotice notice = SlotDropText(client.program, client.slot, client.drops);
        const auto before = slotDrops_.find(client.token);
        if (before == slotDrops_.end()) {
            slotDropBoxes_.push_back(notice.box);
        }
        // In the title while it is losing frames, with the count so far.
        if (before == slotDrops_.end() || before->second != client.drops) {
            slotDropStatus_.push_back(notice.status);
        }
        seen[client.token] = client.drops;
    }
    // A program that has gone takes its line with it.
    slotDrops_ = std::move(seen);
}

void HubScheduler::WatchRefusedInput() {
    const Conduit& conduit = parts_.transmitter.current();
    const std::uint64_t refused = conduit.refusedIn();
    if (&conduit != refusedFrom_) {
        // Only what the chosen link sends from now on.
        refusedFrom_ = &conduit;
        refusedBase_ = refused;
        refusedNotice_.reset();
    } else if (refused > refusedSeen_) {
        const std::string link = conduit.LinkName();
        refusedNotice_ =
            "Dropped " + std::to_string(refused - refusedBase_) + " broken frame(s) from " + link;
        adapterNews_.push_back("Dropped " + std::to_string(refused - refusedSeen_) +
                               " broken frame(s) from " + link + " (" +
                               std::to_string(refused - refusedBase_) + " since it was chosen)");
    }
    refusedSeen_ = refused;
}

void HubScheduler::RefreshDeviceList() {
    DeviceList& list = parts_.deviceList;
    if (list.TakeChanged()) {
        parts_.manager.SetInputHold();
        if (view_ != nullptr) {
            view_->RebuildDeviceList(list.TakeSnapshot());
        }
        parts_.manager.DrainInput();
        return;
    }
    const std::vector<RVCDevice> changed = list.TakeStatusChanges();
    if (!changed.empty() && view_ != nullptr) {
        view_->RedrawDevices(changed);
    }
}

}  // namespace qx::hub
