/*
 * Builds the hub's outgoing relay messages by joining JSON text by hand, and reads the relay's
 * texts with nlohmann's non-throwing parse, which marks bad input as discarded instead of
 * throwing. A login answer is sorted into invalid, no token or ok. A relay message is first
 * bounded by size and nesting, then matched to the session's one-time code, and only then has each
 * number checked against its frame field through WholeIn.
 */
#include "hub/cloud/relay_messages.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

#include "rvc/j1939.h"

namespace qx::hub {

namespace {

using Json = nlohmann::json;

// A JSON number that is a whole number within [low, high]: a fraction, a
// value out of range or anything but a number is none, never cut or
// wrapped into a value the distant bus did not carry.
std::optional<std::int64_t> WholeIn(const Json& value, std::int64_t low, std::int64_t high) {
    std::int64_t whole = 0;
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        // Checked before the cast: an unsigned value above the int64 range would otherwise wrap to
        // a negative number that could fall inside [low, high].
        if (u > static_cast<std::uint64_t>(high)) {
            return std::nullopt;
        }
        whole = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        whole = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The negated range test also refuses NaN, since every comparison with it is false. For
        // [0, 255], 7.0 gives 7, while 7.5 and 256.0 give none.
        if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high)) ||
            d != std::trunc(d)) {
            return std::nullopt;
        }
        whole = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    // Integers reach this test unbounded: for a source address, -1 and 300 both give none.
    if (whole < low || whole > high) {
        return std::nullopt;
    }
    return whole;
}

// True when `text` opens more than `limit` arrays or objects inside one
// another, brackets in strings left out. A scan, not a parse: it costs the
// same for any text.
bool NestedDeeperThan(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Example: [1,{"a":"]]"}] reaches depth 2; the brackets inside the string are skipped, and the
    // backslash handling keeps an escaped quote from ending the string.
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const char* IdKey(const RelaySession& session) {
    return session.bySerial ? "serial" : "account";
}

}  // namespace

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Tested as unsigned because a signed char makes bytes from 0x80 negative, which would
        // pass the 0x20 test and be escaped; this way they are copied as they are.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string RelaySubscriptionMessage(const RelaySession& session) {
    // The ID goes under "serial" or "account" as IdKey chooses, and the one-time code as a bare
    // number; the spaces around the object are part of the text sent.
    return std::string("  {\"type\":\"quexarion-connect\",\"token\":") + JsonQuote(session.token) +
           ",\"" + IdKey(session) + "\":" + JsonQuote(session.id) +
           ",\"otc\":" + std::to_string(session.otc) + "} ";
}

std::string RelayTransmitMessage(const RelaySession& session, std::uint32_t dgn,
                                 std::uint8_t source, std::uint8_t priority, std::uint16_t length,
                                 const std::uint8_t* data) {
    std::string array = "[";
    // The bytes become a decimal array: {1, 255} gives [1,255], and length 0 gives [].
    for (std::uint16_t i = 0; i < length; ++i) {
        if (i > 0)
            array += ',';
        array += std::to_string(data[i]);
    }
    array += ']';
    return std::string(" {\"type\":\"quexarion-send\", \"token\":") + JsonQuote(session.token) +
           ",\"" + IdKey(session) + "\":" + JsonQuote(session.id) +
           ",\"otc\":" + std::to_string(session.otc) +
           ",\"pgn\":" + std::to_string(static_cast<std::int32_t>(dgn)) +
           ",\"address\":" + std::to_string(source) + ",\"priority\":" + std::to_string(priority) +
           ",\"data\":" + array + "}";
}

RelayLoginAnswer ParseRelayLoginAnswer(const std::string& body) {
    RelayLoginAnswer answer;
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded())
        return answer;
    // Wrong types are tested before presence, so {"token":5} is Invalid, while an array, a number
    // or an object without "token" is NoToken.
    bool isObject = j.is_object();
    if (isObject && ((j.contains("token") && !j["token"].is_string()) ||
                     (j.contains("dongle") && !j["dongle"].is_string()))) {
        return answer;
    }
    if (!isObject || !j.contains("token")) {
        answer.kind = RelayLoginAnswer::Kind::NoToken;
        return answer;
    }
    answer.kind = RelayLoginAnswer::Kind::Ok;
    answer.token = j["token"].get<std::string>();
    if (j.contains("dongle"))
        answer.dongle = j["dongle"].get<std::string>();
    return answer;
}

RelayMessageParse ParseRelayMessage(const std::string& text, std::int32_t otc) {
    constexpr std::int64_t kMaxDgn = j1939::kMaxIdDgn;
    RelayMessageParse result;
    // Size is tested first, so the nesting scan only ever runs over at most 4096 bytes.
    if (text.size() > kMaxRelayMessageBytes || NestedDeeperThan(text, kMaxRelayNesting)) {
        result.kind = RelayMessageParse::Kind::Oversized;
        return result;
    }
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        result.kind = RelayMessageParse::Kind::NotJson;
        return result;
    }
    if (!j.is_object() || !j.contains("code") || !j.contains("sa") || !j.contains("pgn") ||
        !j.contains("data")) {
        // Missing keys leave the default kind, Ignored.
        return result;
    }
    const std::optional<std::int64_t> code =
        WholeIn(j["code"], std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max());
    // A code that is no whole number in the int32 range gives none and is Ignored, as is a valid
    // code of another session.
    if (!code || *code != otc) {
        return result;  // another session's, or no session's
    }
    // A frame message for this session: every number must fit its field.
    result.kind = RelayMessageParse::Kind::Refused;
    // From here every early return reports Refused, since the message was addressed to this
    // session; a "priority" key, if present, is not read.
    const std::optional<std::int64_t> sa = WholeIn(j["sa"], 0, 0xFF);
    const std::optional<std::int64_t> pgn = WholeIn(j["pgn"], 0, kMaxDgn);
    const Json& data = j["data"];
    // The data must be an array of 1 to 8 elements; an empty array or one of 9 is refused.
    if (!sa || !pgn || !data.is_array() || data.empty() || data.size() > 8) {
        return result;
    }
    std::vector<std::uint8_t> bytes;
    for (const Json& element : data) {
        // One bad element refuses the whole frame; no byte is cut to fit.
        const std::optional<std::int64_t> b = WholeIn(element, 0, 0xFF);
        if (!b) {
            return result;
        }
        bytes.push_back(static_cast<std::uint8_t>(*b));
    }
    result.kind = RelayMessageParse::Kind::Frame;
    result.frame.dgn = static_cast<std::uint32_t>(*pgn);
    result.frame.source = static_cast<std::uint8_t>(*sa);
    result.frame.data = std::move(bytes);
    return result;
}

}  // namespace qx::hub
