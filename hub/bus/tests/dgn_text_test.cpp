// Messages written as text go out from the hub through the transmit path.
#include "hub/bus/dgn_text.h"

#include <gtest/gtest.h>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

namespace {

TEST_F(HubTest, DgnTextIsSentFromTheHub) {
    struct Case {
        const char* text;
        std::uint8_t target;
        bool sent;
        std::vector<SentFrame> frames;
    };
    // A DGN and its data are hexadecimal. The frame goes out from 0xF9 with 6 as its third field.
    // "XX" in the DGN is replaced by the target, so EFXX with target 0x42 becomes 0xEF42. Five
    // zero digits are a valid DGN 0. A data word above FF or containing a non-hex digit refuses
    // the whole line. Sent() is compared on every case, so each case must produce only its own
    // frames.
    const Case cases[] = {
        {"1FEDA 01 FF", 0x42, true, {{0x1FEDA, 0xF9, 6, {0x01, 0xFF}}}},
        {"EFXX 81", 0x42, true, {{0xEF42, 0xF9, 6, {0x81}}}},
        {"00000 01", 0x42, true, {{0x00000, 0xF9, 6, {0x01}}}},
        {"ZZ 01", 0x42, false, {}},
        {"1FEDA", 0x42, false, {}},
        {"1FEDA 01 1FF", 0x42, false, {}},
        {"1FEDA 01 G", 0x42, false, {}},
        // A DGN with anything after its digits is none: never sent on them.
        {"1FEDBQ 0B FF 00 03 FF 00 FF FF", 0x42, false, {}},
        {"EFXXQ 81", 0x42, false, {}},
        {"0x1FEDA 01", 0x42, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDgnText(c.text, c.target, *transmitter), c.sent) << c.text;
        EXPECT_EQ(Sent(), c.frames) << c.text;
    }
    EXPECT_EQ(Console(), "");
}

TEST_F(HubTest, DgnTextNotSentIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"1FEDBQ 0B FF", "DGN \"1FEDBQ\" is no hexadecimal number"},
        {"ZZ 01", "DGN \"ZZ\" is no hexadecimal number"},
        {"0 01", "DGN 0 is written 00000"},
        {"123456789 01", "DGN above 3FFFF"},
        {"1FEDA", "no data word"},
        {"1FEDA 01 G", "a data word is no hexadecimal byte"},
        {"1FEDA 01 1FF", "a data word is above FF"},
    };
    for (const auto& [text, reason] : cases) {
        std::string refusal;
        EXPECT_FALSE(ParseDgnText(text, 0x42, *transmitter, &refusal)) << text;
        EXPECT_EQ(refusal, reason) << text;
    }
    // 1786 data words are one more than the 1785 allowed, and nothing is sent.
    std::string longText = "1FEDA";
    for (int i = 0; i < 1786; ++i) {
        longText += " 00";
    }
    std::string refusal;
    EXPECT_FALSE(ParseDgnText(longText, 0x42, *transmitter, &refusal));
    EXPECT_EQ(refusal, "more than 1785 data bytes");
    EXPECT_TRUE(Sent().empty());

    // A message sent leaves no reason behind; one the transmit path refuses
    // names itself on the console.
    refusal.clear();
    EXPECT_TRUE(ParseDgnText("1FEDA 01", 0x42, *transmitter, &refusal));
    // 40000 passes the text checks, but the transmit path refuses it. Its reason goes to the
    // console, so the refusal string stays empty.
    EXPECT_FALSE(ParseDgnText("40000 01", 0x42, *transmitter, &refusal));
    EXPECT_EQ(refusal, "");
}

TEST_F(HubTest, DgnTextPastTheTransmitLimitsIsNoTransmission) {
    EXPECT_FALSE(ParseDgnText("40000 01 02", 0x42, *transmitter));
    EXPECT_TRUE(Sent().empty());
    // The console line shows the DGN, a length of 2 and the data padded with zeros to four bytes.
    EXPECT_EQ(Console(), "Send Tx Error\r\n   40000 Len:2  Data:01 02 00 00\r\n");

    // Nine words make a multi-packet transfer; more than 1,785 send nothing.
    EXPECT_TRUE(ParseDgnText("1FEDA 1 2 3 4 5 6 7 8 9", 0x42, *transmitter));
    EXPECT_EQ(Sent().size(), 3u) << "announce and two data frames";
    std::string longText = "1FEDA";
    for (int i = 0; i < 1786; ++i) {
        longText += " 00";
    }
    EXPECT_FALSE(ParseDgnText(longText, 0x42, *transmitter));
    EXPECT_TRUE(Sent().empty());
}

}  // namespace

}  // namespace qx::hub
