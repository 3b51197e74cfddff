/*
 * Tests PacketPlan, which pairs a DGN reference with one reference per byte. It covers the plan,
 * mask and match texts, how DGN references resolve and print, how a plan fills a frame, how it
 * matches a received record, and how it moves to another target record. Fixed values show in hex,
 * the target address as ##, own DGN cells as $$, and a parameter as $ followed by its value. Unset
 * bytes are FF in the plan text and 00 in the mask and match texts.
 */
#include "toolkit/model/packet_plan.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace qx::toolkit {

namespace {

class PacketPlanTest : public ::testing::Test {
  protected:
    ModelGlobals g;
};

TEST_F(PacketPlanTest, TextsOfTheTargetPlan) {
    PacketPlan plan(&g.target_record.dgn_0ef, {&g.target_record.address, Fixed(0x01), nullptr});
    // The bytes after the three given ones are padded out to eight unset bytes.
    EXPECT_EQ(plan.PlanText(), "0EF##:##:01:FF:FF:FF:FF:FF:FF");
    EXPECT_EQ(plan.MaskText(), "FFFFF:FF:FF:00:00:00:00:00:00");
    EXPECT_EQ(plan.MatchText(), "0EF##:##:01:00:00:00:00:00:00");
}

TEST_F(PacketPlanTest, TextsWithoutDgnParametersAndOtherRecords) {
    const std::int32_t param = 7;
    PacketPlan bare(nullptr, {});
    EXPECT_EQ(bare.PlanText(), "00000:FF:FF:FF:FF:FF:FF:FF:FF");
    // Without a DGN, MaskText leads with an FF. field and MatchText with 00.; MaskText(true)
    // leaves that field out.
    EXPECT_EQ(bare.MaskText(), "FF.00000:00:00:00:00:00:00:00:00");
    EXPECT_EQ(bare.MaskText(true), "00000:00:00:00:00:00:00:00:00");
    EXPECT_EQ(bare.MatchText(), "00.00000:00:00:00:00:00:00:00:00");

    PacketPlan params(&g.broadcast_record.dgn_0ef, {Fixed(3), Fixed(4)}, {&param});
    // The parameter list covers byte 0, so Fixed(3) there shows as $7. The broadcast record's DGN
    // carries its address, FF.
    EXPECT_EQ(params.PlanText(), "0EFFF:$7:04:FF:FF:FF:FF:FF:FF");

    EXPECT_EQ(DgnRefText(&kOwnDgn17B), "17B$$");
    EXPECT_EQ(DgnRefText(&g.target_record.dgn_0ea), "0EA##");
    EXPECT_EQ(ByteRefText(&g.broadcast_record.address), "FF");
}

TEST_F(PacketPlanTest, ResolveDgnRef) {
    EXPECT_EQ(ResolveDgnRef(g.target_record, 0x0EF42), &g.target_record.dgn_0ef);
    EXPECT_EQ(ResolveDgnRef(g.target_record, 0x17B05), &g.target_record.dgn_17b);
    EXPECT_EQ(ResolveDgnRef(g.broadcast_record, 0x0EA00), &g.broadcast_record.dgn_0ea);
    // A low byte of F9 resolves to the shared own cell rather than a record field, while 0x17B05
    // still maps to the target record's 17B field.
    EXPECT_EQ(ResolveDgnRef(g.target_record, 0x0EFF9), &kOwnDgn0EF);
    const DgnRef own = ResolveDgnRef(g.target_record, 0x1FFB7);
    EXPECT_EQ(*own, 0x1FFB7u);
    EXPECT_EQ(DgnRefText(own), "1FFB7");
    EXPECT_EQ(ResolveDgnRef(g.broadcast_record, 0x1FFB7), own)
        << "cells of their own are shared per value";
}

TEST_F(PacketPlanTest, CopyToFrameAndPacketLength) {
    std::vector<ByteRef> nine(9, nullptr);
    nine[0] = Fixed(0x11);
    PacketPlan plan(&g.target_record.dgn_17f, nine);
    EXPECT_EQ(plan.PacketLength(), 9);
    HeldFrame frame{.data = std::vector<std::uint8_t>(9, 0xAA), .source = std::nullopt};
    plan.CopyToFrame(frame);
    // The DGN takes the record's address: 0x17F00 plus 0x42.
    EXPECT_EQ(frame.dgn, 0x17F42u);
    EXPECT_EQ(frame.data[0], 0x11);
    EXPECT_EQ(frame.data[1], 0xAA) << "bytes 0-7 without a reference keep what was there";
    EXPECT_EQ(frame.data[8], 0xFF) << "byte 8 without a reference becomes 0xFF";
}

TEST_F(PacketPlanTest, MatchesDgnAndSetBytesOnly) {
    const auto record = CookedRecord(0x1FFB7, 1, {3, 9, 1});
    const FrameRecord frame(record);
    const DgnRef dgn = ResolveDgnRef(g.target_record, 0x1FFB7);
    EXPECT_TRUE(PacketPlan(dgn, {}).Matches(0x1FFB7, frame));
    EXPECT_TRUE(PacketPlan(nullptr, {}).Matches(0x12345, frame));
    EXPECT_TRUE(PacketPlan(dgn, {Fixed(3), nullptr, Fixed(1)}).Matches(0x1FFB7, frame));
    EXPECT_FALSE(PacketPlan(dgn, {Fixed(4)}).Matches(0x1FFB7, frame));
    EXPECT_FALSE(PacketPlan(dgn, {}).Matches(0x1FFB6, frame));
    // Bytes past the record read as 0xFF.
    EXPECT_TRUE(PacketPlan(dgn, {nullptr, nullptr, nullptr, Fixed(0xFF)}).Matches(0x1FFB7, frame));
}

TEST_F(PacketPlanTest, RetargetMovesOnlyRecordDgns) {
    TargetRecord other(0x10);
    PacketPlan onRecord(&kOwnDgn0EF, {});
    // kOwnDgn0EF moves to the other record's 0EF field. A cell made by ResolveDgnRef for a value
    // stays as it is, and so does a null reference.
    onRecord.Retarget(other);
    EXPECT_EQ(onRecord.dgn_ref(), &other.dgn_0ef);
    const DgnRef own = ResolveDgnRef(g.target_record, 0x1FEDA);
    PacketPlan elsewhere(own, {});
    elsewhere.Retarget(other);
    EXPECT_EQ(elsewhere.dgn_ref(), own);
    PacketPlan none;
    none.Retarget(other);
    EXPECT_EQ(none.dgn_ref(), nullptr);
}

TEST_F(PacketPlanTest, AddBytePointerAppendsOrReplacesTheFirst) {
    PacketPlan plan;
    plan.AddBytePointer(Fixed(1), true);
    plan.AddBytePointer(Fixed(2), false);
    plan.AddBytePointer(Fixed(3), true);
    // true replaces byte 0 when there is one and appends otherwise; false appends. The list goes
    // [1], then [1,2], then [3,2].
    ASSERT_EQ(plan.bytes().size(), 2u);
    EXPECT_EQ(*plan.bytes()[0], 3);
    EXPECT_EQ(*plan.bytes()[1], 2);
}

}  // namespace

}  // namespace qx::toolkit
