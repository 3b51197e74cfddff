#include "sim/devices/kv214.h"

#include <algorithm>
#include <span>

#include "sim/devices/catalogue.h"
#include "sim/devices/kv214_bytes.h"

namespace qx::sim {

namespace {

std::array<std::uint8_t, 8> Kv214Word(std::uint8_t code,
                                      std::initializer_list<std::uint8_t> bytes) {
    std::array<std::uint8_t, 8> word{};
    word[0] = code;
    std::copy(bytes.begin(), bytes.end(), word.begin() + 1);
    return word;
}

}  // namespace

Kv214Device::Kv214Device(std::uint8_t address, std::string unlockCode, std::string lockCode)
    : DeviceModel(address, ProductId()),
      unlockCode_(std::move(unlockCode)),
      lockCode_(std::move(lockCode)) {
    // Onan, analog sensors, thermometer, awning, heat control, slide rooms
    // and the water heater on; GenStart off; the unused 2-bit fields read 11.
    // Floor heat and DC monitoring on too; the DC disconnect off.
    f0_ = Kv214Word(0xF0, {0x04, 0x41, 0x50, 0x00, 0x05, 0x5C, 0x02});
    c1_ = Kv214Word(0xC1, {0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 50});
    w76_ = Kv214Word(0x76, {0x00, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    kv214_bytes::Set2Bit(f0_[3], 6, 1);  // DC monitoring
    // Fresh half full, black a quarter, gray empty; 40, 30 and 30 gallons.
    const std::uint16_t sizes[] = {151, 113, 113};
    const std::uint8_t levels[] = {50, 25, 0};
    for (int i = 0; i < 3; ++i) {
        Tank& t = tanks_[i];
        t.size = sizes[i];
        t.level = levels[i];
        t.litres = static_cast<std::uint16_t>(sizes[i] * levels[i] / 100);
        t.dry = static_cast<std::uint16_t>(100 + 10 * i);
        t.raw = static_cast<std::uint16_t>(t.dry + 8 * levels[i]);
        t.geometry = {0, 50, 150, 200};
        t.countsPerInch = 25;
    }
    // The LPG tank: 20 gallons, two thirds full, its sender's counts.
    Tank& lpg = tanks_[3];
    lpg.size = 76;
    lpg.level = 66;
    lpg.litres = 50;
    lpg.dry = 40;
    lpg.raw = 40 + 2 * 66;
    for (auto& criterion : criteria_) {
        criterion = {0xF0, 0, 0, 0, 0, 0};
    }
    InitChassisAndAutofill();
}

Kv214Device::~Kv214Device() {
    DetachFromSegment();
}

bool Kv214Device::locked() const {
    auto lock = Lock();
    return locked_;
}

void Kv214Device::Relock() {
    auto lock = Lock();
    locked_ = true;
}

std::array<std::uint8_t, 8> Kv214Device::flagWord(std::uint8_t statusCode) const {
    auto lock = Lock();
    return statusCode == 0xF0 ? f0_ : statusCode == 0xC1 ? c1_ : w76_;
}

std::string Kv214Device::vin() const {
    auto lock = Lock();
    return vin_;
}

std::array<std::uint8_t, 4> Kv214Device::crankSettings() const {
    auto lock = Lock();
    return crank_;
}

Kv214Device::Tank Kv214Device::tank(int instance) const {
    auto lock = Lock();
    return tanks_.at(instance);
}

unsigned Kv214Device::refusals() const {
    auto lock = Lock();
    return refusals_;
}

std::array<std::uint8_t, 8>* Kv214Device::WordOf(std::uint8_t code) {
    switch (code) {
        case 0xF4:
        case 0xF5:
            return &f0_;
        case 0xC2:
        case 0xC3:
            return &c1_;
        case 0x77:
        case 0x78:
            return &w76_;
        default:
            return nullptr;
    }
}

bool Kv214Device::OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                 std::uint64_t nowMs) {
    switch (dgn) {
        case 0x1FFD9:
            Answer(dgn, {crank_[0], crank_[1], crank_[2], crank_[3], 0xFF, 0xFF, 0xFF, 0xFF},
                   requester, global, nowMs);
            return true;
        case 0x1FEFE:
            for (std::uint8_t n = 0; n < 11; ++n) {
                SendCriterion(n, nowMs);
            }
            return true;
        case 0x1FFB7:
            for (int i = 0; i < 4; ++i) {
                SendTankStatus(i, requester, global, nowMs);
            }
            return true;
        case 0x1FFB5:
            for (int i = 0; i < 3; ++i) {
                SendGeometry(i, requester, global, nowMs);
            }
            return true;
        case 0x1FEF3:
            SendAwningStatus(requester, global, nowMs);
            return true;
        case 0x1FFE8:
            SendSlideStatus(1, requester, global, nowMs);
            SendSlideStatus(2, requester, global, nowMs);
            return true;
        default:
            return OnFillRequest(dgn, requester, global, nowMs);
    }
}

void Kv214Device::Refuse(std::uint8_t to, std::uint32_t pgn, std::uint64_t nowMs) {
    ++refusals_;
    std::vector<std::uint8_t> data = {6, 0xFF, 0xFF, 0xFF, to, 0, 0, 0};
    j1939::PutDgn(data, 5, pgn);
    SendTo(to, kDgnAcknowledgement, std::move(data), nowMs);
}

void Kv214Device::Apply(std::array<std::uint8_t, 8>& word, const std::vector<std::uint8_t>& data,
                        bool bytesToo) {
    for (std::size_t i = 1; i < 8 && i < data.size(); ++i) {
        if (bytesToo && ((i >= 6 && &word == &c1_) || (i == 7 && &word == &f0_))) {
            // The thermostat target, the watchdog and the TQB board
            // revision are whole bytes.
            kv214_bytes::TakeByte(word[i], data[i]);
            continue;
        }
        word[i] = TakeFields(word[i], data[i], 2);
    }
}

void Kv214Device::SendCriterion(std::uint8_t number, std::uint64_t nowMs) {
    const auto& c = criteria_[number];
    Broadcast(0x1FEFE, {number, c[0], 0xFF, c[1], c[2], c[3], c[4], c[5]}, nowMs);
}

void Kv214Device::SendTankStatus(int i, std::uint8_t requester, bool global, std::uint64_t nowMs) {
    const Tank& t = tanks_[i];
    Answer(0x1FFB7,
           {static_cast<std::uint8_t>(i), t.level, t.resolution,
            static_cast<std::uint8_t>(t.litres), static_cast<std::uint8_t>(t.litres >> 8),
            static_cast<std::uint8_t>(t.size), static_cast<std::uint8_t>(t.size >> 8), 0xFF},
           requester, global, nowMs);
}

void Kv214Device::SendGeometry(int i, std::uint8_t requester, bool global, std::uint64_t nowMs) {
    const Tank& t = tanks_[i];
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(i), 4};
    const std::uint8_t levels[] = {0x00, 0x19, 0x4B, 0x64};
    for (int p = 0; p < 4; ++p) {
        data.insert(data.end(), {levels[p], 0x64, static_cast<std::uint8_t>(t.geometry[p]),
                                 static_cast<std::uint8_t>(t.geometry[p] >> 8)});
    }
    data.push_back(t.countsPerInch);
    Answer(0x1FFB5, std::move(data), requester, global, nowMs);
}

void Kv214Device::SendHeaterStatus(std::uint64_t nowMs) {
    Broadcast(0x1FFF7, {1, heaterMode_, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC}, nowMs);
}

std::uint8_t Kv214Device::heaterMode() const {
    auto lock = Lock();
    return heaterMode_;
}

std::array<std::uint8_t, 3> Kv214Device::ignition() const {
    auto lock = Lock();
    return ignition_;
}

// The tank calibration command (size, or the level the tank is at now) and
// the geometry command (four points and the counts per inch).
void Kv214Device::OnTankCommand(const Message& message, std::uint64_t nowMs) {
    std::vector<std::uint8_t> d = message.data;
    if (d.empty() || d[0] >= tanks_.size() || (message.dgn == 0x1FFB4 && d[0] >= 3)) {
        return;
    }
    Tank& t = tanks_[d[0]];
    if (message.dgn == 0x1FFB6) {
        d.resize(8, 0xFF);
        if (d[5] != 0xFF || d[6] != 0xFF) {
            t.size = static_cast<std::uint16_t>(d[5] | d[6] << 8);
        }
        if (d[2] != 0xFF) {
            // The resolution; a TQB tank takes it as its number of sensors.
            t.resolution = d[2];
        }
        if (d[1] == 0) {
            t.dry = t.raw;  // the tank is empty now
        } else if (d[1] != 0xFF && d[1] <= 100 && t.raw > t.dry) {
            // The tank is at this level now: its counts follow.
            t.level = d[1];
        }
        // The new calibration shows in the status at once.
        SendTankStatus(d[0], 0xFF, true, nowMs);
    } else if (message.dgn == 0x1FFB4 && d.size() == 19 && d[1] == 4) {
        for (int p = 0; p < 4; ++p) {
            t.geometry[p] = static_cast<std::uint16_t>(d[4 + 4 * p] | d[5 + 4 * p] << 8);
        }
        t.countsPerInch = d[18];
    }
}

void Kv214Device::OnProprietary(const Message& message, std::uint64_t nowMs) {
    std::vector<std::uint8_t> d = message.data;
    d.resize(8, 0xFF);
    const std::uint8_t code = d[0];
    const std::string text(d.begin() + 1, d.end());
    // Floor heat and DC.
    if (OnFloorDcProprietary(message, d, nowMs) || OnSensorsProprietary(message, d, nowMs) ||
        OnGeneratorProprietary(message, d, nowMs)) {
        return;
    }
    switch (code) {
        case 0xD2:
            if (text == unlockCode_) {
                locked_ = false;
            }
            return;
        case 0xD3:
            if (text == lockCode_) {
                locked_ = true;
            }
            return;
        case 0xF4:
        case 0xC2:
        case 0x77: {
            const auto& word = *WordOf(code);
            SendTo(message.source, kDgnProprietary, {word.begin(), word.end()}, nowMs);
            return;
        }
        case 0xDD:
            SendZoneInstances(message.source, nowMs);
            return;
        case 0xEB: {
            std::vector<std::uint8_t> raw{0xEA};
            for (const Tank& t : std::span(tanks_).first(3)) {
                raw.insert(raw.end(), {static_cast<std::uint8_t>(t.raw),
                                       static_cast<std::uint8_t>(t.raw >> 8)});
            }
            raw.push_back(0xFF);
            SendTo(message.source, kDgnProprietary, std::move(raw), nowMs);
            // The floor heat sensor's counts come with them.
            SendFloorHeatCounts(message.source, nowMs);
            return;
        }
        default:
            break;
    }
    // Everything else sets something, refused while locked; a command with
    // every byte "no data" changes nothing and only asks for the status.
    const bool changes =
        std::any_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b != 0xFF; });
    if (OnChassisOrAutofill(message, d, nowMs)) {
        return;
    }
    if (code == 0xB5) {
        if (changes && !locked_) {
            for (int i = 1; i <= 3; ++i) {
                if (d[i] != 0xFF) {
                    outputs_[i - 1] = d[i];
                }
            }
        }
        if (!changes || !locked_) {
            SendTo(message.source, kDgnProprietary,
                   {0xB4, outputs_[0], outputs_[1], outputs_[2], 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
            return;
        }
    }
    if (code == 0x9F && d[2] == 0xFF && d[3] == 0xFF) {
        // The dry-counts query: every tank's.
        for (std::uint8_t i = 0; i < 3; ++i) {
            SendTo(message.source, kDgnProprietary,
                   {0x9E, i, static_cast<std::uint8_t>(tanks_[i].dry),
                    static_cast<std::uint8_t>(tanks_[i].dry >> 8), 0xFF, 0xFF, 0xFF, 0xFF},
                   nowMs);
        }
        return;
    }
    if (code == 0xF3 && changes && !locked_) {
        if (d[2] <= 1) {
            lpgSender_ = d[2];
        }
        return;
    }
    if (code == 0xB3 && !changes) {
        SendTo(message.source, kDgnProprietary,
               {0xB2, ignition_[0], ignition_[1], ignition_[2], 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
        return;
    }
    if (!changes) {
        return;
    }
    if (locked_) {
        Refuse(message.source, 0xEF00u | message.destination, nowMs);
        return;
    }
    if (code == 0xB3) {
        for (int i = 0; i < 3; ++i) {
            if (d[1 + i] != 0xFF) {
                ignition_[i] = d[1 + i];
            }
        }
        SendTo(message.source, kDgnProprietary,
               {0xB2, ignition_[0], ignition_[1], ignition_[2], 0xFF, 0xFF, 0xFF, 0xFF}, nowMs);
    } else if (code == 0x9F && d[1] < 3) {
        tanks_[d[1]].dry = static_cast<std::uint16_t>(d[2] | d[3] << 8);
    } else if (auto* word = WordOf(code)) {
        Apply(*word, d, true);
        // The new settings are reported at once, as the poll would.
        SendTo(message.source, kDgnProprietary, {word->begin(), word->end()}, nowMs);
    } else if (code == 0xE0 && d[1] < 3) {
        vin_.resize(17, 'X');
        for (int i = 0; i < 6 && d[1] * 6 + i < 17; ++i) {
            vin_[d[1] * 6 + i] = static_cast<char>(d[2 + i]);
        }
        ReportVin(nowMs);
    }
}

void Kv214Device::ReportVin(std::uint64_t nowMs) {
    // The component identification carries the VIN as its last field: from
    // now on it reports the one just set, and says so at once.
    const std::size_t at = ProductId().size() - 1 - kVinLength;
    for (std::size_t i = 0; i < kVinLength; i += 4) {
        const std::size_t n = std::min<std::size_t>(4, kVinLength - i);
        std::uint32_t chars = 0;
        for (std::size_t k = 0; k < n; ++k) {
            chars |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(vin_[i + k])) << (8 * k);
        }
        SetRaw({0xFEEB, {}, static_cast<unsigned>(at + i), 0, static_cast<unsigned>(8 * n)}, chars);
    }
    const std::string id = ProductId();
    Broadcast(0xFEEB, {id.begin(), id.end()}, nowMs);
}

std::string Kv214Device::ProductId() {
    return std::string("Quillmarsh*KV214*KV2140001*") + kVin + "*";
}

// A setting, which a refusal rule refuses: never a poll or a query (a code
// that only asks, or a command with every byte after its code "no data"),
// the unlock and lock codes or the reset; and of the broadcasts, only the
// commands the module takes.
bool Kv214Device::IsWrite(const Message& message) const {
    std::vector<std::uint8_t> d = message.data;
    d.resize(8, 0xFF);
    if (message.dgn == kDgnProprietary) {
        if (message.destination != address() || message.data.empty()) {
            return false;
        }
        switch (d[0]) {
            case 0xD2:  // unlock
            case 0xD3:  // lock
            case 0xF4:  // the flag-word polls
            case 0xC2:
            case 0x77:
            case 0xDD:  // zone instances
            case 0xEB:  // raw counts
            case 0xE4:  // floor heat words
            case 0xD8:  // slide drive types
            case 0x9D:  // entry door lock
            case 0xE7:  // automatic start settings
                return false;
            case 0x9F:  // without counts: the dry-counts query
                return d[2] != 0xFF || d[3] != 0xFF;
            default:
                return std::any_of(d.begin() + 1, d.end(),
                                   [](std::uint8_t b) { return b != 0xFF; });
        }
    }
    switch (message.dgn) {
        case kDcLoadCommand:
            return d[2] != 0xFF;  // without a level: the load's poll
        case kThermostatCommand:
        case kAirConditionerCommand:
        case kFurnaceCommand:
            // Nothing after the instance: the poll the status answers.
            return std::any_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b != 0xFF; });
        case 0x1FEF2:  // awning
        case 0x1FFE7:  // slide rooms
        case 0x1FFF6:  // water heater
        case 0x1FFB6:  // tank calibration
        case 0x1FFB4:  // tank geometry
        case 0x1FFFE:  // clock
        case 0x1FFD8:  // crank settings
        case 0x1FEFD:  // automatic start criteria
        case kFloorHeatCommand:
        case kDisconnectCommand:
        case kGenDirect:
        case kGenCommand:
        case kFillCommand:
        case kPumpCommand:
            return true;
        default:
            return false;
    }
}

