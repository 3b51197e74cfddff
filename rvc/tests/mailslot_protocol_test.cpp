/*
 * Pins the byte images of the qx::mailslot messages and records, and checks that their decoders
 * accept only messages whose code, size and length fields agree. Each message starts with a
 * one-byte code, and tokens, DGNs, epochs and lengths follow little-endian. Most tests encode a
 * value, compare or decode it back, then alter one byte or the size to show the decoder refusing
 * it. Further tests cover ExpectedRequestSize, which sizes a request from its code and length
 * field, and the rules for client names and their mailslot path.
 */
#include "rvc/mailslot_protocol.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qx::rvc;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Some encoders return std::array and others std::vector, so reply images are copied into vectors
// to share one case table.
template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

struct ImageCase {
    const char* what;
    Bytes actual;
    Bytes expected;
};

TEST(MailslotProtocol, ByteImages) {
    // The token packs as four little-endian bytes, A4 01 00 00, in every image below.
    const std::uint32_t token = 0x1A4;
    // Layouts as shown. A send-from-address request is code, source, DGN (4), priority, length
    // (2), then data, and a send-frame request is the same without the source. The fourth argument
    // of EncodeSendFrame replaces the code (0x09 here). A hub state is 0x10, link, mute, then a
    // 4-byte epoch. SendInEpoch is 0x04, token, epoch, then a whole send request. A send refusal
    // is 0x11, cause, link, mute, epoch, DGN and source. A register request ends with a NUL after
    // the name.
    const ImageCase cases[] = {
        {"AddSAFilter",
         qx::mailslot::EncodeAddressFilterRequest(qx::mailslot::kAddSAFilter, token, 0x42),
         {0x80, 0xA4, 0x01, 0x00, 0x00, 0x42}},
        {"SA FilterAck",
         ToBytes(qx::mailslot::EncodeAddressFilterReply(qx::mailslot::kAddSAFilter, 0x42)),
         {0x80, 0x42}},
        {"AddPGNFilter",
         qx::mailslot::EncodePgnFilterRequest(qx::mailslot::kAddPGNFilter, token, 0x1FFB7),
         {0x82, 0xA4, 0x01, 0x00, 0x00, 0xB7, 0xFF, 0x01, 0x00}},
        {"PGN FilterAck",
         ToBytes(qx::mailslot::EncodePgnFilterReply(qx::mailslot::kAddPGNFilter, 0x1FFB7)),
         {0x82, 0xB7, 0xFF, 0x01, 0x00}},
        {"RemoveRawFilter notice",
         ToBytes(qx::mailslot::EncodeAddressFilterReply(qx::mailslot::kRemoveRawFilter, 0x42)),
         {0x87, 0x42}},
        {"SendFromAddressRequest",
         qx::mailslot::EncodeSendFromAddress(0xF9, 0x1FEDA, 6, Bytes{1, 2, 3}),
         {0x01, 0xF9, 0xDA, 0xFE, 0x01, 0x00, 0x06, 0x03, 0x00, 0x01, 0x02, 0x03}},
        {"SendFrameRequest",
         qx::mailslot::EncodeSendFrame(0xEAFF, 6, Bytes{0xCA, 0xFE, 0x01}),
         {0x00, 0xFF, 0xEA, 0x00, 0x00, 0x06, 0x03, 0x00, 0xCA, 0xFE, 0x01}},
        {"SendHousekeepingRequest",
         qx::mailslot::EncodeSendFrame(0xEAFF, 6, Bytes{0x01}, qx::mailslot::kSendHousekeepingAlt),
         {0x09, 0xFF, 0xEA, 0x00, 0x00, 0x06, 0x01, 0x00, 0x01}},
        {"SimulateReceiveRequest",
         qx::mailslot::EncodeSimulateReceive(0x1FFB7, 0x42, Bytes{9}),
         {0x02, 0xB7, 0xFF, 0x01, 0x00, 0x42, 0x01, 0x00, 0x09}},
        {"RegisterClient",
         qx::mailslot::EncodeRegisterClient("KV2200TOOL042"),
         {0xFF, 'K', 'V', '2', '2', '0', '0', 'T', 'O', 'O', 'L', '0', '4', '2', 0x00}},
        {"UnregisterClient",
         qx::mailslot::EncodeTokenRequest(qx::mailslot::kUnregisterClient, token),
         {0xFE, 0xA4, 0x01, 0x00, 0x00}},
        {"ClientRegistered",
         ToBytes(qx::mailslot::EncodeClientRegistered(token)),
         {0xFF, 0xA4, 0x01, 0x00, 0x00}},
        {"ClientUnregistered", ToBytes(qx::mailslot::EncodeClientUnregistered()), {0xFE}},
        {"HubStateRecord",
         ToBytes(qx::mailslot::EncodeHubState(
             {qx::rvc::HubLink::kAdapterLost, qx::rvc::HubMute::kTransmitNothing, 0x01020304})),
         {0x10, 0x02, 0x02, 0x04, 0x03, 0x02, 0x01}},
        {"SendInEpoch",
         qx::mailslot::EncodeSendInEpoch(token, 7,
                                         qx::mailslot::EncodeSendFrame(0xEAFF, 6, Bytes{0x01})),
         {0x04, 0xA4, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xEA, 0x00, 0x00, 0x06,
          0x01, 0x00, 0x01}},
        {"SendRefusedRecord",
         ToBytes(qx::mailslot::EncodeSendRefused(
             {qx::rvc::NotSent::kMuted,
              {qx::rvc::HubLink::kOnBus, qx::rvc::HubMute::kHousekeepingOnly, 9},
              0x1FEDB,
              0xF9})),
         {0x11, 0x03, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0xDB, 0xFE, 0x01, 0x00, 0xF9}},
        {"RefusalOwnerRecord",
         ToBytes(qx::mailslot::EncodeRefusalOwner({qx::rvc::RefusalOwner::kShared, 0x44, 0xEF44})),
         {0x12, 0x02, 0x44, 0x44, 0xEF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(MailslotProtocol, FrameRecordImages) {
    // A cooked record is code 0x00, DGN (4), source and length (2), which is 8 bytes before the
    // data. With 8 data bytes that gives 16.
    CookedFrameRecord cooked;
    cooked.dgn = 0x1FFB7;
    cooked.source = 0x42;
    cooked.length = 8;
    for (std::uint8_t i = 0; i < 8; ++i) {
        cooked.data[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    std::array<std::uint8_t, qx::mailslot::kMaxCookedRecordSize> out;
    ASSERT_EQ(qx::mailslot::EncodeCooked(cooked, out), 16u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
              (Bytes{0x00, 0xB7, 0xFF, 0x01, 0x00, 0x42, 0x08, 0x00, 0x10, 0x11, 0x12, 0x13, 0x14,
                     0x15, 0x16, 0x17}));

    // A raw record is code 0x03, DGN, source, timestamp (4), length (2), priority and flag, which
    // is 14 bytes before the data. With 8 data bytes that gives 22, and only the header is
    // compared here.
    RawFrameRecord raw;
    raw.dgn = 0x1FFB7;
    raw.source = 0x42;
    raw.length = 8;
    raw.priority = 6;
    raw.data = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    ASSERT_EQ(qx::mailslot::EncodeRaw(raw, out), 22u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 14),
              (Bytes{0x03, 0xB7, 0xFF, 0x01, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x06,
                     0x00}));

    // Time stamp and flag land in their own bytes.
    raw.timestamp = 0x04030201;
    raw.flag = 1;
    // With length 2 the raw record shrinks to 14 + 2 = 16. The legacy raw image uses the cooked
    // layout, 8 + 2 = 10, and carries no timestamp, priority or flag.
    raw.length = 2;
    ASSERT_EQ(qx::mailslot::EncodeRaw(raw, out), 16u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
              (Bytes{0x03, 0xB7, 0xFF, 0x01, 0x00, 0x42, 0x01, 0x02, 0x03, 0x04, 0x02, 0x00, 0x06,
                     0x01, 0x10, 0x11}));
    ASSERT_EQ(qx::mailslot::EncodeLegacyRaw(raw, out), 10u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10),
              (Bytes{0x00, 0xB7, 0xFF, 0x01, 0x00, 0x42, 0x02, 0x00, 0x10, 0x11}));

    // Round trips.
    const auto decodedRaw = qx::mailslot::DecodeRaw(std::span(out.data(), 16));
    EXPECT_FALSE(decodedRaw) << "a legacy raw image is no raw record";
    ASSERT_EQ(qx::mailslot::EncodeRaw(raw, out), 16u);
    const auto back = qx::mailslot::DecodeRaw(std::span(out.data(), 16));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timestamp, 0x04030201u);
    EXPECT_EQ(back->flag, 1);
    EXPECT_EQ(back->length, 2);
}

// The record's length is 20, but the image holds at most 8 data bytes. The raw record is 14 + 8 =
// 22 with its length field at offset 10, and the legacy one is 8 + 8 = 16 with its length at
// offset 6. Both length fields read 8.
TEST(MailslotProtocol, RawRecordsNeverClaimMoreThanEightBytes) {
    // The echo of a long transmission carries its whole length; its raw and
    // legacy raw images are cut to the 8 bytes they hold.
    RawFrameRecord raw;
    raw.dgn = 0x1FEDA;
    raw.length = 20;
    std::array<std::uint8_t, 64> out;
    EXPECT_EQ(qx::mailslot::EncodeRaw(raw, out), 22u);
    EXPECT_EQ(qx::mailslot::GetLe16(&out[10]), 8);
    EXPECT_EQ(qx::mailslot::EncodeLegacyRaw(raw, out), 16u);
    EXPECT_EQ(qx::mailslot::GetLe16(&out[6]), 8);
}

// ExpectedRequestSize gives the size a request must have from its code, and for send codes also
// from its length field, whatever the message's actual size. For example, scan-on is 5 though only
// its code is present. A send frame with length bytes F9 06 needs 8 + 0x6F9, and with its length
// field cut off it needs just the 8-byte header. A register request takes the message's own size.
// Unknown codes and an empty message give nullopt.
TEST(MailslotProtocol, ExpectedRequestSizes) {
    struct Case {
        const char* what;
        Bytes message;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"register, any size", {0xFF, 'A', 'B'}, 3},
        {"unregister", {0xFE, 1, 0, 0, 0}, 5},
        {"add SA", {0x80, 1, 0, 0, 0, 0x42}, 6},
        {"add PGN", {0x82, 1, 0, 0, 0, 0, 0, 0, 0}, 9},
        {"scan on", {0xE1}, 5},
        {"send frame, length 3", {0x00, 0, 0, 0, 0, 6, 3, 0, 1, 2, 3}, 11},
        {"send frame, length beyond message", {0x00, 0, 0, 0, 0, 6, 0xF9, 0x06, 1}, 8 + 0x6F9},
        {"send frame, header cut short", {0x00, 0, 0, 0}, 8},
        {"send from address", {0x01, 0xF9, 0, 0, 0, 0, 6, 1, 0, 7}, 10},
        {"housekeeping 0x08", {0x08, 0, 0, 0, 0, 6, 0, 0}, 8},
        {"simulated reception", {0x02, 0, 0, 0, 0, 0x42, 2, 0, 1, 2}, 10},
        {"unknown 0x10", {0x10, 1, 2}, std::nullopt},
        {"unknown 0xE5", {0xE5}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qx::mailslot::ExpectedRequestSize(c.message), c.expected);
    }
}

// DecodeSendFrame needs the data to match the length field exactly: both one byte short and one
// byte over are refused.
TEST(MailslotProtocol, DecodingRefusesLengthsBeyondTheMessage) {
    // The length field says 4 but only 3 data bytes follow.
    const Bytes shortFrame = {0x00, 0xDA, 0xFE, 0x01, 0x00, 0x06, 0x04, 0x00, 1, 2, 3};
    EXPECT_FALSE(qx::mailslot::DecodeSendFrame(shortFrame));
    const Bytes extra = {0x00, 0xDA, 0xFE, 0x01, 0x00, 0x06, 0x02, 0x00, 1, 2, 3};
    EXPECT_FALSE(qx::mailslot::DecodeSendFrame(extra));

    const Bytes message = qx::mailslot::EncodeSendFromAddress(0xFD, 0x1FEDA, 3, Bytes{1, 2, 3});
    const auto request = qx::mailslot::DecodeSendFromAddress(message);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->source, 0xFD);
    EXPECT_EQ(request->dgn, 0x1FEDAu);
    EXPECT_EQ(request->priority, 3);
    EXPECT_EQ(Bytes(request->data.begin(), request->data.end()), (Bytes{1, 2, 3}));

    const auto fromHub =
        qx::mailslot::DecodeSendFrame(qx::mailslot::EncodeSendFrame(0xEA00, 6, Bytes{}));
    ASSERT_TRUE(fromHub);
    // A send-frame request carries no source, so the decoded request reports 0xF9.
    EXPECT_EQ(fromHub->source, 0xF9);
    EXPECT_EQ(fromHub->length, 0);

    // A cooked record whose length says 9 over one data byte is refused, and a client-registered
    // reply must be code plus four token bytes.
    EXPECT_FALSE(qx::mailslot::DecodeCooked(Bytes{0x00, 0, 0, 0, 0, 0x42, 9, 0, 1}));
    EXPECT_FALSE(qx::mailslot::DecodeClientRegistered(Bytes{0xFF, 1, 2, 3}));

    // The three-byte hub state is the older form; link 1 decodes as kNotConnected and mute 1 as
    // kHousekeepingOnly.
    const auto state = qx::mailslot::DecodeHubState(Bytes{0x10, 0x01, 0x01});
    ASSERT_TRUE(state);
    EXPECT_EQ(state->link, qx::rvc::HubLink::kNotConnected);
    EXPECT_EQ(state->mute, qx::rvc::HubMute::kHousekeepingOnly);
    EXPECT_FALSE(state->TakesFrames());
    // A state this side does not know, or a record cut short or too long,
    // is no state.
    for (const Bytes& bad :
         {Bytes{0x10, 0x03, 0x00}, Bytes{0x10, 0x00, 0x03}, Bytes{0x10, 0x00},
          Bytes{0x10, 0x00, 0x00, 0x00}, Bytes{0x11, 0x00, 0x00}, Bytes{0x10, 0x00, 0x00, 1, 0, 0},
          Bytes{0x10, 0x00, 0x00, 1, 0, 0, 0, 0}}) {
        EXPECT_FALSE(qx::mailslot::DecodeHubState(bad));
    }
    // The older record is epoch 0; the newer one carries its epoch.
    EXPECT_EQ(state->epoch, 0u);
    // Epoch bytes 05 01 00 00 read little-endian as 0x105.
    const auto stamped = qx::mailslot::DecodeHubState(Bytes{0x10, 0x00, 0x00, 0x05, 0x01, 0, 0});
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->epoch, 0x105u);
}

