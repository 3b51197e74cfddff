// The work of the main window's 50 ms timer, without the window: node polls
// for product identification, DM requests, the cloud relay's tick, the
// device list's ageing, the statistics step, the watch on the adapter's
// identity and the device list box's refresh (through a small view
// interface). It runs on the thread that owns the window, driven by
// explicit ticks or by a clock.
//
// Schedule, in a 5,000 ms cycle of 50 ms ticks: the 200 ms work at every
// 4th tick; the 900 ms work at 900, 1800, 2700, 3600 and 4500 only (four
// gaps of 900 ms and one of 1,400 ms); the DM requests every 25th scanning
// 200 ms step.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/adapters/conduit.h"
#include "hub/bus/device_list.h"
#include "hub/bus/rvc_node.h"
#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

class AppKiller;
class CloudConduit;
class HubTransmitter;
class RVCManager;

// What the device list box does with the timer's findings.
class DeviceListView {
  public:
    virtual ~DeviceListView() = default;
    // The device list changed: rebuild the box from `snapshot`. Frames wait
    // in the bus service's input ring meanwhile.
    virtual void RebuildDeviceList(const DeviceList::Snapshot& snapshot) = 0;
    // Only these devices' status bytes changed: redraw their rows.
    virtual void RedrawDevices(const std::vector<RVCDevice>& devices) = 0;
};

// An adapter that went away while it was open, as the main window says it
// (in its title, and once in a box) until the next connect.
struct AdapterLostNotice {
    std::string caption;
    std::string status;  // one line, for the title
    std::string box;     // the box's text
    bool operator==(const AdapterLostNotice&) const = default;
};
AdapterLostNotice AdapterLostText(const Conduit::Loss& loss);

// How the main window says frames that a conduit dropped unsent: `count`
// frames not sent within the hold bound (held past it, or queued when the
// link ended).
std::string UnsentFramesText(std::uint64_t count);

// Why programs started now cannot reach the hub (its server slot's
// trouble, with what mends it), as the main window says it: in its title,
// and once in a box, until it is mended.
struct SlotTroubleNotice {
    std::string status;  // one line, for the title
    std::string box;     // the box's text
    bool operator==(const SlotTroubleNotice&) const = default;
};
SlotTroubleNotice SlotTroubleText(const std::string& trouble, const std::string& remedy);

// A module program that reads its slot too slowly, so that frames for it
// were dropped, as the main window says it: in its title with the count so
// far while it goes on losing frames, and once in a box.
struct SlotDropNotice {
    std::string status;  // one line, for the title
    std::string box;     // the box's text
    bool operator==(const SlotDropNotice&) const = default;
};
// `program` is the program's name, or empty when only its slot's is known.
SlotDropNotice SlotDropText(const std::string& program, const std::string& slot,
                            std::uint64_t drops);

// What the main window's title adds while modules' frames do not reach the
// bus: not connected, or a mute mode that holds them back ("Transmit
// Nothing"); empty while they go. A lost adapter has its own notice.
std::string HubStateTitle(const rvc::HubState& state);

// The rows of the device list box, in order: each device in list order is
// inserted before the first row whose default source address is greater
// than or equal to its own; a device without a known node is left out
// unless phantoms are shown.
std::vector<RVCDevice> DeviceRows(const std::vector<RVCDevice>& devices, bool showPhantoms);
// The row to select again after a rebuild: the last row with both
// remembered addresses; none when either address is 0.
std::optional<std::size_t> ReselectRow(const std::vector<RVCDevice>& rows,
                                       std::uint8_t defaultAddress, std::uint8_t currentAddress);

class HubScheduler {
  public:
    static constexpr int kTickMs = 50;
    static constexpr int kPollEveryMs = 200;
    static constexpr int kHousekeepingEveryMs = 900;
    static constexpr int kCycleMs = 5000;
    static constexpr int kNodeSearchSteps = 32;
    static constexpr std::uint8_t kDmRequestSteps = 25;
    // Ticks missed by more than this are dropped rather than run in a burst.
    static constexpr std::uint64_t kMaxCatchUpMs = 1000;
    static constexpr const char* kNoIdentity = "NOTFOUND";

    struct Parts {
        RVCManager& manager;
        // Sends the requests and holds the current conduit.
        HubTransmitter& transmitter;
        DeviceList& deviceList;
        AppKiller& appKiller;
        CloudConduit* cloud = nullptr;
    };

    // `view` may be null (nothing shows the devices).
    HubScheduler(Parts parts, DeviceListView* view,
                 const qx::platform::Clock& clock = qx::platform::SystemClock::Instance());

