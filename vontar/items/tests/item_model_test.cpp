/*
 * Checks the PX300 report items against a FakeHost that records every hub write, status, log and
 * message box. Each test builds items on the fixture's context, then drives them through decoding,
 * change requests, sends or respecification. It then checks both the item's state and what the
 * fake recorded. Frames are eight bytes whose first byte carries the instance the item listens
 * for.
 */
#include <gtest/gtest.h>

#include "rvc/mailslot_protocol.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::FakeHost;
using testing::Hex;

class ItemModel : public ::testing::Test {
  protected:
    // The target is set before any item exists because items read it while parsing their specs.
    // Attaching points the context's hub, status, boxes and asker at the fake, so every write
    // lands in host.written.
    void SetUp() override {
        context.targetAddress = 0x80;
        host.Attach(context);
    }
    VontarContext context;
    FakeHost host;
};

TEST_F(ItemModel, NamesAndLabels) {
    ReportByte item(context, "abc", "%3.0f", "", "1FFE2:00 [B3]", 1, 0, 8);
    EXPECT_EQ(item.PaddedName(), "abc  ");
    EXPECT_EQ(item.GetLabel(), "abc");

    ReportByte other(context, "abc", "%3.0f", "", "1FFE2:00 [B3]", 1, 0, 8);
    other.SetLabel("Nice");
    EXPECT_EQ(other.LabelText(false), "Nice");
    // Asking for the spaced form prefixes one blank to the set label.
    EXPECT_EQ(other.LabelText(true), " Nice");
}

TEST_F(ItemModel, FlagTextsDefaultWhenEmpty) {
    ReportFlag plain(context, "f", "", "0EFF9:10 [F81]", "", "", 8);
    EXPECT_EQ(plain.OnText(), "On");
    EXPECT_EQ(plain.OffText(), "Off");
    ReportFlag yes(context, "f", "", "0EFF9:10 [F81]", "Yes", "No", 8);
    EXPECT_EQ(yes.OnText(), "Yes");
    // Respecifying with empty on/off texts restores the defaults rather than keeping "Yes" and
    // "No".
    yes.Respecify("", "0EFF9:10 [F81]", "", "", 8);
    EXPECT_EQ(yes.OnText(), "On");
    EXPECT_EQ(yes.OffText(), "Off");
}

// Each call clears the written list but not the logs, so the log count grows across calls. Twenty
// characters go as four chunks because 20/6 rounds up to 4. A non-numeric length sends nothing and
// logs nothing. Forty is clamped to six chunks and logs one line.
TEST_F(ItemModel, StringLengthIsReadAndClamped) {
    // The length is sent whole, in chunks of six characters.
    auto chunksSent = [&](const char* length) {
        ReportString text(context, "s", length, "1FFFF 01 1", "1FFFF:01 [B1]");
        host.written.clear();
        text.SetPendingText("x");
        text.SendPending();
        return host.written.size();
    };
    EXPECT_EQ(chunksSent("20"), 4u);
    EXPECT_EQ(chunksSent("abc"), 0u);
    EXPECT_TRUE(host.logs.empty());
    EXPECT_EQ(chunksSent("40"), 6u);
    EXPECT_EQ(host.logs.size(), 1u);
}

