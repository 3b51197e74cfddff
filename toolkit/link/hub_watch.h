// Whether the hub that took a program's registration still serves it, for
// every program that reaches the bus through the hub.
//
// The program's own connection to the hub's slot is the sure sign: the hub
// holds its end open for as long as it runs, and the system closes it when
// the hub ends, however it ends. While that connection is open the hub
// serves the program, whatever sits at the slot's path: a cleaner of
// temporary files may have removed the socket file (the hub makes it again)
// or a second hub may listen there. A write that finds the hub's end closed
// says so too. Once gone, it stays gone.
//
// Without that connection (before the slots are open) a look opens one to
// the hub's slot: nothing listening there is a dead hub (a hub too busy to
// take a connection still serves), and a hub other than the one given
// (a hub started since, which never took this program's registration)
// counts as gone too.
//
// Every program's watch looks at most once per kHubLookMs (LookWhenDue);
// LookNow is for an event that cannot wait, such as a line the hub did not
// take. Any thread, but LookWhenDue from one thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"

namespace qx::toolkit {

// What every program says once the hub that served it has gone: nothing
// comes back through it, and a hub started anew does not know this window.
inline constexpr const char* kHubGoneNotice =
    "Quexarion is not running: close this window and start it again from Quexarion";

// Why the hub, running, does not put a program's frames on the bus, as it
// has told its programs (HubStateRecord), in the words every program uses;
// empty while it does.
std::string HubHoldsFrames(const rvc::HubState& state);
// The same for what a program last heard, a mute named as the Mute Mode
// (HubMutes); empty until the hub told anything.
std::string HubHoldsFrames(const std::optional<rvc::HubState>& state);
// Why the hub hears nothing from the bus, as it has told it (not connected,
// its adapter lost); empty while it is on the bus or has told nothing.
std::string HubHearsNothing(const std::optional<rvc::HubState>& state);
// Why the hub, on the bus, holds a program's frames back (its Mute Mode),
// as it has told it; empty while it puts them on the bus, hears nothing
// (HubHearsNothing) or has told nothing.
std::string HubMutes(const std::optional<rvc::HubState>& state);

// How often a program looks at the hub's slot.
inline constexpr std::uint64_t kHubLookMs = 1000;

// When the next look is due: kHubLookMs after the start (the first call,
// unless given) and after each look.
class HubLookPace {
  public:
    HubLookPace() = default;
    explicit HubLookPace(std::uint64_t start_ms) : next_ms_(start_ms + kHubLookMs) {}
    // True when a look is due at `now_ms`; the next is then kHubLookMs on.
    bool Due(std::uint64_t now_ms);

  private:
    std::optional<std::uint64_t> next_ms_;
};

class HubWatch {
  public:
    HubWatch() = default;
    // `hub_process`: the process that listened at the hub's slot when the
    // program registered; unknown, any listener is taken for that hub.
    explicit HubWatch(std::optional<int> hub_process) : hub_process_(hub_process) {}
    HubWatch(const HubWatch&) = delete;
    HubWatch& operator=(const HubWatch&) = delete;

    // Learns the hub's process (before the first look or write, on the
    // thread that made the watch).
    void Follow(std::optional<int> hub_process) { hub_process_ = hub_process; }
    // Learns the program's connection to the hub's slot, and the hub's
    // process from it (as Follow above). The connection must outlive every
    // look.
    void Follow(const qx::platform::MailslotWriter& connection);

    // Takes a write's result; true when the message went through.
    bool Wrote(qx::platform::SlotError result);
    // Looks at the hub's slot now. Returns gone().
    bool LookNow();
    // Looks when a look is due at `now_ms` (see HubLookPace). Returns gone().
    bool LookWhenDue(std::uint64_t now_ms);
    bool gone() const { return gone_.load(); }

  private:
    std::optional<int> hub_process_;
    const qx::platform::MailslotWriter* connection_ = nullptr;
    std::atomic<bool> gone_{false};
    HubLookPace pace_;
};

// A program's two slots: its own, where the hub's records arrive, and the
// hub's, where its requests go.
struct ClientSlots {
    enum class Failed { None, Own, Hub };
    Failed failed = Failed::None;
    qx::platform::SlotError error = qx::platform::SlotError::None;  // why `failed` could not open
    std::unique_ptr<qx::platform::MailslotReader> own;
    std::unique_ptr<qx::platform::MailslotWriter> hub;
};
enum class SlotOrder { HubFirst, OwnFirst };

// Opens the program's own slot (`own_slot_name`) and the hub's in `order`,
// stopping at the first that cannot be had. With both open, the own slot
// takes records from the hub's process alone and `watch` follows the
// connection to the hub's slot (kept in the result's `hub`).
ClientSlots OpenClientSlots(const std::string& own_slot_name, SlotOrder order, HubWatch& watch);

}  // namespace qx::toolkit
