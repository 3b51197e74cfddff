/*
 * Checks the simulated ZT adapter's line protocol from the host's side. Input takes host bytes and
 * returns the device's reply text, Record turns a bus frame into a text line while the device is
 * opened, and TakeTransmit hands back queued transmit frames. SetFaults bends the replies, and
 * rejected and overflowed count dropped input.
 */
#include "sim/zt.h"

#include <gtest/gtest.h>

#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

// One device takes every row in turn, so settings carry over: rateKbps reports the last accepted
// rate, 250. Only c=125K and hello count as rejected; v. and empty lines pass without a count.
TEST(ZtDevice, AnswersEachQueryLine) {
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"v:\n", "QME ZT-SERIES SIM 1.0\r\n"},
        {"b?\n", "b=64\r\n"},
        {"c=500K\n", "c=500K\r\n"},
        {"c=250K\r", "c=250K\r\n"},  // CR ends a line too
        {"c=125K\n", ""},
        {"i?\n", "i=ZT000042\r\n"},
        {"v.\n", ""},
        {"\n\r\n", ""},  // empty lines
        {"hello\n", ""},
        {"b?\ni?\n", "b=64\r\ni=ZT000042\r\n"},
    };
    ZtDevice device;
    for (const Row& row : rows) {
        EXPECT_EQ(device.Input(row.in), row.out) << row.in;
    }
    EXPECT_EQ(device.rateKbps(), 250);
    EXPECT_EQ(device.rejected(), 2u);  // c=125K, hello
}

// Bytes are held until a line end arrives, so only the newline brings the version reply and opens
// the device.
TEST(ZtDevice, LinesMayArriveInPieces) {
    ZtDevice device;
    EXPECT_EQ(device.Input("v"), "");
    EXPECT_EQ(device.Input(":"), "");
    EXPECT_EQ(device.Input("\n"), "QME ZT-SERIES SIM 1.0\r\n");
    EXPECT_TRUE(device.opened());
}

// The 200 T's and the first b? form one 202-character line, dropped whole and counted once, while
// the second b? is answered.
TEST(ZtDevice, DropsHostLinesThatAreTooLong) {
    ZtDevice device;
    EXPECT_EQ(device.Input(std::string(200, 'T') + "b?\nb?\n"), "b=64\r\n");
    EXPECT_EQ(device.rejected(), 1u);
}

