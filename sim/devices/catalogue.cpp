#include "sim/devices/catalogue.h"

#include <map>
#include <mutex>

namespace qx::sim {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, DeviceEntry> entries;
};
// Built on first use: registrations run from other files' static set-up.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

std::vector<DeviceEntry> DeviceCatalogue::Entries() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<DeviceEntry> out;
    for (const auto& entry : registry.entries) {
        out.push_back(entry.second);
    }
    return out;
}

const DeviceEntry* DeviceCatalogue::Find(const std::string& name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.entries.find(name);
    // Entries are never removed, so the pointer stays good.
    return it == registry.entries.end() ? nullptr : &it->second;
}

bool DeviceCatalogue::Add(DeviceEntry entry) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::string name = entry.name;
    return registry.entries.emplace(std::move(name), std::move(entry)).second;
}

}  // namespace qx::sim
