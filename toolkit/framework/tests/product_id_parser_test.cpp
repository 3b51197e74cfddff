/*
 * Checks the product-identification parser for target 0x42. Each record goes through OnFrame, and
 * its posted view updates run only when the manual poster is drained. The tests pin which records
 * are taken (cooked, DGN 0xFEEB, from the target), the single display of repeated text, the
 * 12-slow-tick countdown that clears a silent display, and the refusal of 0xFF bytes.
 */
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"

namespace qx::toolkit {

namespace {

std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

class ProductIdTest : public ::testing::Test {
  protected:
    // Members build in declaration order, so t makes its globals current before target and parser
    // exist; SetOutput runs in the body, once view is made.
    ProductIdTest() : parser(target, nullptr) { parser.SetOutput(view); }

    // Draining straight after OnFrame runs the posted view update, so every check sees what that
    // record produced.
    void Feed(const std::vector<std::uint8_t>& record) {
        parser.OnFrame(FrameRecord(record));
        t.poster.Drain();
    }

    TestGlobals t;
    TargetRecord target{0x42};
    ProductIDParser parser;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

TEST_F(ProductIdTest, ShowsTheTargetsTextOnceAndIgnoresOtherRecords) {
    Feed(CookedRecord(0xFEEB, 0x43, Text("Other*Model")));
    Feed(RawRecord(0xFEEB, 0x42, Text("Raw*")));
    Feed(CookedRecord(0xFEEA, 0x42, Text("Wrong DGN")));
    EXPECT_TRUE(view->texts.empty());
    EXPECT_EQ(parser.countdown(), 0) << "records not taken leave the countdown alone";

    // The same text sent twice must give one view entry, and a taken record sets the countdown to
    // 12.
    Feed(CookedRecord(0xFEEB, 0x42, Text("Quill*KV2200*123*")));
    Feed(CookedRecord(0xFEEB, 0x42, Text("Quill*KV2200*123*")));
    EXPECT_EQ(view->texts, (std::vector<std::string>{"Quill*KV2200*123*"}));
    EXPECT_EQ(parser.countdown(), 12);
}

TEST_F(ProductIdTest, TextWithFFIsRefusedButRestartsTheCountdown) {
    Feed(CookedRecord(0xFEEB, 0x42, Text("Good")));
    // Five slow ticks bring the countdown below 12, so the 12 checked afterwards shows that the
    // refused record restarted it.
    for (int i = 0; i < 5; ++i)
        parser.OnTick40();
    auto bad = Text("Ba");
    bad.push_back(0xFF);
    Feed(CookedRecord(0xFEEB, 0x42, bad));
    EXPECT_EQ(view->texts, (std::vector<std::string>{"Good"}));
    EXPECT_EQ(parser.countdown(), 12);
}

TEST_F(ProductIdTest, EmptyIdentificationClearsAtOnceAndSilenceClearsOnTheTwelfthSlowTick) {
    Feed(CookedRecord(0xFEEB, 0x42, Text("Abc")));
    Feed(CookedRecord(0xFEEB, 0x42, {}));
    EXPECT_EQ(view->texts, (std::vector<std::string>{"Abc", ""}));

    Feed(CookedRecord(0xFEEB, 0x42, Text("Xyz")));
    // Eleven ticks after the take leave the text shown; the twelfth empties it, seen only once the
    // poster is drained.
    for (int i = 0; i < 11; ++i)
        parser.OnTick40();
    t.poster.Drain();
    EXPECT_EQ(view->texts.back(), "Xyz");
    parser.OnTick40();
    t.poster.Drain();
    EXPECT_EQ(view->texts.back(), "");
}

TEST_F(ProductIdTest, LengthFieldLargerThanTheRecordReadsNoDataNotMemory) {
    // A 3-byte text whose length field claims 200 bytes: the bytes past the
    // record read 0xFF, so the text is refused rather than copied from beyond.
    auto record = CookedRecord(0xFEEB, 0x42, Text("ABC"));
    // Claims 200 data bytes while the record carries only 3.
    mailslot::PutLe16(&record[mailslot::kCookedLengthOffset], 200);
    Feed(record);
    EXPECT_TRUE(view->texts.empty());
    EXPECT_EQ(parser.countdown(), 12);
}

TEST_F(ProductIdTest, BroadcastTargetNeverTakesAnIdentification) {
    TargetRecord broadcast(0xFF);
    ProductIDParser any(broadcast, nullptr);
    any.OnFrame(FrameRecord(CookedRecord(0xFEEB, 0x42, Text("Abc"))));
    EXPECT_EQ(any.countdown(), 0) << "nothing taken";
}

TEST_F(ProductIdTest, ClosedViewIsSkipped) {
    Feed(CookedRecord(0xFEEB, 0x42, Text("A")));
    parser.OnFrame(FrameRecord(CookedRecord(0xFEEB, 0x42, Text("B"))));
    view.reset();  // the window closes while the update is posted
    // The one pending update for "B" is still drained after the view is released, with no view
    // left to receive it.
    EXPECT_EQ(t.poster.Drain(), 1);
}

TEST(TargetRecordTest, MembersCarryTheAddressAndResolveByUpperBits) {
    TargetRecord r(0x42);
    // Member DGNs carry the address in the low byte: 0x0EF00 with 0x42 gives 0x0EF42. MemberFor
    // matches on the bits above that byte, and an unknown 0x1FE gives null.
    EXPECT_EQ(r.dgn_0ef, 0x0EF42u);
    EXPECT_EQ(r.dgn_0ea, 0x0EA42u);
    EXPECT_EQ(r.MemberFor(0x17B00), &r.dgn_17b);
    EXPECT_EQ(r.MemberFor(0x1FE00), nullptr);
    EXPECT_EQ(ByteConstants[0x37], 0x37);
    EXPECT_EQ(kOwnDgn17E, 0x17EF9u);
}

}  // namespace

}  // namespace qx::toolkit
