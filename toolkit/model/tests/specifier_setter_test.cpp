/*
 * Tests how Specifiers decide whether a received record belongs to an item, and how Setters build
 * a write frame's eight data bytes from a value buffer placed over their PacketPlan's bytes.
 * Matching is checked against the source address, the DGN and any set instance bytes. Setters are
 * checked for their byte images, out-of-frame placements, the pending state of a write, and the
 * definition lines each writes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model_fixture.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

class SpecifierTest : public ::testing::Test {
  protected:
    ModelGlobals g;
};

TEST_F(SpecifierTest, MatchingRules) {
    const DgnRef dgn = ResolveDgnRef(g.target_record, 0x1FFB7);
    Specifier anyOnBroadcast(&g.broadcast_record);
    Specifier fromTarget(&g.target_record);
    SpecByDGN dgnOnTarget(&g.target_record, dgn);
    SpecByDGN dgnOnBroadcast(&g.broadcast_record, dgn);
    SpecByInstance instance(&g.broadcast_record, dgn, {Fixed(3), nullptr, Fixed(1)}, {}, 0);
    SpecByPlan plan(&g.target_record,
                    std::make_unique<PacketPlan>(dgn, std::vector<ByteRef>{Fixed(3)}));

    // The second argument is the source: 0x42 is the target and 0x43 another node. ack does not
    // read as a frame record.
    const auto own = CookedRecord(0x1FFB7, 0x42, {3, 9, 1});
    const auto other = CookedRecord(0x1FFB7, 0x43, {3, 9, 1});
    const auto raw = RawRecord(0x1FFB7, 0x42, {3, 0, 1});
    const auto wrongDgn = CookedRecord(0x1FFB6, 0x42, {3, 9, 1});
    const auto wrongInstance = CookedRecord(0x1FFB7, 0x42, {3, 9, 2});
    const std::vector<std::uint8_t> ack = {0x80, 0x42};

    struct Case {
        const char* name;
        const Specifier& spec;
        const std::vector<std::uint8_t>& record;
        bool matches;
    };
    // A Specifier on the broadcast record accepts anything, even a non-frame; on the target record
    // the source must be 0x42. SpecByDGN on the target checks source and DGN, but on broadcast
    // only the DGN. SpecByInstance checks only its set bytes, here bytes 0 and 2.
    const Case cases[] = {
        {"default matches anything", anyOnBroadcast, ack, true},
        {"default matches other source", anyOnBroadcast, other, true},
        {"target spec: own source", fromTarget, own, true},
        {"target spec: other source", fromTarget, other, false},
        {"target spec: not a frame", fromTarget, ack, false},
        {"dgn on target: own", dgnOnTarget, own, true},
        {"dgn on target: other source", dgnOnTarget, other, false},
        {"dgn on broadcast: other source", dgnOnBroadcast, other, true},
        {"dgn: wrong dgn", dgnOnTarget, wrongDgn, false},
        {"dgn: raw record", dgnOnTarget, raw, true},
        {"instance: byte 1 free", instance, raw, true},
        {"instance: byte 2 differs", instance, wrongInstance, false},
        {"plan: own", plan, own, true},
        {"plan: other source", plan, other, false},
        {"plan: wrong dgn", plan, wrongDgn, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spec.Matches(FrameRecord(c.record)), c.matches) << c.name;
    }
}

TEST_F(SpecifierTest, InstanceTextsAndDefinitionLines) {
    const std::int32_t param = 4;
    const DgnRef dgn = ResolveDgnRef(g.target_record, 0x1FFB7);
    SpecByInstance spec(&g.target_record, dgn, {Fixed(3), nullptr, &g.target_record.address},
                        {&param}, 0);
    EXPECT_EQ(spec.GetInstance(), 3);
    // Byte 0 is the instance, padded to three places.
    EXPECT_EQ(spec.InstanceSuffix(), " [  3]");
    // Byte 1 has no reference and reads 00. Byte 2 is the target address 0x42, which shows as 66.
    EXPECT_EQ(spec.InstanceText(), ":03:00:66");
    // In the match line, the $4 parameter replaces Fixed(3) at byte 0, and the address byte stays
    // ##.
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { spec.WriteDefinition(s); }),
              "SpecMask|00.FFFFF:FF.00.FF.00.00.00.00.00\n"
              "SpecMatch|00.1FFB7:$4.00.##.00.00.00.00.00\n");

    EXPECT_EQ(
        DefinitionOf([&](DefinitionStream& s) { Specifier(&g.target_record).WriteDefinition(s); }),
        "SpecMask|FF.00000:00.00.00.00.00.00.00.00\n"
        "SpecMatch|##.00000:00.00.00.00.00.00.00.00\n");
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) {
                  SpecByDGN(&g.target_record, &g.target_record.dgn_17e).WriteDefinition(s);
              }),
              "SpecMask|00.FFFFF:00.00.00.00.00.00.00.00\n"
              "SpecMatch|00.17E##:00.00.00.00.00.00.00.00\n");
    SpecByPlan plan(&g.target_record,
                    std::make_unique<PacketPlan>(dgn, std::vector<ByteRef>{Fixed(3)}));
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { plan.WriteDefinition(s); }),
              "SpecMask|00.FFFFF:FF:00:00:00:00:00:00:00\n"
              "SpecMatch|00.1FFB7:03:00:00:00:00:00:00:00\n");
}

// Every setter plan here sits on the target record's 17E DGN, so its frames carry DGN 0x17E42.
std::unique_ptr<PacketPlan> Plan(const ModelGlobals& g, std::vector<ByteRef> bytes = {}) {
    return std::make_unique<PacketPlan>(&g.target_record.dgn_17e, std::move(bytes));
}

std::vector<std::uint8_t> Data(const Setter& setter) {
    return setter.BuildFrame().data;
}

TEST_F(SpecifierTest, SetterByteImages) {
    // Byte 0 comes from the plan's Fixed(7) and byte 1 from the value.
    SetByte byte(1, Plan(g, {Fixed(7)}));
    byte.value()[0] = 0x33;
    SetBits bits(2, 4, 2, Plan(g));
    SetWord word(6, Plan(g));
    word.value()[0] = 0x34;
    word.value()[1] = 0x12;
    Set3Byte three(0, Plan(g));
    three.value()[0] = 1, three.value()[1] = 2, three.value()[2] = 3, three.value()[3] = 4;
    SetUint uint(4, Plan(g));
    uint.value()[0] = 0xA, uint.value()[3] = 0xD;
    Set6Byte six(2, Plan(g));
    for (int i = 0; i < 8; ++i)
        six.value()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);

    using V = std::vector<std::uint8_t>;
    EXPECT_EQ(Data(byte), (V{0x07, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    bits.value()[0] = 1;
    // Clearing bits 4-5 of 0xFF gives 0xCF; OR-ing in 1 << 4 = 0x10 gives 0xDF.
    EXPECT_EQ(Data(bits), (V{0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    bits.value()[0] = 3;
    EXPECT_EQ(Data(bits)[2], 0xFF);
    EXPECT_EQ(Data(word), (V{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12}));
    // Only three of the four buffer bytes are written.
    EXPECT_EQ(Data(three), (V{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Buffer bytes 0-3 go to frame bytes 4-7 in order. Buffer bytes 1 and 2 were never set and
    // come out 0.
    EXPECT_EQ(Data(uint), (V{0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0, 0, 0x0D}));
    // A 40-bit value: its five bytes, never the buffer's padding after them.
    EXPECT_EQ(Data(six), (V{0xFF, 0xFF, 1, 2, 3, 4, 5, 0xFF}));
    Set6Byte at3(3, Plan(g));
    // Five bytes starting at 3 end at byte 7, so the placement fits and nothing is logged.
    EXPECT_EQ(Data(at3).size(), 8u);
    EXPECT_TRUE(g.Logged().empty());

    const HeldFrame frame = byte.BuildFrame();
    EXPECT_EQ(frame.source, 249) << "from the own address";
    EXPECT_EQ(frame.dgn, 0x17E42u);
    EXPECT_EQ(frame.priority, 6);
    EXPECT_FALSE(frame.housekeeping);

    Setter none;
    // With no plan bytes and no value, all eight bytes stay 0xFF.
    EXPECT_EQ(Data(none), (V(8, 0xFF)));
    EXPECT_EQ(none.IsWriter(), 0);
    EXPECT_EQ(byte.IsWriter(), 1);
}

TEST_F(SpecifierTest, BitSetterNeverSpillsIntoNeighbouringBits) {
    SetBits bits(0, 2, 2, Plan(g));
    bits.value()[0] = 0x0F;  // wider than the field
    // The value is cut to the field's two bits: 0x0F & 3 = 3, which sets bits 2-3 of 0xFF.
    EXPECT_EQ(Data(bits)[0], 0xFF);
    EXPECT_EQ(Data(bits)[0] & 0xF3, 0xF3);
    // 0x05 & 3 = 1, and 0xF3 | 1 << 2 = 0xF7.
    bits.value()[0] = 0x05;
    EXPECT_EQ(Data(bits)[0], 0xF7) << "only the field's two bits change";
}

TEST_F(SpecifierTest, PlacementsPastTheFrameAreLoggedAndNotWritten) {
    SetWord word(7, Plan(g));
    word.value()[0] = 0x12;
    word.value()[1] = 0x34;
    SetBits bits(1, 8, 2, Plan(g));
    bits.value()[0] = 1;
    SetUint uint(-1, Plan(g));
    // A word at 7 needs byte 8, a bit field at position 8 lies past its byte, and byte -1 lies
    // before the frame. Each leaves all eight bytes at 0xFF.
    EXPECT_EQ(Data(word), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(Data(bits), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(Data(uint), std::vector<std::uint8_t>(8, 0xFF));
    // There is one logged line per bad placement; a word at 6 ends at byte 7 and adds none.
    EXPECT_EQ(g.Logged().size(), 3u);
    SetWord fits(6, Plan(g));
    EXPECT_EQ(g.Logged().size(), 3u);
}

// A field that starts in its byte but runs past it writes the bits that lie
// in the byte: (byte AND clear mask) OR (value << position), kept to 8 bits.
TEST_F(SpecifierTest, BitFieldRunningPastItsByteWritesItsBitsInTheByte) {
    struct Case {
        int position, count;
        std::uint8_t value, byte;
    };
    // With position 6 and three bits, the clear mask keeps bits 0-5 (0x3F). Value 1 << 6 = 0x40
    // gives 0x7F, and 2 << 6 = 0x80 gives 0xBF.
    for (const Case& c : {Case{6, 3, 1, 0x7F}, Case{6, 3, 0, 0x3F}, Case{6, 3, 2, 0xBF},
                          Case{7, 2, 0, 0x7F}, Case{7, 2, 1, 0xFF}}) {
        SetBits bits(2, c.position, c.count, Plan(g));
        bits.value()[0] = c.value;
        EXPECT_EQ(Data(bits)[2], c.byte) << c.position << "/" << c.count << " = " << int(c.value);
    }
    EXPECT_TRUE(g.Logged().empty());
}

// A write stays pending until the module reports the very value: one off
// is another value.
TEST_F(SpecifierTest, PendingUntilTheValueComesBackExactly) {
    SetByte byte(0, Plan(g));
    byte.value()[0] = 10;
    const std::uint8_t far[] = {13};
    const std::uint8_t near[] = {11};
    const std::uint8_t same[] = {10};
    // CheckPending returns true only while the write is pending and the reported bytes differ from
    // the value. An equal report returns false and clears pending.
    EXPECT_FALSE(byte.CheckPending(same)) << "not pending yet";
    byte.SetPending(true);
    EXPECT_TRUE(byte.CheckPending(far));
    EXPECT_TRUE(byte.CheckPending(near));
    EXPECT_TRUE(byte.pending());
    EXPECT_FALSE(byte.CheckPending(same));
    EXPECT_FALSE(byte.pending());
    byte.SetPending(true);
    // SetPending(false) returns whether the write was pending before.
    EXPECT_TRUE(byte.SetPending(false));
    EXPECT_FALSE(byte.SetPending(false));

    SetWord word(0, Plan(g));
    word.value()[0] = 0x00;
    word.value()[1] = 0x01;  // 256
    word.SetPending(true);
    const std::uint8_t w255[] = {0xFF, 0x00};
    const std::uint8_t w256[] = {0x00, 0x01};
    // The whole two-byte value is compared, low byte first, so 0x00FF is not 0x0100.
    EXPECT_TRUE(word.CheckPending(w255));
    EXPECT_FALSE(word.CheckPending(w256));

    SetUint uint(0, Plan(g));
    uint.value()[0] = 5;
    uint.SetPending(true);
    const std::uint8_t u6[] = {6, 0, 0, 0};
    EXPECT_TRUE(uint.CheckPending(u6));

    SetString36Char text(Plan(g));
    std::memcpy(text.value().data(), "ABC", 4);
    text.SetPending(true);
    std::uint8_t back[37] = {'A', 'B', 'C', 0, 'x'};
    // The 'x' after the terminator does not keep the text pending.
    EXPECT_FALSE(text.CheckPending(back));
}

TEST_F(SpecifierTest, SetterDefinitionLines) {
    SetFlag flag(3, 4, Plan(g, {&g.target_record.address}));
    // SetFlag writes itself as SetBits with location 3,4,2. SetPrep is the plan text, with the
    // address byte as ##.
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { flag.WriteDefinition(s); }),
              "SetType|SetBits\nSetPrep|17E##:##:FF:FF:FF:FF:FF:FF:FF\nSetLocation|3,4,2\n");
    SetWord word(2, Plan(g));
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { word.WriteDefinition(s); }),
              "SetType|SetWord\nSetPrep|17E##:FF:FF:FF:FF:FF:FF:FF:FF\nSetLocation|2\n");
    Setter base;
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { base.WriteDefinition(s); }),
              "SetType|Setter\nSetPrep|00000:FF:FF:FF:FF:FF:FF:FF:FF\nSetLocation|0\n");
    SetString36Char text(Plan(g));
    // SetString36Char writes no SetLocation line.
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { text.WriteDefinition(s); }),
              "SetType|SetString36Char\nSetPrep|17E##:FF:FF:FF:FF:FF:FF:FF:FF\n");
}

}  // namespace

}  // namespace qx::toolkit
