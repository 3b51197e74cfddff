// The three adapter settings that the conduits and the main window share.
#pragma once

#include <memory>

#include "platform/settings.h"

struct AdapterSettings {
    explicit AdapterSettings(qx::platform::SettingsStore& settings);

    // Read in this order when made.
    qx::platform::RegistryDword apoxBaudRate;   // 2 = 250 kbit/s (RV-C), 1 = 500 kbit/s
    qx::platform::RegistryDword apoxAutoStart;  // connect when the main window opens
    qx::platform::RegistryDword adapterType;    // 1 USB-CAN adapter, 2 ZT-series adapter
};

// Made once at start-up, before any conduit; deleting it is
// DeleteAdapterSettings.
std::unique_ptr<AdapterSettings> CreateAdapterSettings(qx::platform::SettingsStore& settings);