TEST(MailslotProtocol, SendInEpochHoldsOneWholeSendRequest) {
    const Bytes frame = qx::mailslot::EncodeSendFromAddress(0xF9, 0x1FEDB, 6, Bytes{1, 2});
    const Bytes message = qx::mailslot::EncodeSendInEpoch(0x1A4, 3, frame);
    const auto request = qx::mailslot::DecodeSendInEpoch(message);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->token, 0x1A4u);
    EXPECT_EQ(request->epoch, 3u);
    EXPECT_EQ(Bytes(request->request.begin(), request->request.end()), frame);
    // ExpectedRequestSize sizes the wrapper and the request inside it together, giving the whole
    // message size.
    EXPECT_EQ(qx::mailslot::ExpectedRequestSize(message), message.size());

    Bytes cut = message;
    cut.pop_back();
    Bytes simulated = qx::mailslot::EncodeSendInEpoch(
        1, 1, qx::mailslot::EncodeSimulateReceive(0x1FFB7, 0x42, Bytes{9}));
    Bytes nested = qx::mailslot::EncodeSendInEpoch(1, 1, message);
    // The refused cases are a cut last byte, a simulated reception inside, a SendInEpoch inside
    // another, and a wrapper with no request after the epoch. Only one whole send request may be
    // wrapped.
    for (const Bytes& bad : {cut, simulated, nested, Bytes{0x04, 1, 0, 0, 0, 1, 0, 0, 0}}) {
        EXPECT_FALSE(qx::mailslot::DecodeSendInEpoch(bad));
    }
}