TEST(ZtDevice, FrameLinesOnlyWhileOpened) {
    ZtDevice device;
    const CanFrame frame = CanFrame::Make(0x0CFEF2F3, {0xAA, 0xBB});
    EXPECT_EQ(device.Record(frame, 123), "");
    device.Input("v:\n");
    // A frame line is R, the identifier as eight uppercase hex digits, the data in hex, a comma
    // and the decimal time stamp (up to 4294967295), then CR LF.
    struct Row {
        CanFrame frame;
        std::uint32_t timeStamp;
        std::string line;
    } rows[] = {
        {frame, 123, "R0CFEF2F3AABB,123\r\n"},
        {CanFrame::Make(0x18EAFFF9, {}), 0, "R18EAFFF9,0\r\n"},
        {CanFrame::Make(0x19FECA42, {0x05, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 4294967295u,
         "R19FECA420542FFFFFFFFFFFF,4294967295\r\n"},
        {CanFrame::Make(0x00000001, {0x0A}), 42, "R000000010A,42\r\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(device.Record(row.frame, row.timeStamp), row.line);
    }
    // v. releases the device, so frames give no lines again.
    device.Input("v.\n");
    EXPECT_EQ(device.Record(frame, 123), "") << "released";
}

TEST(ZtDevice, TakesWellFormedTransmitLines) {
    struct Row {
        std::string line;
        std::string frame;  // empty: rejected
    } rows[] = {
        {"T18EAFFF900EE00", "18EAFFF9#00 EE 00"},
        {"T18eafff900ee00", "18EAFFF9#00 EE 00"},
        {"T18EAFFF9", "18EAFFF9#"},
        {"T19FECA420102030405060708", "19FECA42#01 02 03 04 05 06 07 08"},
        {"T18EAFFF", ""},                     // short identifier
        {"T18EAFFF900E", ""},                 // half a byte
        {"T19FECA42010203040506070809", ""},  // 9 data bytes
        {"T20000000", ""},                    // beyond 29 bits
        {"T18EAFFG9", ""},                    // not hexadecimal
    };
    for (const Row& row : rows) {
        // A fresh device per row keeps rejected at exactly one for each bad line.
        ZtDevice device;
        EXPECT_EQ(device.Input(row.line + "\n"), "");
        const auto frames = device.TakeTransmit(10);
        if (row.frame.empty()) {
            EXPECT_TRUE(frames.empty()) << row.line;
            EXPECT_EQ(device.rejected(), 1u) << row.line;
        } else {
            ASSERT_EQ(frames.size(), 1u) << row.line;
            EXPECT_EQ(test::FrameText(frames[0]), row.frame);
        }
    }
}

// b? reports the free room of a 64-frame buffer. Three queued give 61, and taking 2 leaves 1
// queued and 63 free. Then 70 more fill those 63 and lose 7, leaving the first 01 frame oldest.
TEST(ZtDevice, CreditsAreTheTransmitBuffersFreeRoom) {
    ZtDevice device;
    for (int i = 0; i < 3; ++i) {
        device.Input("T18FEF2F301\n");
    }
    EXPECT_EQ(device.Input("b?\n"), "b=61\r\n");
    EXPECT_EQ(device.TakeTransmit(2).size(), 2u);
    EXPECT_EQ(device.Input("b?\n"), "b=63\r\n");
    for (int i = 0; i < 70; ++i) {
        device.Input("T18FEF2F302\n");
    }
    EXPECT_EQ(device.Input("b?\n"), "b=0\r\n");
    EXPECT_EQ(device.overflowed(), 7u) << "frames beyond the credits are lost";
    const auto frames = device.TakeTransmit(100);
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(frames[0].data[0], 0x01) << "oldest first";
}

TEST(ZtDevice, Faults) {
    const std::string garbage = "?\r\nR18FEF2F\r\nb=x\r\ni=1234567\r\nc=250K \r\nQME SHORT\r\n";
    struct Row {
        const char* what;
        unsigned fault;
        std::string in;
        std::string out;
    } rows[] = {
        {"never identifying", ZtDevice::kNeverIdentify, "v:\nb?\n", "b=64\r\n"},
        {"chatter answers nothing", ZtDevice::kChatter, "v:\nb?\ni?\n", ""},
        {"no credits", ZtDevice::kNoCredits, "b?\n", "b=0\r\n"},
        {"garbage lines", ZtDevice::kGarbageLines, "i?\n", garbage + "i=ZT000042\r\n"},
        {"long lines", ZtDevice::kLongLines, "b?\n", std::string(300, 'Z') + "\r\nb=64\r\n"},
    };
    // Garbage and long lines come before the real answer, never identifying still answers b?, and
    // chatter answers nothing.
    for (const Row& row : rows) {
        ZtDevice device;
        device.SetFaults(row.fault);
        EXPECT_EQ(device.Input(row.in), row.out) << row.what;
    }
}

TEST(ZtDevice, NoCreditsDropsFrameLines) {
    ZtDevice device;
    device.SetFaults(ZtDevice::kNoCredits);
    device.Input("T18FEF2F301\n");
    EXPECT_TRUE(device.TakeTransmit(10).empty());
    EXPECT_EQ(device.overflowed(), 1u);
}

// After the fault is set, each call gives new text without QME; v: is never sent, so nothing is
// recorded.
TEST(ZtDevice, ChatterIsEndlessTextWithoutIdentification) {
    ZtDevice device;
    EXPECT_EQ(device.Chatter(), "");
    device.SetFaults(ZtDevice::kChatter);
    const std::string first = device.Chatter();
    const std::string second = device.Chatter();
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("QME"), std::string::npos);
    EXPECT_EQ(device.Record(CanFrame::Make(0x18FEF2F3, {1}), 0), "");
}

// Seven characters throw; eight are echoed by i?.
TEST(ZtDevice, IdentityHasEightCharacters) {
    EXPECT_THROW(ZtDevice("K7-0031"), std::invalid_argument);
    ZtDevice device("K7-00315");
    EXPECT_EQ(device.Input("i?\n"), "i=K7-00315\r\n");
}

}  // namespace
}  // namespace qx::sim
