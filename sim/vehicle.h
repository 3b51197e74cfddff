// A ready-made vehicle for the demo and the end-to-end tests: a few devices
// at their usual RV-C addresses, each an identity (product identification
// and address claim), a DM-RV sender and one status message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/node.h"
#include "sim/segment.h"

namespace qx::sim {

class Vehicle {
  public:
    static constexpr std::uint8_t kGeneratorStart = 0x41;
    static constexpr std::uint8_t kInverter = 0x42;
    static constexpr std::uint8_t kTankSystem = 0x48;

    struct Device {
        std::uint8_t address;
        std::string productId;  // "Make*Model*Serial*Unit*"
        std::uint32_t statusDgn;
        std::vector<std::uint8_t> status;
        unsigned statusPeriodMs;
    };
    static const std::vector<Device>& Devices();

    // Attaches every node; the segment must outlive the vehicle.
    explicit Vehicle(Segment& segment);
    ~Vehicle();  // detaches them again
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;

    // Attaches a further device (a module program's device, say); the
    // vehicle keeps it until its end. Not while the segment runs frames
    // through it from a node's own callback.
    template <typename Model>
    Model& Add(std::unique_ptr<Model> model) {
        Model& added = *model;
        AddModel(std::move(model));
        return added;
    }
    void AddModel(std::unique_ptr<DeviceModel> model);
    const std::vector<std::unique_ptr<DeviceModel>>& models() const { return models_; }

    // Every device's address, the added ones included, in order.
    std::vector<std::uint8_t> addresses() const;
    // The parts of the device at `address` (std::out_of_range if none).
    IdentityNode& identity(std::uint8_t address) { return *parts_.at(address).identity; }
    DmRvNode& diagnostics(std::uint8_t address) { return *parts_.at(address).diagnostics; }
    StatusSource& status(std::uint8_t address) { return *parts_.at(address).status; }

  private:
    struct Parts {
        std::unique_ptr<IdentityNode> identity;
        std::unique_ptr<DmRvNode> diagnostics;
        std::unique_ptr<StatusSource> status;
    };
    Segment& segment_;
    std::map<std::uint8_t, Parts> parts_;
    std::vector<std::unique_ptr<DeviceModel>> models_;
};

}  // namespace qx::sim
