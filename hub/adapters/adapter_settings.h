// The three adapter settings that the conduits and the main window share.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/settings.h"

namespace qx::hub {

struct AdapterSettings {
    // The values of "ApoxBaudRate" and "AdapterType" as users' settings
    // files hold them: never renumbered. The bit rates are also the USB-CAN
    // adapter's own rate indexes.
    enum BaudRate : std::int32_t { kRate500k = 1, kRate250k = 2 };  // 250 kbit/s is RV-C's
    enum AdapterKind : std::int32_t { kUsbCanAdapter = 1, kZtSeriesAdapter = 2 };

    explicit AdapterSettings(qx::platform::SettingsStore& settings);

    // Read in this order when made.
    qx::platform::RegistryDword apoxBaudRate;   // a BaudRate
    qx::platform::RegistryDword apoxAutoStart;  // connect when the main window opens
    qx::platform::RegistryDword adapterType;    // an AdapterKind
};

// Made once at start-up, before any conduit; deleting it is
// DeleteAdapterSettings.
std::unique_ptr<AdapterSettings> CreateAdapterSettings(qx::platform::SettingsStore& settings);

}  // namespace qx::hub