TEST(MailslotProtocol, SendRefusedRoundTripsAndRefusesUnknownCauses) {
    const qx::rvc::SendRefusal refusal{
        qx::rvc::NotSent::kEarlierLink,
        {qx::rvc::HubLink::kAdapterLost, qx::rvc::HubMute::kTransmitNormally, 12},
        0x17F93,
        0xF9};
    const auto record = qx::mailslot::EncodeSendRefused(refusal);
    EXPECT_EQ(qx::mailslot::DecodeSendRefused(record), refusal);
    Bytes unknown(record.begin(), record.end());
    // Byte 1 is the cause, and both 5 and 0 are refused as unknown causes. A record one byte short
    // is refused too.
    unknown[1] = 5;
    EXPECT_FALSE(qx::mailslot::DecodeSendRefused(unknown));
    unknown[1] = 0;
    EXPECT_FALSE(qx::mailslot::DecodeSendRefused(unknown));
    EXPECT_FALSE(qx::mailslot::DecodeSendRefused(Bytes(record.begin(), record.end() - 1)));
}

TEST(MailslotProtocol, RefusalOwnerRoundTripsAndRefusesUnknownOwners) {
    // Every known owner survives an encode/decode round trip with its address and DGN.
    for (const auto whose : {qx::rvc::RefusalOwner::kOthers, qx::rvc::RefusalOwner::kOwn,
                             qx::rvc::RefusalOwner::kShared}) {
        const qx::rvc::RefusalWord word{whose, 0x92, 0x1FEDB};
        EXPECT_EQ(qx::mailslot::DecodeRefusalOwner(qx::mailslot::EncodeRefusalOwner(word)), word);
    }
    const auto record = qx::mailslot::EncodeRefusalOwner({qx::rvc::RefusalOwner::kOwn, 0x44, 0});
    Bytes unknown(record.begin(), record.end());
    // Byte 1 is the owner: 3 is unknown. A record one byte short or long is refused, and so is a
    // record with code 0x00, even though its remaining bytes match.
    unknown[1] = 3;
    EXPECT_FALSE(qx::mailslot::DecodeRefusalOwner(unknown));
    EXPECT_FALSE(qx::mailslot::DecodeRefusalOwner(Bytes(record.begin(), record.end() - 1)));
    Bytes longer(record.begin(), record.end());
    longer.push_back(0);
    EXPECT_FALSE(qx::mailslot::DecodeRefusalOwner(longer));
    // A frame record is never read as a word.
    EXPECT_FALSE(qx::mailslot::DecodeRefusalOwner(Bytes{0x00, 0, 0x44, 0x44, 0xEF, 0, 0}));
}

