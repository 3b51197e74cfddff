/*
 * Builds the KV2200 info rows from the main and property dictionaries and checks the revision
 * items and the clone stamp rows. It also checks that a clone whose file matches no setting of the
 * list writes nothing.
 */
#include "caldrin/kv2200/kv2200_info_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/item_list.h"

using namespace qx::toolkit;

namespace qx::dictionary::test {
namespace {

// Returns the path the test sets, so a clone opens the scratch file with no dialog.
struct OneFile : platform::FileChooser {
    std::optional<std::string> Choose(const platform::FileRequest&) override { return path; }
    std::string path;
};

class KV2200InfoRowsTest : public DictionaryTest {
  protected:
    void SetUp() override {
        // TZ must be set before tzset so local time conversions use UTC on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        g.globals.clock = &clock;
        g.globals.default_address = 0x42;
        main_ = std::make_unique<caldrin::MainDictionary>();
        properties_ = std::make_unique<caldrin::KV2200Dictionary>();
    }
    qx::platform::FakeClock clock{1735722307};  // 1 January 2025, 09:05:07 UTC
    std::unique_ptr<caldrin::MainDictionary> main_;
    std::unique_ptr<caldrin::KV2200Dictionary> properties_;
    qx::kit::ScratchDir dir_;
    OneFile file_;
    ItemList list_{ItemList::Form::kReport, ItemList::Windows{&file_, nullptr, nullptr, nullptr}};
};

TEST_F(KV2200InfoRowsTest, RevisionsFromTheModuleAndTheStampWrittenByAClone) {
    InfoRows rows = caldrin::BuildKV2200InfoRows(list_, *main_, *properties_, "1.25.5-42-g4321150");
    ASSERT_EQ(rows.revisions.size(), 9u);
    Datum& hardware_year = *rows.revisions[0];
    Datum& firmware_year = *rows.revisions[3];
    EXPECT_EQ(hardware_year.GetTitle(), "Year [Hardware]");
    EXPECT_EQ(hardware_year.FormatValue(), "N/D");
    // The third byte selects which revision item takes the frame: 0x1F here, 0x3F for firmware. A
    // year byte of 26 shows as 2026, and 25 as 2025.
    EXPECT_TRUE(Takes(hardware_year, 0x1FD97, 0x42, {0x42, 0xFF, 0x1F, 26, 3, 7}));
    EXPECT_FALSE(Takes(firmware_year, 0x1FD97, 0x42, {0x42, 0xFF, 0x1F, 26, 3, 7}));
    EXPECT_TRUE(Takes(firmware_year, 0x1FD97, 0x42, {0x42, 0xFF, 0x3F, 25, 3, 7}));
    EXPECT_EQ(hardware_year.FormatValue(), "2026");
    EXPECT_EQ(firmware_year.FormatValue(), "2025");
    EXPECT_TRUE(hardware_year.IsCompareOnly());

    // Child 2 of the revision row holds the configuration items, and child 3 holds the tool's own
    // items.
    const auto config = rows.revision->GetChildren()[2]->GetChildren();
    ASSERT_EQ(config.size(), 6u);
    EXPECT_EQ(config[3]->GetTitle(), "Clone File Name");
    EXPECT_EQ(config[4]->GetTitle(), "Clone Date  (MM/DD/YY)");
    EXPECT_EQ(config[5]->GetTitle(), "Clone Time  (HH:MM)");
    const auto tool = rows.revision->GetChildren()[3]->GetChildren();
    EXPECT_EQ(tool[0]->FormatValue(), "1.25.5-42-g4321150");
    // The date the library was built, which a test compiled on another day
    // would not share.
    EXPECT_EQ(tool[1]->FormatValue(),
              caldrin::KV2200InfoRowSources(*main_, *properties_, "").build_date);

    list_.AddItem(rows.revision);
    file_.path = dir_ / "KV2200_Coach.qcf";
    // A file that gives no setting of this list sends nothing: no stamp.
    qx::kit::WriteFile(file_.path, ":SET Nothing=1\r\n");
    list_.StartClone(false);
    list_.RefreshAll();
    // With no setting matched, the clone queues no writes at all.
    EXPECT_EQ(list_.pending().size(), 0u);
    for (Datum* stamp : {config[3], config[4], config[5]}) {
        EXPECT_FALSE(stamp->IsWritePending()) << stamp->GetTitle();
        EXPECT_FALSE(stamp->IsEditable());
    }
}

}  // namespace
}  // namespace qx::dictionary::test
