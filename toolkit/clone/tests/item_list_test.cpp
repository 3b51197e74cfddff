#include "toolkit/clone/item_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clone_fixture.h"

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

struct ItemListTest : CloneTest {
    ItemList list{ItemList::Form::kMultiColumn, windows.All()};
};

TEST_F(ItemListTest, RowsShowTheirValuesAndOnlyChangedRowsAreRewritten) {
    Setting& a = Add(1, "Alpha");
    Setting& b = Add(2, "Beta");
    Report(a, "5");
    EXPECT_EQ(list.AddItem(&a), 0);
    EXPECT_EQ(list.AddItem(&b), 1);
    list.SetTrailingBlanks(3);
    EXPECT_EQ(list.ViewOf(0).text,
              "  Alpha" + std::string(19, ' ') + std::string(15, ' ') + "5   ");
    EXPECT_EQ(list.ViewOf(1).value, "N/D");
    EXPECT_EQ(list.ViewOf(0).writable, Datum::kWritable);
    EXPECT_FALSE(list.ViewOf(0).pending);

    EXPECT_TRUE(list.RefreshAll().empty()) << "nothing changed since the rows were added";
    Report(b, "7");
    EXPECT_THAT(list.RefreshAll(), ElementsAre(1));
    EXPECT_TRUE(list.RefreshAll().empty());
    list.ForgetRowText(0);
    EXPECT_THAT(list.RefreshAll(), ElementsAre(0));

    EXPECT_EQ(list.FindItem("Beta"), 1);
    EXPECT_EQ(list.FindItem("beta"), -1) << "titles are matched byte-wise";
}

TEST_F(ItemListTest, PendingWritesAreResentRoundRobin) {
    Setting& a = Add(1, "A");
    Setting& b = Add(2, "B");
    Setting& c = Add(3, "C");
    Setting& quiet = Add(4, "Quiet");
    for (Setting* s : {&a, &quiet, &b, &c}) {
        list.AddItem(s);
    }
    a.SetFromText("1");
    b.SetFromText("2");
    c.SetFromText("3");
    list.RefreshAll();
    EXPECT_EQ(list.pending_count(), 3);
    EXPECT_EQ(g.master.pending_writes(), 3);
    EXPECT_TRUE(list.ViewOf(0).pending);
    for (int i = 0; i < 4; ++i) {
        list.RequestNext();
    }
    EXPECT_THAT(sent, ElementsAre("A=1", "B=2", "C=3", "A=1"));

    sent.clear();
    list.RefreshAll();
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("A=1")) << "a refresh restarts at the first";

    sent.clear();
    Report(b, "2");  // confirmed between two calls
    list.RequestNext();
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("C=3"));
}

TEST_F(ItemListTest, ChildrenOfTheSelectedValueJoinThePendingList) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    Setting& other = Add(3, "Other");
    parent.AddChild(&child, 1);
    parent.AddChild(&other, 2);
    list.AddItem(&parent);
    Report(parent, "1");
    child.SetFromText("4");
    other.SetFromText("5");
    list.RefreshAll();
    EXPECT_EQ(list.pending_count(), 1);
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("Child=4"));
}

// A list that opens every child: whatever the parent reads, each child once
// (however many values it is linked for), and their pending writes resent.
TEST_F(ItemListTest, AllChildrenWhateverTheValueEachOnce) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    Setting& other = Add(3, "Other");
    parent.AddChild(&child, 1);
    for (std::uint8_t value : {2, 3, 4}) {
        parent.AddChild(&other, value);
    }
    list.AddItem(&parent);
    Report(parent, "0");
    EXPECT_FALSE(list.ViewOf(0).children) << "by default only the selected children";
    list.SetAllChildren(true);
    EXPECT_TRUE(list.ViewOf(0).children);
    EXPECT_THAT(list.ChildrenOf(&parent), ElementsAre(&child, &other));
    child.SetFromText("4");
    other.SetFromText("5");
    list.RefreshAll();
    EXPECT_EQ(list.pending_count(), 2);
    list.RequestNext();
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("Child=4", "Other=5"));
}

