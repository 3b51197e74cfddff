// The definition dump and the stage summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clone_fixture.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

struct DumpTest : CloneTest {
    // The program version is set with a trailing build suffix, yet every dump below shows only
    // "1.25.5" on its Version line, so the suffix is dropped when the header is written.
    DumpTest() { list.SetProgram("KV2200TOOL", "1.25.5-42-g4321150"); }
    // Dump and Summary write through the list's own writers into a string, so each test can
    // compare the whole text at once.
    std::string Dump() {
        std::ostringstream out;
        list.WriteTdefFile(out);
        return out.str();
    }
    std::string Summary() {
        std::ostringstream out;
        list.WriteStageSummary(out);
        return out.str();
    }
    // Renders one item's definition block through the same DefinitionStream wrapper, so the
    // expected dump is built from the items themselves instead of being spelled out.
    static std::string Definition(Datum& item) {
        std::ostringstream out;
        DefinitionStream stream(out);
        item.WriteDefinition(stream);
        return out.str();
    }
    ItemList list{ItemList::Form::kReport, windows.All()};
    TempDir dir;
};

// The reboot behaviour value drives the two Reboot lines separately: traced through the cases, 3
// sets both to 1, 0 sets both to 0, 1 sets only RebootEachStage, and 2 sets only RebootWhenDone.
TEST_F(DumpTest, HeaderFollowsTheRebootBehaviour) {
    struct Case {
        std::uint8_t behaviour;
        const char* each;
        const char* done;
    };
    for (const Case c :
         {Case{3, "1", "1"}, Case{0, "0", "0"}, Case{1, "1", "0"}, Case{2, "0", "1"}}) {
        list.SetRebootBehavior(c.behaviour);
        // With no items, Stages and Settings are both 0, and the header still ends with an empty
        // line before any block.
        EXPECT_EQ(Dump(),
                  std::string("Tool|KV2200TOOL\r\nStages|0\r\nSettings|0\r\nVersion|1.25.5\r\n") +
                      "RebootEachStage|" + c.each + "\r\nRebootWhenDone|" + c.done + "\r\n\r\n");
    }
}

// Two items share the title Alpha and a plain Datum is added too, so this shows how titles
// collapse and which items reach the dump.
TEST_F(DumpTest, OneBlockPerTitleInTitleOrder) {
    Setting& beta = Add(3, "Beta", 1);
    Setting& alpha = Add(1, "Alpha");
    Setting& alpha_again = Add(2, "Alpha", 2);
    Datum heading("Heading");
    for (Datum* d : std::initializer_list<Datum*>{&beta, &alpha, &alpha_again, &heading}) {
        list.AddItem(d);
    }
    const std::string dump = Dump();
    // The dump has one block per title, giving Settings|2, and the blocks follow title order, so
    // Alpha comes before Beta although Beta was added first. Alpha's block comes from alpha_again,
    // the item added later for that title.
    EXPECT_EQ(dump,
              "Tool|KV2200TOOL\r\nStages|2\r\nSettings|2\r\nVersion|1.25.5\r\n"
              "RebootEachStage|1\r\nRebootWhenDone|1\r\n\r\n" +
                  Definition(alpha_again) + Definition(beta));
    // Numbers are counted past both items of one title.
    EXPECT_EQ(*alpha.parameter_cell(), 0);
    // Both Alpha items get their own parameter number, so Beta's is 2 and not 1.
    EXPECT_EQ(*alpha_again.parameter_cell(), 1);
    EXPECT_EQ(*beta.parameter_cell(), 2);
    EXPECT_EQ(*heading.parameter_cell(), -1) << "not editable: not in the dump";
}

TEST_F(DumpTest, StageSummary) {
    Setting& top = Add(1, "Top", 2);
    Setting& bottom = Add(2, "Bottom");
    Setting& small = Add(3, "Small");
    Setting& far = Add(4, "Far", 5);
    bottom.AddChild(&small, 1);
    Setting& other = Add(5, "Other");
    bottom.AddChild(&far, 2);
    bottom.AddChild(&other, 2);  // not selected: the summary lists every child
    Report(bottom, "1");
    list.AddItem(&top);
    list.AddItem(&bottom);
    // With no reboot behaviour set, the summary reports 3. Stages run from the highest number down
    // to 0, and an empty Stage 1 still gets its separator and heading. Bottom is starred under
    // Stage 0 and is followed by child titles in alphabetical order.
    EXPECT_EQ(Summary(),
              "Reboot behavior: 3\r\nTotal Stages: 2\r\n"
              "----------\r\nStage 2\r\nTop\r\n"
              "----------\r\nStage 1\r\n"
              "----------\r\nStage 0\r\n * Bottom\r\nOther\r\nSmall\r\n");

    // A list with no items still writes a Stage 0 heading, though Total Stages is 0.
    ItemList empty(ItemList::Form::kReport, windows.All());
    empty.SetRebootBehavior(0);
    std::ostringstream out;
    empty.WriteStageSummary(out);
    EXPECT_EQ(out.str(), "Reboot behavior: 0\r\nTotal Stages: 0\r\n----------\r\nStage 0\r\n");
}

TEST_F(DumpTest, MenuCommandsWriteTheirFilesOrSayWhyNot) {
    Setting& top = Add(1, "Top", 1);
    list.AddItem(&top);
    // Each queued entry in windows.files answers the next file dialog, in order. A nullopt entry
    // stands for a cancelled dialog.
    windows.files.push_back(dir / "list.tdef");
    list.SaveTdefFile();
    EXPECT_EQ(windows.requests.back().defaultExtension, "tdef");
    EXPECT_EQ(windows.requests.back().filter, "TDEF Files (*.tdef)|*.tdef||");
    EXPECT_EQ(windows.requests.back().mode, qx::platform::FileRequest::Mode::Save);
    EXPECT_TRUE(windows.requests.back().promptOverwrite);
    EXPECT_EQ(qx::kit::ReadFile(dir / "list.tdef"), Dump());

    windows.files.push_back(dir / "stages.txt");
    list.SaveStageSummaryFile();
    EXPECT_EQ(windows.requests.back().filter, "text Files (*.txt)|*.txt||");
    EXPECT_EQ(windows.requests.back().mode, qx::platform::FileRequest::Mode::Save);
    EXPECT_EQ(qx::kit::ReadFile(dir / "stages.txt"), Summary());

    // A path inside a folder that does not exist makes the save fail. It is logged with the
    // system's reason, while the cancelled tdef dialog after it logs nothing, so the log holds
    // three lines.
    windows.files.push_back(dir / "no/such/folder.txt");
    list.SaveStageSummaryFile();
    windows.files.push_back(std::nullopt);
    list.SaveTdefFile();
    EXPECT_THAT(TakeLog(), ElementsAre("Saved TDEF File: " + dir / "list.tdef",
                                       "Saved Stage Summary: " + dir / "stages.txt",
                                       "Error: The file " + dir / "no/such/folder.txt" +
                                           " was not saved: No such file or directory."));
    // Neither failure leaves a file behind.
    EXPECT_THAT(dir.Names(), ElementsAre("list.tdef", "stages.txt"));
}

}  // namespace

}  // namespace qx::toolkit
