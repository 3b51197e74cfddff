// The simulated KV214's floor heat and DC functions: the floor heat status
// of both zones, the schedule words and their settings; the DC source it
// watches, the topoff and battery-module settings; the charger, DC source
// and DC disconnect status broadcasts and the disconnect command.
#include <algorithm>

#include "sim/devices/kv214.h"
#include "sim/devices/kv214_bytes.h"

namespace qx::sim {

// Builds a new module's floor heat. In RV-C raw units of 1/32 K above −273 °C, the settings 9440,
// 9120, 9520 and 9120 are 22, 12, 24.5 and 12 °C. For example, 9440 / 32 = 295 K, which is 22 °C.
Kv214Device::FloorHeat Kv214Device::DefaultFloorHeat() {
    FloorHeat f;
    f.zones[0] = {0, 1, 1, 1, 9408, 9440};  // 21 °C, set to 22 °C
    f.zones[1] = {0, 0, 1, 0, 9344, 9440};  // 19 °C
    f.settings = {9440, 9120, 9520, 9120};
    f.begins = {{{6, 30}, {22, 0}, {17, 0}, {24, 60}}};  // the night period is disabled
    f.mainDwell = 12;
    f.secondaryDwell = 12;
    f.dualSensor = 1;
    f.adcCounts = 512;
    return f;
}

// Returns a copy of the floor heat, taken while the device lock is held.
Kv214Device::FloorHeat Kv214Device::floorHeat() const {
    auto lock = Lock();
    return floorHeat_;
}

Kv214Device::Dc Kv214Device::dc() const {
    auto lock = Lock();
    return dc_;
}

// zone must be 0 or 1, and it goes on the bus as instance 1 or 2. Byte 1 packs mode in bits 0-1,
// status in bits 2-3, zone 0's element in bits 4-5 and scheduling in bits 6-7. Zone 1's element
// goes in byte 7, so either zone's frame carries both elements. With the defaults, zone 0 gives 0
// | 1<<2 | 1<<4 | 1<<6 = 0x54, and byte 7 is 0xFC.
void Kv214Device::SendFloorHeatStatus(int zone, std::uint64_t nowMs) {
    const FloorHeatZone& z = floorHeat_.zones[zone];
    const auto flags = static_cast<std::uint8_t>(
        z.mode | z.status << 2 | floorHeat_.zones[0].element << 4 | z.scheduling << 6);
    Broadcast(
        kFloorHeatStatus,
        {static_cast<std::uint8_t>(zone + 1), flags, kv214_bytes::Lo(z.temperature),
         kv214_bytes::Hi(z.temperature), kv214_bytes::Lo(z.setPoint), kv214_bytes::Hi(z.setPoint),
         0xFF, static_cast<std::uint8_t>(0xFC | floorHeat_.zones[1].element)},
        nowMs);
}

// The disconnect is always instance 1. Power sits in bits 0-1 and bypass in bits 4-5, with the
// other bits set. The defaults (power 1, bypass 0) give 0xCD.
void Kv214Device::SendDisconnectStatus(std::uint64_t nowMs) {
    Broadcast(kDisconnectStatus,
              {1, static_cast<std::uint8_t>(0xCC | dc_.power | dc_.bypass << 4), 0xFF, 0xFF, 0xFF,
               0xFF, 0xFF, 0xFF},
              nowMs);
}

// The settings word (0xE2), the day/night begin times (0xE3), the evening
// and night settings (0xBA) and begin times (0xBB).
void Kv214Device::SendFloorHeatWords(std::uint8_t requester, std::uint64_t nowMs) {
    // Sends four frames in a fixed order: 0xE2, 0xE3, 0xBA, 0xBB. Each 16-bit setting goes low
    // byte first, and each begin time is an hour byte followed by a minute byte.
    const FloorHeat& f = floorHeat_;
    SendTo(requester, kDgnProprietary,
           {0xE2, kv214_bytes::Lo(f.settings[0]), kv214_bytes::Hi(f.settings[0]),
            kv214_bytes::Lo(f.settings[1]), kv214_bytes::Hi(f.settings[1]), f.mainDwell,
            f.secondaryDwell, static_cast<std::uint8_t>(0xFC | f.dualSensor)},
           nowMs);
    SendTo(requester, kDgnProprietary,
           {0xE3, f.begins[0][0], f.begins[0][1], f.begins[1][0], f.begins[1][1], 0xFF, 0xFF, 0xFF},
           nowMs);
    SendTo(requester, kDgnProprietary,
           {0xBA, kv214_bytes::Lo(f.settings[2]), kv214_bytes::Hi(f.settings[2]),
            kv214_bytes::Lo(f.settings[3]), kv214_bytes::Hi(f.settings[3]), 0xFF, 0xFF, 0xFF},
           nowMs);
    SendTo(requester, kDgnProprietary,
           {0xBB, f.begins[2][0], f.begins[2][1], f.begins[3][0], f.begins[3][1], 0xFF, 0xFF, 0xFF},
           nowMs);
}

// Pairs the LPG tank's raw sender value with the floor heat ADC counts. The default 512 goes out
// as 0x00, 0x02.
void Kv214Device::SendFloorHeatCounts(std::uint8_t requester, std::uint64_t nowMs) {
    SendTo(requester, kDgnProprietary,
           {0xE9, kv214_bytes::Lo(tanks_[3].raw), kv214_bytes::Hi(tanks_[3].raw), 0xFF, 0xFF,
            kv214_bytes::Lo(floorHeat_.adcCounts), kv214_bytes::Hi(floorHeat_.adcCounts), 0xFF},
           nowMs);
}

// The broadcast order is zone 1, zone 2, DC sources 1 and 2, the charger, then the disconnect. The
// charger's 272 in 0.05 V steps is 13.6 V, sent as 0x10, 0x01.
void Kv214Device::SendFloorDcStatus(std::uint64_t nowMs) {
    SendFloorHeatStatus(0, nowMs);
    SendFloorHeatStatus(1, nowMs);
    for (std::uint8_t i = 0; i < 2; ++i) {
        Broadcast(kDcSourceStatus,
                  {static_cast<std::uint8_t>(i + 1), 100, kv214_bytes::Lo(kSourceVolts[i]),
                   kv214_bytes::Hi(kSourceVolts[i]), 0xFF, 0xFF, 0xFF, 0xFF},
                  nowMs);
    }
    // The virtual charger floats at 13.6 V.
    Broadcast(kChargerStatus,
              {1, kv214_bytes::Lo(272), kv214_bytes::Hi(272), 0xFF, 0xFF, 0xFF, 6, 0xFF}, nowMs);
    SendDisconnectStatus(nowMs);
}

// d is indexed up to d[7], so it needs eight bytes. A frame whose bytes after the code are all
// 0xFF is only a query, and is answered even while locked.
bool Kv214Device::OnFloorDcProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                                       std::uint64_t nowMs) {
    const std::uint8_t code = d[0];
    const std::uint8_t to = message.source;
    const bool changes =
        std::any_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b != 0xFF; });
    switch (code) {
        case 0xE4:  // the floor heat words
            SendFloorHeatWords(to, nowMs);
            return true;
        case 0xB9:
        case 0xA6:
        case 0xE5:
        case 0xE6:
        case 0xBC:
        case 0xBD:
        case 0x02:
            break;
        default:
            return false;
    }
    // Returning false leaves other 0x02 selectors to the other handlers.
    if (code == 0x02 && (d[1] != 0xFD || d[2] != 0)) {
        return false;  // another selector: not the DC source
    }
    // Only frames that would change a setting are refused while locked. The 0xE4 query above is
    // answered whatever the lock state.
    if (changes && locked_) {
        Refuse(to, 0xEF00u | message.destination, nowMs);
        return true;
    }
    FloorHeat& f = floorHeat_;
    // Each case keeps any field sent as 0xFF, then replies with the resulting values.
    switch (code) {
        case 0xB9:
            kv214_bytes::TakeByte(dc_.topoffPercent, d[5]);
            kv214_bytes::TakeByte(dc_.topoffTime, d[6]);
            SendTo(to, kDgnProprietary,
                   {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, dc_.topoffPercent, dc_.topoffTime, 0xFF}, nowMs);
            break;
        case 0xA6:
            kv214_bytes::TakeByte(dc_.modules, d[3]);
            SendTo(to, kDgnProprietary, {0xA7, 0xFF, 0xFF, dc_.modules, 0xFF, 0xFF, 0xFF, 0xFF},
                   nowMs);
            break;
        case 0x02:
            kv214_bytes::TakeByte(dc_.instance, d[3]);
            // Only byte 1 reflects state; the remaining instance bytes are fixed.
            SendTo(to, kDgnProprietary, {0xDE, dc_.instance, 10, 11, 12, 13, 14, 20}, nowMs);
            break;
        case 0xE5:
            kv214_bytes::TakeWord(f.settings[0], d, 1);
            kv214_bytes::TakeWord(f.settings[1], d, 3);
            kv214_bytes::TakeByte(f.mainDwell, d[5]);
            kv214_bytes::TakeByte(f.secondaryDwell, d[6]);
            kv214_bytes::Take2Bit(f.dualSensor, d[7], 0);
            SendFloorHeatWords(to, nowMs);
            break;
        // 0xE6 writes begin times 0 and 1, 0xBD writes begin times 2 and 3, and 0xBC writes
        // settings 2 and 3. A begin pair is kept only when its hour byte is 0xFF; otherwise the
        // minute byte is taken as sent. For example, BD 17 00 FF FF sets the evening begin to
        // 17:00 and leaves night alone.
        default: {  // the begin times (0xE6, 0xBD) and the evening/night settings (0xBC)
            const int first = code == 0xE6 ? 0 : 2;
            for (int i = 0; i < 2; ++i) {
                if (code == 0xBC) {
                    kv214_bytes::TakeWord(f.settings[2 + i], d, 1 + 2 * i);
                } else if (d[1 + 2 * i] != 0xFF) {
                    f.begins[first + i] = {d[1 + 2 * i], d[2 + 2 * i]};
                }
            }
            SendFloorHeatWords(to, nowMs);
            break;
        }
    }
    return true;
}

