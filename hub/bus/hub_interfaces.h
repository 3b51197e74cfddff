// The small interfaces through which the bus service meets the rest of the
// hub: the transmit path (built over the conduits), the frame entry that
// conduits feed, and the consumers of complete messages (device list and
// script variables). They keep hub/bus free of the libraries above it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "hub/bus/send_gate.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

// The settings section that holds every value of the hub.
inline constexpr const char* kHubSettingsSection = "Quexarion";

// The hub's way onto the bus. Every send takes a message in the mailslot
// request layout, passes the send gate, checks its limits and hands it to
// the current conduit; the answer says at once whether it went out.
class HubTransmit {
  public:
    virtual ~HubTransmit() = default;
    // `fromHub`: SendFrameRequest layout, sent from the hub's own address
    // 249; else SendFromAddressRequest layout, sent from the address in
    // byte 1. `epoch`: the link epoch it was asked in (none: now).
    virtual GateAnswer Send(std::span<const std::uint8_t> message, bool fromHub, SendKind kind,
                            std::optional<std::uint32_t> epoch) = 0;
    GateAnswer SendFromHub(std::span<const std::uint8_t> message,
                           SendKind kind = SendKind::kFrame) {
        return Send(message, true, kind, std::nullopt);
    }
    GateAnswer SendFromAddress(std::span<const std::uint8_t> message,
                               SendKind kind = SendKind::kFrame) {
        return Send(message, false, kind, std::nullopt);
    }
};

// Told of each frame the hub sends (from any of its users), before it goes
// out: the script variables tell a node's claim that answers a request for
// claims from one that it makes when it starts. Called on the sender's
// thread; it must not block.
class TransmitWatch {
  public:
    virtual ~TransmitWatch() = default;
    virtual void OnTransmit(const rvc::TransmitRequest& request) = 0;
};

// Where received frames (and the echo of the hub's own transmissions)
// enter the bus service.
class FrameIntake {
  public:
    virtual ~FrameIntake() = default;
    // `payload` is empty for a bus frame. The echo of a transmission longer
    // than 8 bytes passes the whole data here (record.length bytes), while
    // the record itself holds the first 8.
    virtual void InputFrame(const rvc::RawFrameRecord& record,
                            std::span<const std::uint8_t> payload) = 0;
    void InputFrame(const rvc::RawFrameRecord& record) { InputFrame(record, {}); }
};

// A consumer of complete messages. Called with the intake lock held, on the
// thread that processes the frame: it must not block, and must not call back
// into the bus service's locking operations.
class CookedFrameSink {
  public:
    virtual ~CookedFrameSink() = default;
    virtual void OnFrame(const rvc::CookedFrameRecord& record) = 0;
};

// The device list as the bus service sees it: fed every complete message and
// every single transport frame, emptied when the adapter's tables reset, and
// given the hub's own records (node and device 249) when an adapter opens.
class DeviceListSink : public CookedFrameSink {
  public:
    virtual void Clear() = 0;
    virtual void InjectHubRecords() = 0;
};

}  // namespace qx::hub
