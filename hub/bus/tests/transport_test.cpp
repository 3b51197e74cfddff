// Transport reassembly and the hub's own answers as node 249.
#include <gtest/gtest.h>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

namespace {

// The PGN the module filters for. Its little-endian bytes DA FE 01 end each announcement of it.
constexpr std::uint32_t kPgn = 0x1FEDA;

// Bytes counting up from `first` and wrapping past 0xFF. For example, Message(3) is 0x30 0x31
// 0x32, and a 1786-byte message wraps several times.
Bytes Message(std::size_t length, std::uint8_t first = 0x30) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(first + i);
    }
    return data;
}

class TransportTest : public HubTest {
  protected:
    // Each test starts with one module filtering both kPgn and 0xFEEB, so cooked messages of
    // either PGN reach it.
    TransportTest() {
        module = Register("TRANSPORT");
        AddFilter(*module, mailslot::kAddPGNFilter, kPgn);
        AddFilter(*module, mailslot::kAddPGNFilter, 0xFEEB);
    }

    // Builds a connection-management frame on DGN 0xEC00 plus the destination: control, length
    // low/high, packet count, max per clear-to-send, then the PGN in three bytes. For example, 100
    // bytes in 15 packets gives 0x64 0x00 0x0F.
    void Announce(std::uint8_t control, std::uint8_t source, std::uint8_t destination,
                  std::size_t length, std::size_t packets, std::uint32_t pgn = kPgn,
                  std::uint8_t maxPerCts = 0xFF) {
        Frame(0xEC00u + destination, source,
              {control, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(packets), maxPerCts, static_cast<std::uint8_t>(pgn),
               static_cast<std::uint8_t>(pgn >> 8), static_cast<std::uint8_t>(pgn >> 16)});
    }
    // A broadcast announcement: control 0x20 to the global address 0xFF.
    void Bam(std::uint8_t source, std::size_t length, std::size_t packets,
             std::uint32_t pgn = kPgn) {
        Announce(0x20, source, 0xFF, length, packets, pgn);
    }
    // Data packet `sequence` of `message`, padded with 0xFF.
    void Packet(std::uint8_t source, std::uint8_t destination, std::uint8_t sequence,
                const Bytes& message) {
        // Byte 0 holds the sequence number and bytes 1–7 hold message[7·(sequence−1)…]. Sequence 3
        // of a 20-byte message carries bytes 14–19 and one 0xFF. Sequence 0 carries no message
        // bytes.
        Bytes frame(8, 0xFF);
        frame[0] = sequence;
        for (std::size_t i = 0; i < 7; ++i) {
            const std::size_t at = 7u * (sequence - 1u) + i;
            if (sequence >= 1 && at < message.size()) {
                frame[1 + i] = message[at];
            }
        }
        Frame(0xEB00u + destination, source, frame);
    }
    void AllPackets(std::uint8_t source, std::uint8_t destination, const Bytes& message) {
        // Rounds up: 14 bytes give 2 packets and 100 bytes give 15.
        const auto packets = static_cast<std::uint8_t>((message.size() + 6) / 7);
        for (std::uint8_t k = 1; k <= packets; ++k) {
            Packet(source, destination, k, message);
        }
    }
    std::vector<Bytes> Records() { return module->TakeAll(); }

    std::unique_ptr<TestClient> module;
};

TEST_F(TransportTest, BroadcastTransferReachesModulesScriptsAndDeviceList) {
    const Bytes message = Message(20);
    Bam(0x42, 20, 3);
    Packet(0x42, 0xFF, 1, message);
    Packet(0x42, 0xFF, 2, message);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(script.frames.empty());
    Packet(0x42, 0xFF, 3, message);
    // Only the third packet completes it, and the module gets the whole 20 bytes as one cooked
    // record.
    EXPECT_EQ(Records(), (std::vector<Bytes>{CookedImage(kPgn, 0x42, message)}));
    ASSERT_EQ(script.frames.size(), 1u);
    EXPECT_EQ(script.frames[0].length, 20);
    // Every transport frame, and the message before the data frame that
    // completed it.
    ASSERT_EQ(deviceList.frames.size(), 5u);
    // Of the five: the announcement, two data packets, the cooked message at index 3, then the
    // completing third packet at index 4.
    EXPECT_EQ(deviceList.frames[3].dgn, kPgn);
    EXPECT_EQ(deviceList.frames[4].dgn, 0xEBFFu);
    EXPECT_TRUE(Sent().empty()) << "a broadcast draws no clear-to-send";
}

