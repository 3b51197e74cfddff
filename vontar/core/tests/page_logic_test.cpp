/*
 * Tests the window's page logic against a real VontarContext and catalogue, fed the module's
 * reports through DispatchFrame much as the bus would deliver them. The logic covers building a
 * channel's view from its reported type, relabelling data items with per-type profiles, status and
 * combo rows, group membership, the overcurrent reset, reboot requests raised by channel changes,
 * and the serial and climate items. A FakeHost attached to the context records every frame
 * written, status shown and line logged, and the tests check those records.
 */
#include <gtest/gtest.h>

#include "vontar/core/page_logic.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::FakeHost;
using testing::Hex;

class PagesTest : public ::testing::Test {
  protected:
    // The target is set before Attach and BuildCatalogue so that both see it; 0x80 is the
    // destination byte the expected frames carry, as in "00 80 EF ...".
    void SetUp() override {
        context.targetAddress = 0x80;
        host.Attach(context);
        catalogue = BuildCatalogue(context);
    }
    // Reports channel n (1-10) with a type and an instance.
    void Channel(std::uint8_t n, std::uint8_t type, std::uint8_t instance, std::uint8_t d1 = 10,
                 std::uint8_t d2 = 20) {
        // The page byte 0x1E, then the 1-based channel, type, instance and two data bytes; the
        // last two bytes are fixed. A second report for the same channel replaces the first.
        DispatchFrame(context, 0xEFF9,
                      std::vector<std::uint8_t>{0x1E, n, type, instance, d1, d2, 30, 0xFF});
    }
    // Keeps the rows' order, so a comparison checks the order as well as the labels.
    std::vector<std::string> Labels(const std::vector<ReportItem*>& rows) {
        std::vector<std::string> out;
        for (ReportItem* r : rows) {
            out.push_back(r->GetLabel());
        }
        return out;
    }

    // What the hub receives for a page's frame (before any registration,
    // so bare of a stamp).
    std::vector<std::uint8_t> SentToTheHub(const PageFrame& frame) {
        // Counting before the send checks that exactly one frame went out for this page.
        const std::size_t before = host.written.size();
        SendPageFrame(context, frame);
        EXPECT_EQ(host.written.size(), before + 1);
        // Guards back() on an empty list, so a send that wrote nothing fails the comparison
        // instead of crashing.
        return host.written.empty() ? std::vector<std::uint8_t>{} : host.written.back();
    }

    VontarContext context;
    FakeHost host;
    Catalogue catalogue;
    // Profiles are not applied on their own: each test calls Apply after the reports it wants them
    // to follow.
    ChannelProfiles profiles;
};

// Types 0, 3, 8, 17 and 255 all fall back to the same seven rows with no frame, while types 1, 2
// and 5 add a page frame.
TEST_F(PagesTest, ChannelViewsListTheRowsOfTheirType) {
    const struct {
        std::uint8_t type;
        std::size_t rows;
        bool frame;
        bool groups;
    } cases[] = {{0, 7, false, false},  {3, 7, false, false},   {8, 7, false, false},
                 {17, 7, false, false}, {255, 7, false, false}, {1, 16, true, true},
                 {2, 11, true, false},  {5, 17, true, true},    {13, 10, false, false},
                 {11, 8, false, false}};
    // Every case reports on channel 1, replacing the previous case's type, so view index 0 always
    // shows the current case.
    for (const auto& c : cases) {
        // Cast so gtest prints the type as a number rather than as a uint8_t character.
        SCOPED_TRACE(static_cast<int>(c.type));
        Channel(1, c.type, 9);
        ChannelView view = BuildChannelView(context, catalogue, 0);
        EXPECT_EQ(view.rows.size(), c.rows);
        EXPECT_EQ(view.frame.has_value(), c.frame);
        EXPECT_EQ(view.groupBoxes, c.groups);
    }
    // Channel numbers are 1-based and view indexes 0-based: channel 2 is view 1.
    Channel(2, 1, 9);
    ChannelView dimmer = BuildChannelView(context, catalogue, 1);
    ASSERT_TRUE(dimmer.frame);
    EXPECT_EQ(Hex(SentToTheHub(*dimmer.frame)), "00 DB FE 01 00 06 08 00 09 FF FF FF FF FF FF FF");
    // A dimmer's interlock flags are its data item 2.
    EXPECT_EQ(dimmer.flags,
              catalogue.highSide.channel[static_cast<std::size_t>(ChannelFamily::kData1) + 1][1]);
    // Indexes outside 0..9 give a view with no rows instead of reading past the ten channels.
    EXPECT_TRUE(BuildChannelView(context, catalogue, -1).rows.empty());
    EXPECT_TRUE(BuildChannelView(context, catalogue, 10).rows.empty());
}

