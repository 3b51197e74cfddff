#include "sim/devices/px300.h"

#include <algorithm>
#include <iterator>

#include "sim/devices/catalogue.h"

namespace qx::sim {

namespace {

// Page code -> command code and the kind of bytes 1 to 7.
struct Px300Layout {
    // How the bytes of each page take a command: a whole byte changes unless
    // it is 0xFF; in a byte of two-bit fields each field changes unless it is
    // 3; in a byte of nibbles each nibble changes unless it is 0xF.
    // A furnace's mode byte holds a two-bit mode and a six-bit heat source,
    // each unchanged when all ones.
    enum Kind : char {
        kWhole = 'B',
        kFlags = 'F',
        kNibbles = 'N',
        kModeAndSource = 'S',
        kFixed = '-'
    };
    std::uint8_t page;
    std::uint8_t command;
    bool perChannel;
    const char* kinds;  // bytes 1..7
};

constexpr Px300Layout kPx300Layouts[] = {
    {0x10, 0x11, false, "BBBBBBF"},  // climate settings
    {0x12, 0x13, false, "F-FFBBB"},  // exerciser
    {0x1C, 0x1D, false, "BFF----"},  // unit id, group sync
    {0x1E, 0x1F, true, "-BBBBB-"},   // channel type, instance, data 1-3
    {0x18, 0x19, true, "-BBBBBB"},   // group levels
    {0x1A, 0x1B, true, "-N-FBBB"},   // capacities, trips, temperature, voltage, current
    {0x16, 0x17, true, "-BBN---"},   // bonus capacities, PWM frequency
    {0x14, 0x15, true, "-BBBBBB"},   // statistics (read only)
    {0x33, 0x32, false, "BBBFBBF"},  // LIN serial interface
};

const Px300Layout* Px300LayoutForCommand(std::uint8_t command) {
    for (const Px300Layout& l : kPx300Layouts) {
        if (l.command == command) {
            return &l;
        }
    }
    return nullptr;
}

const Px300Layout* Px300LayoutForPage(std::uint8_t page) {
    for (const Px300Layout& l : kPx300Layouts) {
        if (l.page == page) {
            return &l;
        }
    }
    return nullptr;
}

std::uint8_t MergePx300Byte(char kind, std::uint8_t old, std::uint8_t incoming) {
    switch (kind) {
        case Px300Layout::kWhole:
            return incoming == 0xFF ? old : incoming;
        case Px300Layout::kFlags:
            return DeviceModel::TakeFields(old, incoming, 2);
        case Px300Layout::kModeAndSource: {
            std::uint8_t out = old;
            if ((incoming & 0x03) != 0x03) {
                out = static_cast<std::uint8_t>((out & ~0x03) | (incoming & 0x03));
            }
            if ((incoming & 0xFC) != 0xFC) {
                out = static_cast<std::uint8_t>((out & 0x03) | (incoming & 0xFC));
            }
            return out;
        }
        case Px300Layout::kNibbles:
            return DeviceModel::TakeFields(old, incoming, 4);
        default:
            return old;
    }
}

// Which of the module's devices an RV-C DGN reaches: its channels, or the
// LIN devices whose instances the serial page (0x33) holds in its bytes 2
// (water heater), 3 (air heater) and 5 (thermostat).
enum class Px300Devices { kChannels, kChannelsAndLinThermostat, kLinWaterHeater, kLinAirHeater };

// Command DGN -> status DGN and the kinds of bytes 1 to 7 of the status.
struct Px300Rvc {
    std::uint32_t command, status;
    const char* kinds;
    Px300Devices devices;
};
constexpr Px300Rvc kPx300Rvc[] = {
    // thermostat: mode nibble, fan, heat set point
    {0x1FEF9, 0x1FFE2, "NBBBBBB", Px300Devices::kChannelsAndLinThermostat},
    {0x1FEDB, 0x1FEDA, "-B-----", Px300Devices::kChannels},  // dimmer level in byte 2
    {0x1FFBC, 0x1FFBD, "-B-----", Px300Devices::kChannels},  // DC load level in byte 2
    {0x1FFB9, 0x1FFBB, "BBBB---", Px300Devices::kChannels},  // RGB levels
    // water heater mode and set point; its heat level
    {0x1FFF6, 0x1FFF7, "BBB----", Px300Devices::kLinWaterHeater},
    {0x1FE98, 0x1FE99, "N------", Px300Devices::kLinWaterHeater},
    // furnace mode and heat source, level, dead band
    {0x1FFE3, 0x1FFE4, "S-BB---", Px300Devices::kLinAirHeater},
};

bool IsPx300RvcCommand(std::uint32_t dgn) {
    return std::any_of(std::begin(kPx300Rvc), std::end(kPx300Rvc),
                       [dgn](const Px300Rvc& r) { return r.command == dgn; });
}

// The highest channel type the module knows (18, generic valve).
constexpr std::uint8_t kPx300HighestType = 18;
// The channel types that make a channel a thermostat, and its status DGN.
constexpr std::uint8_t kGenericThermostat = 14;
constexpr std::uint8_t kWebastoThermostat = 15;
constexpr std::uint32_t kThermostatStatus = 0x1FFE2;
constexpr std::uint32_t kPx300Dm1 = 0xFECA;

}  // namespace

Px300Device::Px300Device(std::uint8_t address, ChannelTypes types)
    : DeviceModel(address, "SIMCO*PX300*PX0000" + std::to_string(address) + "*1*"),
      startTypes_(types) {
    RestoreDefaults();
}

void Px300Device::ResetSettingsOnNextReboot() {
    auto lock = Lock();
    resetOnReboot_ = true;
}

void Px300Device::RestoreDefaults() {
    pages_.clear();
    channels_.clear();
    statuses_.clear();
    faultsReported_ = false;
    // Odd raw values where a setting's scale gives more steps than its
    // format shows: dead bands, levels, intervals, set points.
    pages_[0x10] = {0x10, 0, 31, 30, 40, 15, 60, 0x00};
    pages_[0x12] = {0x12, 0x00, 0xFF, 0x04, 0x00, 6, 30, 45};
    pages_[0x1C] = {0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    pages_[0x33] = {0x33, 2, 3, 4, 0x01, 6, 55, 0x01};
    for (std::uint8_t c = 1; c <= 10; ++c) {
        // Instances 11 to 20.
        const std::uint8_t type = startTypes_[c - 1];
        channels_[0x1E][c - 1] = {0x1E, c, type, static_cast<std::uint8_t>(10 + c),
                                  21,   3, 33,   0xFF};
        channels_[0x18][c - 1] = {0x18, c, 201, 251, 151, 99, 51, 1};
        channels_[0x1A][c - 1] = {0x1A, c, 0x53, 0xFF, 0x00, 25, 128, 0};
        channels_[0x16][c - 1] = {0x16, c, 2, 3, 0x04, 0xFF, 0xFF, 0xFF};
        channels_[0x14][c - 1] = {0x14, c, 120, 140, 130, 0, 50, 10};
    }
    // RV-C statuses of the devices the channels present.
    statuses_[{0x1FFE2, 17}] = {17, 0xF2, 0, 0xEA, 0x24, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FEDA, 11}] = {11, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFBD, 12}] = {12, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFBB, 13}] = {13, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFBB, 14}] = {14, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFF7, 3}] = {3, 1, 0xEB, 0x24, 0xFF, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FE99, 3}] = {3, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFE4, 4}] = {4, 0x04, 0xFF, 51, 11, 0xFF, 0xFF, 0xFF};
    statuses_[{0x1FFE2, 6}] = {6, 0xF2, 0, 0xE9, 0x24, 0xFF, 0xFF, 0xFF};
    PresentThermostats();
}

