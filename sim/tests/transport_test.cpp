/*
 * Drives the J1939 transport sender and receiver directly: each test hands them frames and
 * millisecond times and records every frame they emit as FrameText "ID#bytes". The sender splits a
 * message into a connection frame and numbered seven-byte data packets, either announced to all
 * and paced by a packet gap, or offered to one receiver that grants windows with clear-to-send
 * frames and confirms with end-of-message. The receiver is checked from the other side:
 * reassembly, window grants, acknowledgement, and aborts or timeouts when a transfer cannot go on.
 */
#include "sim/transport.h"

#include <gtest/gtest.h>

#include "sim/tests/sim_test.h"

namespace qx::sim {
namespace {

using test::FrameText;

// The source address is the identifier's low byte, so frames from kSender end in 42 and the
// receiver's replies end in 80.
constexpr std::uint8_t kSender = 0x42;
constexpr std::uint8_t kReceiver = 0x80;

// Data bytes run 1, 2, 3 … (index + 1, kept to eight bits), so each packet's bytes show which
// slice it carries; 16 bytes need three packets of seven.
Message LongMessage(std::size_t size, std::uint8_t destination) {
    Message message;
    message.dgn = j1939::kDgnProductId;
    message.source = kSender;
    message.destination = destination;
    for (std::size_t i = 0; i < size; ++i) {
        message.data.push_back(static_cast<std::uint8_t>(i + 1));
    }
    return message;
}

// A receiver's control frame to the sender.
CanFrame Control(std::initializer_list<std::uint8_t> head) {
    // The five control bytes are followed by EB FE 00, the same three bytes that end the sender's
    // connection frames for LongMessage; the frame comes from kReceiver, with kSender OR-ed into
    // the DGN's low byte as destination.
    std::vector<std::uint8_t> bytes(head);
    bytes.insert(bytes.end(), {0xEB, 0xFE, 0x00});
    return CanFrame::Make(j1939::MakeId(6, j1939::kDgnTpConnection | kSender, kReceiver),
                          bytes.data(), bytes.size());
}

struct SenderFixture : ::testing::Test {
    std::vector<std::string> sent;
    // The 5 is the packet gap in milliseconds, seen in BroadcastAnnounceIsPacedByTheGap; other
    // tests set it to 0.
    TransportSender sender{[this](const CanFrame& frame) { sent.push_back(FrameText(frame)); }, 5};
};

TEST_F(SenderFixture, BroadcastAnnounceIsPacedByTheGap) {
    ASSERT_TRUE(sender.Start(LongMessage(16, j1939::kGlobalAddress), 100));
    // Control 20, size 10 00 (16, low byte first), 3 packets, FF, then the carried message's three
    // bytes.
    EXPECT_EQ(sent, std::vector<std::string>{"18ECFF42#20 10 00 03 FF EB FE 00"});
    struct Step {
        std::uint64_t now;
        std::vector<std::string> more;
    } steps[] = {
        {104, {}},
        {105, {"18EBFF42#01 01 02 03 04 05 06 07"}},
        {106, {}},
        {110, {"18EBFF42#02 08 09 0A 0B 0C 0D 0E"}},
        {200, {"18EBFF42#03 0F 10 FF FF FF FF FF"}},  // last one padded with FF
        {300, {}},
    };
    // Each step ticks once and expects exactly its frames: packet 1 goes at 105, five ms after the
    // announce, not at 104; packet 2 at 110; the last at 200; nothing is left at 300.
    for (const Step& step : steps) {
        sent.clear();
        sender.Tick(step.now);
        EXPECT_EQ(sent, step.more) << "at " << step.now;
    }
    EXPECT_EQ(sender.outcome(), TransportSender::Outcome::Sent);
    EXPECT_FALSE(sender.busy());
}

TEST_F(SenderFixture, WithoutAGapEveryPacketGoesAtTheNextTick) {
    sender.SetPacketGapMs(0);
    // 1785 bytes is the largest size, 255 packets × 7; the announce shows F9 06 (0x06F9 = 1785)
    // and FF packets.
    ASSERT_TRUE(sender.Start(LongMessage(j1939::kMaxTransportLength, j1939::kGlobalAddress), 0));
    EXPECT_EQ(sent.front(), "18ECFF42#20 F9 06 FF FF EB FE 00");
    sender.Tick(0);
    // One announce plus 255 packets, all from one tick because the gap is zero.
    ASSERT_EQ(sent.size(), 256u);
    // Bytes 1779 to 1785, kept to eight bits by LongMessage: 1779 − 1536 = 0xF3 up to 0xF9.
    EXPECT_EQ(sent.back(), "18EBFF42#FF F3 F4 F5 F6 F7 F8 F9") << "1,785 bytes fill 255 packets";
}

TEST_F(SenderFixture, RefusesWhatDoesNotFitOrWhileBusy) {
    // Eight bytes fit one frame and are refused, 1786 is one over the largest, and a Start while
    // busy is refused, so only one announce was sent.
    EXPECT_FALSE(sender.Start(LongMessage(8, j1939::kGlobalAddress), 0));
    EXPECT_FALSE(sender.Start(LongMessage(1786, j1939::kGlobalAddress), 0));
    EXPECT_TRUE(sender.Start(LongMessage(9, j1939::kGlobalAddress), 0));
    EXPECT_FALSE(sender.Start(LongMessage(9, j1939::kGlobalAddress), 0));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SenderFixture, RequestToSendSendsWhatEachClearToSendGrants) {
    sender.SetPacketGapMs(0);
    ASSERT_TRUE(sender.Start(LongMessage(16, kReceiver), 0));
    // A single receiver gets a request to send (10) with the same size and count, and nothing more
    // until a grant.
    EXPECT_EQ(sent, std::vector<std::string>{"18EC8042#10 10 00 03 FF EB FE 00"});
    sent.clear();
    sender.Tick(1000);
    EXPECT_TRUE(sent.empty()) << "nothing before the clear-to-send";

    // Control bytes here are command, count, first packet: 11 02 01 grants packets 1 and 2.
    sender.OnFrame(Control({0x11, 0x02, 0x01, 0xFF, 0xFF}), 1000);
    // The hub grants every request too, in the receiver's name: ignored.
    sender.OnFrame(Control({0x11, 0x03, 0x01, 0xFF, 0xFF}), 1000);
    sender.Tick(1000);
    EXPECT_EQ(sent, (std::vector<std::string>{"18EB8042#01 01 02 03 04 05 06 07",
                                              "18EB8042#02 08 09 0A 0B 0C 0D 0E"}));
    sent.clear();
    // A grant of five from packet 3 sends only packet 3, the last, after which the sender waits
    // for end-of-message.
    sender.OnFrame(Control({0x11, 0x05, 0x03, 0xFF, 0xFF}), 1010);
    sender.Tick(1010);
    EXPECT_EQ(sent, std::vector<std::string>{"18EB8042#03 0F 10 FF FF FF FF FF"});
    EXPECT_EQ(sender.state(), TransportSender::State::WaitingEom);

    // A receiver may ask again for a packet it lost.
    sent.clear();
    // 11 01 02 asks for packet 2 alone after all were sent.
    sender.OnFrame(Control({0x11, 0x01, 0x02, 0xFF, 0xFF}), 1020);
    sender.Tick(1020);
    EXPECT_EQ(sent, std::vector<std::string>{"18EB8042#02 08 09 0A 0B 0C 0D 0E"});

    // End-of-message 13 with size 16 and 3 packets finishes the transfer as acknowledged.
    sender.OnFrame(Control({0x13, 0x10, 0x00, 0x03, 0xFF}), 1030);
    EXPECT_EQ(sender.outcome(), TransportSender::Outcome::Acknowledged);
    EXPECT_FALSE(sender.busy());
}

TEST_F(SenderFixture, EndsTransfersThatGoQuiet) {
    // Each row starts a 16-byte transfer to kReceiver at 0, answers at 100, ticks at 100 and
    // quietUntil, then expects the give-up at quietUntil + 1; 11 00 01 in the held row grants no
    // packets, so its wait is kT4Ms from 100.
    struct Row {
        const char* what;
        std::vector<CanFrame> answers;  // given at 100
        std::uint64_t quietUntil;       // still waiting at this time
        std::vector<std::string> last;  // sent when it gives up, a ms later
        TransportSender::Outcome outcome;
    } rows[] = {
        {"no clear-to-send",
         {},
         kT3Ms - 1,
         {"18EC8042#FF 03 FF FF FF EB FE 00"},
         TransportSender::Outcome::TimedOut},
        {"held",
         {Control({0x11, 0x00, 0x01, 0xFF, 0xFF})},
         100 + kT4Ms - 1,
         {"18EC8042#FF 03 FF FF FF EB FE 00"},
         TransportSender::Outcome::TimedOut},
        // Every packet went out: no abort, the receiver just never said so.
        {"no end-of-message",
         {Control({0x11, 0x03, 0x01, 0xFF, 0xFF})},
         100 + kT3Ms - 1,
         {},
         TransportSender::Outcome::Unacknowledged},
        {"aborted by the receiver",
         {Control({0xFF, 0x02, 0xFF, 0xFF, 0xFF})},
         100,
         {},
         TransportSender::Outcome::Aborted},
    };
    for (const Row& row : rows) {
        sent.clear();
        // A fresh sender per row with no gap, so a granted window leaves in the tick at 100.
        TransportSender one([this](const CanFrame& frame) { sent.push_back(FrameText(frame)); }, 0);
        one.Start(LongMessage(16, kReceiver), 0);
        for (const CanFrame& answer : row.answers) {
            one.OnFrame(answer, 100);
        }
        one.Tick(100);
        one.Tick(row.quietUntil);
        // The receiver's abort ends the transfer at 100, so only the other rows are still open
        // here.
        if (row.outcome != TransportSender::Outcome::Aborted) {
            EXPECT_TRUE(one.busy()) << row.what;
        }
        sent.clear();
        one.Tick(row.quietUntil + 1);
        EXPECT_EQ(sent, row.last) << row.what;
        EXPECT_EQ(one.outcome(), row.outcome) << row.what;
        EXPECT_FALSE(one.busy()) << row.what;
    }
}

TEST_F(SenderFixture, IgnoresControlFramesOfOtherTransfers) {
    sender.Start(LongMessage(16, kReceiver), 0);
    // Addressed to the sender from kReceiver, but naming another message in its last three bytes.
    const CanFrame otherPgn = CanFrame::Make(j1939::MakeId(6, 0xEC42, kReceiver),
                                             {0x11, 0x03, 0x01, 0xFF, 0xFF, 0xCA, 0xFE, 0x01});
    // The right message, but from 0x81 rather than the receiver the request went to.
    const CanFrame otherSender = CanFrame::Make(j1939::MakeId(6, 0xEC42, 0x81),
                                                {0x11, 0x03, 0x01, 0xFF, 0xFF, 0xEB, 0xFE, 0x00});
    sender.OnFrame(otherPgn, 10);
    sender.OnFrame(otherSender, 10);
    EXPECT_EQ(sender.state(), TransportSender::State::WaitingCts);
}

// ---- receiver ----

struct ReceiverFixture : ::testing::Test {
    std::vector<std::string> sent;
    std::vector<Message> done;
    TransportReceiver receiver{
        kReceiver, [this](const CanFrame& frame) { sent.push_back(FrameText(frame)); },
        [this](const Message& message, std::uint64_t) { done.push_back(message); }};