TEST(MailslotProtocol, HeaderDecodingReadsTheHeaderWhateverFollows) {
    // The length field says 9, two data bytes follow: the header still reads.
    Bytes message = qx::mailslot::EncodeSendFromAddress(0xFD, 0xEF42, 6, Bytes{1, 2});
    // Byte 7 is the low length byte of a send-from-address request (code, source, DGN at 2–5,
    // priority at 6). Setting it to 9 over two data bytes makes the full decode fail, while the
    // header decode returns length 9 and the two bytes present.
    message[7] = 9;
    EXPECT_FALSE(qx::mailslot::DecodeSendFromAddress(message));
    const auto header = qx::mailslot::DecodeSendFromAddressHeader(message);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->source, 0xFD);
    EXPECT_EQ(header->dgn, 0xEF42u);
    EXPECT_EQ(header->priority, 6);
    EXPECT_EQ(header->length, 9);
    EXPECT_EQ(Bytes(header->data.begin(), header->data.end()), (Bytes{1, 2}));

    const auto fromHub =
        qx::mailslot::DecodeSendFrameHeader(Bytes{0x00, 0xDA, 0xFE, 1, 0, 6, 0, 0});
    ASSERT_TRUE(fromHub);
    EXPECT_EQ(fromHub->dgn, 0x1FEDAu);
    EXPECT_EQ(fromHub->source, 0xF9);
    // The send-frame header needs 8 bytes and the send-from-address header 9. One byte fewer is
    // refused.
    EXPECT_FALSE(qx::mailslot::DecodeSendFrameHeader(Bytes{0x00, 0xDA, 0xFE, 1, 0, 6, 0}));
    EXPECT_FALSE(
        qx::mailslot::DecodeSendFromAddressHeader(Bytes{0x01, 0xF9, 0xDA, 0xFE, 1, 0, 6, 0}));
}

