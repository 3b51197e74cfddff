/*
 * Checks the J1939 identifier and DGN helpers in qx::j1939, and the checked identifier builder in
 * qx::rvc, against tables of known values. The identifiers cover packing priority, DGN and source
 * into 29 bits and reading each field back. The DGN rules cover PDU1/PDU2 classification,
 * destination bytes, format groups, claim, acknowledgement and request groups, and transport
 * packet counts. The data helpers read and write a three-byte DGN inside frame data, and strip an
 * adapter's flag bits from a 32-bit word. Each table-driven loop uses SCOPED_TRACE so a failing
 * row names its case.
 */
#include "rvc/j1939.h"
#include "rvc/numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// One row: the three fields and the identifier they must pack into. For example, 6 << 26 is
// 0x18000000, 0xEAFF << 8 is 0xEAFF00, and adding source 0xF9 gives 0x18EAFFF9.
struct IdCase {
    std::uint8_t priority;
    std::uint32_t dgn;
    std::uint8_t source;
    std::uint32_t id;
};

TEST(J1939, IdentifierPacksAndUnpacks) {
    const IdCase cases[] = {
        {6, 0xEAFF, 0xF9, 0x18EAFFF9},  {3, 0xFEF2, 0xF3, 0x0CFEF2F3},
        {6, 0x1FECA, 0x42, 0x19FECA42}, {7, 0x3FFFF, 0xFF, 0x1FFFFFFF},
        {0, 0x00000, 0x00, 0x00000000},
    };
    // Each row is checked both ways, so packing and unpacking must agree on where every field
    // lies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(qx::j1939::MakeId(c.priority, c.dgn, c.source), c.id);
        EXPECT_EQ(qx::rvc::MakeCheckedId(c.priority, c.dgn, c.source).id, c.id);
        // DgnOf keeps 17 bits, so the eighteenth DGN bit comes back only through ExtendedPageOf.
        // For example, 0x3FFFF reads back as DGN 0x1FFFF with extended page 1.
        EXPECT_EQ(qx::j1939::DgnOf(c.id), c.dgn & 0x1FFFF);
        EXPECT_EQ(qx::j1939::SourceOf(c.id), c.source);
        EXPECT_EQ(qx::j1939::PriorityOf(c.id), c.priority);
        EXPECT_EQ(qx::j1939::ExtendedPageOf(c.id), (c.dgn >> 17) & 1);
    }
}

// MakeCheckedId takes 32-bit fields, so values too wide for their field reach it and must be
// refused by name rather than cut down.
TEST(J1939, IdentifierFieldsAreCheckedNotMasked) {
    struct Case {
        std::uint32_t priority;
        std::uint32_t dgn;
        std::uint32_t source;
        const char* reason;  // empty: the identifier is made
    };
    // The single accepted row holds every field at its maximum, so the limits are inclusive.
    const Case cases[] = {
        {7, 0x3FFFF, 0xFF, ""},
        {8, 0x1FECA, 0x42, "priority 8 is above 7"},
        {255, 0x1FECA, 0x42, "priority 255 is above 7"},
        {6, 0x40000, 0x42, "DGN 40000 is above 3FFFF"},
        {6, 0xFFFFFFFF, 0x42, "DGN FFFFFFFF is above 3FFFF"},
        {6, 0x1FECA, 0x100, "source address 100 is above FF"},
    };
    for (const Case& c : cases) {
        const qx::rvc::CheckedId checked = qx::rvc::MakeCheckedId(c.priority, c.dgn, c.source);
        EXPECT_EQ(checked.reason, c.reason) << c.priority << " " << c.dgn << " " << c.source;
        // An identifier exists exactly when the reason is empty; a row never has both.
        EXPECT_EQ(checked.id.has_value(), *c.reason == '\0');
        if (checked) {
            // The narrowing casts lose nothing here, because a made identifier proves priority is
            // at most 7 and source at most 0xFF.
            EXPECT_EQ(*checked.id, qx::j1939::MakeId(static_cast<std::uint8_t>(c.priority), c.dgn,
                                                     static_cast<std::uint8_t>(c.source)));
        }
    }
    // The unchecked form is for fields known to fit; one that does not is
    // an error, never a masked identifier of some other frame.
    EXPECT_THROW(qx::j1939::MakeId(8, 0x1FECA, 0x42), std::out_of_range);
    // 0x40000 is one past the 18-bit DGN, so the unchecked form throws there as well as on
    // priority.
    EXPECT_THROW(qx::j1939::MakeId(6, 0x40000, 0x42), std::out_of_range);
}