// The lock state lives in memory: the module comes back locked from any
// power cycle, its own reset's included.
void Kv214Device::OnPowerCycle() {
    locked_ = true;
}

void Kv214Device::RestoreDefaults() {
    // Taken from a new module, so that the defaults are written once (in
    // the constructor and the members' initialisers). What it is doing (its
    // clock, the generator running, a fill, motions) is not a setting.
    const Kv214Device fresh(address(), unlockCode_, lockCode_);
    f0_ = fresh.f0_;
    c1_ = fresh.c1_;
    w76_ = fresh.w76_;
    vin_ = fresh.vin_;
    crank_ = fresh.crank_;
    tanks_ = fresh.tanks_;
    lpgSender_ = fresh.lpgSender_;
    heaterMode_ = fresh.heaterMode_;
    ignition_ = fresh.ignition_;
    outputs_ = fresh.outputs_;
    criteria_ = fresh.criteria_;
    demand_ = fresh.demand_;
    autoStart_ = fresh.autoStart_;
    zones_ = fresh.zones_;
    slideTypes_ = fresh.slideTypes_;
    door_ = fresh.door_;
    loads_ = fresh.loads_;
    bridged_ = fresh.bridged_;
    be_ = fresh.be_;
    af_ = fresh.af_;
    fa_ = fresh.fa_;
    ed_ = fresh.ed_;
    d4_ = fresh.d4_;
    w7d_ = fresh.w7d_;
    b6_ = fresh.b6_;
    floorHeat_ = fresh.floorHeat_;
    dc_ = fresh.dc_;
}

