/*
 * Checks the catalogue that BuildCatalogue fills into a VontarContext: the count of items of each
 * kind, where some items sit, that each command matches what it monitors, that the typed slots in
 * Catalogue point at distinct items, and how frames reach items before any page re-targets them.
 * Each test gets a fresh fixture, built in SetUp. Frames go in through DispatchFrame and are
 * checked through the items' display texts.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "vontar/catalogue/catalogue.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The target address is set before BuildCatalogue runs, so the build sees it in the
        // context.
        context.targetAddress = 0x80;
        catalogue = BuildCatalogue(context);
    }
    VontarContext context;
    Catalogue catalogue;
};

TEST_F(CatalogueTest, CountsAndOrder) {
    ASSERT_EQ(context.items.size(), kCatalogueSize);
    std::map<ItemKind, int> kinds;
    int readOnly = 0;
    int labelled = 0;
    int cloneable = 0;
    std::set<std::string> names;
    for (const auto& item : context.items) {
        ++kinds[item->Kind()];
        // An item with an empty command spec counts as read-only.
        readOnly += item->CommandSpec().empty() ? 1 : 0;
        labelled += item->GetLabel() != item->Name() ? 1 : 0;
        const std::string& name = item->PaddedName();
        // Counts writable items whose padded name holds neither "current_level" nor "load_state".
        cloneable += item->IsWritable() && name.find("current_level") == std::string::npos &&
                             name.find("load_state") == std::string::npos
                         ? 1
                         : 0;
        // The second member of insert's result is false on a repeat, so a name given twice fails
        // here and is named in the message.
        EXPECT_TRUE(names.insert(item->Name()).second) << "twice: " << item->Name();
    }
    // These five kind counts add up to 426, and index 425 is the last item read below.
    EXPECT_EQ(kinds[ItemKind::kByte], 308);
    EXPECT_EQ(kinds[ItemKind::kFlag], 62);
    EXPECT_EQ(kinds[ItemKind::kNibble], 42);
    EXPECT_EQ(kinds[ItemKind::kWord], 13);
    EXPECT_EQ(kinds[ItemKind::k6bit], 1);
    EXPECT_EQ(readOnly, 142);
    EXPECT_EQ(labelled, 213);
    EXPECT_EQ(cloneable, 224);

    // The spot checks pin the order. Index 56 is also the item the name-map test expects under
    // "channel_01_type  ".
    EXPECT_EQ(context.items[0]->Name(), "thermostat_01_opmode");
    EXPECT_EQ(context.items[56]->Name(), "channel_01_type");
    EXPECT_EQ(context.items[425]->Name(), "tstat_amb_temp");
    EXPECT_EQ(context.items[30]->Name(), "bypass_valve_type");
    EXPECT_EQ(context.items[406]->Name(), "hella_instance");
}

TEST_F(CatalogueTest, CommandsNameTheBytesTheyMonitor) {
    for (const auto& item : context.items) {
        if (item->CommandSpec().empty()) {
            continue;
        }
        SCOPED_TRACE(item->Name());
        EXPECT_EQ(item->CommandByte(), item->MonitorByte());
        EXPECT_EQ(item->CommandBit(), item->MonitorBit());
        // A command DGN must fit in 18 bits.
        EXPECT_LE(item->CommandDgn(), 0x3FFFFu);
        // A proprietary page is commanded by the code one above it (the
        // serial page's 0x33 by 0x32), for the same channel.
        if (item->MonitorDgn() == 0xEFF9) {
            EXPECT_EQ(item->CommandDgn(), 0xEF80u);
            std::uint8_t page = item->InstanceBytes()[0];
            // For example, channel_10_type monitors page 0x1E ("0EFF9:1E:0A") and is commanded
            // with 0x1F ("0EF## 1F 0A"), for the same channel 0x0A.
            EXPECT_EQ(item->CommandData()[0], page == 0x33 ? 0x32 : page + 1);
            EXPECT_EQ(item->CommandData()[1], item->InstanceBytes()[1]);
        }
    }
}

TEST_F(CatalogueTest, ChannelItemsCarryTheirChannel) {
    // At takes a zero-based index, so 9 is channel 10.
    ReportItem* type10 = catalogue.highSide.At(ChannelFamily::kType, 9);
    EXPECT_EQ(type10->Name(), "channel_10_type");
    EXPECT_EQ(type10->MonitorSpec(), "0EFF9:1E:0A [B3]");
    EXPECT_EQ(type10->CommandSpec(), "0EF## 1F 0A 3");
    EXPECT_EQ(type10->GetLabel(), "Channel 10 Type");
    EXPECT_EQ(catalogue.highSide.At(ChannelFamily::kBlueLevel, 9)->MonitorSpec(), "1FFBB:0A [B5]");
    EXPECT_EQ(catalogue.highSide.At(ChannelFamily::kGroup1, 2)->Name(), "channel_03_group_1");
    EXPECT_EQ(catalogue.highSide.At(ChannelFamily::kMeanCurrent, 0)->Name(), "ch_01_mean_current");
    EXPECT_EQ(catalogue.climate.setPoint[9]->Name(), "thermoheat_10_set_point");
    EXPECT_EQ(catalogue.climate[ClimateSetting::kExerciserRunTime]->Name(), "exerciser_run_time");
    EXPECT_EQ(catalogue.climate[ClimateSetting::kExerciserSunday]->Name(), "exerciser_sunday");
    EXPECT_EQ(catalogue.serial[SerialItem::kFurnaceHeatSource]->Kind(), ItemKind::k6bit);
    EXPECT_EQ(catalogue.highSide.unitId->GetLabel(), "Unit ID");

    // Every slot is filled, each with a different item.
    std::set<ReportItem*> slots;
    auto add = [&](ReportItem* item) {
        // An ASSERT inside the lambda returns only from the lambda, so a null slot fails the test
        // while the remaining slots are still checked.
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(slots.insert(item).second);
    };
    for (auto* i : catalogue.climate.opmode)
        add(i);
    for (auto* i : catalogue.climate.fanSpeed)
        add(i);
    for (auto* i : catalogue.climate.setPoint)
        add(i);
    for (auto* i : catalogue.climate.settings)
        add(i);
    add(catalogue.highSide.unitId);
    for (auto* i : catalogue.highSide.groupSync)
        add(i);
    for (const auto& family : catalogue.highSide.channel) {
        for (auto* i : family)
            add(i);
    }
    for (auto* i : catalogue.serial.items)
        add(i);
    // The distinct slot count must equal the catalogue size, so no item fills two slots.
    EXPECT_EQ(slots.size(), kCatalogueSize);
}

TEST_F(CatalogueTest, ChannelNameMapNeedsThePaddedName) {
    // Keys are padded names with trailing blanks, so the bare name is not found.
    EXPECT_EQ(context.channelItemsByName.size(), 20u);
    EXPECT_EQ(context.channelItemsByName.count("channel_01_type"), 0u);
    ASSERT_EQ(context.channelItemsByName.count("channel_01_type  "), 1u);
    EXPECT_EQ(context.channelItemsByName.at("channel_01_type  "), context.items[56].get());
    EXPECT_EQ(context.channelItemsByName.count("channel_10_instance  "), 1u);
}

TEST_F(CatalogueTest, UntargetedFamiliesShareTheirFrames) {
    // Before the pages re-target them, every thermostat follows instance 0
    // and every dimmer level takes every dimmer frame.
    DispatchFrame(context, 0x1FFE2,
                  std::vector<std::uint8_t>{0x00, 0xF2, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The dimmer frame's third byte, 100, reads back below as "50.0 %" on every channel's current
    // level.
    DispatchFrame(context, 0x1FEDA,
                  std::vector<std::uint8_t>{0x07, 0xFF, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The same index n walks the thermostats and the first kThermostats channel levels.
    for (std::size_t n = 0; n < kThermostats; ++n) {
        EXPECT_EQ(catalogue.climate.opmode[n]->DisplayText(), "Heat");
        EXPECT_EQ(catalogue.highSide.At(ChannelFamily::kCurrentLevel, n)->DisplayText(), "50.0 %");
    }
    // The LIN thermostat listens to any instance too.
    EXPECT_EQ(catalogue.serial[SerialItem::kThermostatMode]->DisplayText(), "Heat");
}

}  // namespace
}  // namespace qx::vontar
