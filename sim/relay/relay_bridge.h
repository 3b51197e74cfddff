// Puts the fake cloud relay on a simulated CAN segment, as the relay service
// links the hub to a distant vehicle's bus: frames the hub sends through the
// relay go onto the segment, and every frame on the segment goes to the hub
// once it has subscribed.
#pragma once

#include <cstdint>

#include "sim/relay/fake_relay.h"
#include "sim/segment.h"

namespace qx::sim {

class RelayBusBridge : public Endpoint {
  public:
    // Attaches to `segment`; both must outlive the bridge.
    RelayBusBridge(FakeRelay& relay, Segment& segment);
    ~RelayBusBridge() override;

    void OnFrame(const CanFrame& frame, std::uint64_t nowMs) override;

  private:
    FakeRelay& relay_;
    Segment& segment_;
};

}  // namespace qx::sim