void Kv214Device::OnCommand(const Message& message, std::uint64_t nowMs) {
    if (OnMotionCommand(message, nowMs)) {
        return;
    }
    // Floor heat and DC; the thermostat and the DC loads.
    if (OnFloorDcCommand(message, nowMs) || OnSensorsCommand(message, nowMs) ||
        OnGeneratorCommand(message, nowMs)) {
        return;
    }
    if (message.dgn == kDgnProprietary && message.destination == address()) {
        OnProprietary(message, nowMs);
        return;
    }
    if (message.dgn == kDgnReset && message.destination == address()) {
        if (!message.data.empty() && (message.data[0] & 3) == 1) {
            Reboot(2000);
        }
        return;
    }
    if (message.dgn == 0x1FFF6) {
        // The water heater command, instance 1: its operating mode.
        if (message.data.size() >= 2 && message.data[0] == 1 && message.data[1] <= 3) {
            heaterMode_ = message.data[1];
            SendHeaterStatus(nowMs);
        }
        return;
    }
    if (message.dgn == 0x1FFB6 || message.dgn == 0x1FFB4) {
        OnTankCommand(message, nowMs);
        return;
    }
    if (OnFillCommand(message, nowMs)) {
        return;
    }
    std::vector<std::uint8_t> d = message.data;
    d.resize(8, 0xFF);
    switch (message.dgn) {
        case 0x1FFFE:  // clock setting
            clock_.Set(d);
            break;
        case 0x1FFD8:
            for (int i = 0; i < 4; ++i) {
                if (d[i] != 0xFF) {
                    crank_[i] = d[i];
                }
            }
            break;
        case 0x1FEFD:
            if (d[0] < 11) {
                auto& c = criteria_[d[0]];
                const std::uint8_t arm = (d[1] >> 2) & 3;
                if (arm != 3) {
                    c[0] = static_cast<std::uint8_t>((c[0] & ~0x0Cu) | (arm << 2));
                }
                for (int i = 3; i < 8; ++i) {
                    if (d[i] != 0xFF) {
                        c[i - 2] = d[i];
                    }
                }
                SendCriterion(d[0], nowMs);
                if (d[0] == 10) {
                    criteria_[0] = c;
                }
            }
            break;
        default:
            break;
    }
}