// A format byte below 0xF0 makes the DGN PDU1, and its low byte is then a destination. For
// example, 0xEC42 goes to 0x42 and its group is 0xEC00, while 0xFEEB is broadcast. By these values
// PacketCount is the length divided by 7, rounded up: 14 gives 2, 15 gives 3, and 1785 (255 × 7)
// gives 255.
TEST(J1939, DestinationAndPackets) {
    EXPECT_TRUE(qx::j1939::IsDestinationSpecific(0xEC42));
    EXPECT_EQ(qx::j1939::DestinationOf(0xEC42), 0x42);
    EXPECT_FALSE(qx::j1939::IsDestinationSpecific(0xFEEB));
    EXPECT_TRUE(qx::j1939::IsDestinationSpecific(0x1EC00));
    EXPECT_EQ(qx::j1939::DgnGroupOf(0x0EF42), 0x0EF00u);
    EXPECT_EQ(qx::j1939::DgnGroupOf(0x1EC42), 0x1EC00u);
    EXPECT_EQ(qx::j1939::DgnGroupOf(0x1FFB7), 0x1FFB7u);
    EXPECT_EQ(qx::j1939::PacketCount(8), 2u);
    EXPECT_EQ(qx::j1939::PacketCount(9), 2u);
    EXPECT_EQ(qx::j1939::PacketCount(14), 2u);
    EXPECT_EQ(qx::j1939::PacketCount(15), 3u);
    EXPECT_EQ(qx::j1939::PacketCount(1785), 255u);
}

// What a frame is, by its DGN: the groups of PDU1 DGNs are on data page 0
// alone, whatever their destination.
TEST(J1939, WhatAFrameIs) {
    struct Case {
        std::uint32_t dgn;
        bool claim;
        bool ack;
        bool request;
        bool pdu1;
    };
    // The claim, acknowledgement and request groups (0xEE, 0xE8, 0xEA) count only on data page 0
    // without the extended page, whatever the low byte. 0x1EE00 and 0x3EE00 are therefore not
    // claims, though both are still PDU1.
    const Case cases[] = {
        {0xEE00, true, false, false, true},   {0xEEFF, true, false, false, true},
        {0xEE42, true, false, false, true},   {0x1EE00, false, false, false, true},
        {0x1EEFF, false, false, false, true}, {0xEDFF, false, false, false, true},
        {0xEF00, false, false, false, true},  {0xE800, false, true, false, true},
        {0xE8F9, false, true, false, true},   {0xE8FF, false, true, false, true},
        {0x1E8F9, false, false, false, true}, {0xE9F9, false, false, false, true},
        {0xEA00, false, false, true, true},   {0xEAFF, false, false, true, true},
        {0x1EAFF, false, false, false, true}, {0xEFFF, false, false, false, true},
        {0xF000, false, false, false, false}, {0x1F000, false, false, false, false},
        {0xFEEB, false, false, false, false}, {0x1FECA, false, false, false, false},
        {0x0000, false, false, false, true},  {0x3EE00, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dgn);
        EXPECT_EQ(qx::j1939::IsAddressClaim(c.dgn), c.claim);
        EXPECT_EQ(qx::j1939::IsAcknowledgement(c.dgn), c.ack);
        EXPECT_EQ(qx::j1939::IsRequest(c.dgn), c.request);
        EXPECT_EQ(qx::j1939::IsDestinationSpecific(c.dgn), c.pdu1);
    }
}

