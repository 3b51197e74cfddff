/*
 * Builds the demo vehicle from a fixed table of generic devices. Each entry becomes a
 * GenericDevice, which is attached to the segment in the constructor and detached in the
 * destructor, and further models can be added later. A GenericDevice keeps its starting status so
 * RestoreDefaults can return to it. It broadcasts the current status when its schedule is due,
 * when its change flag is raised, or in answer to a request for its own status DGN. Lookups by
 * address search the generic devices first, then the added models.
 */
#include "sim/vehicle.h"

#include <algorithm>

namespace qx::sim {

namespace {
// RV-C status DGNs of the devices below.
constexpr std::uint32_t kGeneratorStatus1 = 0x1FFDC;
constexpr std::uint32_t kInverterStatus = 0x1FFD4;
constexpr std::uint32_t kTankStatus = 0x1FFB7;
}  // namespace

// A function-local static, built once on the first call and shared by every Vehicle; the
// constructor copies each entry into a new device.
const std::vector<Vehicle::Device>& Vehicle::Devices() {
    static const std::vector<Device> devices = {
        // Generator stopped after 70,336 min (1,172 h) of running, no
        // load, its start battery at 12.65 V.
        {kGeneratorStart,
         "SIMCO*GENSTART 100*GS000041*1*",
         kGeneratorStatus1,
         {0x00, 0xC0, 0x12, 0x01, 0x00, 0xFF, 0xFD, 0x00},
         1000},
        // Inverter 1 inverting, battery temperature sensor present and load
        // sense enabled.
        {kInverter,
         "SIMCO*INVERTER 2000*IV000042*1*",
         kInverterStatus,
         {0x01, 0x02, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         500},
        // Fresh water tank at 3/4: 113 of its 151 litres.
        {kTankSystem,
         "SIMCO*TANKSENSE 4*TS000048*1*",
         kTankStatus,
         {0x00, 0x03, 0x04, 0x71, 0x00, 0x97, 0x00, 0xFF},
         5000},
    };
    return devices;
}

// initial_ copies status before data_ moves from it; this relies on initial_ being declared before
// data_, and swapping those declarations would leave initial_ empty.
GenericDevice::GenericDevice(std::uint8_t address, std::string productId, std::uint32_t statusDgn,
                             std::vector<std::uint8_t> status, unsigned statusPeriodMs)
    : DeviceModel(address, std::move(productId)),
      statusDgn_(statusDgn),
      initial_(status),
      data_(std::move(status)),
      every_(statusPeriodMs) {}

GenericDevice::~GenericDevice() {
    DetachFromSegment();
}

void GenericDevice::SetData(std::vector<std::uint8_t> data) {
    // The flag stays raised until the next tick clears it, so going A to B and back to A between
    // ticks still broadcasts once; setting identical data leaves the flag as it was.
    auto lock = Lock();
    changed_ = changed_ || data != data_;
    data_ = std::move(data);
}

// Only a request for this device's own status DGN is answered, with the current data; requester
// and global play no part, and any other DGN returns false.
bool GenericDevice::OnModelRequest(std::uint32_t dgn, std::uint8_t, bool, std::uint64_t nowMs) {
    if (dgn != statusDgn_) {
        return false;
    }
    Broadcast(statusDgn_, data_, nowMs);
    return true;
}

void GenericDevice::OnModelTick(std::uint64_t nowMs) {
    // A change forces a broadcast even when the period is not yet due; Due is evaluated first on
    // every tick either way.
    if (every_.Due(nowMs) || changed_) {
        changed_ = false;
        Broadcast(statusDgn_, data_, nowMs);
    }
}

// Only the data reverts; no change flag is raised here, so the restored status goes out at the
// next due period or request.
void GenericDevice::RestoreDefaults() {
    data_ = initial_;
}

Vehicle::Vehicle(Segment& segment) : segment_(segment) {
    for (const Device& device : Devices()) {
        // The map slot is created first and the device attached only once the map owns it.
        auto& generic = generic_[device.address];
        generic =
            std::make_unique<GenericDevice>(device.address, device.productId, device.statusDgn,
                                            device.status, device.statusPeriodMs);
        segment_.Attach(*generic);
    }
}

// Added models are detached before the generic devices, and every device is still alive while it
// is detached, since the containers are destroyed only after this body.
Vehicle::~Vehicle() {
    for (auto& model : models_) {
        segment_.Detach(*model);
    }
    for (auto& [address, generic] : generic_) {
        segment_.Detach(*generic);
    }
}

// Generic devices come first, so an added model at a generic device's address is never returned
// here; among added models, the first match wins.
DeviceModel* Vehicle::model(std::uint8_t address) {
    if (auto it = generic_.find(address); it != generic_.end()) {
        return it->second.get();
    }
    for (auto& model : models_) {
        if (model->address() == address) {
            return model.get();
        }
    }
    return nullptr;
}

void Vehicle::AddModel(std::unique_ptr<DeviceModel> model) {
    segment_.Attach(*model);
    models_.push_back(std::move(model));
}

std::vector<std::uint8_t> Vehicle::addresses() const {
    std::vector<std::uint8_t> result;
    for (const auto& entry : generic_) {
        result.push_back(entry.first);
    }
    for (const auto& model : models_) {
        result.push_back(model->address());
    }
    // Sorting then unique removes shared addresses: the map's 0x41, 0x42, 0x48 plus an added 0x42
    // sort to 0x41, 0x42, 0x42, 0x48, and unique leaves 0x41, 0x42, 0x48.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace qx::sim
