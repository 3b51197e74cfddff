// The main window's Send Reboot Command, Qt-free: a reset to one device,
// from the hub's address. Under the Mute Mode the technician is asked
// first (No by default), naming the device and the mode; then the reset
// passes the gate as a confirmed frame. What happened is always said: a
// reset the gate did not send is never taken for one that went.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hub/bus/hub_interfaces.h"
#include "platform/message_notifier.h"

namespace qx::hub {

inline constexpr const char* kRebootCaption = "Send Reboot Command";

// Asks a yes/no question (caption, text), No by default; true for Yes.
using AskYesNo = std::function<bool(const std::string&, const std::string&)>;

// Sends the reboot command to the device at `address`; `mute` is the hub's
// Mute Mode now. Returns whether it went out.
bool SendRebootCommand(std::uint8_t address, rvc::HubMute mute, HubTransmit& transmit,
                       const AskYesNo& ask, qx::platform::MessageNotifier& notifier);

}  // namespace qx::hub
