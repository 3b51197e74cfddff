#include "sim/devices/kv2200.h"

#include <algorithm>

#include "sim/devices/catalogue.h"

namespace qx::sim {
namespace {

// A field of a standard status as its rows lay it out: first byte, first
// bit and bits (16: a little-endian word from the first byte on).
struct StatusField {
    std::uint8_t byte;
    std::uint8_t bit;
    std::uint8_t bits;
};
using StatusFields = std::vector<StatusField>;

// Takes what a write of a standard status carries into `to`, from byte
// `from` on, field by field: a field whose bits are all ones is "no change"
// (the tool sends ones for every field it does not write). A byte no field
// names is a byte of its own; the bits of a named byte that no field holds
// are left alone.
void MergeStatusWrite(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& write,
                      std::size_t from, const StatusFields& fields) {
    if (to.size() < write.size()) {
        to.resize(write.size(), 0);
    }
    std::vector<bool> named(write.size(), false);
    for (const StatusField& field : fields) {
        const std::size_t bytes = (field.bit + field.bits + 7u) / 8u;
        if (field.byte < from || field.byte + bytes > write.size()) {
            continue;
        }
        std::uint32_t written = 0;
        std::uint32_t held = 0;
        for (std::size_t k = 0; k < bytes; ++k) {
            named[field.byte + k] = true;
            written |= static_cast<std::uint32_t>(write[field.byte + k]) << (8 * k);
            held |= static_cast<std::uint32_t>(to[field.byte + k]) << (8 * k);
        }
        const std::uint32_t mask = ((1u << field.bits) - 1u) << field.bit;
        if ((written & mask) == mask) {
            continue;
        }
        held = (held & ~mask) | (written & mask);
        for (std::size_t k = 0; k < bytes; ++k) {
            to[field.byte + k] = static_cast<std::uint8_t>(held >> (8 * k));
        }
    }
    for (std::size_t i = from; i < write.size(); ++i) {
        if (!named[i] && write[i] != 0xFF) {
            to[i] = write[i];
        }
    }
}

// The standard statuses it keeps that a command sets (the status DGN is
// the command's plus one): whether data byte 0 is the instance, and the
// fields of their rows.
struct StatusLayout {
    std::uint32_t command;
    bool instanced;
    StatusFields fields;
};

const std::vector<StatusLayout>& StatusLayouts() {
    static const std::vector<StatusLayout> layouts = {
        // Floor heat: mode, state, element and schedule flags, floor
        // temperature, set point, dead band.
        {0x1FEFB,
         true,
         {{1, 0, 2}, {1, 2, 2}, {1, 4, 2}, {1, 6, 2}, {2, 0, 16}, {4, 0, 16}, {6, 0, 8}}},
        // Water pump: three flags, three pressures, the current.
        {0x1FFB2,
         false,
         {{0, 0, 2}, {0, 2, 2}, {0, 4, 2}, {1, 0, 16}, {3, 0, 16}, {5, 0, 16}, {7, 0, 8}}},
        // Vehicle environment: ten flags, and ambient light as its row
        // writes it (a 2-bit field).
        {0x1FE86,
         false,
         {{0, 0, 2},
          {0, 2, 2},
          {0, 4, 2},
          {0, 6, 2},
          {1, 0, 2},
          {1, 2, 2},
          {1, 4, 2},
          {1, 6, 2},
          {2, 0, 2},
          {2, 2, 2},
          {3, 0, 2}}},
        // DC disconnect: circuit, last command, bypass.
        {0x1FECF, true, {{1, 0, 2}, {1, 2, 2}, {1, 4, 2}}},
        // Tank: relative level and resolution (the level row reads the two
        // as one word, but each is written alone), absolute level, size.
        {0x1FFB6, true, {{1, 0, 8}, {2, 0, 8}, {3, 0, 16}, {5, 0, 16}}},
        // Load: status, mode and variable-level flags, priority, delay,
        // demanded and present current.
        {0x1FFBE,
         true,
         {{2, 0, 8}, {3, 0, 2}, {3, 2, 2}, {3, 4, 4}, {4, 0, 8}, {5, 0, 8}, {6, 0, 16}}},
    };
    return layouts;
}

const StatusLayout* FindStatusLayout(std::uint32_t command) {
    for (const StatusLayout& layout : StatusLayouts()) {
        if (layout.command == command) {
            return &layout;
        }
    }
    return nullptr;
}

// The generator start configuration: type, pre-crank, maximum crank and
// stop time, a byte each.
const StatusFields kGeneratorStartConfigFields = {{0, 0, 8}, {1, 0, 8}, {2, 0, 8}, {3, 0, 8}};

// A criterion's settings (data bytes 3 to 7) by its type (data byte 2).
StatusFields CriterionSettings(std::uint8_t type) {
    switch (type) {
        case 0x00:  // DC voltage, DC current, temperature, AC voltage:
        case 0x02:  // instance, trigger word, time
        case 0x04:
        case 0xFA:  // voltage top-off: instance, trigger, run time
            return {{3, 0, 8}, {4, 0, 16}, {6, 0, 8}};
        case 0x03:  // temperature, with its dead band
            return {{3, 0, 8}, {4, 0, 16}, {6, 0, 8}, {7, 0, 8}};
        case 0x01:  // state of charge: instance, start, end, time
            return {{3, 0, 8}, {4, 0, 8}, {5, 0, 8}, {6, 0, 8}};
        case 0x05:  // quiet time, schedule: two words
        case 0x06:
            return {{4, 0, 16}, {6, 0, 16}};
        case 0xF7:  // state-of-charge top-off
            return {{3, 0, 8}, {4, 0, 8}, {6, 0, 8}};
        case 0xF8:  // external input delay
            return {{3, 0, 8}};
        case 0xF9:  // exercise: seven day flags, start time, run time
            return {{3, 0, 2}, {3, 2, 2}, {3, 4, 2},  {3, 6, 2}, {4, 0, 2},
                    {4, 2, 2}, {4, 4, 2}, {5, 0, 16}, {7, 0, 8}};
        default:
            return {};
    }
}

// What a criterion command sets: its enable flag (byte 1 bits 2-3; bits
// 0-1, the demand, are the module's own), its type, and its settings.
StatusFields CriterionFields(std::uint8_t type) {
    StatusFields fields = {{1, 2, 2}, {2, 0, 8}};
    const StatusFields settings = CriterionSettings(type);
    fields.insert(fields.end(), settings.begin(), settings.end());
    return fields;
}

// Tank geometry: four points, each its fraction of full (two bytes) and
// its level (a word), then the counts per inch.
const StatusFields kGeometryFields = {{2, 0, 8},  {3, 0, 8},   {4, 0, 16}, {6, 0, 8},   {7, 0, 8},
                                      {8, 0, 16}, {10, 0, 8},  {11, 0, 8}, {12, 0, 16}, {14, 0, 8},
                                      {15, 0, 8}, {16, 0, 16}, {18, 0, 8}};

// The bytes of the module's own messages that hold fields narrower than a
// byte, by the answer's page and code (a message of one code byte: page
// that byte, code 0xFF) and byte index, each field as (first bit, bits);
// a field that runs past bit 7 keeps the bits that lie in the byte. Every
// other byte is a byte of its own, or of a word or wider value.
struct Kv2200PackedByte {
    std::uint8_t page;
    std::uint8_t code;
    std::uint8_t byte;
    std::uint8_t fields[4][2];
};

// clang-format off
constexpr Kv2200PackedByte kKv2200PackedBytes[] = {
    {0x01, 0x00, 3, {{0, 2}, {2, 2}, {4, 2}}},
    {0x01, 0x09, 7, {{0, 2}, {2, 2}}},
    {0x02, 0x00, 2, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x02, 0x00, 3, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x02, 0x00, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x02, 0x00, 5, {{0, 2}, {2, 2}, {4, 2}}},
    {0x02, 0x00, 6, {{2, 2}, {4, 2}}},
    {0x02, 0x00, 7, {{0, 4}, {4, 4}}},
    {0x02, 0x03, 3, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x02, 0x03, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x02, 0x03, 5, {{0, 4}, {4, 4}}},
    {0x02, 0x03, 6, {{0, 4}, {4, 4}}},
    {0x02, 0x03, 7, {{0, 4}, {4, 4}}},
    {0x02, 0x06, 2, {{0, 4}, {4, 4}}},
    {0x02, 0x06, 3, {{0, 4}, {4, 4}}},
    {0x02, 0x06, 4, {{0, 4}, {4, 4}}},
    {0x02, 0x09, 7, {{0, 4}}},
    {0x02, 0x12, 2, {{0, 2}, {2, 2}}},
    {0x03, 0x06, 6, {{0, 4}}},
    {0x04, 0x03, 2, {{0, 6}, {6, 2}}},
    {0x04, 0x06, 4, {{0, 2}, {2, 4}}},
    {0x05, 0x00, 4, {{0, 4}}},
    {0x05, 0x00, 7, {{0, 2}}},
    {0x05, 0x09, 2, {{0, 2}}},
    {0x05, 0x0C, 7, {{0, 2}}},
    {0x08, 0x00, 4, {{0, 4}, {4, 2}, {6, 2}}},
    {0x0A, 0x00, 4, {{0, 2}}},
    {0x0B, 0x06, 2, {{0, 2}, {2, 2}, {4, 2}}},
    {0x0C, 0x00, 2, {{0, 2}}},
    {0x0D, 0x00, 2, {{0, 6}, {6, 3}}},
    {0x0D, 0x00, 3, {{0, 4}, {4, 2}, {6, 2}}},
    {0x0D, 0x00, 6, {{0, 4}, {4, 4}}},
    {0x0D, 0x00, 7, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x0D, 0x03, 3, {{0, 4}, {4, 2}, {6, 2}}},
    {0x0D, 0x06, 4, {{0, 4}, {4, 2}, {6, 2}}},
    {0x0D, 0x06, 5, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x0D, 0x06, 7, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x0D, 0x09, 3, {{0, 4}, {4, 4}}},
    {0x0D, 0x0C, 4, {{0, 2}, {2, 2}, {4, 2}}},
    {0x0D, 0x0C, 7, {{0, 5}, {5, 3}}},
    {0x0D, 0x12, 7, {{0, 4}}},
    {0x12, 0x00, 7, {{0, 2}}},
    {0x13, 0x00, 2, {{0, 2}, {2, 2}, {4, 4}}},
    {0x14, 0x00, 3, {{0, 2}, {2, 2}, {4, 2}}},
    {0x14, 0x00, 4, {{0, 4}, {4, 4}}},
    {0x14, 0x03, 7, {{0, 2}}},
    {0x15, 0x00, 2, {{0, 2}, {2, 2}}},
    {0x15, 0x00, 3, {{0, 2}}},
    {0x16, 0x00, 6, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x03, 2, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x03, 3, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x0F, 2, {{0, 2}, {2, 2}, {4, 4}}},
    {0x1A, 0x0F, 3, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x0F, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x0F, 5, {{0, 2}, {2, 4}}},
    {0x1A, 0x12, 2, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x12, 3, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
    {0x1A, 0x12, 4, {{0, 2}, {2, 2}, {4, 4}}},
    {0x1A, 0x12, 5, {{0, 4}}},
    {0x1F, 0x00, 4, {{0, 2}}},
    {0x20, 0x00, 3, {{0, 4}, {4, 2}}},
    {0x23, 0x00, 2, {{0, 2}}},
    {0x23, 0x00, 5, {{0, 2}}},
    {0x23, 0x03, 2, {{0, 2}}},
    {0x23, 0x03, 5, {{0, 2}}},
    {0x24, 0x00, 2, {{0, 2}}},
    {0x24, 0x00, 5, {{0, 2}}},
    {0x24, 0x03, 2, {{0, 2}}},
    {0x24, 0x03, 5, {{0, 2}}},
    {0x65, 0xFF, 2, {{6, 2}}},
};
// clang-format on

const Kv2200PackedByte* FindPackedByte(std::uint8_t page, std::uint8_t code, std::size_t byte) {
    for (const Kv2200PackedByte& packed : kKv2200PackedBytes) {
        if (packed.page == page && packed.code == code && packed.byte == byte) {
            return &packed;
        }
    }
    return nullptr;
}

// Takes what a write of the property message `prefix` (its answer prefix)
// carries into `to`, field by field as the message lays them out: a field
// whose bits are all ones is "no change", and so is a whole byte 0xFF (the
// tool sends that for the bytes of a value its window does not show).
void MergeKv2200Write(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& write,
                      std::size_t from, const std::vector<std::uint8_t>& prefix) {
    if (to.size() < write.size()) {
        to.resize(write.size(), 0);
    }
    const std::uint8_t page = prefix.empty() ? 0 : prefix[0];
    const std::uint8_t code = prefix.size() < 2 ? 0xFF : prefix[1];
    for (std::size_t i = from; i < write.size(); ++i) {
        const Kv2200PackedByte* packed = FindPackedByte(page, code, i);
        if (packed == nullptr) {
            if (write[i] != 0xFF) {
                to[i] = write[i];
            }
            continue;
        }
        for (const auto& [bit, bits] : packed->fields) {
            if (bits == 0) {
                break;
            }
            const unsigned wide = bit + bits > 8 ? 8u - bit : bits;
            const auto mask = static_cast<std::uint8_t>(((1u << wide) - 1u) << bit);
            if ((write[i] & mask) != mask) {
                to[i] = static_cast<std::uint8_t>((to[i] & ~mask) | (write[i] & mask));
            }
        }
    }
}

// Messages the module answers once per unit to a request without one:
// (page, answer code) -> the unit numbers, in the order they go out.
std::vector<std::uint8_t> Kv2200Units(std::uint8_t first, std::uint8_t last,
                                      std::uint8_t step = 1) {
    std::vector<std::uint8_t> units;
    for (unsigned u = first; u <= last; u += step) {
        units.push_back(static_cast<std::uint8_t>(u));
    }
    return units;
}

const std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>>& Kv2200PerUnit() {
    static const std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>> table =
        {
            {{0x05, 0x00}, Kv2200Units(1, 12)},     // inputs
            {{0x05, 0x03}, Kv2200Units(1, 60)},     // keypad actions
            {{0x05, 0x06}, Kv2200Units(1, 8)},      // outputs
            {{0x05, 0x0C}, Kv2200Units(1, 8)},      // output status
            {{0x05, 0x0F}, Kv2200Units(1, 8)},      // outputs, second message
            {{0x17, 0x03}, Kv2200Units(0, 92, 4)},  // daily segments, four a message
            {{0x1B, 0x06}, Kv2200Units(1, 40)},     // DC dimmers
            {{0x19, 0x00}, Kv2200Units(1, 2)},      // inverters on the network
            {{0x22, 0x00}, Kv2200Units(0, 7)},      // fan PWM levels per output
            {{0x22, 0x03}, Kv2200Units(0, 7)},      // fan cool points 1 and 2
            {{0x22, 0x06}, Kv2200Units(0, 7)},      // fan cool points 3 and 4
        };
    return table;
}

// The criterion type bytes, criterion 1 to 13.
constexpr std::uint8_t kKv2200CriterionTypes[14] = {0,    0x00, 0x00, 0x03, 0x04, 0xFA, 0xF9,
                                                    0xF8, 0xF8, 0x01, 0xF7, 0x05, 0x05, 0x05};

// The alarms it keeps, as (code, group), in its catalogue's order.
constexpr std::uint8_t kKv2200Alarms[29][2] = {
    {0xFA, 0x48}, {0xF9, 0x48}, {0xF8, 0x48}, {0xF7, 0x48}, {0xF6, 0x48}, {0xF5, 0x48},
    {0xF4, 0x48}, {0xFA, 0x58}, {0xF9, 0x58}, {0xF8, 0x58}, {0xF7, 0x58}, {0xF6, 0x58},
    {0xF5, 0x58}, {0xFA, 0x45}, {0xF9, 0x45}, {0xF8, 0x45}, {0xF7, 0x45}, {0xF6, 0x45},
    {0xFA, 0x47}, {0xF9, 0x47}, {0xF8, 0x47}, {0xFA, 0x4F}, {0xFA, 0xFC}, {0xF4, 0x58},
    {0xF3, 0x58}, {0xF9, 0xFC}, {0xF8, 0xFC}, {0x7C, 0x4A}, {0xF7, 0xFC}};

// Odd values for a message nobody configured: every 2-bit group 0 or 1, so
// each flag reads a state and no field reads "not available".
std::uint8_t Kv2200Pattern(const std::vector<std::uint8_t>& prefix, std::size_t index) {
    static constexpr std::uint8_t kOdd[8] = {0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x41};
    unsigned hash = 2166136261u;
    for (std::uint8_t b : prefix) {
        hash = (hash ^ b) * 16777619u;
    }
    hash = (hash ^ static_cast<unsigned>(index)) * 16777619u;
    return kOdd[(hash >> 7) % 8];
}

// A whole message of odd values: the prefix, then the pattern.
std::vector<std::uint8_t> Kv2200Patterned(const std::vector<std::uint8_t>& prefix,
                                          std::size_t length) {
    std::vector<std::uint8_t> bytes = prefix;
    bytes.resize(length, 0);
    for (std::size_t i = prefix.size(); i < length; ++i) {
        bytes[i] = Kv2200Pattern(prefix, i);
    }
    return bytes;
}

}  // namespace

Kv2200Device::Kv2200Device(std::uint8_t address, Kv2200Setup setup)
    : DeviceModel(address, "Quillmarsh*KV2200*KV2200SIM" + std::to_string(address) + "*1*"),
      setup_(setup) {
    Kv2200Device::RestoreDefaults();
}

void Kv2200Device::ConfigureCoach() {
    // Features: charge bridge, load shedding, clock, DC source monitoring,
    // auto genstart, fresh/black/gray tanks, water pump, autofill, floor
    // heat, generator type 1, chassis 1; SOC predictor, ATS monitoring and
    // the DC load predictor. Vehicle environment, DC disconnect, J1939
    // bridge and the LPG tank stay off.
    coach_[{0x02, 0x00}] = {0x02, 0x00, 0x15, 0x51, 0x45, 0x01, 0x04, 0x11};
    coach_[{0x02, 0x03}] = {0x02, 0x03, 0x00, 0x41, 0x10, 0x00, 0x00, 0x00};
    coach_[{0x02, 0x09}] = {0x02, 0x09, 0x00, 0x07, 0x11, 0x00, 0x03, 0x00};
    // The clone stamp: 14 March 2026, 09:30.
    coach_[{0x02, 0x0F}] = {0x02, 0x0F, 0x1A, 0x03, 0x0E, 0x09, 0x1E, 0x00};
    cloneName_ = "COACH-A.qcf";
    // Outputs: a PWM cooling fan (instance 5), a battery-cooled bay
    // thermostat, an awning and a DC load; outputs 5 to 8 have no function.
    // Every output's instance is one of the thermostats it reports (2 to 5).
    const std::uint8_t owners[8][2] = {{53, 5}, {46, 2}, {10, 3}, {38, 4},
                                       {0, 2},  {0, 3},  {0, 4},  {0, 5}};
    for (std::uint8_t n = 1; n <= 8; ++n) {
        coach_[{0x05, 0x06, n}] = {0x05, 0x06, n,   owners[n - 1][0], owners[n - 1][1],
                                   0x14, 0x0A, 0x3C};
    }
    // The awning extends only while the park brake is set.
    coach_[{0x05, 0x06, 3}][6] = 0x01;
    // Settings that hold a choice or a time of day: odd values would read
    // as no choice, so the coach holds one, each field as (byte, bits, value).
    struct Choice {
        std::size_t at;
        std::uint8_t mask;
        std::uint8_t value;
    };
    auto choose = [this](const std::vector<std::uint8_t>& prefix,
                         std::initializer_list<Choice> fields) {
        auto [it, added] = coach_.try_emplace(prefix);
        if (added) {
            it->second = Kv2200Patterned(prefix, kFrame);
        }
        for (const Choice& f : fields) {
            it->second[f.at] =
                static_cast<std::uint8_t>((it->second[f.at] & ~f.mask) | (f.value & f.mask));
        }
    };
    // The DC source is a DC source status, behind a Magnum inverter; CAN 1
    // at 250 kbit/s, standard frames.
    choose({0x01, 0x00}, {{4, 0xFF, 2}, {5, 0xFF, 4}});
    choose({0x02, 0x06}, {{2, 0xFF, 0x01}});
    // Inputs alternate latching and momentary; each of the first 24 keypad
    // actions toggles a dimmer (a quick press) or its group (a long press)
    // on input 1 to 12, the rest do nothing.
    for (std::uint8_t n = 1; n <= 12; ++n) {
        choose({0x05, 0x00, n}, {{4, 0x0F, static_cast<std::uint8_t>(n % 2)}});
    }
    for (std::uint8_t n = 1; n <= 60; ++n) {
        const bool used = n <= 24;
        const bool quick = n % 2 == 1;
        const auto input = static_cast<std::uint8_t>(used ? (n + 1) / 2 : 0);
        choose({0x05, 0x03, n}, {{3, 0xFF, input},
                                 {4, 0xFF, static_cast<std::uint8_t>(quick ? 0 : 1)},
                                 {5, 0xFF, static_cast<std::uint8_t>(quick ? 2 : 5)},
                                 {6, 0xFF, input}});
    }
    // Load shedding: the fifteen loads cycle through the ten load types.
    for (std::uint8_t n = 1; n <= 15; ++n) {
        choose({0x0D, 0x0C, n}, {{7, 0x1F, static_cast<std::uint8_t>((n - 1) % 10)}});
    }
    // The water pump and the valve run on the module's own outputs.
    choose({0x15, 0x00}, {{4, 0xFF, 0}});
    choose({0x16, 0x03}, {{2, 0xFF, 0}});
    // Floor heat schedules 3 and 4 begin at 18:00 and 21:30.
    choose({0x18, 0x06}, {{2, 0xFF, 18}, {3, 0xFF, 0}, {4, 0xFF, 21}, {5, 0xFF, 30}});
    // DC current sensors 1 to 3 (units 0 to 2): CUR110, CUR210, CUR310.
    for (std::uint8_t n = 0; n < 3; ++n) {
        choose({0x1F, 0x00, n}, {{3, 0xFF, static_cast<std::uint8_t>(n + 1)}});
    }
    // Thermometers 1 to 4 report as instances 0 to 3; the solar charger is 1.
    for (std::uint8_t i = 0; i < 4; ++i) {
        coach_[{0x11, 0x00, i}] = {0x11, 0x00, i, i, 0x14, 0x05, 0x01, 0x00};
    }
    coach_[{0x1A, 0x00}] = {0x1A, 0x00, 0x01, 0x05, 0x14, 0x01, 0x10, 0x04};
    // Criteria: armed where the coach uses them, with their settings.
    for (std::uint8_t n = 1; n <= 13; ++n) {
        criteria_[n][1] = n % 3 == 1 ? 0xF4 : 0xF0;
        for (std::size_t i = 3; i < 8; ++i) {
            criteria_[n][i] = Kv2200Pattern({n}, i);
        }
        // Times of day, hour then minute: the exercise starts at 6:30, the
        // quiet times run 22:00 to 7:00.
        if (kKv2200CriterionTypes[n] == 0xF9) {
            criteria_[n][5] = 6;
            criteria_[n][6] = 30;
        } else if (kKv2200CriterionTypes[n] == 0x05) {
            criteria_[n][4] = 22;
            criteria_[n][5] = 0;
            criteria_[n][6] = 7;
            criteria_[n][7] = 0;
        }
    }

    auto status = [this](std::uint32_t dgn, std::vector<std::uint8_t> data) {
        status_[{dgn, data.at(0)}] = std::move(data);
    };
    // Generator demand: network demand, quiet time 22:00 to 07:00.
    status(kGeneratorDemand, {0x10, 0x00, 22, 0, 7, 0, 0x0F, 0xFF});
    status(kGeneratorStartConfigStatus, {0x01, 0x0A, 0x14, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF});
    status(kDemandConfigStatus, {0x11, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (std::uint8_t n = 1; n <= 13; ++n) {
        status(kCriterionTimers, {n, kKv2200CriterionTypes[n], static_cast<std::uint8_t>(n * 11),
                                  0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    // DC sources 1 (house, 12.65 V) and 2 (chassis, 13.20 V).
    status(0x1FFFD, {0x01, 0x64, 0xFD, 0x00, 0x40, 0x9C, 0x77, 0x77});
    status(0x1FFFD, {0x02, 0x50, 0x08, 0x01, 0x10, 0x94, 0x77, 0x77});
    // Tanks 0 to 3: level, resolution, absolute level and size.
    for (std::uint8_t t = 0; t < 4; ++t) {
        status(0x1FFB7, {t, static_cast<std::uint8_t>(t + 1), 0x04,
                         static_cast<std::uint8_t>(40 + 10 * t), 0x00, 0xC8, 0x00, 0xFF});
    }
    status(0x1FFB3, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // water pump on
    status(0x1FFB1, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // fill off
    // Chassis: park brake engaged, ignition off.
    status(0x1FFF4, {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF0, 0xFF, 0xFF});
    status(0x1FE87, {0x11, 0x05, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // environment
    status(0x1FED0, {0x01, 0x05, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // DC disconnect 1
    // Floor heat zones 1 to 4: mode, state, floor temperature, set point.
    for (std::uint8_t z = 1; z <= 4; ++z) {
        status(0x1FEFC, {z, 0x11, 0x60, 0x25, 0x80, 0x25, 0x14, 0xFF});
    }
    // Thermostats (instances 2 to 5), furnaces and air conditioners.
    // The fan on output 1 (thermostat 5) runs in cool mode, the others heat.
    for (std::uint8_t i = 2; i <= 5; ++i) {
        status(0x1FFE2, {i, static_cast<std::uint8_t>(i == 5 ? 0x11 : 0x12), 0x40, 0x00, 0x24, 0x80,
                         0x25, 0xFF});
        status(0x1FFE4, {i, 0x00, 0xFF, 0x32, 0xFF, 0xFF, 0xFF, 0xFF});
        status(0x1FFE1, {i, 0x00, 0xFF, 0xFF, 0xFF, 0x46, 0xFF, 0xFF});
    }
    // Loads 1 to 15: status and mode.
    for (std::uint8_t l = 1; l <= 15; ++l) {
        status(0x1FFBF, {l, 0xFF, static_cast<std::uint8_t>(l * 6), 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    // Thermometers 0 to 3.
    for (std::uint8_t t = 0; t <= 3; ++t) {
        status(0x1FF9C,
               {t, static_cast<std::uint8_t>(0x20 + t), 0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    // Alarms: ready, one triggered a while ago.
    for (std::size_t a = 0; a < 29; ++a) {
        status_[{0x1FE9F, static_cast<std::uint8_t>(a)}] = {
            kKv2200Alarms[a][0],
            kKv2200Alarms[a][1],
            static_cast<std::uint8_t>(a == 3 ? 0x15 : 0x14),
            static_cast<std::uint8_t>(a == 3 ? 42 : 0),
            0x00,
            0xFF,
            0xFF,
            0xFF};
    }
    // The solar charger.
    status(0x1FEB3, {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF});
    status(0x1FDFF, {0x01, 0x58, 0x02, 0x90, 0x7E, 0xFF, 0xFF, 0xFF});
    status(0x1FE80, {0x01, 0xFF, 0xFF, 0x0A, 0x01, 0x90, 0x7E, 0x41});
}

std::vector<std::uint8_t> Kv2200Device::Status(std::uint32_t dgn, std::uint8_t instance) const {
    auto lock = Lock();
    auto it = status_.find({dgn, instance});
    return it == status_.end() ? std::vector<std::uint8_t>{} : it->second;
}

void Kv2200Device::BroadcastStatus(std::uint64_t nowMs) {
    for (const auto& [key, data] : status_) {
        if (key.first == kGeneratorStartConfigStatus || key.first == kCriterionTimers ||
            key.first == kDemandConfigStatus) {
            continue;  // answered when asked
        }
        Broadcast(key.first, data, nowMs);
    }
}

Kv2200Device::~Kv2200Device() = default;

std::vector<std::uint8_t>& Kv2200Device::StateOf(const std::vector<std::uint8_t>& prefix) {
    auto& bytes = properties_[prefix];
    const std::size_t length = kFrame;
    if (bytes.size() < length) {
        bytes.resize(length, 0);
        if (setup_ == Kv2200Setup::kCoach) {
            auto it = coach_.find(prefix);
            bytes = it != coach_.end() ? it->second : Kv2200Patterned(prefix, length);
        }
        std::copy(prefix.begin(), prefix.end(), bytes.begin());
    }
    return bytes;
}

std::vector<std::uint8_t> Kv2200Device::Property(const std::vector<std::uint8_t>& prefix) const {
    auto lock = Lock();
    auto it = properties_.find(prefix);
    if (it == properties_.end()) {
        return {};
    }
    return std::vector<std::uint8_t>(it->second.begin() + static_cast<long>(prefix.size()),
                                     it->second.end());
}

void Kv2200Device::SetProperty(const std::vector<std::uint8_t>& prefix,
                               std::vector<std::uint8_t> bytes) {
    auto lock = Lock();
    auto& state = StateOf(prefix);
    std::copy(bytes.begin(), bytes.end(), state.begin() + static_cast<long>(prefix.size()));
}

std::string Kv2200Device::cloneName() const {
    auto lock = Lock();
    return cloneName_;
}

std::vector<std::uint8_t> Kv2200Device::geometry(std::uint8_t tank) const {
    auto lock = Lock();
    return geometry_.at(tank);
}

std::array<std::uint8_t, 8> Kv2200Device::criterion(std::uint8_t n) const {
    auto lock = Lock();
    return criteria_.at(n);
}

std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> Kv2200Device::properties() const {
    auto lock = Lock();
    return properties_;
}

void Kv2200Device::SendProperty(const std::vector<std::uint8_t>& prefix, std::uint8_t to,
                                std::uint64_t nowMs) {
    SendTo(to, kDgnProprietary, StateOf(prefix), nowMs);
}

void Kv2200Device::SendCloneName(std::uint8_t to, std::uint64_t nowMs) {
    std::size_t offset = 0;
    do {
        const std::size_t count = std::min<std::size_t>(5, cloneName_.size() - offset);
        std::vector<std::uint8_t> frame = {kNamePage, kNameAnswer,
                                           static_cast<std::uint8_t>((count << 5) + offset)};
        frame.insert(frame.end(), cloneName_.begin() + static_cast<long>(offset),
                     cloneName_.begin() + static_cast<long>(offset + count));
        frame.resize(kFrame, 0);
        SendTo(to, kDgnProprietary, frame, nowMs);
        offset += count;
        // A short frame ends the name; past offset 31 no frame could say
        // where it starts, so a name that fills its last frame there ends
        // with that frame.
        if (count < 5 || offset > 31) {
            break;
        }
    } while (true);
}

void Kv2200Device::OnProprietary(const Message& message, std::uint64_t nowMs, bool apply) {
    const std::vector<std::uint8_t>& d = message.data;
    if (d.empty()) {
        return;
    }
    if (d[0] == 0xA6 || d[0] == 0x66 || d[0] == 0x67) {
        // Messages of one code byte: the legacy power configuration (written
        // with A6, answered with A7) and the cell monitor (asked with 67,
        // written with 66, answered with 65).
        std::vector<std::uint8_t> prefix = {static_cast<std::uint8_t>(d[0] == 0xA6 ? 0xA7 : 0x65)};
        if (apply && d[0] != 0x67) {
            MergeKv2200Write(StateOf(prefix), d, 1, prefix);
        }
        SendProperty(prefix, message.source, nowMs);
        return;
    }
    const std::uint8_t page = d[0];
    const std::uint8_t code = d[1];
    const bool request = code % 3 != 1;  // requests end in n+2, writes in n+1
    const std::uint8_t answer = static_cast<std::uint8_t>(code - (request ? 2 : 1));
    if (page == kNamePage && answer == kNameAnswer) {
        if (!request && apply && d.size() >= 3) {
            const std::size_t count = d[2] >> 5;
            const std::size_t offset = d[2] & 0x1F;
            if (offset + count <= 36) {
                if (cloneName_.size() < offset) {
                    cloneName_.resize(offset, ' ');
                }
                std::string part(
                    d.begin() + 3,
                    d.begin() + 3 + static_cast<long>(std::min<std::size_t>(count, d.size() - 3)));
                part.erase(std::find(part.begin(), part.end(), '\0'), part.end());
                cloneName_ = cloneName_.substr(0, offset) + part;
            }
        }
        SendCloneName(message.source, nowMs);
        return;
    }
    std::size_t length = 2;
    const auto key = std::make_pair(page, answer);
    const auto perUnit = Kv2200PerUnit().find(key);
    if (request) {
        length = std::min<std::size_t>(d.size(), 4);
        // A request's bytes after the code are a unit number, never 0xFF.
        while (length > 2 && d[length - 1] == 0xFF) {
            --length;
        }
        if (perUnit != Kv2200PerUnit().end()) {
            if (length == 2) {
                for (std::uint8_t unit : perUnit->second) {
                    SendProperty({page, answer, unit}, message.source, nowMs);
                }
                return;
            }
        } else {
            prefixLength_[key] = length;
        }
    } else if (perUnit != Kv2200PerUnit().end()) {
        length = std::min<std::size_t>(d.size(), 3);  // the unit is in the write
    } else if (auto it = prefixLength_.find(key); it != prefixLength_.end()) {
        length = it->second;
    }
    std::vector<std::uint8_t> prefix(d.begin(), d.begin() + static_cast<long>(length));
    prefix[1] = answer;
    auto& state = StateOf(prefix);
    if (!request && apply) {
        MergeKv2200Write(state, d, length, prefix);
        state.resize(kFrame);
    }
    SendProperty(prefix, message.source, nowMs);
}

bool Kv2200Device::IsWrite(const Message& message) const {
    const std::vector<std::uint8_t>& d = message.data;
    const auto carries = [&d](std::size_t from) {
        return std::any_of(d.begin() + static_cast<long>(std::min(from, d.size())), d.end(),
                           [](std::uint8_t b) { return b != 0xFF; });
    };
    if (message.dgn == kDgnProprietary && message.destination == address()) {
        // A write code with nothing but 0xFF after it asks, as some requests do.
        if (!d.empty() && (d[0] == 0xA6 || d[0] == 0x66)) {
            return carries(1);
        }
        return d.size() >= 2 && d[1] % 3 == 1 && carries(2);
    }
    return message.dgn == kCriterionCommand || message.dgn == kGeometryCommand ||
           (message.dgn == kGeneratorStartConfigCommand && carries(0)) ||
           FindStatusLayout(message.dgn) != nullptr;
}

void Kv2200Device::OnRefused(const Message& message, std::optional<std::uint8_t> code,
                             std::uint64_t nowMs) {
    DeviceModel::OnRefused(message, code, nowMs);
    // The module answers a write it did not take with the value it keeps.
    if (message.dgn == kDgnProprietary) {
        OnProprietary(message, nowMs, false);
    }
}

void Kv2200Device::RestoreDefaults() {
    properties_.clear();
    prefixLength_.clear();
    cloneName_.clear();
    status_.clear();
    coach_.clear();
    for (std::uint8_t n = 1; n <= 13; ++n) {
        criteria_[n] = {n, 0xF0, kKv2200CriterionTypes[n], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    }
    for (std::uint8_t t = 0; t < 3; ++t) {
        geometry_[t] = {t, 4, 0, 100, 0, 0, 25, 100, 0, 0, 75, 100, 0, 0, 100, 100, 0, 0, 0};
    }
    if (setup_ == Kv2200Setup::kCoach) {
        ConfigureCoach();
    }
}

bool Kv2200Device::OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                  std::uint64_t nowMs) {
    switch (dgn) {
        case kCriterionStatus:
            for (std::uint8_t n = 1; n <= 13; ++n) {
                Broadcast(kCriterionStatus, {criteria_[n].begin(), criteria_[n].end()}, nowMs);
            }
            return true;
        case kGeometryStatus:
            for (const auto& g : geometry_) {
                Answer(kGeometryStatus, g, requester, global, nowMs);
            }
            return true;
        case kCriterionTimers:
        case kDemandConfigCommand: {
            // The demand configuration is asked for by its command's number.
            const std::uint32_t status =
                dgn == kCriterionTimers ? kCriterionTimers : kDemandConfigStatus;
            bool any = false;
            for (const auto& [key, data] : status_) {
                if (key.first == status) {
                    Answer(status, data, requester, global, nowMs);
                    any = true;
                }
            }
            return any;
        }
        default:
            return false;
    }
}

void Kv2200Device::OnCommand(const Message& message, std::uint64_t nowMs) {
    if (message.destination == address() && message.dgn == kDgnProprietary) {
        OnProprietary(message, nowMs);
        return;
    }
    if (message.destination == address() && message.dgn == kDgnReset) {
        if (!message.data.empty() && (message.data[0] & 3) == 1) {
            Reboot(1000);
        }
        return;
    }
    const std::vector<std::uint8_t>& d = message.data;
    if (message.dgn == kDateTimeCommand) {
        clock_.Set(d);
        return;
    }
    if (message.dgn == kCriterionCommand && d.size() >= 3 && d[0] >= 1 && d[0] <= 13 &&
        d[2] == criteria_[d[0]][2]) {
        std::vector<std::uint8_t> state(criteria_[d[0]].begin(), criteria_[d[0]].end());
        MergeStatusWrite(state, d, 1, CriterionFields(d[2]));
        std::copy(state.begin(), state.begin() + 8, criteria_[d[0]].begin());
        Broadcast(kCriterionStatus, {criteria_[d[0]].begin(), criteria_[d[0]].end()}, nowMs);
    } else if (message.dgn == kGeometryCommand && !d.empty() && d[0] < 3) {
        MergeStatusWrite(geometry_[d[0]], d, 2, kGeometryFields);
        Broadcast(kGeometryStatus, geometry_[d[0]], nowMs);
    } else if (message.dgn == kRevisionRequest && !d.empty() && d[0] == address()) {
        // Hardware, firmware and configuration: kind, year after 2000, month, revision.
        for (const auto& [kind, year, month, revision] :
             {std::array<std::uint8_t, 4>{0x1F, 21, 4, 3},
              std::array<std::uint8_t, 4>{0x3F, 25, 11, 17},
              std::array<std::uint8_t, 4>{0x5F, 26, 2, 9}}) {
            Broadcast(kRevisionStatus, {address(), 0xFF, kind, year, month, revision, 0xFF, 0xFF},
                      nowMs);
        }
    } else if (message.dgn == kGeneratorStartConfigCommand) {
        // All 0xFF asks for the configuration; anything else sets it.
        auto it = status_.find({kGeneratorStartConfigStatus, 0x01});
        if (it != status_.end()) {
            MergeStatusWrite(it->second, d, 0, kGeneratorStartConfigFields);
            Broadcast(kGeneratorStartConfigStatus, it->second, nowMs);
        }
    } else if (const StatusLayout* layout = FindStatusLayout(message.dgn);
               layout != nullptr && !d.empty()) {
        // A command to a standard status it keeps, for that instance where
        // byte 0 is one (the others it keeps once).
        auto it = layout->instanced ? status_.find({message.dgn + 1, d[0]})
                                    : status_.lower_bound({message.dgn + 1, 0});
        if (it != status_.end() && it->first.first == message.dgn + 1) {
            MergeStatusWrite(it->second, d, layout->instanced ? 1 : 0, layout->fields);
            Broadcast(it->first.first, it->second, nowMs);
        }
    }
}

void Kv2200Device::OnModelTick(std::uint64_t nowMs) {
    if (!lastClockMs_) {
        lastClockMs_ = nowMs;
        return;
    }
    if (nowMs - *lastClockMs_ < 1000) {
        return;
    }
    *lastClockMs_ += 1000;
    clock_.Advance(1);
    // The clock keeps time whatever the pace of its broadcasts.
    if (!broadcasts_.Due(nowMs)) {
        return;
    }
    BroadcastStatus(nowMs);
    std::vector<std::uint8_t> now = clock_.Status();
    // A configured coach knows its time zone; a blank module does not.
    now[7] = setup_ == Kv2200Setup::kCoach ? 5 : 0xFF;
    Broadcast(kDateTimeStatus, now, nowMs);
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(kv2200, qx::sim::Kv2200Device::kAddress, "KV2200 system module (Caldrin)",
              [](std::uint8_t address) {
                  return std::make_unique<qx::sim::Kv2200Device>(address);
              });

}  // namespace qx::sim
