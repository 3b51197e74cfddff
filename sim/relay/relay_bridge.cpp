#include "sim/relay/relay_bridge.h"

#include <algorithm>

#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::sim {

RelayBusBridge::RelayBusBridge(FakeRelay& relay, Segment& segment)
    : relay_(relay), segment_(segment) {
    segment_.Attach(*this);
    relay_.SetFrameSink([this](const RelayFrame& frame) {
        // What the hub asked for is checked: a field past its bits is no frame.
        const rvc::CheckedId id = rvc::MakeCheckedId(frame.priority, frame.pgn, frame.address);
        if (!id) {
            return;
        }
        std::size_t size = std::min<std::size_t>(frame.data.size(), 8);
        Send(CanFrame::Make(*id.id, frame.data.data(), size));
    });
}

RelayBusBridge::~RelayBusBridge() {
    relay_.SetFrameSink(nullptr);  // waits for a frame on its way in
    segment_.Detach(*this);
}

void RelayBusBridge::OnFrame(const CanFrame& frame, std::uint64_t) {
    // The relay forwards a vehicle's frames only to a subscribed hub.
    if (relay_.SubscribedCode() < 0) {
        return;
    }
    relay_.PushFrame(j1939::SourceOf(frame.id), j1939::DgnOf(frame.id),
                     std::vector<std::uint8_t>(frame.data.begin(), frame.data.begin() + frame.len));
}

}  // namespace qx::sim
