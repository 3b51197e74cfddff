// The six-character text item and its setter, and the rule that accepts
// nothing.
#include <gtest/gtest.h>

#include "definition_fixture.h"
#include "quexkit2/core/definition_items.h"

using namespace qx::toolkit;

namespace qx::quexkit2::test {
namespace {

class TextItemTest : public DefinitionTest {
  protected:
    // The plan sends 05 00 07 then five open slots, giving an eight-byte frame that the text
    // fills.
    TextItemTest() {
        setter = new SetString6Char(std::make_unique<PacketPlan>(
            &g.target_record.dgn_0ef,
            std::vector<ByteRef>{Fixed(0x05), Fixed(0x00), Fixed(0x07), nullptr, nullptr, nullptr,
                                 nullptr, nullptr}));
        // The item gets the bare setter pointer; owned_setter keeps it alive, and the test keeps
        // the typed pointer to check pending() and BuildFrame().
        owned_setter.reset(setter);
        // Only the first byte, 0x85, is fixed in this plan; the 0x86 frame below is ignored.
        spec = std::make_unique<SpecByPlan>(
            &g.target_record,
            std::make_unique<PacketPlan>(nullptr, std::vector<ByteRef>{Fixed(0x85)}));
        item =
            std::make_unique<DatumString6Char>("Name", spec.get(), setter, g.makers->VmString6Char);
    }
    // Hands the frame straight to the item as if it came from the target, address 17.
    void Frame(Bytes data) {
        item->OnFrame(FrameRecord(CookedRecord(0x0EFF9, kTarget, std::move(data))));
    }

    SetString6Char* setter;
    std::unique_ptr<Setter> owned_setter;
    std::unique_ptr<Specifier> spec;
    std::unique_ptr<DatumString6Char> item;
};

// A text is taken only from a whole eight-byte 0x85 frame, in bytes 2 to 7; it stops at the first
// zero byte.
TEST_F(TextItemTest, TakesTextsFromFramesOfEightBytes) {
    EXPECT_EQ(item->FormatValue(), "N/D") << "no text yet: not an empty one";
    EXPECT_FALSE(item->HasValidValue());
    Frame({0x85, 0xFF, 'A', 'B', 'C', 'D', 'E', 'F'});
    EXPECT_EQ(item->FormatValue(), "ABCDEF");
    EXPECT_TRUE(item->HasValidValue());
    EXPECT_TRUE(item->TakeChanged());

    Frame({0x85, 0xFF, 'X', 'Y', 'Z', 'D', 'E'});  // seven bytes
    EXPECT_EQ(item->FormatValue(), "ABCDEF");
    Frame({0x86, 0xFF, 'X', 'Y', 'Z', 'D', 'E', 'F'});  // another page
    EXPECT_EQ(item->FormatValue(), "ABCDEF");

    Frame({0x85, 0xFF, 'X', 'Y', 0, 'Q', 'Q', 'Q'});
    EXPECT_EQ(item->FormatValue(), "XY");
    item->TakeChanged();
    // The count of 3 covers the frames at 363, 373 and 376. The seven-byte and 0x86 frames are not
    // counted, while this one counts even though it changes nothing stored.
    Frame({0x85, 0xFF, 'X', 'Y', 0, 'R', 'R', 'R'});  // differs only after the zero
    EXPECT_FALSE(item->TakeChanged());
    EXPECT_EQ(item->GetValueBuffer()[3], 'Q') << "not stored";
    EXPECT_EQ(item->GetUpdateCount(), 3);

    item->Invalidate();
    EXPECT_EQ(item->FormatValue(), "N/D");
    EXPECT_FALSE(item->HasValidValue());
    EXPECT_EQ(item->GetClassName(), "Datum6Char");
}

// SetFromText refuses a text longer than six characters and does not arm the setter.
TEST_F(TextItemTest, WritesSixCharactersOverThePlanAndWaitsForThemToComeBack) {
    // Seven characters are refused whole, never cut to six.
    EXPECT_FALSE(item->SetFromText("Pump 12"));
    EXPECT_FALSE(setter->pending());
    ASSERT_TRUE(item->SetFromText("Pump 1"));
    // 0xEF11 joins the 0xEF group with the target, 17 = 0x11; the text replaces the 0x07 byte.
    EXPECT_EQ(setter->BuildFrame(), (HeldFrame{.dgn = 0xEF11,
                                               .priority = 6,
                                               .data = {0x05, 0x00, 'P', 'u', 'm', 'p', ' ', '1'},
                                               .source = 0xF9}))
        << "the text overwrites plan byte 3 onward";
    EXPECT_TRUE(item->IsWritePending());
    // A text that differs keeps the write pending; only the text written clears it in both the
    // item and the setter.
    Frame({0x85, 0xFF, 'P', 'u', 'm', 'p', ' ', '9'});
    EXPECT_TRUE(item->IsWritePending());
    Frame({0x85, 0xFF, 'P', 'u', 'm', 'p', ' ', '1'});
    EXPECT_FALSE(item->IsWritePending());
    EXPECT_FALSE(setter->pending());

    // A text shorter than six characters matches a frame with a zero after it, whatever bytes
    // follow the zero.
    ASSERT_TRUE(item->SetFromText("ab"));
    Frame({0x85, 0xFF, 'a', 'b', 0, 'z', 'z', 'z'});
    EXPECT_FALSE(item->IsWritePending()) << "equal as texts";
    EXPECT_EQ(setter->IsWriter(), 1);
}

// Cooked and raw records, with or without data, are all refused; the DGN reads 0 and the instance
// reads 0xFF.
TEST(SpecNeverTest, MatchesNoRecord) {
    SpecNever never;
    for (const auto& record :
         {CookedRecord(0x0EFF9, 0, {1}), RawRecord(0x1FEF1, 0xFF, {}), CookedRecord(0, 0, {})}) {
        EXPECT_FALSE(never.Matches(FrameRecord(record)));
    }
    EXPECT_EQ(never.GetDGN(), 0u);
    EXPECT_EQ(never.GetInstance(), 0xFF);
}

}  // namespace
}  // namespace qx::quexkit2::test