// The DGN a frame's data names in three bytes, and a request for the
// address claims (to one node or to all; only that DGN, whole).
TEST(J1939, DgnInTheData) {
    using Bytes = std::vector<std::uint8_t>;
    // DgnAt reads three bytes, least significant first, starting at `at`, and gives kNoDgn when
    // fewer than three bytes remain there. AsksForAddressClaim needs a page-0 request DGN and data
    // naming exactly 0xEE00, and bytes after those three do not matter. So 0xEEFF, 0x1EE00, a
    // page-1 request, or a claim frame carrying the same data all answer false.
    struct Case {
        std::uint32_t dgn;
        Bytes data;
        std::size_t at;
        std::uint32_t named;
        bool asks_claims;
    };
    // The acknowledgement rows name their DGN at offset 5. A 7-byte frame leaves only two bytes
    // there, so it names no DGN.
    const Case cases[] = {
        {0xEAFF, {0x00, 0xEE, 0x00}, 0, 0xEE00, true},
        {0xEA42, {0x00, 0xEE, 0x00, 0xFF, 0xFF}, 0, 0xEE00, true},
        {0x1EAFF, {0x00, 0xEE, 0x00}, 0, 0xEE00, false},
        {0xEAFF, {0xFF, 0xEE, 0x00}, 0, 0xEEFF, false},
        {0xEAFF, {0x00, 0xEE, 0x01}, 0, 0x1EE00, false},
        {0xEAFF, {0x00, 0xEE}, 0, qx::j1939::kNoDgn, false},
        {0xEAFF, {}, 0, qx::j1939::kNoDgn, false},
        {0xEAFF, {0xEB, 0xFE, 0x00}, 0, 0xFEEB, false},
        {0xEEFF, {0x00, 0xEE, 0x00}, 0, 0xEE00, false},
        {0xE8F9, {0x01, 0xFF, 0xFF, 0xFF, 0xF9, 0xCA, 0xFE, 0x01}, 5, 0x1FECA, false},
        {0xE8F9, {0x01, 0xFF, 0xFF, 0xFF, 0xF9, 0xCA, 0xFE}, 5, qx::j1939::kNoDgn, false},
        {0xE8F9, {0x01, 0xFF, 0xFF}, 5, qx::j1939::kNoDgn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.dgn << " " << c.data.size() << "@" << c.at);
        EXPECT_EQ(qx::j1939::DgnAt(c.data, c.at), c.named);
        EXPECT_EQ(qx::j1939::AsksForAddressClaim(c.dgn, c.data), c.asks_claims);
    }
}

// The identifier rules at their boundaries: PDU1/PDU2 at format 0xF0, the
// data page bit, the 18-bit DGN of an identifier and the 29-bit identifier.
TEST(J1939, RulesAtTheirBoundaries) {
    // One row per boundary DGN. `format` is the DGN's second byte, and `format_group` clears the
    // low byte and the extended-page bit (0x2FFFF gives 0x0FF00). `transport` holds only for 0xEB
    // and 0xEC on page 0 without the extended page. `recorded` drops the extended-page bit
    // (0x3EC42 gives 0x1EC42).
    struct Case {
        std::uint32_t dgn;
        std::uint8_t format;
        std::uint32_t format_group;
        bool transport;
        std::uint32_t to_42;  // AddressedTo(dgn, 0x42)
        std::uint32_t recorded;
    };
    // AddressedTo replaces the low byte only for PDU1: 0x0EFFF gives 0x0EF42, while 0x0F000 and
    // 0x1FFFF come back unchanged.
    const Case cases[] = {
        {0x0EFFF, 0xEF, 0x0EF00, false, 0x0EF42, 0x0EFFF},
        {0x0F000, 0xF0, 0x0F000, false, 0x0F000, 0x0F000},
        {0x1EFFF, 0xEF, 0x1EF00, false, 0x1EF42, 0x1EFFF},
        {0x1F000, 0xF0, 0x1F000, false, 0x1F000, 0x1F000},
        {0x0EC00, 0xEC, 0x0EC00, true, 0x0EC42, 0x0EC00},
        {0x0ECFF, 0xEC, 0x0EC00, true, 0x0EC42, 0x0ECFF},
        {0x0EB17, 0xEB, 0x0EB00, true, 0x0EB42, 0x0EB17},
        {0x1EC00, 0xEC, 0x1EC00, false, 0x1EC42, 0x1EC00},
        {0x1EBFF, 0xEB, 0x1EB00, false, 0x1EB42, 0x1EBFF},
        {0x0ED00, 0xED, 0x0ED00, false, 0x0ED42, 0x0ED00},
        {0x0EA00, 0xEA, 0x0EA00, false, 0x0EA42, 0x0EA00},
        {0x1FFFF, 0xFF, 0x1FF00, false, 0x1FFFF, 0x1FFFF},
        {0x2FFFF, 0xFF, 0x0FF00, false, 0x2FFFF, 0x0FFFF},
        {0x3FFFF, 0xFF, 0x1FF00, false, 0x3FFFF, 0x1FFFF},
        {0x3EC42, 0xEC, 0x1EC00, false, 0x1EC42, 0x1EC42},
        {0x00000, 0x00, 0x00000, false, 0x00042, 0x00000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dgn);
        EXPECT_EQ(qx::j1939::PduFormatOf(c.dgn), c.format);
        EXPECT_EQ(qx::j1939::FormatGroupOf(c.dgn), c.format_group);
        EXPECT_EQ(qx::j1939::IsTransport(c.dgn), c.transport);
        EXPECT_EQ(qx::j1939::AddressedTo(c.dgn, 0x42), c.to_42);
        EXPECT_EQ(qx::j1939::RecordedDgn(c.dgn), c.recorded);
        EXPECT_EQ(qx::j1939::IsDestinationSpecific(c.dgn),
                  c.format < qx::j1939::kFirstBroadcastFormat);
    }
    // The identifier carries an 18-bit DGN, while the other helpers work with 17 bits, so the two
    // limits differ by the extended-page bit.
    EXPECT_EQ(qx::j1939::kMaxIdDgn, 0x3FFFFu);
    EXPECT_EQ(qx::j1939::kMaxDgn, 0x1FFFFu);
    EXPECT_EQ(qx::j1939::kMaxIdentifier, 0x1FFFFFFFu);
    EXPECT_EQ(qx::j1939::kFirstBroadcastFormat, 0xF0);
    EXPECT_EQ(qx::j1939::kProprietaryFormat, 0xEF);
    // The largest 18-bit DGN packs, and one more throws.
    EXPECT_NO_THROW(qx::j1939::MakeId(7, 0x3FFFF, 0xFF));
    EXPECT_THROW(qx::j1939::MakeId(7, 0x40000, 0xFF), std::out_of_range);

    // An adapter's word: flags above the 29 bits are not the identifier's.
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {0x1FFFFFFF, 0x1FFFFFFF}, {0x20000000, 0x00000000}, {0xFFFFFFFF, 0x1FFFFFFF},
        {0x98EAFFF9, 0x18EAFFF9}, {0x00000000, 0x00000000},
    };
    // IdentifierIn keeps the low 29 bits. For example, 0x98EAFFF9 loses its top flag bit to give
    // 0x18EAFFF9, and 0x20000000 becomes zero.
    for (const auto& [word, id] : words) {
        EXPECT_EQ(qx::j1939::IdentifierIn(word), id) << std::hex << word;
    }
}

