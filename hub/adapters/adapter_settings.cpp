/*
 * Makes the adapter settings: three dwords under the hub's settings section, each given its stored
 * name, with RV-C's 250 kbit/s rate, auto-start 1 and the USB-CAN adapter passed as their values.
 */
#include "hub/adapters/adapter_settings.h"

#include "hub/bus/hub_interfaces.h"

namespace qx::hub {

// Members are built in their declaration order, so the settings are read in the order the header
// lists them.
AdapterSettings::AdapterSettings(qx::platform::SettingsStore& settings)
    : apoxBaudRate(kHubSettingsSection, "ApoxBaudRate", kRate250k, settings),
      apoxAutoStart(kHubSettingsSection, "ApoxAutoStart", 1, settings),
      adapterType(kHubSettingsSection, "AdapterType", kUsbCanAdapter, settings) {}

std::unique_ptr<AdapterSettings> CreateAdapterSettings(qx::platform::SettingsStore& settings) {
    return std::make_unique<AdapterSettings>(settings);
}

}  // namespace qx::hub
