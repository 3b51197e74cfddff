// A ready-made vehicle for the demo and the end-to-end tests: a few generic
// devices at their usual RV-C addresses, each identifying itself (product
// identification, address claim, DM-RV) and broadcasting one status
// message, plus whatever device models are added. Every device is a
// DeviceModel, so each can be made to misbehave.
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

// A device that only identifies itself and broadcasts one status, at its
// period and whenever the status changes.
class GenericDevice : public DeviceModel {
  public:
    GenericDevice(std::uint8_t address, std::string productId, std::uint32_t statusDgn,
                  std::vector<std::uint8_t> status, unsigned statusPeriodMs);
    ~GenericDevice() override;

    // A new status, broadcast at the next tick when it differs.
    void SetData(std::vector<std::uint8_t> data);
    void SetStatusPeriodMs(unsigned ms) { every_.SetPeriodMs(ms); }

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    Every* StatusSchedule() override { return &every_; }
    void RestoreDefaults() override;

  private:
    const std::uint32_t statusDgn_;
    const std::vector<std::uint8_t> initial_;
    std::vector<std::uint8_t> data_;
    bool changed_ = false;
    Every every_;
};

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
    // A generic device of the vehicle (std::out_of_range if none).
    GenericDevice& device(std::uint8_t address) { return *generic_.at(address); }
    IdentityNode& identity(std::uint8_t address) { return device(address); }
    // Any device at `address`, generic or added; nullptr if none.
    DeviceModel* model(std::uint8_t address);

  private:
    Segment& segment_;
    std::map<std::uint8_t, std::unique_ptr<GenericDevice>> generic_;
    std::vector<std::unique_ptr<DeviceModel>> models_;
};

}  // namespace qx::sim
