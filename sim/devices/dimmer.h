// A simulated RV-C DC dimmer with a few channels (instances). A command on
// DC_DIMMER_COMMAND_2 changes the named channel and the dimmer broadcasts
// that channel's DC_DIMMER_STATUS_3 at once; a request for the status DGN
// gets every channel's status; with a period set, all statuses are also
// broadcast that often.
//
// The commands it knows: set level, on, delayed on (taken as on), off,
// toggle, lock and unlock. A locked channel ignores every other command;
// unknown commands and unknown instances are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

class DimmerDevice : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x83;  // "DC Load Control"
    static constexpr std::uint32_t kCommandDgn = 0x1FEDB;
    static constexpr std::uint32_t kStatusDgn = 0x1FEDA;
    static constexpr const char* kProductId = "SIMCO*DIMMER 4*DM000083*1*";
    // Levels are in half percent: 200 is 100 %.
    static constexpr std::uint8_t kFullLevel = 200;

    enum Command : std::uint8_t {
        kSetLevel = 0,
        kOn = 1,
        kDelayedOn = 2,
        kOff = 3,
        kToggle = 5,
        kLock = 33,
        kUnlock = 34,
    };

    struct Channel {
        std::uint8_t level = 0;
        std::uint8_t onLevel = kFullLevel;  // what On and Toggle go back to
        std::uint8_t lastCommand = 0xFF;
        bool locked = false;
    };

    // Channels of instances first .. first + count - 1: the first off, the
    // second at 53.5 %, the third at full, the fourth off (on at 73.5 %).
    // Its defaults, restored by a reboot that resets them, are all off.
    explicit DimmerDevice(std::uint8_t address = kAddress, std::uint8_t firstInstance = 1,
                          std::uint8_t count = 4);
    ~DimmerDevice() override;

    // Every status broadcast this often (0: only on change and request).
    void SetStatusPeriodMs(unsigned ms);
    // Sets a channel as if a person had dimmed it at its switch; no frame.
    void SetLevel(std::uint8_t instance, std::uint8_t level);
    // The channel of an instance (a default channel when there is none).
    Channel channel(std::uint8_t instance) const;
    // A channel's status frame, as the dimmer sends it.
    std::vector<std::uint8_t> Status(std::uint8_t instance) const;

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    Every* StatusSchedule() override { return &status_; }
    bool IsWrite(const Message& message) const override;
    void RestoreDefaults() override;

  private:
    static std::vector<std::uint8_t> StatusOf(std::uint8_t instance, const Channel& channel);
    void BroadcastAll(std::uint64_t nowMs);

    std::map<std::uint8_t, Channel> channels_;
    Every status_{0};
};

}  // namespace qx::sim
