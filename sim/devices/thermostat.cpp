/*
 * Simulates one thermostat zone: it keeps a set of settings, answers requests for its status DGN,
 * and broadcasts that status whenever its status timer is due. Commands on its command DGN are
 * applied only for its own instance, field by field, and any field sent as all ones is left
 * unchanged. A 0xFD on the reboot DGN sent to its own address is counted and starts a 200 ms
 * reboot. The accessors read and write the shared settings and counters under the model's lock.
 * The catalogue entry at the end builds it at any address it is given.
 */
#include "sim/devices/thermostat.h"

#include "sim/devices/catalogue.h"

namespace qx::sim {

ThermostatModel::ThermostatModel(std::uint8_t address, std::uint8_t instance)
    : DeviceModel(address, kProductId), instance_(instance) {}

ThermostatModel::~ThermostatModel() {
    DetachFromSegment();
}

ThermostatModel::Settings ThermostatModel::settings() const {
    auto lock = Lock();
    return settings_;
}

void ThermostatModel::SetSettings(const Settings& settings) {
    auto lock = Lock();
    settings_ = settings;
}

int ThermostatModel::commands() const {
    auto lock = Lock();
    return commands_;
}

int ThermostatModel::reboot_requests() const {
    auto lock = Lock();
    return reboot_requests_;
}

// Byte 1 packs the mode in bits 0-3, the fan mode in bits 4-5 and the schedule mode in bits 6-7.
// The set points follow low byte first. For example, mode 1 and fan mode 1 give 0x11, and heat
// 9632 gives A0 25.
std::vector<std::uint8_t> ThermostatModel::Status() const {
    const Settings& s = settings_;
    return {instance_,
            static_cast<std::uint8_t>((s.mode & 0x0F) | (s.fan_mode & 3) << 4 |
                                      (s.sched_mode & 3) << 6),
            s.fan_speed,
            static_cast<std::uint8_t>(s.heat & 0xFF),
            static_cast<std::uint8_t>(s.heat >> 8),
            static_cast<std::uint8_t>(s.cool & 0xFF),
            static_cast<std::uint8_t>(s.cool >> 8),
            0xFF};
}

bool ThermostatModel::OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                     std::uint64_t nowMs) {
    if (dgn != kStatus) {
        return false;
    }
    Answer(kStatus, Status(), requester, global, nowMs);
    return true;
}

// The command DGN counts as a write in addition to whatever the base class already counts.
bool ThermostatModel::IsWrite(const Message& m) const {
    return m.dgn == kCommand || DeviceModel::IsWrite(m);
}

void ThermostatModel::OnCommand(const Message& m, std::uint64_t /*nowMs*/) {
    // This check comes before the instance filter because a reboot request carries no instance
    // byte.
    if (m.dgn == kRebootDgn && m.destination == address() && !m.data.empty() && m.data[0] == 0xFD) {
        ++reboot_requests_;
        Reboot(200);
        return;
    }
    // Commands shorter than seven bytes, or for another instance, are dropped without being
    // counted.
    if (m.dgn != kCommand || m.data.size() < 7 || m.data[0] != instance_) {
        return;
    }
    // Every field that is all ones means "leave as it is".
    Settings& s = settings_;
    if ((m.data[1] & 0x0F) != 0x0F) {
        s.mode = m.data[1] & 0x0F;
    }
    if (((m.data[1] >> 4) & 3) != 3) {
        s.fan_mode = (m.data[1] >> 4) & 3;
    }
    if (((m.data[1] >> 6) & 3) != 3) {
        s.sched_mode = (m.data[1] >> 6) & 3;
    }
    if (m.data[2] != 0xFF) {
        s.fan_speed = m.data[2];
    }
    // Each set point is little-endian, so 0xA0, 0x25 gives 0x25A0 = 9632. The value 0xFFFF leaves
    // the set point as it is.
    const std::uint16_t heat = static_cast<std::uint16_t>(m.data[3] | m.data[4] << 8);
    if (heat != 0xFFFF) {
        s.heat = heat;
    }
    const std::uint16_t cool = static_cast<std::uint16_t>(m.data[5] | m.data[6] << 8);
    if (cool != 0xFFFF) {
        s.cool = cool;
    }
    // This counts every command for its instance, even one whose fields are all left unchanged.
    ++commands_;
}

void ThermostatModel::OnModelTick(std::uint64_t nowMs) {
    if (status_.Due(nowMs)) {
        Broadcast(kStatus, Status(), nowMs);
    }
}

}  // namespace qx::sim

namespace qx::sim {

// Registers the device as "thermostat", offered at kAddress. The factory passes only the address
// it is given.
QX_SIM_DEVICE(thermostat, qx::sim::ThermostatModel::kAddress,
              "main thermostat: one zone's modes, fan speed and set points",
              [](std::uint8_t address) {
                  return std::make_unique<qx::sim::ThermostatModel>(address);
              });

}  // namespace qx::sim
