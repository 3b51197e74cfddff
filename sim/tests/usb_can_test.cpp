/*
 * Tests the simulated USB-CAN adapter layer by layer: usbcan::Frame and the Deframer, which wrap
 * payloads in DLE STX … DLE ETX with a check byte and doubled DLEs; then UsbCanDevice, which turns
 * framed host commands into replies and transmitted CAN frames, and CAN frames into framed
 * records; then fault switches that put broken frames ahead of genuine ones; last, the texts
 * UsbCanAdapter refuses. Bytes are compared as Hex text so failures read as bytes.
 */
#include "sim/usb_can.h"

#include <gtest/gtest.h>

#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

using test::Bytes;
using test::Hex;

// Hex-formats each payload so vectors compare and print as readable bytes.
std::vector<std::string> HexAll(const std::vector<std::string>& payloads) {
    std::vector<std::string> out;
    for (const auto& payload : payloads) {
        out.push_back(Hex(payload));
    }
    return out;
}

// ---- framing ----

TEST(UsbCanFraming, FramesExactly) {
    // The check byte is the XOR of the payload: 00^80 = 80, 02^03 = 01, 10^10 = 00; any payload or
    // check byte equal to DLE (10) is doubled on the wire.
    struct Row {
        std::string payload;
        std::string wire;
    } rows[] = {
        {Bytes({0x00, 0x80}), Bytes({0x10, 0x02, 0x00, 0x80, 0x80, 0x10, 0x03})},
        // The data byte and the check byte are both DLE: both doubled.
        {Bytes({0x10}), Bytes({0x10, 0x02, 0x10, 0x10, 0x10, 0x10, 0x10, 0x03})},
        {Bytes({0x10, 0x10}), Bytes({0x10, 0x02, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x03})},
        {Bytes({0x00, 0x00, 0xCC}), Bytes({0x10, 0x02, 0x00, 0x00, 0xCC, 0xCC, 0x10, 0x03})},
        {Bytes({0x02, 0x03}), Bytes({0x10, 0x02, 0x02, 0x03, 0x01, 0x10, 0x03})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Hex(usbcan::Frame(row.payload)), Hex(row.wire)) << Hex(row.payload);
        // Deframing the expected wire must give back exactly the one payload.
        EXPECT_EQ(HexAll(test::Payloads(row.wire)), std::vector<std::string>{Hex(row.payload)});
    }
}

TEST(UsbCanFraming, DeframerDropsBrokenFramesAndRecovers) {
    const std::string good = usbcan::Frame(Bytes({0x00, 0x00, 0xCC}));
    const std::string badCheck = usbcan::Frame(Bytes({0x00, 0x00, 0xCC}), 0x01);
    struct Row {
        const char* what;
        std::string wire;
        size_t payloads;
    } rows[] = {
        {"good", good, 1},
        {"wrong check, then good", badCheck + good, 1},
        {"stray bytes, then good", Bytes({0x41, 0x03, 0x10, 0x41, 0x02}) + good, 1},
        {"DLE STX inside a frame abandons it", Bytes({0x10, 0x02, 0x00, 0x10, 0x02}) + good, 1},
        {"unterminated, then good: the second DLE STX is lost with the first",
         Bytes({0x10, 0x02, 0x00, 0x80}) + good, 0},
        {"two good frames", good + good, 2},
        {"too long for any command", usbcan::Frame(std::string(600, 'x')) + good, 1},
    };
    // Only payload counts are checked: a broken frame must not take the good one after it, except
    // an unterminated frame.
    for (const Row& row : rows) {
        EXPECT_EQ(test::Payloads(row.wire).size(), row.payloads) << row.what;
    }
}

TEST(UsbCanFraming, DeframerKeepsStateBetweenReads) {
    // Stuffed, the payload holds 10 10 10 10 03 02, which reads as frame markers unless the escape
    // state survives each one-byte Feed.
    const std::string wire = usbcan::Frame(Bytes({0xA0, 0x10, 0x10, 0x03, 0x02}));
    usbcan::Deframer deframer;
    std::vector<std::string> payloads;
    for (char c : wire) {
        deframer.Feed(std::string(1, c), &payloads);
    }
    EXPECT_EQ(HexAll(payloads), std::vector<std::string>{"A0 10 10 03 02"});
}

// ---- command exchange ----

// Payloads the device answers one host payload with.
std::vector<std::string> Exchange(UsbCanDevice& device, const std::string& payload,
                                  std::vector<CanFrame>* transmit = nullptr) {
    // Transmitted frames go to the caller's vector or to this discarded one; the device's reply
    // bytes are deframed and hex-formatted.
    std::vector<CanFrame> ignored;
    return HexAll(
        test::Payloads(device.Input(usbcan::Frame(payload), transmit ? transmit : &ignored)));
}

