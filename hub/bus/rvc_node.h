// The entries of the hub's device list: nodes, known from their product
// identification, and devices, known from their diagnostic messages.
#pragma once

#include <cstdint>
#include <string>

#include "rvc/mailslot_protocol.h"

namespace qx::hub {

struct RVCNode {
    std::uint8_t address = 0xFF;  // the source address that identified itself
    std::string make;
    std::string model;
    std::string serialNumber;
    std::string unitNumber;
    std::int64_t timeLastSeen = 0;  // wall clock, seconds

    RVCNode() = default;
    // From a product identification; any other record gives a node whose
    // make reads "Invalid Entry".
    RVCNode(const rvc::CookedFrameRecord& record, std::int64_t now);
    // A product identification from this node's address renews it; any
    // other record is ignored.
    void Update(const rvc::CookedFrameRecord& record, std::int64_t now);

    // The stand-in for a node that is not in the list: address 0xFF and
    // "Not Found" in every text.
    static RVCNode NotFound(std::int64_t now);

  private:
    // make*model*serial*unit*: each field ends at a '*'; a field whose '*'
    // is missing stays empty.
    void SetIdentification(std::string text);
};

struct RVCDevice {
    std::uint8_t defaultSourceAddress = 0;  // data byte 1 of the message
    std::uint8_t sourceAddress = 0;         // the sender
    std::uint8_t status = 0;                // data byte 0 of the message
    std::int64_t timeLastSeen = 0;          // wall clock, seconds
    std::int32_t identified = 0;            // a node of its source address is known
    std::int32_t statusChanged = 0;         // the status byte changed since the last redraw
};

}  // namespace qx::hub
