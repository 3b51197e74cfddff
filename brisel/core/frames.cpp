/*
 * Turns hub records into ReceivedFrame values and builds the single frames the program sends. A
 * received frame is padded with 0xFF past its length. Each sent frame starts as eight 0xFF bytes
 * from SentFrame's default, and Built lays the leading bytes over them. Command, PutWord,
 * RequestFor and the lock-code frames are all built on top of Built.
 */
#include "brisel/core/frames.h"

#include <algorithm>

#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"

namespace qx::brisel {

ReceivedFrame::ReceivedFrame(std::uint32_t dgnValue, std::span<const std::uint8_t> bytes,
                             std::uint8_t sourceAddress)
    : dgn(dgnValue), source(sourceAddress) {
    // The fill must come before the copy, so every byte past the copied length reads 0xFF, which
    // the decoders take as no data.
    data.fill(0xFF);
    // Any input beyond mailslot::kMaxDataLength is dropped, and length records only what was kept.
    const std::size_t n = std::min(bytes.size(), mailslot::kMaxDataLength);
    std::copy_n(bytes.begin(), n, data.begin());
    length = static_cast<std::uint16_t>(n);
}

std::optional<ReceivedFrame> ReceivedFrame::FromRecord(std::span<const std::uint8_t> message) {
    const auto record = mailslot::DecodeCooked(message);
    if (!record) {
        return std::nullopt;
    }
    return ReceivedFrame(record->dgn, record->payload(), record->source);
}

SentFrame Built(std::uint32_t dgn, std::initializer_list<std::uint8_t> leading,
                std::uint8_t priority) {
    SentFrame frame;
    frame.dgn = dgn;
    frame.priority = priority;
    // Leading bytes past the eighth are ignored, and bytes not given keep their default 0xFF.
    std::copy_n(leading.begin(), std::min<std::size_t>(leading.size(), 8), frame.data.begin());
    return frame;
}

SentFrame Command(std::uint8_t code) {
    return Built(kCommandDgn, {code});
}

SentFrame Command(std::uint8_t code, int byte, std::uint8_t value) {
    SentFrame frame = Command(code);
    // For example, Command(0xF2, 3, 0x10) gives F2 FF FF 10 FF FF FF FF.
    frame.data[static_cast<std::size_t>(byte)] = value;
    return frame;
}

void PutWord(SentFrame& frame, int at, std::uint16_t value) {
    const auto i = static_cast<std::size_t>(at);
    // Little-endian: 0x1234 at 1 puts 0x34 in data[1] and 0x12 in data[2].
    frame.data[i] = static_cast<std::uint8_t>(value);
    frame.data[i + 1] = static_cast<std::uint8_t>(value >> 8);
}

SentFrame RequestFor(std::uint32_t dgn) {
    SentFrame frame = Built(kRequestDgn, {});
    // Built only supplies the DGN and priority here, because the data bytes are replaced as a
    // whole.
    frame.data = j1939::RequestData(dgn);
    return frame;
}

namespace {

SentFrame CodeFrame(std::uint8_t code, const std::string& text) {
    SentFrame frame = Command(code);
    // At most seven characters go into data[1] to data[7], and a shorter text leaves the remaining
    // bytes 0xFF.
    for (std::size_t i = 0; i < 7 && i < text.size(); ++i) {
        frame.data[1 + i] = static_cast<std::uint8_t>(text[i]);
    }
    return frame;
}

}  // namespace

SentFrame LockCodes::UnlockFrame() const {
    return CodeFrame(kUnlockCode, unlock);
}

SentFrame LockCodes::LockFrame() const {
    return CodeFrame(kLockCode, lock);
}

bool IsValidLockCode(const std::string& code) {
    return code.size() == 7 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace qx::brisel
