#include "sim/vehicle.h"

#include <algorithm>

namespace qx::sim {

namespace {
// RV-C status DGNs of the devices below.
constexpr std::uint32_t kGeneratorStatus1 = 0x1FFDC;
constexpr std::uint32_t kInverterStatus = 0x1FFD4;
constexpr std::uint32_t kTankStatus = 0x1FFB7;
}  // namespace

const std::vector<Vehicle::Device>& Vehicle::Devices() {
    static const std::vector<Device> devices = {
        // Generator stopped, 1,200 h run time.
        {kGeneratorStart,
         "SIMCO*GENSTART 100*GS000041*1*",
         kGeneratorStatus1,
         {0x00, 0xC0, 0x12, 0x01, 0x00, 0xFF, 0xFF, 0xFF},
         1000},
        // Inverter 1 inverting.
        {kInverter,
         "SIMCO*INVERTER 2000*IV000042*1*",
         kInverterStatus,
         {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         500},
        // Fresh water tank at 3/4.
        {kTankSystem,
         "SIMCO*TANKSENSE 4*TS000048*1*",
         kTankStatus,
         {0x00, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         5000},
    };
    return devices;
}

Vehicle::Vehicle(Segment& segment) : segment_(segment) {
    for (const Device& device : Devices()) {
        Parts& parts = parts_[device.address];
        parts.identity = std::make_unique<IdentityNode>(device.address, device.productId,
                                                        IdentityNode::NameFor(device.address));
        parts.diagnostics = std::make_unique<DmRvNode>(device.address);
        parts.status = std::make_unique<StatusSource>(device.address, device.statusDgn,
                                                      device.status, device.statusPeriodMs);
        segment_.Attach(*parts.identity);
        segment_.Attach(*parts.diagnostics);
        segment_.Attach(*parts.status);
    }
}

Vehicle::~Vehicle() {
    for (auto& model : models_) {
        segment_.Detach(*model);
    }
    for (auto& [address, parts] : parts_) {
        segment_.Detach(*parts.identity);
        segment_.Detach(*parts.diagnostics);
        segment_.Detach(*parts.status);
    }
}

void Vehicle::AddModel(std::unique_ptr<DeviceModel> model) {
    segment_.Attach(*model);
    models_.push_back(std::move(model));
}

std::vector<std::uint8_t> Vehicle::addresses() const {
    std::vector<std::uint8_t> result;
    for (const auto& entry : parts_) {
        result.push_back(entry.first);
    }
    for (const auto& model : models_) {
        result.push_back(model->address());
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace qx::sim