TEST(MailslotProtocol, FilterRequestsDecodeTheirAddressOrDgn) {
    // One row: a filter message and what DecodeFilterRequest should give, with the field a code
    // does not use expected as 0.
    struct Case {
        const char* what;
        Bytes message;
        std::optional<std::uint8_t> address;  // nullopt: refused
        std::uint32_t dgn;
    };
    const std::uint32_t token = 0x1A4;
    // Address codes need exactly 6 bytes and DGN codes exactly 9, so a DGN code with an address's
    // size is refused. A 7-byte message with code 0x81 is refused, as are a token-only scan
    // request and an empty message. kRemoveRawFilter decodes with an address.
    const Case cases[] = {
        {"add SA",
         qx::mailslot::EncodeAddressFilterRequest(qx::mailslot::kAddSAFilter, token, 0x42), 0x42,
         0},
        {"remove raw",
         qx::mailslot::EncodeAddressFilterRequest(qx::mailslot::kRemoveRawFilter, token, 0xFF),
         0xFF, 0},
        {"add PGN",
         qx::mailslot::EncodePgnFilterRequest(qx::mailslot::kAddPGNFilter, token, 0x1FFB7), 0,
         0x1FFB7},
        {"remove PGN",
         qx::mailslot::EncodePgnFilterRequest(qx::mailslot::kRemovePGNFilter, token, 0xEAF9), 0,
         0xEAF9},
        {"SA request one byte short", {0x80, 0xA4, 0x01, 0x00, 0x00}, std::nullopt, 0},
        {"PGN request with an address's size",
         {0x82, 0xA4, 0x01, 0x00, 0x00, 0x42},
         std::nullopt,
         0},
        {"SA request one byte long", {0x81, 0xA4, 0x01, 0x00, 0x00, 0x42, 0}, std::nullopt, 0},
        {"no filter code", qx::mailslot::EncodeTokenRequest(qx::mailslot::kScanNetworkOn, token),
         std::nullopt, 0},
        {"empty", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto request = qx::mailslot::DecodeFilterRequest(c.message);
        ASSERT_EQ(request.has_value(), c.address.has_value());
        if (request) {
            EXPECT_EQ(request->code, c.message[0]);
            EXPECT_EQ(request->token, token);
            EXPECT_EQ(request->address, *c.address);
            EXPECT_EQ(request->dgn, c.dgn);
        }
    }
}

TEST(MailslotProtocol, ACookedMessageIsTheWholeRecordAndRefusesOversizedData) {
    const Bytes message = qx::mailslot::EncodeCookedMessage(0x1FFB7, 0x44, Bytes{1, 2, 3});
    // The message is the cooked header followed only by the data, and payload() gives those data
    // back. Data one byte over kMaxDataLength gives an empty message, not a cut record.
    ASSERT_EQ(message.size(), qx::mailslot::kCookedHeader + 3);
    const auto record = qx::mailslot::DecodeCooked(message);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->dgn, 0x1FFB7u);
    EXPECT_EQ(record->source, 0x44);
    EXPECT_EQ(Bytes(record->payload().begin(), record->payload().end()), (Bytes{1, 2, 3}));
    EXPECT_TRUE(
        qx::mailslot::EncodeCookedMessage(0xEA00, 1, Bytes(qx::mailslot::kMaxDataLength + 1, 0))
            .empty());
}