namespace {

// A thermostat's status as it starts: off, fan speed 0, 20 C.
std::vector<std::uint8_t> NewThermostatStatus(std::uint8_t instance) {
    return {instance, 0xF0, 0, 0xE9, 0x24, 0xFF, 0xFF, 0xFF};
}

}  // namespace

void Px300Device::PresentThermostats() {
    for (const Bytes& channel : channels_[0x1E]) {
        if (channel[2] == kGenericThermostat || channel[2] == kWebastoThermostat) {
            statuses_.try_emplace({kThermostatStatus, channel[3]}, NewThermostatStatus(channel[3]));
        }
    }
}

Px300Device::~Px300Device() {
    DetachFromSegment();
}

Px300Device::Bytes& Px300Device::PageRef(std::uint8_t code, std::uint8_t channel) {
    auto per = channels_.find(code);
    if (per != channels_.end()) {
        return per->second[(channel >= 1 && channel <= 10 ? channel : 1) - 1];
    }
    return pages_[code];
}

std::array<std::uint8_t, 8> Px300Device::Page(std::uint8_t code, std::uint8_t channel) const {
    auto lock = Lock();
    return const_cast<Px300Device*>(this)->PageRef(code, channel);
}

std::vector<std::uint8_t> Px300Device::Status(std::uint32_t dgn, std::uint8_t instance) const {
    auto lock = Lock();
    auto it = statuses_.find({dgn, instance});
    return it == statuses_.end() ? std::vector<std::uint8_t>{} : it->second;
}

