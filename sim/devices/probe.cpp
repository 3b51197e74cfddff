/*
 * Implements the probe: a request for kStatusDgn is answered with the stored status bytes, and
 * each command on kCommandDgn is stored and acknowledged to its sender with 0xAC and the command's
 * first byte.
 */
#include "sim/devices/probe.h"

#include "sim/devices/catalogue.h"

namespace qx::sim {

ProbeDevice::ProbeDevice(std::uint8_t address) : DeviceModel(address, kProductId) {}

ProbeDevice::~ProbeDevice() {
    DetachFromSegment();
}

void ProbeDevice::SetStatus(std::vector<std::uint8_t> status) {
    auto lock = Lock();
    status_ = std::move(status);
}

std::vector<std::uint8_t> ProbeDevice::lastCommand() const {
    auto lock = Lock();
    return lastCommand_;
}

bool ProbeDevice::OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                 std::uint64_t nowMs) {
    // Returning false reports that this request was not handled here.
    if (dgn != kStatusDgn) {
        return false;
    }
    Answer(kStatusDgn, status_, requester, global, nowMs);
    return true;
}

void ProbeDevice::RestoreDefaults() {
    status_ = DefaultStatus();
    lastCommand_.clear();
}

void ProbeDevice::OnCommand(const Message& message, std::uint64_t nowMs) {
    if (message.dgn != kCommandDgn) {
        return;
    }
    // The whole payload is kept, even when it is empty.
    lastCommand_ = message.data;
    // Acknowledge with the command's first byte, to whoever sent it.
    SendTo(message.source, kCommandDgn,
           {0xAC, message.data.empty() ? std::uint8_t{0} : message.data[0]}, nowMs);
}

}  // namespace qx::sim

namespace qx::sim {

// Registers the probe at its default address, with a factory that builds one at any given address.
QX_SIM_DEVICE(probe, qx::sim::ProbeDevice::kAddress, "a device that answers and acknowledges",
              [](std::uint8_t address) { return std::make_unique<qx::sim::ProbeDevice>(address); })

}  // namespace qx::sim
