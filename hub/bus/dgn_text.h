// Sending a message written as text, for module entries that send one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hub/bus/hub_interfaces.h"

namespace qx::hub {

// Reads `text` as a hexadecimal DGN (its first "XX" stands for `target`)
// followed by hexadecimal data words, each word whole, and sends it from the
// hub (priority 6) through `transmit`. True when the message went to the
// transmit path and passed its limits; false, with nothing sent, for a DGN
// that does not read whole, for no data word, for a data word that is no
// hexadecimal byte, or for more data than one message carries: then
// `refusal` (when given) receives why. A refusal of the transmit path names
// itself there and leaves `refusal` as it was.
bool ParseDgnText(std::string_view text, std::uint8_t target, HubTransmit& transmit,
                  std::string* refusal = nullptr);

}  // namespace qx::hub
