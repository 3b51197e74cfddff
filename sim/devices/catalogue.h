// The simulated devices by name, for qxsim's --device and the demo. Each
// device model in this folder registers itself once in its .cpp:
//
//   QX_SIM_DEVICE(dimmer, 0x60, "dimmer module, 8 channels",
//                 [](std::uint8_t address) { return std::make_unique<Dimmer>(address); });
//
// The folder builds into qx_sim_devices; a program that looks devices up by
// name links it whole (see sim/CMakeLists.txt), so every registration stays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

struct DeviceEntry {
    std::string name;  // lower case, what --device takes
    std::uint8_t defaultAddress = 0;
    std::string about;
    std::function<std::unique_ptr<DeviceModel>(std::uint8_t address)> make;
};

class DeviceCatalogue {
  public:
    // In name order.
    static std::vector<DeviceEntry> Entries();
    static const DeviceEntry* Find(const std::string& name);
    // False when the name is taken.
    static bool Add(DeviceEntry entry);
};

}  // namespace qx::sim

#define QX_SIM_DEVICE_JOIN2(a, b) a##b
#define QX_SIM_DEVICE_JOIN(a, b) QX_SIM_DEVICE_JOIN2(a, b)
#define QX_SIM_DEVICE(id, defaultAddress, about, ...)                                      \
    namespace {                                                                            \
    [[maybe_unused]] const bool QX_SIM_DEVICE_JOIN(qxSimDevice_, id) =                     \
        ::qx::sim::DeviceCatalogue::Add(::qx::sim::DeviceEntry{#id, defaultAddress, about, \
                                                               __VA_ARGS__});              \
    }