TEST_F(ItemModel, ActionKeepsItsBytesAndNeverDecodes) {
    ReportAction action(context, "go", 0x1FEDB, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(Hex(action.CommandData()), "01 02 03 04 05 06 07 08");
    EXPECT_EQ(action.MonitorDgn(), 0u);
    action.Configure();
    ASSERT_EQ(host.written.size(), 1u);
    // The eight command bytes end the hub message unchanged.
    EXPECT_EQ(Hex(host.written[0]), "01 F9 DB FE 01 00 06 08 00 01 02 03 04 05 06 07 08");
    EXPECT_FALSE(action.WritesCloneBlock());
}

TEST_F(ItemModel, ReadOnlyItemKeepsNoCommandAndRefusesConfigure) {
    ReportByte item(context, "ro", "%3.0f", "", "1FFE2:00 [B3]", 1, 0, 8);
    // Without a command spec the DGN and every data byte read as all ones.
    EXPECT_EQ(item.CommandDgn(), 0xFFFFFFFFu);
    EXPECT_EQ(Hex(item.CommandData()), "FF FF FF FF FF FF FF FF");
    item.Configure();
    EXPECT_EQ(host.boxes, (std::vector<std::string>{"Change Setting: No Configuration Available"}));
    EXPECT_TRUE(host.written.empty());
}

TEST_F(ItemModel, FixedCopiesRuleMatchingDecodingAndCommands) {
    ReportWord item(context, "sp", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 1, 0, 8);

    // A page re-targets the item to instance 3 without parsing: it must then
    // listen to and command instance 3, not the 0 of its parsed specs.
    item.RetargetFixed("1FEF9 03 FF 4", "1FFE2:03 [W4]", 0x03);
    // Only the first byte, the instance, differs between these two frames.
    const std::uint8_t instance0[8] = {0x00, 0x05, 0xFF, 10, 0, 0xFF, 0xFF, 0xFF};
    const std::uint8_t instance3[8] = {0x03, 0x05, 0xFF, 20, 0, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(item.MatchesInstance(instance0));
    EXPECT_TRUE(item.MatchesInstance(instance3));
    item.DecodeFrame(instance3);
    EXPECT_EQ(item.ValueText(), " 20");

    // 300 is 0x012C, so it goes into bytes 3 and 4 low byte first, as 2C 01, with instance 03 in
    // byte 0.
    ASSERT_EQ(item.RequestChange("300"), ChangeResult::kSent);
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(Hex(host.written[0]), "01 F9 F9 FE 01 00 06 08 00 03 FF FF 2C 01 FF FF FF");
}

TEST_F(ItemModel, RespecifyKeepsAStagedValueUnlessTheTargetMoves) {
    ReportByte item(context, "ch", "%3.0f %%", "1FEDB 05 FF 3", "1FEDA:05 [B3]", 0.5f, 0, 8);
    item.SetPendingText("40");
    // Identical specs keep the staged text, and a new scale or format alone keeps it too. Moving
    // to instance 06 clears it.
    item.Respecify("%3.0f %%", "1FEDB 05 FF 3", "1FEDA:05 [B3]", 0.5f, 0, 8);
    EXPECT_EQ(item.PendingText(), "40");
    item.Respecify("%3.0f s", "1FEDB 05 FF 3", "1FEDA:05 [B3]", 1.0f, 0, 8);
    EXPECT_EQ(item.PendingText(), "40");
    EXPECT_EQ(item.Scale(), 1.0f);
    item.Respecify("%3.0f s", "1FEDB 06 FF 3", "1FEDA:06 [B3]", 1.0f, 0, 8);
    EXPECT_EQ(item.PendingText(), "");
}

TEST_F(ItemModel, AValueReadFromOneInstanceIsNotKeptForAnother) {
    const std::uint8_t level[8] = {0x05, 0xFF, 80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ReportByte item(context, "ch", "%3.0f %%", "1FEDB 05 FF 3", "1FEDA:05 [B3]", 0.5f, 0, 8);
    item.DecodeFrame(level);
    ASSERT_EQ(item.ValueText(), "40.0 %");
    item.Respecify("%3.0f s", "1FEDB 05 FF 3", "1FEDA:05 [B3]", 1.0f, 0, 8);
    EXPECT_TRUE(item.HasValue()) << "same instance, other meaning: the byte stays";
    item.Respecify("%3.0f s", "1FEDB 06 FF 3", "1FEDA:06 [B3]", 1.0f, 0, 8);
    EXPECT_FALSE(item.HasValue());

    // FF in the monitor spec accepts any instance, so the frame from instance 0x11 is decoded.
    // Retargeting to 0x0B then drops that value.
    ReportWord point(context, "sp", "%3.0f", "1FEF9 FF FF 4", "1FFE2:FF [W4]", 1, 0, 8);
    const std::uint8_t status[8] = {0x11, 0xF2, 0xFF, 20, 0, 0xFF, 0xFF, 0xFF};
    point.DecodeFrame(status);
    point.RetargetFixed("1FEF9 0B FF 4", "1FFE2:0B [W4]", 0x0B);
    EXPECT_FALSE(point.HasValue());
    point.DecodeFrame(std::array<std::uint8_t, 8>{0x0B, 0xF2, 0xFF, 30, 0, 0xFF, 0xFF, 0xFF});
    // Retargeting to the instance the value already came from keeps it, and 30 reads from byte 3
    // with byte 4 as zero.
    point.RetargetFixed("1FEF9 0B FF 4", "1FFE2:0B [W4]", 0x0B);
    EXPECT_EQ(point.ValueText(), " 30");
}

TEST_F(ItemModel, WritableOnlyWithACommandTheHubSends) {
    ReportByte fan(context, "fan", "%3.0f", "", "1FFE2:00 [B3]", 1, 0, 8);
    // The item was built with no command, so the command text given by retargeting does not make
    // it writable. Configure shows one box and writes nothing.
    fan.RetargetFixed("1FEF9 02 FF 3", "1FFE2:02 [B3]", 2);
    EXPECT_FALSE(fan.IsWritable());
    EXPECT_EQ(fan.RequestChange("3"), ChangeResult::kNotWritable);
    fan.Configure();
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.written.empty());
}

TEST_F(ItemModel, NoTargetSendsNothing) {
    // With no target, neither a change request nor an explicit send reaches the hub.
    context.targetAddress = kNoTarget;
    ReportByte item(context, "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    item.RequestChange("7");
    item.SendPending();
    EXPECT_TRUE(host.written.empty());
}

TEST_F(ItemModel, DispatchReachesEveryMatchingItem) {
    context.Add(std::make_unique<ReportByte>(context, "a", "%3.0f", "", "0EFF9:1C [B2]", 1, 0, 8));
    context.Add(std::make_unique<ReportByte>(context, "b", "%3.0f", "", "0EFF9:1C [B2]", 1, 0, 8));
    context.Add(std::make_unique<ReportByte>(context, "c", "%3.0f", "", "0EFF9:1D [B2]", 1, 0, 8));
    const std::uint8_t data[8] = {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Items a and b both listen to DGN 0xEFF9 instance 1C and take 7 from byte 1. Item c waits for
    // 1D and stays "N/A". An unknown name finds nullptr.
    DispatchFrame(context, 0xEFF9, data);
    EXPECT_EQ(context.Find("a")->ValueText(), "  7");
    EXPECT_EQ(context.Find("b")->ValueText(), "  7");
    EXPECT_EQ(context.Find("c")->ValueText(), "N/A");
    EXPECT_EQ(context.Find("d"), nullptr);
}

}  // namespace
}  // namespace qx::vontar