// Three packets carry at most 21 bytes, so an announced 30 delivers only 21. 255 × 7 = 1785 is the
// most a transfer can carry: 1784 and 1785 arrive, 1786 delivers nothing.
TEST_F(TransportTest, AnnouncedLengths) {
    struct Case {
        std::size_t length;
        std::size_t packets;
        std::optional<std::size_t> delivered;
    };
    const Case cases[] = {
        {20, 3, 20},       {21, 3, 21},       {30, 3, 21},
        {1784, 255, 1784}, {1785, 255, 1785}, {1786, 255, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes in " << c.packets << " packets");
        const Bytes message = Message(c.length);
        Bam(0x42, c.length, c.packets);
        for (std::size_t k = 1; k <= c.packets; ++k) {
            Packet(0x42, 0xFF, static_cast<std::uint8_t>(k), message);
        }
        const auto records = Records();
        if (c.delivered) {
            ASSERT_EQ(records.size(), 1u);
            Bytes expected(message.begin(),
                           message.begin() + static_cast<std::ptrdiff_t>(*c.delivered));
            if (*c.delivered > message.size()) {
                expected.resize(*c.delivered, 0xFF);
            }
            EXPECT_EQ(records[0], CookedImage(kPgn, 0x42, expected));
        } else {
            EXPECT_TRUE(records.empty());
        }
    }
}

// The clear-to-send goes out on 0xEC42 with source 0x80, so it travels back to 0x42 as though 0x80
// had sent it. Housekeeping-only still lets it out; only transmit-nothing holds it back.
TEST_F(TransportTest, RequestToSendDrawsClearToSendInTheAddresseesName) {
    for (Mute mode : {Mute::kTransmitNormally, Mute::kHousekeepingOnly, Mute::kTransmitNothing}) {
        SCOPED_TRACE(testing::Message() << "mute mode " << static_cast<int>(mode));
        manager->SetMuteMode(mode);
        // The module is told of the new mode (the server test has that).
        Records();
        const Bytes message = Message(100);
        // 100 bytes in 15 packets, at most 5 per clear-to-send. The expected answer grants the 15
        // announced packets, starting at packet 1.
        Announce(0x10, 0x42, 0x80, 100, 15, kPgn, 0x05);
        const auto sent = Sent();
        if (mode == Mute::kTransmitNothing) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(sent,
                      (std::vector<SentFrame>{
                          {0xEC42, 0x80, 6, {0x11, 0x0F, 0x01, 0xFF, 0x05, 0xDA, 0xFE, 0x01}}}));
        }
        // Reassembly itself goes on in every mode.
        AllPackets(0x42, 0x80, message);
        EXPECT_EQ(Records(), (std::vector<Bytes>{CookedImage(kPgn, 0x42, message)}));
    }
}

TEST_F(TransportTest, TransfersMatchOnSourceAndDestination) {
    const Bytes a = Message(14, 0x10);
    const Bytes b = Message(14, 0x60);
    // Two 14-byte transfers open at once: one addressed from 0x42 to 0x80 and one broadcast from
    // 0x43.
    Announce(0x10, 0x42, 0x80, 14, 2);
    Bam(0x43, 14, 2);
    // Discards the clear-to-send the addressed announcement drew.
    Sent();
    Packet(0x42, 0x80, 1, a);
    Packet(0x43, 0xFF, 1, b);
    Packet(0x44, 0xFF, 2, b);  // a third address changes nothing
    Packet(0x42, 0xFF, 2, b);  // right sender, wrong destination
    EXPECT_TRUE(Records().empty());
    Packet(0x43, 0xFF, 2, b);
    Packet(0x42, 0x80, 2, a);
    // Records come in the order the transfers completed: 0x43's first, then 0x42's.
    EXPECT_EQ(Records(),
              (std::vector<Bytes>{CookedImage(kPgn, 0x43, b), CookedImage(kPgn, 0x42, a)}));
}

TEST_F(TransportTest, CorruptPacketsNeverCompleteAMessage) {
    const Bytes message = Message(21);
    Bam(0x42, 21, 3);
    Packet(0x42, 0xFF, 0, message);  // sequence 0
    Packet(0x42, 0xFF, 4, message);  // beyond the count
    Packet(0x42, 0xFF, 1, message);
    Packet(0x42, 0xFF, 1, message);  // repeated: stored once, counted once
    Packet(0x42, 0xFF, 2, message);
    EXPECT_TRUE(Records().empty());
    // Sequence 3 owes seven bytes here (21 = 3 × 7), but this frame carries only two.
    Frame(0xEBFF, 0x42, {3, 0x44, 0x45});  // too short for the bytes it must carry
    EXPECT_TRUE(Records().empty());
    Packet(0x42, 0xFF, 3, message);
    EXPECT_EQ(Records(), (std::vector<Bytes>{CookedImage(kPgn, 0x42, message)}));
}