    // One 50 ms tick.
    void Tick();
    // Runs the ticks that are due by the clock, in order.
    void RunDue();

    // Tells the bus service how the hub is on the bus now (an adapter open,
    // none, or one lost), which it tells the modules; each tick does this,
    // and the window after a command that changes the conduit.
    void FollowLink();

    int tickCounter() const { return tickCounter_; }
    const std::string& lastIdentity() const { return lastIdentity_; }
    // The current adapter's loss, until a conduit is open again.
    const std::optional<AdapterLostNotice>& adapterLost() const { return adapterLost_; }
    // Losses seen so far: each new one is shown once in a box.
    std::uint32_t adapterLossCount() const { return lossCount_; }
    // The server slot's trouble, while it lasts (the bus service looks at
    // its slot; each tick reads what it found).
    const std::optional<SlotTroubleNotice>& slotTrouble() const { return slotTrouble_; }
    // Troubles seen so far: each new one is shown once in a box.
    std::uint32_t slotTroubleCount() const { return slotTroubleCount_; }
    // Frames the current conduit dropped unsent since it was last
    // connected, as the window says them; none while it dropped nothing.
    const std::optional<std::string>& unsentFrames() const { return unsentNotice_; }
    // The same text once each time it changed, at most once a housekeeping
    // step, for whoever watches the hub's standard error.
    std::vector<std::string> TakeUnsentNews() { return std::exchange(unsentNews_, {}); }
    // What became of the server slot since the last call, one line each
    // (found in trouble, mended, made again after a removal), for whoever
    // watches the hub's standard error.
    std::vector<std::string> TakeSlotNews() { return std::exchange(slotNews_, {}); }
    // What the current adapter sent that was no whole frame of its grammar
    // and was dropped, since the last call (a line a step while it grows),
    // for whoever watches the hub's standard error.
    std::vector<std::string> TakeAdapterNews() { return std::exchange(adapterNews_, {}); }
    // The title's line for what the current link sent that the hub dropped,
    // counted in frames since it was chosen and naming it; none before the
    // first.
    const std::optional<std::string>& refusedInput() const { return refusedNotice_; }
    // The title's lines for the programs that lost frames at their slots
    // in the last 900 ms step, each with its count so far.
    const std::vector<std::string>& slotDropStatus() const { return slotDropStatus_; }
    // The box of each program that began to lose frames since the last call,
    // once per program.
    std::vector<std::string> TakeSlotDropBoxes() { return std::exchange(slotDropBoxes_, {}); }

  private:
    void PollStep();
    void SearchAndPollNode();
    void SendRequest(std::uint8_t destination, std::uint32_t requestedDgn);
    void HousekeepingStep();
    void WatchIdentity();
    void WatchAdapter();
    void WatchUnsent();
    void WatchServerSlot();
    void WatchSlotDrops();
    void WatchRefusedInput();
    void RefreshDeviceList();

    Parts parts_;
    DeviceListView* view_;
    const qx::platform::Clock& clock_;
    int tickCounter_ = 0;
    std::string lastIdentity_ = kNoIdentity;
    std::uint64_t nextTickMs_;
    const Conduit* watched_ = nullptr;
    std::uint32_t seenLosses_ = 0;
    std::uint32_t lossCount_ = 0;
    std::optional<AdapterLostNotice> adapterLost_;
    const Conduit* unsentWatched_ = nullptr;
    std::uint64_t unsentSeen_ = 0;     // the watched conduit's count
    std::uint64_t unsentDropped_ = 0;  // since it was last connected
    bool unsentWasOpen_ = false;
    std::optional<std::string> unsentNotice_;
    bool unsentNewsDue_ = false;
    std::vector<std::string> unsentNews_;

    // The conduit whose adapter was lost: once another is current (a
    // chosen disconnect), the hub is no longer on a lost adapter.
    const Conduit* lostConduit_ = nullptr;
    std::optional<SlotTroubleNotice> slotTrouble_;
    std::uint32_t slotTroubleCount_ = 0;
    std::uint32_t slotRemakes_ = 0;
    std::vector<std::string> slotNews_;
    const Conduit* refusedFrom_ = nullptr;
    std::uint64_t refusedSeen_ = 0;
    std::uint64_t refusedBase_ = 0;  // the count when the current link was chosen
    std::optional<std::string> refusedNotice_;
    std::vector<std::string> adapterNews_;
    std::map<std::uint32_t, std::uint64_t> slotDrops_;  // by client token
    std::vector<std::string> slotDropStatus_;
    std::vector<std::string> slotDropBoxes_;
};

}  // namespace qx::hub