TEST_F(PagesTest, ProfilesFollowTypeAndInstance) {
    Channel(3, 13, 1);
    Channel(4, 13, 1);
    Channel(5, 2, 5);
    Channel(6, 14, 2, 10, 20);
    // Channel 6 is reported again with its sixth byte at 160, so the profile sees the later
    // report.
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x1E, 6, 14, 2, 10, 20, 160, 0xFF});
    // Applied once, after every channel has reported its type.
    profiles.Apply(context, catalogue);
    // data(k, c) is data item k+1 of the channel at 0-based index c; for example data(0, 2) is
    // channel 3's data item 1.
    auto data = [&](int k, std::size_t c) {
        return catalogue.highSide.channel[static_cast<std::size_t>(ChannelFamily::kData1) +
                                          static_cast<std::size_t>(k)][c];
    };
    EXPECT_EQ(
        Labels({data(0, 2), data(1, 2), data(2, 2)}),
        (std::vector<std::string>{"Safety Configuration", "Reverse Dead Time", "Extend Time"}));
    EXPECT_EQ(Labels({data(0, 3), data(1, 3), data(2, 3)}),
              (std::vector<std::string>{"Ramp Time", "Priority Mode", "Retract Time"}));
    // Index 4 is channel 5, reported above as type 2.
    ReportItem* load = catalogue.highSide.At(ChannelFamily::kLoadState, 4);
    EXPECT_EQ(load->CommandSpec(), "1FFBC 05 FF 3");
    EXPECT_EQ(load->MonitorSpec(), "1FFBD:05 [B3]");
    EXPECT_EQ(data(2, 5)->DisplayText(), "9.00 F");

    // A type not yet received keeps the catalogue's definitions.
    EXPECT_EQ(data(0, 0)->GetLabel(), "channel_01_data_1");
    EXPECT_EQ(data(0, 0)->Format(), "%3.0f %%");

    // From DC load to DC motor: data item 1, which the motor's profile
    // leaves alone, reads as on a channel that was a motor from the start
    // (not in the load's format), and so does an awning's option list once
    // the channel has no type with a profile.
    Channel(5, 10, 5);
    // A type change takes effect only when Apply runs again.
    profiles.Apply(context, catalogue);
    EXPECT_EQ(data(0, 4)->GetLabel(), "Motor Speed");
    EXPECT_EQ(data(0, 4)->Format(), "%3.0f %%");
    EXPECT_EQ(data(0, 4)->Scale(), 0.5f);
    Channel(3, 0, 1);
    profiles.Apply(context, catalogue);
    EXPECT_EQ(data(0, 2)->Format(), "%3.0f %%");
    EXPECT_EQ(data(1, 2)->Scale(), 0.5f);
}

// Channel 1 as type 1 (a dimmer) with its second data byte at 1; that item holds the interlock
// flags.
TEST_F(PagesTest, StagedInterlockValuesSurviveTheNextPass) {
    Channel(1, 1, 4, 10, 1);
    profiles.Apply(context, catalogue);
    ReportItem* flags =
        catalogue.highSide.channel[static_cast<std::size_t>(ChannelFamily::kData1) + 1][0];
    EXPECT_EQ(InterlockText(flags->GetCurrentByte(), 0, true), "0");
    EXPECT_EQ(InterlockText(1, 1, false), "3");
    // Staging a change leaves a pending text that a later Apply or a repeated report must not
    // overwrite.
    flags->RequestChange(InterlockText(flags->GetCurrentByte(), 0, true));
    EXPECT_EQ(flags->PendingText(), "0");
    profiles.Apply(context, catalogue);
    Channel(1, 1, 4, 10, 1);
    profiles.Apply(context, catalogue);
    EXPECT_EQ(flags->PendingText(), "0");
}

