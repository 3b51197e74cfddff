// The one gate every frame the hub puts on the bus passes: a module's
// request, a script's frame, a menu command, a poll, the hub's own answers.
// It knows the link (adapter open, not connected, adapter or relay lost)
// and the Mute Mode, and says at once why a frame did not go out.
//
// Every change of the link or the mute mode starts a new link epoch, also
// a loss and a return quicker than anyone looked (the open conduit's count
// of opens and losses tells them): a frame asked for in an earlier epoch
// is never sent, on this vehicle or the next.
//
// Any thread: one small lock, taken below every other lock of the hub and
// held for no I/O.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "rvc/mailslot_protocol.h"

namespace qx::hub {

// What a frame is to the Mute Mode.
enum class SendKind {
    kFrame,         // a module's or the hub's own frame: sent only when transmitting normally
    kHousekeeping,  // housekeeping requests and the hub's polls: also under Housekeeping Only
    kAnswer,        // the hub's answers as node 249: also under Housekeeping Only
    kConfirmed,     // the technician confirmed it under the Mute Mode: any mode
};

// The gate's word on one frame.
struct GateAnswer {
    bool sent = false;
    // Why it did not go out; none when it went, or when the transmit path
    // refused it for its limits (named on the console).
    std::optional<rvc::NotSent> notSent;
    rvc::HubState state;  // the hub's state when it was judged
};

// The way onto the bus as the transmit path sees it now.
struct BusWay {
    const void* conduit = nullptr;
    std::uint32_t opens = 0;   // times it opened
    std::uint32_t losses = 0;  // times its adapter went away on its own
    bool open = false;
    bool operator==(const BusWay&) const = default;
};

// Why the gate held a frame back, in the hub's words: "not sent: <this>".
std::string NotSentText(rvc::NotSent why, const rvc::HubState& state);

class SendGate {
  public:
    rvc::HubState State() const;
    // Each change starts a new epoch. Returns whether it changed.
    bool SetLink(rvc::HubLink link);
    bool SetMute(rvc::HubMute mute);
    // Follows the way onto the bus; an open, a loss or another conduit
    // starts a new epoch, whatever the link reads.
    void Follow(const BusWay& way);

    // Whether a frame of `kind`, asked in `epoch` (none: asked now), may go
    // out now; nullopt when it may.
    std::optional<rvc::NotSent> Judge(SendKind kind, std::optional<std::uint32_t> epoch) const;
    GateAnswer Pass(SendKind kind, std::optional<std::uint32_t> epoch) const;

  private:
    std::optional<rvc::NotSent> JudgeLocked(SendKind kind,
                                            std::optional<std::uint32_t> epoch) const;

    mutable std::mutex mutex_;
    rvc::HubState state_;
    std::optional<BusWay> way_;
};

}  // namespace qx::hub
