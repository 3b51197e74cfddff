// Byte helpers of the simulated KV214's frames: 16-bit values low byte
// first, and command fields whose all-ones value keeps what is there.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::sim::kv214_bytes {

inline std::uint8_t Lo(std::uint16_t v) {
    return static_cast<std::uint8_t>(v);
}
inline std::uint8_t Hi(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t WordAt(const std::vector<std::uint8_t>& d, int at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
// A 2-bit field of a command: 11 keeps what is there.
inline void Take2Bit(std::uint8_t& field, std::uint8_t byte, int bit) {
    const auto v = static_cast<std::uint8_t>((byte >> bit) & 3);
    if (v <= 1) {
        field = v;
    }
}
inline void TakeWord(std::uint16_t& field, const std::vector<std::uint8_t>& d, int at) {
    if (WordAt(d, at) != 0xFFFF) {
        field = WordAt(d, at);
    }
}
inline void TakeByte(std::uint8_t& field, std::uint8_t byte) {
    if (byte != 0xFF) {
        field = byte;
    }
}

// Bytes of packed 2-bit fields and byte pairs, as the chassis and autofill
// words keep them.
inline void Set2Bit(std::uint8_t& byte, int bit, std::uint8_t value) {
    byte = static_cast<std::uint8_t>((byte & ~(3u << bit)) | (value << bit));
}
// A 2-bit field of a command: 3 leaves the setting alone.
inline void Apply2Bit(std::uint8_t& byte, int bit, std::uint8_t command) {
    const std::uint8_t value = (command >> bit) & 3;
    if (value != 3) {
        Set2Bit(byte, bit, value);
    }
}
inline void ApplyWord(std::uint8_t* word, const std::uint8_t* command) {
    if (command[0] != 0xFF || command[1] != 0xFF) {
        word[0] = command[0];
        word[1] = command[1];
    }
}

}  // namespace qx::sim::kv214_bytes