void Kv214Device::OnModelTick(std::uint64_t nowMs) {
    ChassisAndFillTick(nowMs);
    if (!clockStarted_) {
        clockStarted_ = true;
        lastClockMs_ = nowMs;
        return;
    }
    if (nowMs - lastClockMs_ < 1000) {
        return;
    }
    lastClockMs_ += 1000;
    ++clockSeconds_;
    GeneratorSecond();
    clock_.Advance(1);
    // Time runs on whatever the pace of the broadcasts.
    if (!broadcasts_.Due(nowMs)) {
        return;
    }
    SendChassisStatus(nowMs);
    SendGeneratorStatus(nowMs);
    // At its own pace the tanks' levels go out every two seconds, as senders
    // broadcast them, and the motions in the seconds between; at a slower
    // pace everything goes each time.
    const bool everything = broadcasts_.periodMs() > 1000;
    if (everything || clockSeconds_ % 2 == 0) {
        for (int i = 0; i < 3; ++i) {
            SendTankStatus(i, 0xFF, true, nowMs);
        }
        SendHeaterStatus(nowMs);
        // Floor heat and DC; the temperatures and the thermostat.
        SendFloorDcStatus(nowMs);
        SendSensorsTick(nowMs);
    }
    // The awning's and the slides' motion, as their controllers broadcast it.
    if (everything || clockSeconds_ % 2 == 1) {
        SendAwningStatus(0xFF, true, nowMs);
        SendSlideStatus(1, 0xFF, true, nowMs);
        SendSlideStatus(2, 0xFF, true, nowMs);
    }
    Broadcast(0x1FFFF, clock_.Status(), nowMs);
}

