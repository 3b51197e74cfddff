/*
 * Pins the text the hub sends to the relay and how it reads what the relay sends back. Outgoing
 * subscription and transmit messages are compared byte for byte, then parsed back with
 * nlohmann::json to show that quoted values cannot add or change keys. Incoming login answers and
 * frame messages run through tables of cases that check which kind each parse yields. Messages
 * past a length or nesting bound are checked to be refused before any parse.
 */
#include "hub/cloud/relay_messages.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qx::hub {

namespace {

TEST(RelayMessages, SubscriptionAndTransmitTextsAreByteExact) {
    // The last field picks the id's key: false sends it under "account", true under "serial".
    RelaySession session{"tok-5d1e", "RV1234", 4711, false};
    // The leading and trailing spaces are part of the expected text, so this compares whole
    // strings rather than JSON meaning.
    EXPECT_EQ(RelaySubscriptionMessage(session),
              "  {\"type\":\"quexarion-connect\",\"token\":\"tok-5d1e\",\"account\":\"RV1234\","
              "\"otc\":4711} ");
    const std::uint8_t data[] = {1, 2, 3};
    // 0xEA00 goes out as the decimal 59904; the 3 before data is the count of bytes sent.
    EXPECT_EQ(RelayTransmitMessage(session, 0xEA00, 249, 6, 3, data),
              " {\"type\":\"quexarion-send\", \"token\":\"tok-5d1e\",\"account\":\"RV1234\","
              "\"otc\":4711,\"pgn\":59904,\"address\":249,\"priority\":6,\"data\":[1,2,3]}");

    session.bySerial = true;
    EXPECT_EQ(RelaySubscriptionMessage(session),
              "  {\"type\":\"quexarion-connect\",\"token\":\"tok-5d1e\",\"serial\":\"RV1234\","
              "\"otc\":4711} ");
    const std::uint8_t eight[] = {0, 255, 16, 32, 64, 128, 7, 9};
    // With a count of 0 the data array is empty although eight bytes are given: the count, not the
    // array, decides what goes out. 0x1FEDA appears as 130778 and 0x42 as 66.
    EXPECT_EQ(RelayTransmitMessage(session, 0x1FEDA, 0x42, 7, 0, eight),
              " {\"type\":\"quexarion-send\", \"token\":\"tok-5d1e\",\"serial\":\"RV1234\","
              "\"otc\":4711,\"pgn\":130778,\"address\":66,\"priority\":7,\"data\":[]}");
    // All eight bytes, 0 and 255 included, come out as decimals.
    EXPECT_NE(RelayTransmitMessage(session, 0x1FEDA, 0x42, 7, 8, eight)
                  .find("\"data\":[0,255,16,32,64,128,7,9]}"),
              std::string::npos);
}

// A quote in the token or the typed ID must not add or change keys.
TEST(RelayMessages, ValuesCannotChangeTheMessagesKeys) {
    // The token tries to close its string and add "otc" and "x" keys; the id carries a backslash,
    // a quote, a newline and a control byte.
    RelaySession session{"t\",\"otc\":1,\"x\":\"", "id\\\"\n\x01", 99, true};
    const std::uint8_t data[] = {5};
    for (const std::string& text : {RelaySubscriptionMessage(session),
                                    RelayTransmitMessage(session, 0xFEEB, 1, 6, 1, data)}) {
        SCOPED_TRACE(text);
        // parse throws on malformed text, so any quoting slip fails the test here.
        nlohmann::json j = nlohmann::json::parse(text);
        EXPECT_EQ(j["token"], session.token);
        EXPECT_EQ(j["serial"], session.id);
        // Still 99, not the 1 smuggled in through the token.
        EXPECT_EQ(j["otc"], 99);
        EXPECT_FALSE(j.contains("x"));
    }
    EXPECT_EQ(JsonQuote("a\"b\\c\td\x1f"), "\"a\\\"b\\\\c\\td\\u001f\"");
    // Bytes above 0x7f, here a UTF-8 letter, pass through unescaped.
    EXPECT_EQ(JsonQuote("K\xC3\xA9-7"), "\"K\xC3\xA9-7\"");
}

TEST(RelayMessages, LoginAnswers) {
    using Kind = RelayLoginAnswer::Kind;
    struct Case {
        const char* body;
        Kind kind;
        const char* token;
        const char* dongle;  // nullptr: none
    };
    // Ok needs a string token, with an optional string dongle and extra keys ignored. JSON without
    // a token key, an array included, is NoToken. Text that is not JSON, a non-string token, or a
    // dongle given as null is Invalid.
    const Case cases[] = {
        {R"({"token":"abc","dongle":"K7-00315","user":5})", Kind::Ok, "abc", "K7-00315"},
        {R"({"token":"abc"})", Kind::Ok, "abc", nullptr},
        {R"({"error":"unknown user"})", Kind::NoToken, "", nullptr},
        {R"(["token"])", Kind::NoToken, "", nullptr},
        {"", Kind::Invalid, "", nullptr},
        {"<html>Welcome</html>", Kind::Invalid, "", nullptr},
        {R"({"token":17})", Kind::Invalid, "", nullptr},
        {R"({"token":"abc","dongle":null})", Kind::Invalid, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RelayLoginAnswer a = ParseRelayLoginAnswer(c.body);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.token, c.token);
        // Presence is compared first, so the value is read only when both sides have one.
        EXPECT_EQ(a.dongle.has_value(), c.dongle != nullptr);
        if (c.dongle != nullptr && a.dongle) {
            EXPECT_EQ(*a.dongle, c.dongle);
        }
    }
}

TEST(RelayMessages, FrameMessagesFromTheRelay) {
    using Kind = RelayMessageParse::Kind;
    struct Case {
        const char* text;
        Kind kind;
        std::uint32_t dgn;
        std::uint8_t source;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {R"({"code":4711,"sa":66,"pgn":130778,"data":[1,2,3],"extra":true})",
         Kind::Frame,
         0x1FEDA,
         0x42,
         {1, 2, 3}},
        {R"({"code":4711,"sa":255,"pgn":262143,"data":[0,255,7.0]})",
         Kind::Frame,
         0x3FFFF,
         0xFF,
         {0, 0xFF, 7}},
        {R"({"code":4711.0,"sa":1,"pgn":2,"data":[7]})", Kind::Frame, 2, 1, {7}},
        // Numbers that do not fit their fields are never wrapped into them.
        {R"({"code":4711,"sa":66,"pgn":65259,"data":[300,-1,1.9,256,0,0,0,7]})",
         Kind::Refused,
         0,
         0,
         {}},
        {R"({"code":4711,"sa":66,"pgn":65259,"data":[1.9]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":65259,"data":[-1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":65259,"data":[256]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":300,"pgn":65259,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":-1,"pgn":65259,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66.5,"pgn":65259,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":-1,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":262144,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":1099511758775,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":18446744073709551615,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711.5,"sa":1,"pgn":2,"data":[7]})", Kind::Ignored, 0, 0, {}},
        {R"({"code":4712,"sa":66,"pgn":130778,"data":[1]})", Kind::Ignored, 0, 0, {}},
        {R"({"sa":66,"pgn":130778,"data":[1]})", Kind::Ignored, 0, 0, {}},
        {R"({"code":4711,"pgn":130778,"data":[1]})", Kind::Ignored, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":"130778","data":[1]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":130778,"data":[1,"2"]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":130778,"data":[]})", Kind::Refused, 0, 0, {}},
        {R"({"code":4711,"sa":66,"pgn":130778,"data":[1,2,3,4,5,6,7,8,9]})",
         Kind::Refused,
         0,
         0,
         {}},
        {R"({"code":4711,"sa":1e300,"pgn":130778,"data":[1]})", Kind::Refused, 0, 0, {}},
        {R"([4711,66])", Kind::Ignored, 0, 0, {}},
        {"hello relay", Kind::NotJson, 0, 0, {}},
        {"", Kind::NotJson, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 4711 is matched against each message's code; 4711.0 counts as equal. A differing,
        // fractional or missing code, a missing sa, or a JSON array gives Ignored. A present field
        // that does not fit, such as a string pgn, an sa outside 0 to 255, a pgn past 262143, a
        // fractional byte, or no data or more than eight bytes, gives Refused.
        RelayMessageParse p = ParseRelayMessage(c.text, 4711);
        EXPECT_EQ(p.kind, c.kind);
        // Frame fields are checked only for Frame results.
        if (c.kind != Kind::Frame)
            continue;
        EXPECT_EQ(p.frame.dgn, c.dgn);
        EXPECT_EQ(p.frame.source, c.source);
        EXPECT_EQ(p.frame.data, c.data);
    }
}

// Past its length or nesting a message is refused before it is parsed:
// megabytes of brackets cost a scan, not a tree of them.
TEST(RelayMessages, LongOrDeepMessagesAreRefusedUnparsed) {
    using Kind = RelayMessageParse::Kind;
    // A valid frame message that the size cases pad with spaces.
    const std::string frame = R"({"code":4711,"sa":66,"pgn":130778,"data":[1]})";
    // nested(2), for example, is "[[]]".
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    struct Case {
        std::string name;
        std::string text;
        Kind kind;
    };
    // A frame padded exactly to kMaxRelayMessageBytes still parses, and one byte more is
    // Oversized, so the bound itself is allowed. Nesting to kMaxRelayNesting is an array, hence
    // Ignored; one level more is Oversized. Brackets inside a string add no depth.
    const Case cases[] = {
        {"10 MB of [", std::string(10u << 20, '['), Kind::Oversized},
        {"a frame padded past the bound",
         frame + std::string(kMaxRelayMessageBytes - frame.size() + 1, ' '), Kind::Oversized},
        {"a frame padded to the bound",
         frame + std::string(kMaxRelayMessageBytes - frame.size(), ' '), Kind::Frame},
        {"nested past the bound", nested(kMaxRelayNesting + 1), Kind::Oversized},
        {"nested to the bound", nested(kMaxRelayNesting), Kind::Ignored},
        {"brackets in a string are text",
         R"({"code":4711,"sa":66,"pgn":130778,"data":[1],"note":"[[[[[[[[[[\"[[["})", Kind::Frame},
    };
    for (const Case& c : cases) {
        // The case name is streamed instead of SCOPED_TRACE of the text, which here can be
        // megabytes long.
        EXPECT_EQ(ParseRelayMessage(c.text, 4711).kind, c.kind) << c.name;
    }
}

}  // namespace

}  // namespace qx::hub
