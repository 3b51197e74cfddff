// The texts the hub and the cloud relay exchange: the login answer, the
// subscription and transmit messages the hub sends on the websocket, and the
// frame messages the relay sends back. Pure functions over UTF-8 texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::hub {

// What every message from the hub carries.
struct RelaySession {
    std::string token;      // UTF-8, as the login answer gave it
    std::string id;         // UTF-8: the RV ID or module ID
    std::int32_t otc = 0;   // the one-time code
    bool bySerial = false;  // true: the ID travels as "serial", else as "account"
};

// `text` as a JSON string literal, quotes included. Quotes, backslashes and
// control characters are escaped; everything else is kept byte for byte, so
// an ordinary value gives the same bytes as plain pasting.
std::string JsonQuote(const std::string& text);

std::string RelaySubscriptionMessage(const RelaySession& session);
std::string RelayTransmitMessage(const RelaySession& session, std::uint32_t dgn,
                                 std::uint8_t source, std::uint8_t priority, std::uint16_t length,
                                 const std::uint8_t* data);

struct RelayLoginAnswer {
    enum class Kind {
        Invalid,  // not JSON (or empty), or a "token" or "dongle" that is not a string
        NoToken,  // JSON without a "token"
        Ok,
    };
    Kind kind = Kind::Invalid;
    std::string token;
    std::optional<std::string> dongle;
};
RelayLoginAnswer ParseRelayLoginAnswer(const std::string& body);

// A frame from the distant bus.
struct RelayFrameMessage {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::vector<std::uint8_t> data;  // 1 to 8 bytes
};

// What the hub reads of a relay message: a frame message is well under
// 1 KB and two levels deep. Anything longer or deeper is refused before it
// is parsed, so no message costs more than a scan of its bytes.
constexpr std::size_t kMaxRelayMessageBytes = 4096;
constexpr int kMaxRelayNesting = 8;

struct RelayMessageParse {
    enum class Kind {
        NotJson,
        // Longer than kMaxRelayMessageBytes or nested deeper than
        // kMaxRelayNesting: refused unread.
        Oversized,
        Ignored,  // not a frame message for this session: another code, keys missing
        // A frame message for this session that carries no frame: a source
        // address that is no byte, a DGN beyond 18 bits, 0 or more than 8
        // data bytes or one that is no whole number from 0 to 255.
        Refused,
        Frame,
    };
    Kind kind = Kind::Ignored;
    RelayFrameMessage frame;
};
RelayMessageParse ParseRelayMessage(const std::string& text, std::int32_t otc);

}  // namespace qx::hub