TEST_F(TransportTest, AnnouncementsOpenReplaceAndAbortTransfers) {
    const Bytes first = Message(14, 0x10);
    const Bytes second = Message(10, 0x70);

    // A new announcement from the same sender replaces the unfinished one.
    Bam(0x42, 14, 2);
    Packet(0x42, 0xFF, 1, first);
    // The replacement carries 0xFEEB, and the record that arrives shows that PGN.
    Bam(0x42, 10, 2, 0xFEEB);
    Packet(0x42, 0xFF, 1, second);
    Packet(0x42, 0xFF, 2, second);
    // Packet 2 of the replaced transfer comes after the second transfer is done and joins nothing.
    Packet(0x42, 0xFF, 2, first);
    EXPECT_EQ(Records(), (std::vector<Bytes>{CookedImage(0xFEEB, 0x42, second)}));

    // An abort from either side closes the transfer.
    for (const auto& [from, to] :
         {std::pair<std::uint8_t, std::uint8_t>{0x42, 0x80}, {0x80, 0x42}}) {
        Announce(0x10, 0x42, 0x80, 14, 2);
        Packet(0x42, 0x80, 1, first);
        // An abort (control 0xFF) for kPgn, sent on the first pass from 0x42 to 0x80 and on the
        // second from 0x80 back to 0x42.
        Frame(0xEC00u + to, from, {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xDA, 0xFE, 0x01});
        Packet(0x42, 0x80, 2, first);
        EXPECT_TRUE(Records().empty());
    }

    // Clear-to-send and acknowledgements open nothing.
    Frame(0xEC42, 0x80, {0x11, 2, 1, 0xFF, 0xFF, 0xDA, 0xFE, 0x01});
    Frame(0xEC42, 0x80, {0x13, 14, 0, 2, 0xFF, 0xDA, 0xFE, 0x01});
    // 0x80 has announced nothing, so these packets have no transfer to join.
    Packet(0x80, 0x42, 1, first);
    Packet(0x80, 0x42, 2, first);
    EXPECT_TRUE(Records().empty());

    // An announcement too long for J1939 closes what its sender had open.
    Bam(0x42, 14, 2);
    Packet(0x42, 0xFF, 1, first);
    // 1786 is one byte over 255 × 7, so this announcement opens nothing and packet 2 of the
    // earlier broadcast completes nothing.
    Bam(0x42, 1786, 255);
    Packet(0x42, 0xFF, 2, first);
    EXPECT_TRUE(Records().empty());
}

// After 0x01 opens a transfer, 49 more announcements from other senders leave it able to complete,
// while 50 more do not. The others use PGN 0x1FF00, which the module does not filter, so only
// 0x01's transfer can produce a record.
TEST_F(TransportTest, FiftySlotsAreTakenInTurn) {
    const Bytes message = Message(14);
    for (int further : {49, 50}) {
        SCOPED_TRACE(testing::Message() << further << " further announcements");
        Bam(0x01, 14, 2);
        Packet(0x01, 0xFF, 1, message);
        // Other senders each time, so that every announcement takes a slot.
        const int base = further == 49 ? 0x10 : 0x60;
        for (int k = 0; k < further; ++k) {
            Bam(static_cast<std::uint8_t>(base + k), 14, 2, 0x1FF00);
        }
        Packet(0x01, 0xFF, 2, message);
        EXPECT_EQ(Records().size(), further == 49 ? 1u : 0u);
    }
}

// One request to the hub: the request DGN (0xEA00 plus the destination), the PGN it asks for, the
// mute mode, the legacy DM1 setting and the frames expected on the bus.
struct AnswerCase {
    const char* what;
    std::uint32_t frameDgn;
    std::uint32_t requested;
    Mute muteMode;
    int legacyDm1;
    std::vector<SentFrame> answer;
};

