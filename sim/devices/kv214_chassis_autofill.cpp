// The simulated KV214's chassis and autofill: the bridged J1939 devices,
// the chassis mobility status, the charge bridge's settings, the autofill
// settings, the pump configuration, the external autofill, the second pump,
// and the water pump and fill valve with their RV-C status and commands.
#include <algorithm>

#include "sim/devices/kv214.h"
#include "sim/devices/kv214_bytes.h"

namespace qx::sim {

void Kv214Device::InitChassisAndAutofill() {
    // Autofill, water pump, chassis status, the J1939 bridge, the charge
    // bridge, the second pump and hookup detection on.
    kv214_bytes::Set2Bit(f0_[1], 4, 1);
    kv214_bytes::Set2Bit(f0_[1], 6, 1);
    kv214_bytes::Set2Bit(f0_[3], 2, 1);
    kv214_bytes::Set2Bit(f0_[4], 0, 1);
    kv214_bytes::Set2Bit(c1_[1], 2, 1);
    kv214_bytes::Set2Bit(c1_[1], 6, 1);
    kv214_bytes::Set2Bit(c1_[2], 6, 1);
    // Charge between 12.50 V and 15.00 V for 30 minutes while the chassis
    // holds 12.50 V (bridge off); start at 400 RPM and 13.20 V, stop below
    // 12.80 V, house SOC trigger 90 %; charger status heeded, house at least
    // 50 %.
    be_ = {0xBE, 0xFA, 0x00, 0x2C, 0x01, 0xFA, 0x00, 0x1E};
    af_ = {0xAF, 0x80, 0x0C, 0x08, 0x01, 0x00, 0x01, 0xB4};
    fa_ = {0xFA, 0x00, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Cutoff 95 %, run 1 min 30 s after, timeout 20 min, auto-trigger at
    // 25 %, cancel if the pump starts and check the pressure; black full at
    // 90 %.
    ed_ = {0xED, 190, 30, 20, 50, 0x41, 1, 180};
    // Internal pump, on-off switch, conventional relay, bypass monitored,
    // RV-C instance 1; internal autofill; second pump off.
    d4_ = {0xD4, 0xF1, 0xFD, 0, 1, 0xFF, 0xFF, 0xFF};
    w7d_ = {0x7D, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    b6_ = {0xB6, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

std::vector<std::uint8_t> Kv214Device::bridged() const {
    auto lock = Lock();
    return bridged_;
}

std::array<std::uint8_t, 8> Kv214Device::chargeBridge(std::uint8_t statusCode) const {
    auto lock = Lock();
    return statusCode == 0xBE ? be_ : statusCode == 0xAF ? af_ : fa_;
}

std::array<std::uint8_t, 8> Kv214Device::autofill(std::uint8_t statusCode) const {
    auto lock = Lock();
    switch (statusCode) {
        case 0xED:
            return ed_;
        case 0xD4:
            return d4_;
        case 0x7D:
            return w7d_;
        default:
            return b6_;
    }
}

Kv214Device::Fill Kv214Device::fill() const {
    auto lock = Lock();
    return fill_;
}

// The status a query code asks for.
std::array<std::uint8_t, 8>* Kv214Device::ChassisOrFillWord(std::uint8_t code) {
    switch (code) {
        case 0xBF:
        case 0xC0:
            return &be_;
        case 0xB0:
        case 0xB1:
            return &af_;
        case 0xFB:
        case 0xFC:
            return &fa_;
        case 0xEE:
            return &ed_;
        case 0xD5:
        case 0xD6:
            return &d4_;
        case 0x7C:
            return &w7d_;
        case 0xB7:
            return &b6_;
        default:
            return nullptr;
    }
}

bool Kv214Device::OnChassisOrAutofill(const Message& message, const std::vector<std::uint8_t>& d,
                                      std::uint64_t nowMs) {
    const std::uint8_t code = d[0];
    const bool bridgeCode = code == 0xF6 || code == 0xF7 || code == 0xF8;
    std::array<std::uint8_t, 8>* word = ChassisOrFillWord(code);
    if (!bridgeCode && word == nullptr) {
        return false;
    }
    const bool changes =
        std::any_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b != 0xFF; });
    auto answer = [&](const std::array<std::uint8_t, 8>& w) {
        SendTo(message.source, kDgnProprietary, {w.begin(), w.end()}, nowMs);
    };
    if (!changes) {
        if (code == 0xF6) {
            // Seven addresses a frame; one frame of "no data" for none.
            std::size_t i = 0;
            do {
                std::vector<std::uint8_t> frame{0xF6};
                for (int k = 0; k < 7; ++k, ++i) {
                    frame.push_back(i < bridged_.size() ? bridged_[i] : 0xFF);
                }
                SendTo(message.source, kDgnProprietary, std::move(frame), nowMs);
            } while (i < bridged_.size());
        } else if (word != nullptr) {
            answer(*word);
            if (code == 0xEE) {
                answer(w7d_);  // the external autofill goes with its settings
            }
        }
        return true;
    }
    if (locked_) {
        Refuse(message.source, 0xEF00u | message.destination, nowMs);
        return true;
    }
    switch (code) {
        case 0xF8:
            if (d[1] < 254 && !std::binary_search(bridged_.begin(), bridged_.end(), d[1])) {
                bridged_.insert(std::upper_bound(bridged_.begin(), bridged_.end(), d[1]), d[1]);
            }
            return true;
        case 0xF7:
            bridged_.erase(std::remove(bridged_.begin(), bridged_.end(), d[1]), bridged_.end());
            return true;
        case 0xC0:
            for (int i = 1; i <= 5; i += 2) {
                kv214_bytes::ApplyWord(&be_[i], &d[i]);
            }
            if ((d[7] & 0x3F) != 0x3F) {
                be_[7] = static_cast<std::uint8_t>((be_[7] & 0xC0) | (d[7] & 0x3F));
            }
            kv214_bytes::Apply2Bit(be_[7], 6, d[7]);
            break;
        case 0xB1:
            for (int i = 1; i <= 5; i += 2) {
                kv214_bytes::ApplyWord(&af_[i], &d[i]);
            }
            kv214_bytes::TakeByte(af_[7], d[7]);
            break;
        case 0xFC:
            kv214_bytes::TakeByte(fa_[1], d[1]);
            kv214_bytes::TakeByte(fa_[2], d[2]);
            break;
        case 0xEE:
            for (int i : {1, 2, 3, 4, 6, 7}) {
                kv214_bytes::TakeByte(ed_[i], d[i]);
            }
            ed_[5] = TakeFields(ed_[5], d[5], 2);
            break;
        case 0xD6:
            kv214_bytes::Apply2Bit(d4_[1], 0, d[1]);
            kv214_bytes::Apply2Bit(d4_[1], 2, d[1]);
            kv214_bytes::Apply2Bit(d4_[2], 0, d[2]);
            kv214_bytes::TakeByte(d4_[3], d[3]);
            kv214_bytes::TakeByte(d4_[4], d[4]);
            break;
        case 0x7C:
            kv214_bytes::TakeByte(w7d_[1], d[1]);
            kv214_bytes::TakeByte(w7d_[2], d[2]);
            break;
        case 0xB7:
            kv214_bytes::Apply2Bit(b6_[1], 0, d[1]);
            break;
        default:
            break;
    }
    answer(*word);
    return true;
}

void Kv214Device::SendFillStatus(std::uint8_t requester, bool global, std::uint64_t nowMs) {
    Answer(kFillStatus,
           {static_cast<std::uint8_t>(fill_.fill | fill_.valve << 2 | fill_.lastOp << 4), 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
           requester, global, nowMs);
}

void Kv214Device::SendPumpStatus(std::uint8_t requester, bool global, std::uint64_t nowMs) {
    // City water is hooked up (bits 4-5).
    Answer(kPumpStatus,
           {static_cast<std::uint8_t>(0xDC | fill_.pump), static_cast<std::uint8_t>(pressure_),
            static_cast<std::uint8_t>(pressure_ >> 8), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
           requester, global, nowMs);
}

bool Kv214Device::OnFillRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                std::uint64_t nowMs) {
    if (dgn == kFillStatus) {
        SendFillStatus(requester, global, nowMs);
        return true;
    }
    if (dgn == kPumpStatus) {
        SendPumpStatus(requester, global, nowMs);
        return true;
    }
    return false;
}

// The RV-C autofill and water pump commands: data[0] only.
bool Kv214Device::OnFillCommand(const Message& message, std::uint64_t nowMs) {
    if (message.dgn != kFillCommand && message.dgn != kPumpCommand) {
        return false;
    }
    const std::uint8_t d = message.data.empty() ? 0xFF : message.data[0];
    if (message.dgn == kPumpCommand) {
        kv214_bytes::Apply2Bit(fill_.pump, 0, d & 3);
        SendPumpStatus(0xFF, true, nowMs);
        return true;
    }
    const std::uint8_t fill = d & 3;
    const std::uint8_t valve = (d >> 2) & 3;
    if (fill == 1 && fill_.fill == 0) {
        fill_ = {fill_.pump, 1, 1, 0};  // running, valve open
        fillEndsMs_ = nowMs + kFillMs;
    } else if (fill == 0 && fill_.fill == 1) {
        fill_ = {fill_.pump, 0, 0, 3};  // aborted
    }
    if (valve <= 1) {
        fill_.valve = valve;
    }
    SendFillStatus(0xFF, true, nowMs);
    return true;
}

void Kv214Device::ChassisAndFillTick(std::uint64_t nowMs) {
    if (fill_.fill == 1 && nowMs >= fillEndsMs_) {
        fill_ = {fill_.pump, 0, 0, 1};  // full: success
        SendFillStatus(0xFF, true, nowMs);
    }
}

void Kv214Device::SendChassisStatus(std::uint64_t nowMs) {
    // Idling at 750 RPM, standing, park brake set.
    Broadcast(kChassisMobility, {0x70, 0x17, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF}, nowMs);
}

}  // namespace qx::sim