void Px300Device::Answer(std::uint8_t code, std::uint8_t to, std::uint64_t nowMs) {
    const Px300Layout* layout = Px300LayoutForPage(code);
    if (layout == nullptr) {
        return;
    }
    if (layout->perChannel) {
        for (const Bytes& page : channels_[code]) {
            SendTo(to, kProprietary, {page.begin(), page.end()}, nowMs);
        }
    } else {
        const Bytes& page = pages_[code];
        SendTo(to, kProprietary, {page.begin(), page.end()}, nowMs);
    }
}

bool Px300Device::Apply(std::uint8_t pageCode, const std::vector<std::uint8_t>& data) {
    const Px300Layout* layout = Px300LayoutForPage(pageCode);
    if (pageCode == 0x14) {
        return false;  // statistics: read only
    }
    if (layout->perChannel && (ByteAt(data, 1) < 1 || ByteAt(data, 1) > 10)) {
        return false;  // no such channel
    }
    if (pageCode == 0x1E && ByteAt(data, 2) != 0xFF && ByteAt(data, 2) > kPx300HighestType) {
        return false;  // no such channel type
    }
    Bytes& page = PageRef(pageCode, layout->perChannel ? ByteAt(data, 1) : 0);
    for (std::size_t i = 1; i < 8; ++i) {
        page[i] = MergePx300Byte(layout->kinds[i - 1], page[i], ByteAt(data, i));
    }
    if (pageCode == 0x1E) {
        PresentThermostats();
    }
    return true;
}

void Px300Device::OnCommand(const Message& message, std::uint64_t nowMs) {
    const bool toMe = message.destination == address();
    if (message.dgn == kReset && toMe && ByteAt(message.data, 0) == 0xFD) {
        DeviceModel::Reboot(kRebootOffMs, resetOnReboot_ ? kResetSettings : kKeepSettings);
        resetOnReboot_ = false;
        return;
    }
    if (message.dgn == kProprietary && toMe && !message.data.empty()) {
        const Px300Layout* layout = Px300LayoutForCommand(message.data[0]);
        if (layout == nullptr) {
            return;
        }
        bool poll = true;
        for (std::size_t i = 1; i < message.data.size(); ++i) {
            poll = poll && message.data[i] == 0xFF;
        }
        if (poll) {
            Answer(layout->page, message.source, nowMs);
            return;
        }
        if (layout->command == 0x1B && ByteAt(message.data, 4) == 0xFD) {
            // An overcurrent reset clears the channel's trips.
            PageRef(0x1A, ByteAt(message.data, 1))[4] = 0x00;
            Acknowledge(message.source, kProprietary + address(), kAckDone, nowMs);
            return;
        }
        if (!Apply(layout->page, message.data)) {
            Acknowledge(message.source, kProprietary + address(), kAckNak, nowMs);
            return;
        }
        Acknowledge(message.source, kProprietary + address(), kAckDone, nowMs);
        // The changed page goes back to the sender at once, so that a script
        // that sends a setting until it reads it back needs no poll of its own.
        const Bytes& page = PageRef(layout->page, layout->perChannel ? ByteAt(message.data, 1) : 0);
        SendTo(message.source, kProprietary, {page.begin(), page.end()}, nowMs);
        return;
    }
    ApplyRvc(message, nowMs);
}

