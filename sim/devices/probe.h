// The smallest useful device: it identifies itself, answers a request for
// its status DGN with a fixed status and keeps the last command it was
// sent. The rig's own tests and the demo use it; it is also the pattern
// for the real devices in this folder.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

class ProbeDevice : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x60;
    static constexpr std::uint32_t kStatusDgn = 0x1FF00;   // a proprietary status
    static constexpr std::uint32_t kCommandDgn = 0x1EF00;  // proprietary, destination-specific
    static constexpr const char* kProductId = "SIMCO*PROBE 1*PR000060*1*";

    explicit ProbeDevice(std::uint8_t address = kAddress);
    ~ProbeDevice() override;

    // What a status request gets (up to 1,785 bytes).
    void SetStatus(std::vector<std::uint8_t> status);
    std::vector<std::uint8_t> lastCommand() const;

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void RestoreDefaults() override;

  private:
    static std::vector<std::uint8_t> DefaultStatus() {
        return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    }
    std::vector<std::uint8_t> status_ = DefaultStatus();
    std::vector<std::uint8_t> lastCommand_;
};

}  // namespace qx::sim
