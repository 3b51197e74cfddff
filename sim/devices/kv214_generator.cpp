// The simulated KV214's generator: its two status frames every second, the
// start and stop commands, the run-time reset (0xE1), the demand status
// (0x1FF80) with its quiet time and cycle settings, and the automatic
// start's own settings (0xE7 asks for 0xEF, which 0xF2 sets; 0x7E asks for
// and sets 0x7F).
#include <algorithm>

#include "sim/devices/kv214.h"
#include "sim/devices/kv214_bytes.h"

namespace qx::sim {

// Copies the generator state while holding the device lock, so a caller gets one consistent
// snapshot.
Kv214Device::Generator Kv214Device::generator() const {
    auto lock = Lock();
    return generator_;
}

void Kv214Device::GeneratorSecond() {
    Generator& g = generator_;
    // The seconds counter only advances while running, and every 60th running second adds one run
    // minute: at 59 nothing changes, and at 60 the remainder is 0 so runMinutes goes up by one.
    if (g.status == kGenRunning && ++g.secondsRunning % 60 == 0) {
        ++g.runMinutes;
    }
}

void Kv214Device::SendGeneratorStatus(std::uint64_t nowMs) {
    const Generator& g = generator_;
    const bool running = g.status == kGenRunning;
    const std::uint32_t m = g.runMinutes;
    // Bytes 1 to 4 carry the run minutes as a little-endian 32-bit value; 300 minutes (0x012C)
    // goes out as 0x2C, 0x01, 0x00, 0x00.
    Broadcast(
        kGenStatus1,
        {g.status, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8),
         static_cast<std::uint8_t>(m >> 16), static_cast<std::uint8_t>(m >> 24),
         static_cast<std::uint8_t>(running ? 90 : 0), kv214_bytes::Lo(262), kv214_bytes::Hi(262)},
        nowMs);
    // The word is 14400 while running and 0 when stopped, sent low byte first.
    const std::uint16_t rpm = running ? 1800 * 8 : 0;
    Broadcast(kGenStatus2,
              {0x00, static_cast<std::uint8_t>(running ? 40 + 80 : 40 + 20),
               static_cast<std::uint8_t>(running ? 25 : 0), kv214_bytes::Lo(rpm),
               kv214_bytes::Hi(rpm), static_cast<std::uint8_t>(running ? 30 : 0), 0, 0xFF},
              nowMs);
    const Demand& d = demand_;
    // Bit 0 of byte 0 mirrors the running state under the fixed 0xC0 bits; each quiet time goes
    // out as its two stored bytes, followed by the minimum cycle.
    Broadcast(kGenDemand,
              {static_cast<std::uint8_t>(0xC0 | (running ? 1 : 0)), 0xF0, d.quietBegin[0],
               d.quietBegin[1], d.quietEnd[0], d.quietEnd[1], d.minCycle, 0xFF},
              nowMs);
}

void Kv214Device::SendAutoStartSettings(std::uint8_t to, std::uint64_t nowMs) {
    const AutoStart& a = autoStart_;
    // Byte 3 packs disableOnMovement at bit 4 and chargeMethod in the low bits under 0xC0; with
    // disableOnMovement 1 and chargeMethod 2 it is 0xD2.
    SendTo(to, kDgnProprietary,
           {0xEF, kv214_bytes::Lo(a.maxRun), kv214_bytes::Hi(a.maxRun),
            static_cast<std::uint8_t>(0xC0 | (a.disableOnMovement << 4) | a.chargeMethod), 0xFF,
            0xFF, kv214_bytes::Lo(a.plusTime), kv214_bytes::Hi(a.plusTime)},
           nowMs);
}

bool Kv214Device::OnGeneratorProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                                         std::uint64_t nowMs) {
    // Indexes up to byte 7 without a size check, so callers must pass a full eight-byte frame.
    const std::uint8_t to = message.source;
    const bool changes =
        std::any_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b != 0xFF; });
    switch (d[0]) {
        case 0xE7:
            // 0xE7 only reads, so it is answered even while locked.
            SendAutoStartSettings(to, nowMs);
            return true;
        case 0x7E:
        case 0xF2:
        case 0xE1:
            break;
        default:
            return false;
    }
    // Only a frame that carries a value is refused while locked; an all-0xFF 0x7E or 0xF2 is
    // treated as a query and answered with the current values.
    if (changes && locked_) {
        Refuse(to, 0xEF00u | message.destination, nowMs);
        return true;
    }
    AutoStart& a = autoStart_;
    if (d[0] == 0x7E) {
        kv214_bytes::TakeWord(a.maxRunLimit, d, 1);
        SendTo(to, kDgnProprietary,
               {0x7F, kv214_bytes::Lo(a.maxRunLimit), kv214_bytes::Hi(a.maxRunLimit), 0xFF, 0xFF,
                0xFF, 0xFF, 0xFF},
               nowMs);
    } else if (d[0] == 0xF2) {
        kv214_bytes::TakeWord(a.maxRun, d, 1);
        // A low nibble of 0x0F keeps the charge method; 0xF3 sets it to 3.
        if ((d[3] & 0x0F) != 0x0F) {
            a.chargeMethod = d[3] & 0x0F;
        }
        kv214_bytes::Take2Bit(a.disableOnMovement, d[3], 4);
        kv214_bytes::TakeWord(a.plusTime, d, 6);
        SendAutoStartSettings(to, nowMs);
    } else if (changes) {
        // 0xE1 overwrites the run minutes with the little-endian value in bytes 1 to 4, but only
        // when some byte after the code is not 0xFF.
        generator_.runMinutes = static_cast<std::uint32_t>(d[1] | d[2] << 8 | d[3] << 16 |
                                                           static_cast<std::uint32_t>(d[4]) << 24);
    }
    return true;
}

bool Kv214Device::OnGeneratorCommand(const Message& message, std::uint64_t /*nowMs*/) {
    std::vector<std::uint8_t> d = message.data;
    // Padding short frames with 0xFF makes the missing bytes read as "no change" in every check
    // below.
    d.resize(8, 0xFF);
    if (message.dgn == kGenDirect) {
        // 0 stops and 1 starts; any other value is ignored but still counts as handled.
        if (d[0] <= 1) {
            generator_.status = d[0] == 1 ? kGenRunning : 0;
        }
        return true;
    }
    if (message.dgn != kGenCommand) {
        return false;
    }
    // The demand command: start or stop in its first byte, the quiet time
    // and the minimum cycle in the bytes after it.
    if (d[0] == 0x51 || d[0] == 0x50) {
        generator_.status = d[0] == 0x51 ? kGenRunning : 0;
    }
    Demand& q = demand_;
    // A pair is taken only as a valid time of day; 0xFF fails the check, so that quiet time is
    // kept.
    if (d[2] < 24 && d[3] < 60) {
        q.quietBegin = {d[2], d[3]};
    }
    if (d[4] < 24 && d[5] < 60) {
        q.quietEnd = {d[4], d[5]};
    }
    kv214_bytes::TakeByte(q.minCycle, d[6]);
    return true;
}

}  // namespace qx::sim
