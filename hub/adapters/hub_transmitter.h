// The hub's transmit path: SendFromHub and SendFromAddress check a request
// against the limits of the mailslot protocol and hand it to the current
// conduit. It also holds the current-conduit reference, which the main
// window changes on its own thread while other threads transmit.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "hub/adapters/conduit.h"
#include "hub/bus/console_output.h"
#include "hub/bus/hub_interfaces.h"

namespace qx::hub {

class HubTransmitter final : public HubTransmit {
  public:
    // `nullConduit` is current until another is chosen.
    HubTransmitter(Conduit& nullConduit, ConsoleOutput& console);

    GateAnswer Send(std::span<const std::uint8_t> message, bool fromHub, SendKind kind,
                    std::optional<std::uint32_t> epoch) override;
    // The gate every frame passes (the bus service's); before it is set,
    // frames pass on their limits alone (tests of the conduits).
    void SetGate(SendGate* gate) { gate_.store(gate, std::memory_order_release); }
    // Shows the gate the way onto the bus as it is now (the current conduit,
    // its opens and losses); each send does it too.
    void FollowWay();

    Conduit& current() const { return *current_.load(std::memory_order_acquire); }
    // Conduits are never freed while the transmit path exists, so a thread
    // that still holds the previous one finds it stopped and dropping frames.
    void SetCurrent(Conduit& conduit) { current_.store(&conduit, std::memory_order_release); }
    // Told of each frame that goes to a conduit; null for none. The watch
    // outlives the transmit path.
    void SetWatch(TransmitWatch* watch) { watch_.store(watch, std::memory_order_release); }

  private:
    std::atomic<Conduit*> current_;
    Conduit& null_;
    std::atomic<SendGate*> gate_{nullptr};
    std::atomic<TransmitWatch*> watch_{nullptr};
    ConsoleOutput& console_;
};

}  // namespace qx::hub