TEST(MailslotProtocol, RegisterNameEndsAtTheFirstNulOrTheMessage) {
    // The name is read after the code byte up to the first NUL or the end, and a lone code gives
    // an empty name.
    EXPECT_EQ(qx::mailslot::DecodeRegisterName(Bytes{0xFF, 'A', 'B', 0, 'C'}), "AB");
    EXPECT_EQ(qx::mailslot::DecodeRegisterName(Bytes{0xFF, 'A', 'B'}), "AB");
    EXPECT_EQ(qx::mailslot::DecodeRegisterName(Bytes{0xFF}), "");
}

TEST(MailslotProtocol, ClientNamesThatMayBecomeSocketPaths) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Letters, digits, '.', '_' and '-' pass, up to kMaxClientNameLength characters. An empty
    // name, "." or "..", path separators, spaces, tabs and bytes above 0x7F fail.
    const Case cases[] = {
        {"KV2200TOOL042", true},
        {"PX3000759", true},
        {"KV2512", true},
        {"a.b_c-d", true},
        {std::string(qx::mailslot::kMaxClientNameLength, 'A'), true},
        {std::string(qx::mailslot::kMaxClientNameLength + 1, 'A'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\RVCManager", false},
        {"a/b", false},
        {"a b", false},
        {"tab\t", false},
        {"\xB0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qx::mailslot::IsValidClientName(c.name), c.valid);
    }
    // ClientSlotName puts the name under the local Windows mailslot path \\.\mailslot\RVC\.
    EXPECT_EQ(qx::mailslot::ClientSlotName("TELLMAR123"), "\\\\.\\mailslot\\RVC\\TELLMAR123");
}

}  // namespace