// A DGN written in three bytes reads back as written, least significant
// first, and nothing is written where it does not fit.
TEST(J1939, DgnWrittenInTheData) {
    // One row: a DGN, its offset, and the whole 8-byte buffer expected after PutDgn writes it over
    // 0xFF filler.
    struct Case {
        std::uint32_t dgn;
        std::size_t at;
        std::array<std::uint8_t, 8> data;
    };
    // The rows show the three-byte little-endian layout. For example, 0x3FFFF at offset 2 writes
    // FF FF 03, and zero at offset 1 writes three zero bytes, leaving the 0xFF filler around it.
    const Case cases[] = {
        {0x0EE00, 0, {0x00, 0xEE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x1FECA, 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xCA, 0xFE, 0x01}},
        {0x3FFFF, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0xFF}},
        {0x00000, 1, {0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dgn << "@" << c.at);
        std::array<std::uint8_t, 8> data;
        // Filling with 0xFF lets the comparison show that bytes outside the three written ones are
        // left alone.
        data.fill(0xFF);
        qx::j1939::PutDgn(data, c.at, c.dgn);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(qx::j1939::DgnAt(data, c.at), c.dgn);
    }
    std::array<std::uint8_t, 8> data;
    data.fill(0xFF);
    // Offset 6 of an 8-byte buffer leaves two bytes, and a 2-byte span at 0 does too. A DGN of
    // 0x1000000 needs a fourth byte. All three throw.
    EXPECT_THROW(qx::j1939::PutDgn(data, 6, 0x1FECA), std::out_of_range);
    EXPECT_THROW(qx::j1939::PutDgn(std::span<std::uint8_t>(data).first(2), 0, 0x1FECA),
                 std::out_of_range);
    EXPECT_THROW(qx::j1939::PutDgn(data, 0, 0x1000000), std::out_of_range);
    // None of the three failed writes changed a byte, so PutDgn checks before it writes.
    EXPECT_EQ(data, (std::array<std::uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