TEST_F(PagesTest, StatusRowsAndCombo) {
    // Channel index 0 has 13 status rows, and each one formats to 46 characters.
    EXPECT_EQ(StatusRows(catalogue, 0).size(), 13u);
    for (ReportItem* item : StatusRows(catalogue, 0)) {
        EXPECT_EQ(FormatStatusRow(item->RowText()).size(), 46u) << item->Name();
    }
    // Up to the first blank after the underscore the text is kept, and the rest is pushed right:
    // 12 characters + 30 blanks + "25 C" = 46.
    EXPECT_EQ(FormatStatusRow(" ch_01_temp  25 C"), " ch_01_temp " + std::string(30, ' ') + "25 C");
    // Text without an underscore is only padded: 13 characters + 32 blanks = 45.
    EXPECT_EQ(FormatStatusRow("no underscore"), "no underscore" + std::string(32, ' '));
    // Longer text is cut to 45 characters.
    EXPECT_EQ(FormatStatusRow(std::string(50, 'x')), std::string(45, 'x'));

    // Type 2 has a name; type 25 has none and shows its number.
    Channel(1, 2, 1);
    Channel(2, 25, 1);
    auto entries = ChannelComboEntries(catalogue);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0], "01: DC Load");
    EXPECT_EQ(entries[1], "02: 25");
    EXPECT_EQ(entries[2], "03: N/A");  // not reported: never the raw no-data byte
}

TEST_F(PagesTest, GroupLevelOfRaw252IsNoMembership) {
    // A group page: group 1 reports 252 and group 2 reports 200.
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x18, 1, 252, 200, 0, 0, 0, 0});
    EXPECT_EQ(ViewValueText(*catalogue.highSide.At(ChannelFamily::kGroup1, 0)), "-----");
    ReportItem* group2 =
        catalogue.highSide.channel[static_cast<std::size_t>(ChannelFamily::kGroup1) + 1][0];
    EXPECT_EQ(ViewValueText(*group2), "100.0 %");
}

// The group row and the group's box read one value one way: a level up to
// 100 % is a member, 126 % no member, and anything else (never reported,
// "no data", an error, a level no group has) no data.
TEST_F(PagesTest, AGroupRowAndItsBoxReadTheValueOneWay) {
    ReportItem* group =
        catalogue.highSide.channel[static_cast<std::size_t>(ChannelFamily::kGroup1) + 1][0];
    EXPECT_EQ(MembershipOf(*group), GroupMembership::kNoData) << "never reported";
    EXPECT_EQ(GroupRowText(*group), "N/A");
    const struct {
        std::uint8_t raw;
        GroupMembership membership;
        const char* row;
    } cases[] = {
        {0, GroupMembership::kMember, "0.0 %"},     {21, GroupMembership::kMember, "10.5 %"},
        {200, GroupMembership::kMember, "100.0 %"}, {201, GroupMembership::kNoData, "N/A"},
        {0xFB, GroupMembership::kNoData, "N/A"},    {252, GroupMembership::kNotMember, "-----"},
        {0xFD, GroupMembership::kNoData, "N/A"},    {0xFE, GroupMembership::kNoData, "N/A"},
    };
    for (const auto& c : cases) {
        // Only group 2's byte changes between cases; the other bytes are 0xFF.
        DispatchFrame(context, 0xEFF9,
                      std::vector<std::uint8_t>{0x18, 1, 0, c.raw, 0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(MembershipOf(*group), c.membership) << int{c.raw};
        EXPECT_EQ(GroupRowText(*group), c.row) << int{c.raw};
    }
    // A valid level that is then invalidated for silence reads as no data again, not as the last
    // member level.
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x18, 1, 0, 200, 0, 0, 0, 0});
    group->InvalidateValue(qx::toolkit::NotCurrent::kSilence);
    EXPECT_EQ(MembershipOf(*group), GroupMembership::kNoData) << "gone quiet";
}

TEST_F(PagesTest, OvercurrentResetForTheShownChannel) {
    // Channels here are 1-based, so 0 gives no frame; neither does a context without a target.
    ASSERT_TRUE(OvercurrentResetFrame(context, 3));
    EXPECT_EQ(Hex(SentToTheHub(*OvercurrentResetFrame(context, 3))),
              "00 80 EF 00 00 06 08 00 1B 03 FF FF FD FF FF FF");
    EXPECT_FALSE(OvercurrentResetFrame(context, 0));
    context.targetAddress = kNoTarget;
    EXPECT_FALSE(OvercurrentResetFrame(context, 3));
}