// Commands are 00 then a command byte; accepted replies repeat it with the top bit cleared (B2 →
// 32, 93 → 13), while status 80 answers 00 00 55 until a start and 00 00 CC after.
TEST(UsbCanDevice, CommandExchangeFollowsTheReadyState) {
    struct Step {
        std::string command;
        std::vector<std::string> answers;
    } steps[] = {
        {Bytes({0x00, 0x80}), {"00 00 55"}},  // not ready at power-up
        {Bytes({0x00, 0xD2}), {}},            // start: no answer
        {Bytes({0x00, 0x80}), {"00 00 CC"}},  // ready
        {Bytes({0x00, 0xB2}), {"00 32"}},     // 250 kbit/s
        {Bytes({0x00, 0xB1}), {"00 31"}},     // 500 kbit/s
        {Bytes({0x00, 0xB4}), {}},            // no such rate
        {Bytes({0x00, 0x99}), {}},            // no such command
        {Bytes({0x00, 0x93}), {"00 13"}},     // close
        {Bytes({0x00, 0x80}), {"00 00 55"}},  // not ready again
    };
    UsbCanDevice device;
    for (const Step& step : steps) {
        EXPECT_EQ(Exchange(device, step.command), step.answers) << Hex(step.command);
    }
    // B1 was the last rate accepted, so the rate is 1; the unanswered B4 and 99 count as the two
    // rejected.
    EXPECT_EQ(device.bitRate(), 1);
    EXPECT_EQ(device.rejected(), 2u);
}

TEST(UsbCanDevice, TransmitsOnlyWellFormedFramesWhileReady) {
    // A0, the identifier most significant byte first (0x18EAFFF9), four bytes ending in the data
    // count, then the data.
    const std::string transmit =
        Bytes({0xA0, 0x18, 0xEA, 0xFF, 0xF9, 0, 0, 0, 3, 0x00, 0xEE, 0x00});
    UsbCanDevice device;
    std::vector<CanFrame> frames;
    Exchange(device, transmit, &frames);
    EXPECT_TRUE(frames.empty()) << "not started yet";

    Exchange(device, Bytes({0x00, 0xD2}));
    struct Row {
        std::string payload;
        std::vector<std::string> frames;
    } rows[] = {
        {transmit, {"18EAFFF9#00 EE 00"}},
        {Bytes({0xA0, 0x19, 0xFE, 0xCA, 0x42, 0, 0, 0, 0}), {"19FECA42#"}},
        {Bytes({0xA0, 0xFF, 0xFE, 0xCA, 0x42, 0, 0, 0, 1, 7}), {"1FFECA42#07"}},  // bits 29-31 cut
        {Bytes({0xA0, 0x18, 0xEA, 0xFF, 0xF9, 0, 0, 0, 3, 0x00, 0xEE}), {}},      // a byte short
        {Bytes({0xA0, 0x18, 0xEA, 0xFF, 0xF9, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}), {}},
        {Bytes({0xA0, 0x18, 0xEA}), {}},
    };
    // No transmit gets a reply payload; a count over eight, too few data bytes or a cut header
    // yield no frame.
    for (const Row& row : rows) {
        frames.clear();
        EXPECT_TRUE(Exchange(device, row.payload, &frames).empty());
        std::vector<std::string> texts;
        for (const CanFrame& frame : frames) {
            texts.push_back(test::FrameText(frame));
        }
        EXPECT_EQ(texts, row.frames) << Hex(row.payload);
    }
}