TEST_F(ItemListTest, ClickZones) {
    struct Case {
        int x;
        ItemList::Zone zone;
    };
    // Row from 10, 400 wide: one fortieth is 10 pixels.
    const Case cases[] = {
        {10, ItemList::Zone::kChildren}, {29, ItemList::Zone::kChildren},
        {30, ItemList::Zone::kNone},     {379, ItemList::Zone::kNone},
        {380, ItemList::Zone::kEdit},    {399, ItemList::Zone::kEdit},
        {400, ItemList::Zone::kNone},    {5, ItemList::Zone::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemList::ZoneOfClick(c.x, 10, 400), c.zone) << c.x;
    }
    EXPECT_EQ(ItemList::ZoneOfClick(5, 0, 0), ItemList::Zone::kNone);
}

TEST_F(ItemListTest, ClicksOpenChildrenOrEditWritableItems) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    parent.AddChildAlways(&child);
    Datum heading("Heading");
    heading.SetDescription("Heading");
    list.AddItem(&parent);
    list.AddItem(&heading);

    list.Click(0, 5, 0, 400);
    EXPECT_THAT(windows.child_lists, ElementsAre(&parent));
    EXPECT_THAT(TakeLog(), ElementsAre("")) << "an empty line marks the children click";

    list.Click(1, 375, 0, 400);  // p = 37 on a read-only item
    list.DoubleClick(1, 200, 0, 400);
    list.Click(0, 365, 0, 400);  // p = 36
    EXPECT_TRUE(windows.edits.empty());

    windows.edit_answer = {EditAnswer::kOk, "9"};
    list.Click(0, 375, 0, 400);
    EXPECT_THAT(windows.edits, ElementsAre("Parent|N/D|"));
    EXPECT_TRUE(parent.IsWritePending());
    EXPECT_EQ(parent.FormatPendingValue(), "9");

    list.DoubleClick(0, 15, 0, 400);  // p = 1: double click edits only above 1
    EXPECT_EQ(windows.edits.size(), 1u);
}

TEST_F(ItemListTest, CommandRowSendsWithoutDialog) {
    CommandRow command("Reset");
    ItemList report(ItemList::Form::kReport, windows.All());
    report.AddItem(&command);
    EXPECT_EQ(report.ViewOf(0).writable, Datum::kCommand);
    report.DoubleClickRow(0);
    report.ClickColumn(0, 4);
    EXPECT_EQ(command.triggered, 2);
    EXPECT_TRUE(windows.edits.empty());
}

TEST_F(ItemListTest, EditFlowOfBothDialogs) {
    Setting& level = Add(1, "Level");
    Setting& mode = Add(2, "Mode", 0, g.makers->VmOffOnSelection);
    list.AddItem(&level);
    list.AddItem(&mode);
    Report(mode, "Off");

    // Choices come in value order; a typed text that is no choice goes to the item as it is.
    windows.edit_answer = {EditAnswer::kOk, "Maybe"};
    list.EditItem(1);
    ASSERT_EQ(windows.edits.size(), 1u);
    EXPECT_EQ(windows.edits[0].substr(0, windows.edits[0].find(';')), "Mode|Off|Off");
    EXPECT_FALSE(mode.IsWritePending());
    EXPECT_EQ(TakeLog().size(), 1u) << "the item logs its own rejection";

    windows.edit_answer = {EditAnswer::kOk, "200"};
    list.EditItem(0);
    EXPECT_TRUE(level.IsWritePending());
    windows.edit_answer = {EditAnswer::kCancel, ""};
    list.EditItem(0);
    EXPECT_TRUE(level.IsWritePending()) << "Cancel changes nothing";
    windows.edit_answer = {EditAnswer::kAbandon, ""};
    list.EditItem(0);
    EXPECT_FALSE(level.IsWritePending());
    list.EditItem(0);  // abandon without a pending write
    EXPECT_FALSE(level.IsWritePending());
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace

}  // namespace qx::toolkit
