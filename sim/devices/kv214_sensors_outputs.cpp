// The simulated KV214's temperature zones and thermostat, its slide drive
// types, the entry door lock and the DC loads of its output window: their
// status frames, the requests that ask for them and the commands that set
// them (refused with code 6 while locked, where they are settings).
#include <algorithm>

#include "sim/devices/kv214.h"
#include "sim/devices/kv214_bytes.h"

namespace qx::sim {

// Copied under the device lock, like the other getters here.
Kv214Device::Zones Kv214Device::zones() const {
    auto lock = Lock();
    return zones_;
}

std::array<std::uint8_t, 2> Kv214Device::slideTypes() const {
    auto lock = Lock();
    return slideTypes_;
}

// The instance is not range-checked here, so callers must pass an index within loads_.
std::uint8_t Kv214Device::loadLevel(std::uint8_t instance) const {
    auto lock = Lock();
    return loads_[instance];
}

// Frame 0xDE carries the DC source instance and zones 1 to 6; frame 0xAE carries zones 7 to 9, so
// zones_.instance needs at least nine entries.
void Kv214Device::SendZoneInstances(std::uint8_t to, std::uint64_t nowMs) {
    const auto& i = zones_.instance;
    SendTo(to, kDgnProprietary, {0xDE, dc_.instance, i[0], i[1], i[2], i[3], i[4], i[5]}, nowMs);
    SendTo(to, kDgnProprietary, {0xAE, i[6], i[7], i[8], 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
}

void Kv214Device::SendThermostat(std::uint64_t nowMs) {
    const Zones& z = zones_;
    // The zone at index 5 is the thermostat, and all three frames are tagged with its instance.
    const std::uint8_t t = z.instance[5];
    Broadcast(kThermostatStatus,
              {t, static_cast<std::uint8_t>(0xF0 | z.mode), 0xFF, kv214_bytes::Lo(z.heat),
               kv214_bytes::Hi(z.heat), kv214_bytes::Lo(z.cool), kv214_bytes::Hi(z.cool), 0xFF},
              nowMs);
    Broadcast(kAirConditionerStatus, {t, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, z.acDeadBand, 0xFF}, nowMs);
    // The furnace level reads 0 whenever the mode is 0, whatever furnaceLevel holds.
    Broadcast(kFurnaceStatus,
              {t, 0xFF, 0xFF, static_cast<std::uint8_t>(z.mode == 0 ? 0 : z.furnaceLevel),
               z.furnaceDeadBand, 0xFF, 0xFF, 0xFF},
              nowMs);
}

void Kv214Device::SendSensorsTick(std::uint64_t nowMs) {
    // Sends one ambient frame per zone in instance order, then the thermostat frames.
    for (std::size_t k = 0; k < zones_.instance.size(); ++k) {
        Broadcast(kSensorsAmbient,
                  {zones_.instance[k], kv214_bytes::Lo(zones_.ambient[k]),
                   kv214_bytes::Hi(zones_.ambient[k]), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  nowMs);
    }
    SendThermostat(nowMs);
}

bool Kv214Device::OnSensorsProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                                       std::uint64_t nowMs) {
    const std::uint8_t to = message.source;
    // 0xD8 and 0x9D only read and are answered even while locked; 0xD9, 0xF9 and a valid 0x02 are
    // settings, and they reach the lock check.
    switch (d[0]) {
        case 0xD8:  // the slide drive types
            SendTo(to, kDgnProprietary,
                   {0xD7, slideTypes_[0], slideTypes_[1], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
            return true;
        case 0x9D:  // the entry door lock
            SendTo(to, kDgnProprietary,
                   {0x9C, door_[0], door_[1], static_cast<std::uint8_t>(0xFC | door_[2]), 0xFF,
                    0xFF, 0xFF, 0xFF},
                   nowMs);
            return true;
        case 0xD9:
        case 0xF9:
            break;
        case 0x02:  // a temperature zone's instance (zone 0 is the DC source's)
            // Zone numbers are 1-based and need 0xFD in byte 1; anything else is left unhandled.
            if (d[1] != 0xFD || d[2] < 1 || d[2] > zones_.instance.size()) {
                return false;
            }
            break;
        default:
            return false;
    }
    // Every setting is refused while locked, with code 0xEF00 or'ed with the destination.
    if (locked_) {
        Refuse(to, 0xEF00u | message.destination, nowMs);
        return true;
    }
    if (d[0] == 0xD9) {
        for (int s = 0; s < 2; ++s) {
            // Each slide type is taken only if it is 0 to 2; an out-of-range byte, 0xFF included,
            // keeps the old type.
            if (d[1 + s] <= 2) {
                slideTypes_[s] = d[1 + s];
            }
        }
        SendTo(to, kDgnProprietary,
               {0xD7, slideTypes_[0], slideTypes_[1], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
    } else if (d[0] == 0xF9) {
        // The calibration: the zone reads the given temperature from now on.
        if (d[1] >= 1 && d[1] <= zones_.ambient.size()) {
            // Zone numbers are 1-based, so d[1] = 1 sets ambient[0]; an out-of-range zone is
            // ignored and gets no answer.
            kv214_bytes::TakeWord(zones_.ambient[d[1] - 1], d, 2);
        }
    } else if (d[3] != 0xFF) {
        // Byte 3 = 0xFF changes nothing and gets no answer; otherwise both instance frames are
        // sent back.
        zones_.instance[d[2] - 1] = d[3];
        SendZoneInstances(to, nowMs);
    }
    return true;
}

bool Kv214Device::OnSensorsCommand(const Message& message, std::uint64_t nowMs) {
    std::vector<std::uint8_t> d = message.data;
    // Padding with 0xFF lets a short command read its missing fields as "no change".
    d.resize(8, 0xFF);
    Zones& z = zones_;
    switch (message.dgn) {
        case kThermostatCommand:
        case kAirConditionerCommand:
        case kFurnaceCommand:
            if (d[0] != z.instance[5]) {
                // Returning true consumes the command, but it changes nothing and sends no status.
                return true;  // another thermostat's
            }
            break;
        case kDcLoadCommand:
            if (d[0] < loads_.size() && d[2] != 0xFF) {
                // Levels are capped at 200, so 250 stores 200; 0xFF means no change.
                loads_[d[0]] = std::min<std::uint8_t>(d[2], 200);
            }
            // Every command, the bare poll too, is answered with the status.
            Broadcast(kDcLoadStatus,
                      {d[0], 0xFF, d[0] < loads_.size() ? loads_[d[0]] : std::uint8_t{0xFF}, 0xFF,
                       0xFF, 0xFF, 0xFF, 0xFF},
                      nowMs);
            return true;
        default:
            return false;
    }
    if (message.dgn == kThermostatCommand) {
        // A low nibble of 0x0F keeps the current mode.
        const std::uint8_t mode = d[1] & 0x0F;
        if (mode != 0x0F) {
            z.mode = mode;
        }
        kv214_bytes::TakeWord(z.heat, d, 3);
        // The heat set point comes from bytes 3 and 4 and the cool set point from bytes 5 and 6.
        kv214_bytes::TakeWord(z.cool, d, 5);
    } else if (message.dgn == kFurnaceCommand && d[4] != 0xFF) {
        z.furnaceDeadBand = d[4];
    } else if (message.dgn == kAirConditionerCommand && d[6] != 0xFF) {
        z.acDeadBand = d[6];
    }
    // Every command for this thermostat, including one that changed nothing, is answered with its
    // three status frames.
    SendThermostat(nowMs);
    return true;
}

}  // namespace qx::sim