TEST(UsbCanDevice, FrameRecordsCarryIdAndTimeStampLsbFirst) {
    UsbCanDevice device;
    const CanFrame frame = CanFrame::Make(0x18FEF2F3, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(device.Record(frame, 1), "") << "nothing before the start";
    Exchange(device, Bytes({0x00, 0xD2}));

    // A record is 80, identifier low byte first (F3 F2 FE 18), time stamp low byte first (78 56 34
    // 12), 00, count, data, then the XOR check 6F.
    struct Row {
        CanFrame frame;
        std::uint32_t timeStamp;
        std::string wire;
    } rows[] = {
        {frame, 0x12345678,
         Bytes({0x10, 0x02, 0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x78, 0x56, 0x34, 0x12, 0x00,
                0x08, 1,    2,    3,    4,    5,    6,    7,    8,    0x6F, 0x10, 0x03})},
        // DLE in the identifier, the time stamp and the data is doubled.
        {CanFrame::Make(0x18EA1010, {0x10}), 0x10,
         Bytes({0x10, 0x02, 0x80, 0x10, 0x10, 0x10, 0x10, 0xEA, 0x18, 0x10, 0x10,
                0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x10, 0x73, 0x10, 0x03})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Hex(device.Record(row.frame, row.timeStamp)), Hex(row.wire));
    }
    Exchange(device, Bytes({0x00, 0x93}));
    EXPECT_EQ(device.Record(frame, 1), "") << "nothing after the close";
}

// ---- faults ----

TEST(UsbCanDevice, FaultsPutBrokenFramesBeforeEachGenuineOne) {
    const CanFrame frame = CanFrame::Make(0x19FECA42, {0x05, 0x42});
    const std::string genuine = "80 42 CA FE 19 07 00 00 00 00 02 05 42";
    const std::string genuineWire = usbcan::Frame(
        Bytes({0x80, 0x42, 0xCA, 0xFE, 0x19, 0x07, 0x00, 0x00, 0x00, 0x00, 0x02, 0x05, 0x42}));
    // The oversize fault's first payload as deframed, 00 7F and 300 EE bytes, kept though a
    // 600-byte frame is dropped.
    const std::string oversizeReply = Hex(Bytes({0x00, 0x7F}) + std::string(300, '\xEE'));
    struct Row {
        const char* what;
        unsigned fault;
        std::vector<std::string> payloads;  // as a hub-like deframer sees them
    } rows[] = {
        {"bad check", UsbCanDevice::kBadCheck, {genuine}},
        {"stray bytes", UsbCanDevice::kStrayBytes, {genuine}},
        {"short payloads", UsbCanDevice::kShortPayload, {"00", "80 01 02 03 04", genuine}},
        {"notices", UsbCanDevice::kNotices, {"FF 01 00", genuine}},
        {"oversize",
         UsbCanDevice::kOversize,
         {oversizeReply, "80 42 CA FE 19 07 00 00 00 00 FF 05 42", genuine}},
    };
    // A fresh device per fault, started before the fault is set, so each record is made while
    // ready; the wire grows, yet the genuine frame comes last and survives deframing.
    for (const Row& row : rows) {
        UsbCanDevice device;
        Exchange(device, Bytes({0x00, 0xD2}));
        device.SetFaults(row.fault);
        const std::string wire = device.Record(frame, 7);
        EXPECT_EQ(HexAll(test::Payloads(wire)), row.payloads) << row.what;
        EXPECT_GT(wire.size(), genuineWire.size()) << row.what;
        EXPECT_TRUE(wire.ends_with(genuineWire)) << row.what << ": the genuine frame comes last";
    }
}

TEST(UsbCanDevice, FaultsAlsoPrecedeReplies) {
    UsbCanDevice device;
    // Faults come before command replies too; the bad-check frame is dropped, leaving the notice
    // ahead of the reply.
    device.SetFaults(UsbCanDevice::kBadCheck | UsbCanDevice::kNotices);
    EXPECT_EQ(Exchange(device, Bytes({0x00, 0x80})),
              (std::vector<std::string>{"FF 01 00", "00 00 55"}));
}

TEST(UsbCanDevice, NeverReadyAndSilent) {
    UsbCanDevice neverReady;
    neverReady.SetFaults(UsbCanDevice::kNeverReady);
    Exchange(neverReady, Bytes({0x00, 0xD2}));
    // With kNeverReady the start goes unanswered as usual, but status stays 00 00 55 and records
    // stay empty.
    EXPECT_EQ(Exchange(neverReady, Bytes({0x00, 0x80})), std::vector<std::string>{"00 00 55"});
    EXPECT_EQ(neverReady.Record(CanFrame::Make(0x18FEF2F3, {1}), 0), "");

    UsbCanDevice silent;
    silent.SetFaults(UsbCanDevice::kSilent);
    for (const std::string& command :
         {Bytes({0x00, 0x80}), Bytes({0x00, 0xD2}), Bytes({0x00, 0xB2}), Bytes({0x00, 0x93})}) {
        // kSilent answers nothing, and even after the start command the state is still kNotReady.
        EXPECT_TRUE(Exchange(silent, command).empty()) << Hex(command);
    }
    EXPECT_EQ(silent.state(), UsbCanDevice::kNotReady);
}

TEST(UsbCanAdapter, RefusesTextsThatWouldBreakTheDeviceList) {
    // A bar or semicolon is refused in the name or serial; bars separate the fields of the
    // QX_FTDI_DEVICES line that qxsim prints.
    EXPECT_THROW(UsbCanAdapter("USB-CAN|x", "SIM1"), std::invalid_argument);
    EXPECT_THROW(UsbCanAdapter("USB-CAN", "SIM;1"), std::invalid_argument);
}

}  // namespace
}  // namespace qx::sim