// Awning and slide rooms. The awning (instance 1) and the two slides move
// as their last command says until the next one: extend and retract set
// them moving, stop sets them still; the new motion is reported at once.

std::uint8_t Kv214Device::awningMotion() const {
    auto lock = Lock();
    return awningMotion_;
}

std::uint8_t Kv214Device::slideMotion(int slide) const {
    auto lock = Lock();
    return slideMotion_.at(slide - 1);
}

void Kv214Device::SendAwningStatus(std::uint8_t requester, bool global, std::uint64_t nowMs) {
    Answer(0x1FEF3, {1, awningMotion_, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, requester, global,
           nowMs);
}

void Kv214Device::SendSlideStatus(int slide, std::uint8_t requester, bool global,
                                  std::uint64_t nowMs) {
    Answer(0x1FFE8,
           {static_cast<std::uint8_t>(slide), slideMotion_[slide - 1], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF},
           requester, global, nowMs);
}

bool Kv214Device::OnMotionCommand(const Message& message, std::uint64_t nowMs) {
    if (message.dgn != 0x1FEF2 && message.dgn != 0x1FFE7) {
        return false;
    }
    const auto& d = message.data;
    if (d.size() < 3 || d[2] > 2) {
        return true;  // no motion in it
    }
    if (message.dgn == 0x1FEF2 && d[0] == 1) {
        awningMotion_ = d[2];
        SendAwningStatus(0xFF, true, nowMs);
    } else if (message.dgn == 0x1FFE7 && (d[0] == 1 || d[0] == 2)) {
        slideMotion_[d[0] - 1] = d[2];
        SendSlideStatus(d[0], 0xFF, true, nowMs);
    }
    return true;
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(kv214, qx::sim::Kv214Device::kAddress, "KV214 configuration module (Brisel)",
              [](std::uint8_t address) { return std::make_unique<qx::sim::Kv214Device>(address); })

}  // namespace qx::sim
