// The revision and clone-stamp branch.
#include "toolkit/clone/info_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clone_fixture.h"

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

// main_lookup records every name and byte pattern it is asked for and returns a byte Setting with
// a rising instance number. This lets tests check which lookups BuildInfoRows makes, and in what
// order.
struct InfoRowsTest : CloneTest {
    InfoRowsTest() {
        // Set before building, so the patterns and the request frame can be checked against this
        // address.
        g.globals.default_address = 0x58;
        sources.main_lookup = [this](const std::string& name, std::vector<ByteRef> pattern) {
            patterns.push_back(pattern);
            names.push_back(name);
            return std::make_unique<Setting>(g.target_record, next_instance++, name,
                                             g.makers->VmDecByte, &sent);
        };
        sources.property_lookup = [this](const std::string& name) {
            // The fixture owns each setter, so the pointer handed to the item stays valid after
            // the lambda returns.
            setters.push_back(std::make_unique<SetString36Char>(nullptr));
            auto item =
                std::make_unique<DatumString36Char>(name, 0, 0, nullptr, setters.back().get());
            item->SetTitle(name, true);
            return std::unique_ptr<Datum>(std::move(item));
        };
        // Fixed build strings let the Tool rows' values be checked exactly.
        sources.build_version = "1.25.5-42-g4321150";
        sources.build_date = "Feb 27 2026";
        sources.build_time = "08:48:15";
    }
    // Collects only the direct children's titles, one level deep.
    static std::vector<std::string> Titles(Datum* item) {
        std::vector<std::string> titles;
        for (Datum* child : item->GetChildren()) {
            titles.push_back(child->GetTitle());
        }
        return titles;
    }

    ItemList list{ItemList::Form::kReport, windows.All()};
    InfoRowSources sources;
    std::vector<std::vector<ByteRef>> patterns;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<SetString36Char>> setters;
    std::uint8_t next_instance = 1;
    TempDir dir;
};

TEST_F(InfoRowsTest, BranchOrderTitlesAndFlags) {
    InfoRows rows = BuildInfoRows(list, sources);
    ASSERT_NE(rows.revision, nullptr);
    EXPECT_EQ(rows.revision->GetTitle(), "Revision");
    EXPECT_THAT(Titles(rows.revision), ElementsAre("Hardware", "Firmware", "Config", "Tool"));
    const auto groups = rows.revision->GetChildren();
    EXPECT_THAT(Titles(groups[0]),
                ElementsAre("Year [Hardware]", "Month [Hardware]", "Revision [Hardware]"));
    EXPECT_THAT(Titles(groups[1]),
                ElementsAre("Year [Firmware]", "Month [Firmware]", "Revision [Firmware]"));
    EXPECT_THAT(Titles(groups[2]),
                ElementsAre("Year [Config]", "Month [Config]", "Revision [Config]",
                            "Clone File Name", "Clone Date  (MM/DD/YY)", "Clone Time  (HH:MM)"));
    for (Datum* group : {groups[0], groups[1], groups[2]}) {
        const auto items = group->GetChildren();
        EXPECT_EQ(items[0]->GetDescription(), "Year");
        EXPECT_EQ(items[2]->GetDescription(), "Revision");
        EXPECT_EQ(items[0]->FormatValue(), "N/D") << "nothing before the module answers";
        EXPECT_EQ(items[0]->IsWritable(), Datum::kReadOnly);
        // Only the hardware rows are compare-only; firmware and configuration rows are plain
        // read-only values.
        EXPECT_EQ(items[0]->IsCompareOnly(), group == groups[0]);
    }
    const auto tool = groups[3]->GetChildren();
    ASSERT_EQ(tool.size(), 3u);
    EXPECT_EQ(tool[0]->FormatValue(), "1.25.5-42-g4321150");
    EXPECT_EQ(tool[1]->FormatValue(), "Feb 27 2026");
    EXPECT_EQ(tool[2]->FormatValue(), "08:48:15");

    // Lookups: hardware, firmware, configuration; year, month, revision;
    // byte 0 follows the tool's default address.
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[0], "gv_year");
    EXPECT_EQ(names[4], "gv_month");
    EXPECT_EQ(names[8], "gv_version");
    const std::uint8_t kinds[3] = {0x1F, 0x3F, 0x5F};
    // Lookup i belongs to group i / 3 and field i % 3. For example, i = 4 is the firmware month
    // and carries kinds[1] as its third byte.
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_EQ(patterns[i].size(), 3u);
        // The first pattern entry is the address global itself, compared by pointer, so a later
        // change of address reaches the lookups too.
        EXPECT_EQ(patterns[i][0], &g.globals.default_address);
        EXPECT_EQ(*patterns[i][1], 0xFF);
        EXPECT_EQ(*patterns[i][2], kinds[i / 3]);
    }
    EXPECT_EQ(g.master.receivers().size(), 13u);  // and the list's tap for refusals

    // The request: DGN 0x1FD96, the default address, then FF FF.
    const HeldFrame request = rows.request->setter()->BuildFrame();
    ASSERT_GE(request.data.size(), 3u);
    EXPECT_EQ(request.dgn, 0x1FD96u);
    EXPECT_EQ(std::vector<std::uint8_t>(request.data.begin(), request.data.begin() + 3),
              (std::vector<std::uint8_t>{0x58, 0xFF, 0xFF}));
    // The request's setter reads the default address each time it builds a frame, so after this
    // change the next frame starts with 0x59.
    g.globals.default_address = 0x59;
    EXPECT_EQ(rows.request->setter()->BuildFrame().data[0], 0x59);
}