TEST_F(PagesTest, DoubleClickChangesRaiseRebootRequests) {
    ReportItem* type = catalogue.highSide.At(ChannelFamily::kType, 1);
    ReportItem* instance = catalogue.highSide.At(ChannelFamily::kInstance, 1);
    Channel(2, 1, 4);
    // The item's shown value has never been recorded, so even the first note counts as a change.
    NoteChannelItemChange(context, *type);  // shown value never recorded: changed
    // DisplayText records the shown values, so the next note compares against them.
    type->DisplayText();
    instance->DisplayText();
    // The flags are cleared so that each later step shows only what it raised itself.
    context.rebootPending = context.channelsChanged = false;
    NoteChannelItemChange(context, *type);
    EXPECT_FALSE(context.rebootPending);
    // A type change raises both a reboot and channelsChanged; an instance change, at 213, raises
    // only channelsChanged.
    type->RequestChange("2");
    NoteChannelItemChange(context, *type);
    EXPECT_TRUE(context.rebootPending);
    EXPECT_TRUE(context.channelsChanged);
    context.rebootPending = context.channelsChanged = false;
    instance->RequestChange("9");
    NoteChannelItemChange(context, *instance);
    EXPECT_FALSE(context.rebootPending);
    EXPECT_TRUE(context.channelsChanged);
}

// A channel type's reboot waits for the module to report the type: a
// refused type reboots nothing and is named, and a box left as it opened
// asks for no reboot at all.
TEST_F(PagesTest, AChannelRebootWaitsForTheModuleToTakeTheChange) {
    ReportItem* type = catalogue.highSide.At(ChannelFamily::kType, 1);
    Channel(2, 1, 4);
    // With no change pending the note raises nothing.
    NoteChannelItemChange(context, *type);
    EXPECT_FALSE(context.rebootPending) << "nothing on its way";
    EXPECT_FALSE(context.channelsChanged);

    // Taken: the reboot waits until the module reports the new type.
    ASSERT_EQ(type->RequestChange("2"), ChangeResult::kSent);
    NoteChannelItemChange(context, *type);
    EXPECT_TRUE(context.rebootPending);
    EXPECT_TRUE(context.channelsChanged);
    EXPECT_FALSE(RebootMayGo(context));
    // The module now reports type 2 on channel 2, so RebootMayGo holds, and keeps holding on later
    // checks.
    Channel(2, 2, 4);
    EXPECT_TRUE(RebootMayGo(context));
    EXPECT_TRUE(context.rebootPending);
    EXPECT_TRUE(RebootMayGo(context)) << "and again at the next change of tab";

    // Refused (the refusal gives the value up): no reboot, and said.
    context.rebootPending = context.channelsChanged = false;
    host.logs.clear();
    ASSERT_EQ(type->RequestChange("1"), ChangeResult::kSent);
    NoteChannelItemChange(context, *type);
    EXPECT_FALSE(RebootMayGo(context));
    // Giving up the pending value drops the waiting reboot and logs which value was not taken.
    type->CancelPending();
    EXPECT_FALSE(RebootMayGo(context));
    EXPECT_FALSE(context.rebootPending);
    EXPECT_FALSE(context.channelsChanged);
    EXPECT_EQ(host.logs, (std::vector<std::string>{"The module is not rebooted: it did not take "
                                                   "channel_02_type <1>."}));
    // A clone's own request stands.
    context.rebootPending = true;
    EXPECT_TRUE(RebootMayGo(context));
}

TEST_F(PagesTest, SerialRowsFollowTheInstances) {
    // The serial page 0x33; the instance bytes it carries set which serial rows exist (10 here, 13
    // after the report at 264).
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x33, 2, 0, 1, 0x00, 0, 50, 0x01});
    auto rows = BuildSerialItems(context, catalogue);
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(catalogue.serial[SerialItem::kWaterHeaterMode]->Format(), "#0=Off#1=Combustion");
    EXPECT_EQ(catalogue.serial[SerialItem::kFurnaceHeatSource]->Format(), "#0=Combustion");
    EXPECT_EQ(catalogue.serial[SerialItem::kFurnaceMode]->CommandSpec(), "1FFE3 01 2 1");
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x33, 2, 1, 1, 0x01, 0, 50, 0x01});
    rows = BuildSerialItems(context, catalogue);
    EXPECT_EQ(rows.size(), 13u);
    ReportItem* mode = catalogue.serial[SerialItem::kWaterHeaterMode];
    EXPECT_EQ(mode->MonitorSpec(), "1FFF7:01 [B2]");
    EXPECT_EQ(mode->CommandSpec(), "1FFF6 01 2");
    EXPECT_EQ(catalogue.serial[SerialItem::kWaterHeaterLevel]->MonitorSpec(), "1FE99:01 [N21]");
    EXPECT_EQ(mode->Format(), "#0=Off#1=Combustion#2=Electric#3=Both");
    EXPECT_FALSE(catalogue.serial[SerialItem::kAmbientTemp]->IsWritable());

    // The LIN thermostat's set point is written to the bytes it is read
    // from, leaving the fan speed alone.
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x33, 2, 1, 1, 0x01, 6, 50, 0x01});
    BuildSerialItems(context, catalogue);
    ReportItem& setPoint = *catalogue.serial[SerialItem::kThermostatSetPoint];
    EXPECT_EQ(setPoint.CommandSpec(), "1FEF9 06 4");
    // A report on DGN 0x1FFE2 for the thermostat at instance 6 gives the value that the set
    // point's write, at 283, must keep intact.
    DispatchFrame(context, 0x1FFE2, std::vector<std::uint8_t>{6, 0xF2, 50, 0xE7, 0x24, 0xFF, 0xFF});
    EXPECT_EQ(setPoint.ValueText(), "71.99");
    host.written.clear();
    setPoint.RequestChange("68");
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(Hex(host.written[0]), "01 F9 F9 FE 01 00 06 08 00 06 FF FF A0 24 FF FF FF");
}