bool Px300Device::IsWrite(const Message& message) const {
    if (message.dgn == kProprietary) {
        // A poll (a code and seven 0xFF) asks; everything else sets.
        return message.destination == address() && message.data.size() > 1 &&
               std::any_of(message.data.begin() + 1, message.data.end(),
                           [](std::uint8_t b) { return b != 0xFF; });
    }
    return IsPx300RvcCommand(message.dgn);
}

bool Px300Device::HasInstance(std::uint32_t statusDgn, std::uint8_t instance) {
    for (const Px300Rvc& r : kPx300Rvc) {
        if (r.status != statusDgn) {
            continue;
        }
        const Bytes& lin = pages_[0x33];
        switch (r.devices) {
            case Px300Devices::kLinWaterHeater:
                return lin[2] == instance;
            case Px300Devices::kLinAirHeater:
                return lin[3] == instance;
            case Px300Devices::kChannelsAndLinThermostat:
                if (lin[5] == instance) {
                    return true;
                }
                [[fallthrough]];
            case Px300Devices::kChannels:
                for (const Bytes& channel : channels_[0x1E]) {
                    if (channel[3] == instance) {
                        return true;
                    }
                }
                return false;
        }
    }
    return false;
}

void Px300Device::ApplyRvc(const Message& message, std::uint64_t nowMs) {
    for (const Px300Rvc& r : kPx300Rvc) {
        if (message.dgn != r.command || message.data.empty()) {
            continue;
        }
        const std::uint8_t instance = message.data[0];
        // A command for an instance none of its devices has is another
        // device's: it is neither taken nor answered.
        if (!HasInstance(r.status, instance)) {
            continue;
        }
        std::vector<std::uint8_t>& status = statuses_[{r.status, instance}];
        if (status.empty()) {
            // A thermostat first heard of through a command starts as one
            // the module presents does: a byte the command leaves alone
            // (0xFF) keeps that start, not "no data".
            status =
                r.status == kThermostatStatus
                    ? NewThermostatStatus(instance)
                    : std::vector<std::uint8_t>{instance, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        }
        for (std::size_t i = 1; i < 8; ++i) {
            // '-' marks a byte the command does not set.
            status[i] = MergePx300Byte(r.kinds[i - 1], status[i], ByteAt(message.data, i));
        }
        Broadcast(r.status, status, nowMs);
    }
}

void Px300Device::OnModelTick(std::uint64_t nowMs) {
    if (!statusEvery_.Due(nowMs)) {
        return;
    }
    for (const auto& [key, data] : statuses_) {
        // A device whose instance moved away speaks no more for the old one.
        if (HasInstance(key.first, key.second)) {
            Broadcast(key.first, data, nowMs);
        }
    }
    // DM1: every tripped channel, once a second; one all-clear when the last
    // trip is reset.
    std::vector<std::uint8_t> faults;
    for (std::uint8_t c = 1; c <= 10; ++c) {
        if (channels_[0x1A][c - 1][4] != 0x00) {
            const std::uint32_t spn = kFirstChannelSpn + c;
            faults.insert(faults.end(),
                          {static_cast<std::uint8_t>(spn), static_cast<std::uint8_t>(spn >> 8),
                           static_cast<std::uint8_t>(((spn >> 11) & 0xE0) | kFmiCurrentHigh), 1});
        }
    }
    if (faults.empty() && !faultsReported_) {
        return;
    }
    faultsReported_ = !faults.empty();
    std::vector<std::uint8_t> dm1 = {static_cast<std::uint8_t>(faults.empty() ? 0x00 : 0x04), 0xFF};
    if (faults.empty()) {
        faults = {0, 0, 0, 0};
    }
    dm1.insert(dm1.end(), faults.begin(), faults.end());
    while (dm1.size() < 8) {
        dm1.push_back(0xFF);
    }
    Broadcast(kPx300Dm1, dm1, nowMs);
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(px300, qx::sim::Px300Device::kAddress, "PX300 output module, 10 high-side channels",
              [](std::uint8_t address) { return std::make_unique<qx::sim::Px300Device>(address); })

}  // namespace qx::sim