bool Kv214Device::OnFloorDcCommand(const Message& message, std::uint64_t nowMs) {
    // Padding with 0xFF makes short frames keep every missing field.
    std::vector<std::uint8_t> d = message.data;
    d.resize(8, 0xFF);
    if (message.dgn == kFloorHeatCommand) {
        // Other instances are consumed without a reply.
        if (d[0] == 1 || d[0] == 2) {
            FloorHeatZone& z = floorHeat_.zones[d[0] - 1];
            kv214_bytes::Take2Bit(z.mode, d[1], 0);
            kv214_bytes::Take2Bit(z.status, d[1], 2);
            kv214_bytes::Take2Bit(z.scheduling, d[1], 4);
            kv214_bytes::TakeWord(z.setPoint, d, 2);
            // The element follows the status after the command is applied, so status 0 also turns
            // the element off.
            z.element = z.status;
            SendFloorHeatStatus(d[0] - 1, nowMs);
        }
        return true;
    }
    if (message.dgn == kDisconnectCommand) {
        // Only disconnect instance 1 is handled. A power field of 2 or 3 leaves the power
        // unchanged, but a status frame is still sent.
        if (d[0] == 1) {
            kv214_bytes::Take2Bit(dc_.power, d[1], 0);
            SendDisconnectStatus(nowMs);
        }
        return true;
    }
    return false;
}

}  // namespace qx::sim