TEST_F(InfoRowsTest, HardwareIsComparedAndTheStampIsWrittenByAClone) {
    InfoRows rows = BuildInfoRows(list, sources);
    list.AddItem(rows.revision);
    for (std::size_t i = 0; i < 9; ++i) {
        // The nine revision rows get values 20 to 28, but only the three hardware rows, holding 20
        // to 22, appear in the saved file, each as a COMPARE line.
        Report(*rows.revisions[i], std::to_string(20 + i));
    }
    const std::string saved = dir / "KV2200_Saved.qcf";
    ASSERT_TRUE(list.WriteCloneFile(saved, false));
    EXPECT_EQ(qx::kit::ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n"
              ":COMPARE Year [Hardware]=20\r\n:COMPARE Month [Hardware]=21\r\n"
              ":COMPARE Revision [Hardware]=22\r\n")
        << "firmware, configuration, stamp and tool rows are not written";

    // A file that gives nothing this list takes sends nothing, stamp and all.
    windows.files.push_back(dir.Write("KV2200_Nothing.qcf", ":SET Elsewhere=1\r\n"));
    // StartClone takes its file from the queued dialog answer. Elsewhere matches no item, so
    // nothing is queued to send.
    list.StartClone(false);
    list.RefreshAll();
    EXPECT_EQ(list.pending().size(), 0u);

    Setting& other = Add(200, "Other");
    list.AddItem(&other);
    windows.files.push_back(dir.Write("KV2200_Smith.qcf", ":SET Other=1\r\n"));
    list.StartClone(false);
    list.RefreshAll();
    EXPECT_EQ(list.pending().size(), 1u) << "the stamp waits until the module holds the file";
    // The module takes the setting; the stamp goes out, and its writes are
    // resent like any other.
    g.master.DeliverFrame(FrameRecord(CookedRecord(0x1FFB7, 0x42, {200, 1})));
    list.RefreshAll();
    list.RefreshAll();
    // After two refreshes, two more writes are pending beyond the one already there.
    EXPECT_EQ(list.pending().size(), 3u);
    const auto config = rows.revision->GetChildren()[2]->GetChildren();
    // The clone file name is the part of "KV2200_Smith.qcf" after the underscore and before the
    // extension. The date and time come from the injected clock, in the formats their titles give.
    EXPECT_EQ(config[3]->FormatPendingValue(), "Smith");
    EXPECT_EQ(config[4]->FormatPendingValue(), "01/01/25");
    EXPECT_EQ(config[5]->FormatPendingValue(), "09:05");
    // The stamp rows are written only by a clone. They cannot be edited, and they are exempt from
    // the activity counts.
    EXPECT_FALSE(config[3]->IsEditable());
    EXPECT_TRUE(config[3]->IsActivityExempt());
}

}  // namespace

}  // namespace qx::toolkit
