#include "hub/script/hub_script_host.h"

std::optional<RVCNode> HubScriptHost::FindNode(std::uint8_t address) {
    const DeviceList::Snapshot snapshot = devices_.TakeSnapshot();
    for (const RVCNode& node : snapshot.nodes) {
        if (node.address == address) {
            return node;
        }
    }
    return std::nullopt;
}
