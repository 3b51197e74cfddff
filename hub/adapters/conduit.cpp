#include "hub/adapters/conduit.h"

#include <algorithm>
#include <array>

#include "hub/rvc/j1939.h"

Conduit::Conduit(FrameIntake& intake, qx::platform::SettingsStore& settings)
    : echo_(kHubSettingsSection, "EchoTransmits", 0, settings), intake_(intake) {}

bool Conduit::Open() {
    if (GetState() == kConduitDisabled) {
        return false;
    }
    state_.store(kConduitOpen);
    return true;
}

bool Conduit::Reopen() {
    return Open();
}

bool Conduit::IsAvailable(int) {
    return true;
}

ConduitState Conduit::GetState() const {
    return static_cast<ConduitState>(state_.load());
}

void Conduit::Stop() {
    std::int32_t state = state_.load();
    // Disabled stays disabled; anything else closes.
    while (state != kConduitDisabled && !state_.compare_exchange_weak(state, kConduitClosed)) {
    }
}

void Conduit::SetState(ConduitState state) {
    state_.store(state);
}

bool Conduit::ExchangeState(ConduitState expected, ConduitState desired) {
    std::int32_t value = expected;
    return state_.compare_exchange_strong(value, desired);
}

bool Conduit::HasIdentity() const {
    return false;
}

std::string Conduit::GetIdentity() const {
    return "NOTFOUND";
}

void Conduit::SendFrame(std::uint32_t, std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) {}

void Conduit::Transmit(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                       std::span<const std::uint8_t> data) {
    if (data.size() > j1939::kMaxTransportLength) {
        return;
    }
    {
        // Held across a whole transfer: two broadcasts from one address must
        // not interleave their data frames.
        std::lock_guard<std::mutex> lock(transmitMutex_);
        if (data.size() <= 8) {
            SendFrame(dgn, source, priority, data);
        } else {
            const auto length = static_cast<unsigned>(data.size());
            const auto packets = static_cast<std::uint8_t>(j1939::PacketCount(length));
            const std::array<std::uint8_t, 8> announce = {
                j1939::kTpBroadcastAnnounce,
                static_cast<std::uint8_t>(length & 0xFF),
                static_cast<std::uint8_t>(length >> 8),
                packets,
                0xFF,
                static_cast<std::uint8_t>(dgn & 0xFF),
                static_cast<std::uint8_t>((dgn >> 8) & 0xFF),
                static_cast<std::uint8_t>((dgn >> 16) & 0xFF)};
            const std::uint32_t broadcast = j1939::kDgnTpConnection + j1939::kGlobalAddress;
            SendFrame(broadcast, source, priority, announce);
            for (unsigned k = 1; k <= packets; ++k) {
                std::array<std::uint8_t, 8> packet;
                packet.fill(0xFF);
                packet[0] = static_cast<std::uint8_t>(k);
                const std::size_t offset = 7u * (k - 1);
                const std::size_t count = std::min<std::size_t>(7, data.size() - offset);
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count,
                            packet.begin() + 1);
                SendFrame(j1939::kDgnTpData + j1939::kGlobalAddress, source, priority, packet);
            }
        }
    }
    // The echo enters intake only after the transmit lock is released:
    // intake may itself transmit (clear-to-send, the hub's answers).
    if (echo_.Value() != 0) {
        RawFrameRecord echo;
        echo.dgn = dgn;
        echo.source = source;
        echo.timestamp = 0;
        echo.length = static_cast<std::uint16_t>(data.size());
        echo.priority = priority;
        echo.flag = 0;
        std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 8), echo.data.begin());
        // A longer transmission travels whole with its echo, so the modules'
        // cooked records get every byte and raw records the first 8.
        intake_.InputFrame(echo, data.size() > 8 ? data : std::span<const std::uint8_t>());
    }
}