    // dgn carries the destination in its low byte: 0xEC80 for kReceiver, 0xECFF for all.
    void Feed(std::uint32_t dgn, std::initializer_list<std::uint8_t> bytes, std::uint64_t now,
              std::uint8_t source = kSender) {
        receiver.OnFrame(CanFrame::Make(j1939::MakeId(6, dgn, source), bytes), now);
    }
};

TEST_F(ReceiverFixture, ReassemblesABroadcastAnnounce) {
    Feed(0xECFF, {0x20, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 0);
    Feed(0xEBFF, {0x01, 1, 2, 3, 4, 5, 6, 7}, 5);
    Feed(0xEBFF, {0x01, 9, 9, 9, 9, 9, 9, 9}, 6);  // repeated: not stored
    Feed(0xEBFF, {0x02, 8, 9, 10, 11, 12, 13, 14}, 10);
    Feed(0xEBFF, {0x03, 15, 16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 15);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].dgn, j1939::kDgnProductId);
    EXPECT_EQ(done[0].source, kSender);
    EXPECT_EQ(done[0].destination, j1939::kGlobalAddress);
    // LongMessage(16, 0).data is 1 to 16, so the repeated packet's nines were not kept.
    EXPECT_EQ(done[0].data, LongMessage(16, 0).data);
    EXPECT_TRUE(sent.empty()) << "a broadcast is never answered";
}

TEST_F(ReceiverFixture, ABroadcastWithAGapTimesOut) {
    Feed(0xECFF, {0x20, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 0);
    Feed(0xEBFF, {0x01, 1, 2, 3, 4, 5, 6, 7}, 5);
    Feed(0xEBFF, {0x03, 15, 16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 15);
    // Packet 2 never comes; the transfer is dropped kT1Ms after packet 1 at 5, so packet 3 at 15
    // did not restart the timer.
    receiver.Tick(5 + kT1Ms - 1);
    EXPECT_EQ(receiver.openTransfers(), 1u);
    receiver.Tick(5 + kT1Ms);
    EXPECT_EQ(receiver.openTransfers(), 0u);
    EXPECT_TRUE(done.empty());
}

TEST_F(ReceiverFixture, GrantsWindowsAndAcknowledges) {
    receiver.SetPacketsPerCts(2);
    Feed(0xEC80, {0x10, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 0);
    Feed(0xEB80, {0x01, 1, 2, 3, 4, 5, 6, 7}, 1);
    Feed(0xEB80, {0x02, 8, 9, 10, 11, 12, 13, 14}, 2);
    Feed(0xEB80, {0x03, 15, 16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3);
    // With windows of two: a grant for packets 1 and 2, one for the single packet 3 left, then the
    // acknowledgement with size and count.
    EXPECT_EQ(sent, (std::vector<std::string>{"18EC4280#11 02 01 FF FF EB FE 00",
                                              "18EC4280#11 01 03 FF FF EB FE 00",
                                              "18EC4280#13 10 00 03 FF EB FE 00"}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].destination, kReceiver);
    EXPECT_EQ(done[0].data, LongMessage(16, 0).data);
}

TEST_F(ReceiverFixture, TakesNoMoreThanTheSenderAllows) {
    // The fifth byte, 01, is the most the sender will take per grant, so the grant is for one
    // packet.
    Feed(0xEC80, {0x10, 0x10, 0x00, 0x03, 0x01, 0xEB, 0xFE, 0x00}, 0);
    EXPECT_EQ(sent, std::vector<std::string>{"18EC4280#11 01 01 FF FF EB FE 00"});
}

TEST_F(ReceiverFixture, AbortsWhatItCannotTakeAndWhatGoesQuiet) {
    // 16 bytes need 3 packets, so a count of 4 is refused at once with abort FF.
    Feed(0xEC80, {0x10, 0x10, 0x00, 0x04, 0xFF, 0xEB, 0xFE, 0x00}, 0);  // 16 bytes in 4 packets
    EXPECT_EQ(sent, std::vector<std::string>{"18EC4280#FF 02 FF FF FF EB FE 00"});
    sent.clear();
    Feed(0xEC80, {0x10, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 100);
    Feed(0xEB80, {0x01, 1, 2, 3, 4, 5, 6, 7}, 110);
    // Drops the grant for the second request so only the timeout's abort is compared.
    sent.clear();
    // kT1Ms after the last packet at 110 the receiver aborts and closes the transfer.
    receiver.Tick(110 + kT1Ms);
    EXPECT_EQ(sent, std::vector<std::string>{"18EC4280#FF 03 FF FF FF EB FE 00"});
    EXPECT_EQ(receiver.openTransfers(), 0u);
}

TEST_F(ReceiverFixture, IgnoresTransfersToOthers) {
    Feed(0xEC81, {0x10, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 0);
    // An announce counts only when sent to all; one addressed to 0x80 opens nothing.
    Feed(0xEC80, {0x20, 0x10, 0x00, 0x03, 0xFF, 0xEB, 0xFE, 0x00}, 0);  // announce to one node
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(receiver.openTransfers(), 0u);
}

}  // namespace
}  // namespace qx::sim
