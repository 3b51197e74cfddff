// A simulated PX300 output module: its proprietary pages (polled with a code
// on DGN 0xEF00, answered on 0xEF00 to the asker), the commands that change
// them, and the RV-C thermostat, dimmer, DC load, RGB, water heater and
// furnace commands with their status DGNs, for the instances its channels
// and LIN devices have. Page commands are acknowledged
// to the sender and answered with the changed page, refused ones get a
// negative acknowledgement; a tripped channel is reported in DM1. The general reset makes it go
// quiet for a second and announce itself again, settings kept (or, when
// asked, lost).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

class Px300Device : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x92;  // the DC load controllers' place
    static constexpr std::uint32_t kProprietary = kDgnProprietary;
    static constexpr std::uint32_t kReset = kDgnReset;
    static constexpr unsigned kRebootOffMs = 1000;
    // DM1 names a tripped channel c by the proprietary SPN kFirstChannelSpn + c.
    static constexpr std::uint32_t kFirstChannelSpn = 520192;
    static constexpr std::uint8_t kFmiCurrentHigh = 6;

    using ChannelTypes = std::array<std::uint8_t, 10>;
    static constexpr ChannelTypes kStartTypes = {1, 2, 4, 5, 13, 13, 14, 16, 0, 8};

    // `types`: the channel types it has when new (and after a reset).
    explicit Px300Device(std::uint8_t address = kAddress, ChannelTypes types = kStartTypes);
    ~Px300Device() override;

    // A page as the module reports it: the code in byte 0 and, on the
    // per-channel pages, the channel (1-10) in byte 1.
    std::array<std::uint8_t, 8> Page(std::uint8_t code, std::uint8_t channel = 0) const;
    // The data of the last status the module sent on an RV-C DGN for an
    // instance (empty: none).
    std::vector<std::uint8_t> Status(std::uint32_t dgn, std::uint8_t instance) const;
    // The next reboot its reset command asks for comes back with the
    // settings it has when new, as a module whose memory was lost.
    void ResetSettingsOnNextReboot();

  protected:
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    // Page settings (not polls) to it, and the RV-C commands it takes.
    bool IsWrite(const Message& message) const override;
    void RestoreDefaults() override;
    // Its statuses and DM1, every second unless given another pace.
    Every* StatusSchedule() override { return &statusEvery_; }

  private:
    using Bytes = std::array<std::uint8_t, 8>;
    Bytes& PageRef(std::uint8_t code, std::uint8_t channel);
    void Answer(std::uint8_t code, std::uint8_t to, std::uint64_t nowMs);
    // False when the module refuses the command (read-only page, no such
    // channel or channel type); the page then stays as it was.
    bool Apply(std::uint8_t pageCode, const std::vector<std::uint8_t>& data);
    void ApplyRvc(const Message& message, std::uint64_t nowMs);
    // Whether one of its channels, or of its LIN devices, has the instance
    // on the RV-C status DGN.
    bool HasInstance(std::uint32_t statusDgn, std::uint8_t instance);
    // A channel of a thermostat type is a thermostat at the channel's
    // instance from the moment it has that type: it reports its status
    // (off) before any command reaches it.
    void PresentThermostats();

    std::map<std::uint8_t, Bytes> pages_;                     // single pages
    std::map<std::uint8_t, std::array<Bytes, 10>> channels_;  // per-channel pages
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<std::uint8_t>> statuses_;
    Every statusEvery_{1000};
    bool faultsReported_ = false;
    ChannelTypes startTypes_;
    bool resetOnReboot_ = false;
};

}  // namespace qx::sim