TEST_F(TransportTest, HubAnswersAsNode249) {
    // Every answer has source 0xF9, which is 249.
    const SentFrame claim{0xEE00, 0xF9, 6, {0x00, 0x00, 0x00, 0x0E, 0x00, 0xF9, 0x00, 0x00}};
    const SentFrame dm1{0xFECA, 0xF9, 6, {0xF5, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    const SentFrame dmRv{0x1FECA, 0xF9, 6, {0xF5, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    // Announces 0x18 = 24 bytes in 4 packets of PGN 0xFEEB. Four packets hold 28 bytes, so the
    // last one ends in four 0xFF.
    const std::vector<SentFrame> productId = {
        {0xECFF, 0xF9, 6, {0x20, 0x18, 0x00, 0x04, 0xFF, 0xEB, 0xFE, 0x00}},
        {0xEBFF, 0xF9, 6, {0x01, 'Q', 'U', 'I', 'L', 'L', 'M', 'A'}},
        {0xEBFF, 0xF9, 6, {0x02, 'R', 'S', 'H', '*', 'P', 'R', 'O'}},
        {0xEBFF, 0xF9, 6, {0x03, 'T', 'O', 'T', 'Y', 'P', 'E', '*'}},
        {0xEBFF, 0xF9, 6, {0x04, '0', '*', '*', 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    constexpr Mute kNormal = Mute::kTransmitNormally;
    constexpr Mute kHousekeeping = Mute::kHousekeepingOnly;
    constexpr Mute kNothing = Mute::kTransmitNothing;
    // Product identification is answered only when addressed to 0. Address claim is answered when
    // addressed to 0 or 249. Global requests and data page 1 get nothing. Housekeeping-only still
    // answers, transmit-nothing answers nothing. DM1 needs the legacy setting and DM-RV does not.
    const AnswerCase cases[] = {
        {"product identification", 0xEA00, 0xFEEB, kNormal, 1, productId},
        {"product identification, mute 1", 0xEA00, 0xFEEB, kHousekeeping, 1, productId},
        {"product identification, global request", 0xEAFF, 0xFEEB, kNormal, 1, {}},
        {"product identification, to 249", 0xEAF9, 0xFEEB, kNormal, 1, {}},
        {"address claim to 249", 0xEAF9, 0xEE00, kNormal, 1, {claim}},
        {"address claim, destination 0", 0xEA00, 0xEE00, kNormal, 1, {claim}},
        {"address claim, mute 1", 0xEAF9, 0xEE00, kHousekeeping, 1, {claim}},
        {"address claim, mute 2", 0xEAF9, 0xEE00, kNothing, 1, {}},
        {"address claim, global", 0xEAFF, 0xEE00, kNormal, 1, {}},
        {"DM1", 0xEA00, 0xFECA, kNormal, 1, {dm1}},
        {"DM1 without legacy support", 0xEA00, 0xFECA, kNormal, 0, {}},
        {"DM-RV", 0xEA00, 0x1FECA, kNormal, 1, {dmRv}},
        {"DM-RV without legacy support", 0xEA00, 0x1FECA, kNormal, 0, {dmRv}},
        {"DM-RV, mute 2", 0xEA00, 0x1FECA, kNothing, 1, {}},
        {"DM-RV on data page 1", 0x1EA00, 0x1FECA, kNormal, 1, {}},
        {"something else", 0xEA00, 0x1FEF2, kNormal, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager->SetMuteMode(c.muteMode);
        manager->supportLegacyDM1().Set(c.legacyDm1);
        // The requested PGN as three little-endian bytes.
        Frame(c.frameDgn, 0x42,
              {static_cast<std::uint8_t>(c.requested), static_cast<std::uint8_t>(c.requested >> 8),
               static_cast<std::uint8_t>(c.requested >> 16)});
        EXPECT_EQ(Sent(), c.answer);
    }
}

TEST_F(TransportTest, EchoedProductIdentificationReachesTheModules) {
    conduit->echoSetting().Set(1);
    AddFilter(*module, mailslot::kAddRawFilter, 0xF9);
    Frame(0xEA00, 0x42, {0xEB, 0xFE, 0x00});
    const std::string text = "QUILLMARSH*PROTOTYPE*0**";
    // Raw filters see the five frames that went on the bus, cooked filters
    // the message.
    std::vector<Bytes> expected;
    for (const SentFrame& frame : Sent()) {
        expected.push_back(RawImage(frame.dgn, 0xF9, frame.data, frame.priority));
    }
    ASSERT_EQ(expected.size(), 5u);
    // The cooked message goes before the last raw frame because the fourth data packet completes
    // it, the same order the device list saw in the broadcast test.
    expected.insert(expected.end() - 1, CookedImage(0xFEEB, 0xF9, Bytes(text.begin(), text.end())));
    EXPECT_EQ(Records(), expected);
}

}  // namespace

}  // namespace qx::hub
