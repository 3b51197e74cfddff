// The device list as lines of text, for the hub while it runs without its
// windows: each rebuild of the list prints the rows that the device list
// box would show, when they differ from the last ones printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hub/core/hub_scheduler.h"

namespace qx::hub {

class RVCManager;

// One line a row: current and default source address, the default
// address's device type, and the node's make, model, serial number and ID.
// Windows-1252, each line ended by "\n".
std::string DeviceRowsText(const std::vector<RVCDevice>& rows,
                           const DeviceList::Snapshot& snapshot);

class PrintedDeviceView final : public DeviceListView {
  public:
    // `manager` gives the "ShowPhantoms" setting.
    PrintedDeviceView(RVCManager& manager, std::FILE* out) : manager_(manager), out_(out) {}

    void RebuildDeviceList(const DeviceList::Snapshot& snapshot) override;
    void RedrawDevices(const std::vector<RVCDevice>&) override {}

  private:
    RVCManager& manager_;
    std::FILE* out_;
    std::string last_;
};

}  // namespace qx::hub
