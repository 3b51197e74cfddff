/*
 * Prints the device list as text while the hub runs without windows. Each rebuild formats the
 * visible rows and writes them to `out_` only when that text differs from what was last printed.
 */
#include "hub/core/headless_view.h"

#include "hub/bus/rvc_manager.h"
#include "platform/text.h"
#include "rvc/naming.h"

namespace qx::hub {

using qx::platform::StrPrintf;

std::string DeviceRowsText(const std::vector<RVCDevice>& rows,
                           const DeviceList::Snapshot& snapshot) {
    // The header counts only the rows passed in, e.g. "Devices: 2" for two rows.
    std::string text = StrPrintf("Devices: %zu\n", rows.size());
    for (const RVCDevice& device : rows) {
        text +=
            StrPrintf("  SA %3d  DSA %3d  %-24s", device.sourceAddress, device.defaultSourceAddress,
                      rvc::DeviceTypeName(device.defaultSourceAddress));
        // The node is looked up by current source address, not by the default one.
        const RVCNode& node = snapshot.NodeFor(device.sourceAddress);
        text += node.make + " | " + node.model + " | " + node.serialNumber + " | " +
                node.unitNumber + "\n";
    }
    return text;
}

void PrintedDeviceView::RebuildDeviceList(const DeviceList::Snapshot& snapshot) {
    // Phantom devices are included only when "ShowPhantoms" is nonzero.
    std::string text = DeviceRowsText(
        DeviceRows(snapshot.devices, manager_.showPhantoms().Value() != 0), snapshot);
    // A rebuild that changes nothing visible prints nothing.
    if (text == last_) {
        return;
    }
    last_ = text;
    // The text is compared as built and converted to UTF-8 only for output.
    const std::string shown = qx::platform::Cp1252ToUtf8(text);
    std::fputs(shown.c_str(), out_);
    std::fflush(out_);
}

}  // namespace qx::hub