TEST_F(PagesTest, ClimateWrites) {
    // Each climate-related type maps to its climate sections; type 255 leaves them as they were.
    EXPECT_EQ(SectionsForType(13), ClimateSections::kNone);
    EXPECT_EQ(SectionsForType(14), ClimateSections::kThermostat);
    EXPECT_EQ(SectionsForType(16), ClimateSections::kFurnace);
    EXPECT_EQ(SectionsForType(255), ClimateSections::kUnchanged);

    Channel(5, 14, 7);
    RebuildThermostatItems(context, catalogue);
    EXPECT_EQ(catalogue.climate.opmode[4]->MonitorSpec(), "1FFE2:07 [N21]");
    EXPECT_EQ(catalogue.climate.opmode[4]->CommandSpec(), "1FEF9 07 FF 2 1");

    // Mode 1 on thermostat 4 sends one frame; mode 2 and indexes outside 0..9 send nothing, so the
    // count stays at 1.
    ClimateModeSelected(context, catalogue, 4, 1);
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(Hex(host.written[0]), "01 F9 F9 FE 01 00 06 08 00 07 F1 FF FF FF FF FF FF");
    ClimateModeSelected(context, catalogue, 4, 2);  // "Heat" sends nothing
    ClimateModeSelected(context, catalogue, -1, 0);
    ClimateModeSelected(context, catalogue, 10, 0);
    EXPECT_EQ(host.written.size(), 1u);

    // Never read: "+" sends nothing.
    ReportItem& deadband = *catalogue.climate[ClimateSetting::kGlobalDeadband];
    // A step on a value never read is refused with a status, and nothing goes out.
    ClimateValueStep(context, deadband, true, 250);
    EXPECT_EQ(host.statuses.back(), "value not yet read");
    EXPECT_EQ(host.written.size(), 1u);
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x10, 1, 36, 30, 40, 15, 60, 0x01});
    EXPECT_EQ(deadband.ValueText(), "2.02 F");
    ClimateValueStep(context, deadband, true, 250);
    EXPECT_EQ(deadband.PendingText(), "3");
    // A step the field cannot carry is said, and nothing goes out.
    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x10, 1, 0, 30, 40, 15, 60, 0x01});
    const std::size_t sent = host.written.size();
    ClimateValueStep(context, deadband, false, -5);
    EXPECT_EQ(host.statuses.back(), "Value out of range");
    EXPECT_EQ(host.written.size(), sent);

    DispatchFrame(context, 0xEFF9, std::vector<std::uint8_t>{0x12, 0x04, 0, 0x11, 0, 23, 59, 90});
    ReportItem& hour = *catalogue.climate[ClimateSetting::kExerciserHour];
    ReportItem& minute = *catalogue.climate[ClimateSetting::kExerciserMinute];
    const std::size_t before = host.written.size();
    // Hour 23 and minute 59 are each at their top, so a step up sends nothing; a step down from 23
    // gives 22.
    ClimateRawStep(context, hour, true, 23);
    ClimateRawStep(context, minute, true, 59);
    EXPECT_EQ(host.written.size(), before);
    ClimateRawStep(context, hour, false, 0);
    EXPECT_EQ(hour.PendingText(), "22");
    EXPECT_EQ(catalogue.climate[ClimateSetting::kExerciserRunTime]->ValueText(), "  90 m");

    ReportItem& armed = *catalogue.climate[ClimateSetting::kExerciserArmed];
    // Toggling an armed exerciser stages "Off".
    ClimateToggle(context, armed);
    EXPECT_EQ(armed.PendingText(), "Off");
}

}  // namespace
}  // namespace qx::vontar
