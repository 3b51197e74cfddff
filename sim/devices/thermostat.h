// A main thermostat with the standard status and command of one zone:
// operating mode, fan mode, schedule mode, fan speed, heat and cool set
// points. It broadcasts its status, answers requests for it, applies every
// field of a command that is not "no data", and reboots when asked on its
// reboot DGN. Tests read and change its settings directly.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

class ThermostatModel : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x58;  // "Main Thermostat"
    static constexpr std::uint32_t kStatus = 0x1FFE2;
    static constexpr std::uint32_t kCommand = 0x1FEF9;
    static constexpr std::uint32_t kRebootDgn = kDgnReset;  // + destination, byte 0 0xFD
    static constexpr const char* kProductId = "SIMCO*THERMO 1*TH000058*1*";

    struct Settings {
        std::uint8_t mode = 0;        // 4 bits
        std::uint8_t fan_mode = 0;    // 2 bits
        std::uint8_t sched_mode = 0;  // 2 bits
        std::uint8_t fan_speed = 0;
        std::uint16_t heat = 0;
        std::uint16_t cool = 0;
        bool operator==(const Settings&) const = default;
    };

    explicit ThermostatModel(std::uint8_t address = kAddress, std::uint8_t instance = 1);
    ~ThermostatModel() override;

    Settings settings() const;
    void SetSettings(const Settings& settings);
    // Commands taken (each one applied), and reboots asked for on the bus.
    int commands() const;
    int reboot_requests() const;

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    bool IsWrite(const Message& message) const override;

  private:
    std::vector<std::uint8_t> Status() const;

    const std::uint8_t instance_;
    Settings settings_;
    Every status_{250};
    int commands_ = 0;
    int reboot_requests_ = 0;
};

}  // namespace qx::sim
