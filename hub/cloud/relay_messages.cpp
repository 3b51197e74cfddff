#include "hub/cloud/relay_messages.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace qx::hub {

namespace {

using Json = nlohmann::json;

// A JSON number as a whole number. Fractions are cut toward zero, as a C
// conversion would; values no 64-bit integer can hold (and NaN) are refused
// instead of converted, which would be undefined.
std::optional<std::int64_t> AsInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

const char* IdKey(const RelaySession& session) {
    return session.bySerial ? "serial" : "account";
}

}  // namespace

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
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
    return std::string("  {\"type\":\"quexarion-connect\",\"token\":") + JsonQuote(session.token) +
           ",\"" + IdKey(session) + "\":" + JsonQuote(session.id) +
           ",\"otc\":" + std::to_string(session.otc) + "} ";
}

std::string RelayTransmitMessage(const RelaySession& session, std::uint32_t dgn,
                                 std::uint8_t source, std::uint8_t priority, std::uint16_t length,
                                 const std::uint8_t* data) {
    std::string array = "[";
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
    RelayMessageParse result;
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        result.kind = RelayMessageParse::Kind::NotJson;
        return result;
    }
    if (!j.is_object() || !j.contains("code") || !j.contains("sa") || !j.contains("pgn") ||
        !j.contains("data")) {
        return result;
    }
    std::optional<std::int64_t> code = AsInteger(j["code"]);
    std::optional<std::int64_t> sa = AsInteger(j["sa"]);
    std::optional<std::int64_t> pgn = AsInteger(j["pgn"]);
    const Json& data = j["data"];
    if (!code || *code != otc || !sa || !pgn || !data.is_array())
        return result;
    if (data.empty() || data.size() > 8)
        return result;
    std::vector<std::uint8_t> bytes;
    for (const Json& element : data) {
        std::optional<std::int64_t> b = AsInteger(element);
        if (!b)
            return result;
        bytes.push_back(static_cast<std::uint8_t>(*b & 0xFF));
    }
    result.kind = RelayMessageParse::Kind::Frame;
    result.frame.dgn = static_cast<std::uint32_t>(*pgn);
    result.frame.source = static_cast<std::uint8_t>(*sa & 0xFF);
    result.frame.data = std::move(bytes);
    return result;
}

}  // namespace qx::hub
