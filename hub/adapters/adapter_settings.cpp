#include "hub/adapters/adapter_settings.h"

#include "hub/bus/hub_interfaces.h"

AdapterSettings::AdapterSettings(qx::platform::SettingsStore& settings)
    : apoxBaudRate(kHubSettingsSection, "ApoxBaudRate", 2, settings),
      apoxAutoStart(kHubSettingsSection, "ApoxAutoStart", 1, settings),
      adapterType(kHubSettingsSection, "AdapterType", 1, settings) {}

std::unique_ptr<AdapterSettings> CreateAdapterSettings(qx::platform::SettingsStore& settings) {
    return std::make_unique<AdapterSettings>(settings);
}
