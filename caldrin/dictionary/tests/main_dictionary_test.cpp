/*
 * Tests MainDictionary and ClockDictionary through the DictionaryTest fixture. Names are looked up
 * into items that take cooked frames, format their values and write command bytes. Frames passed
 * to OnFrame leave description lines that TakeDescriptions hands back. The tests check name and
 * twin counts, how lookups treat blanks and titles, merging the AGS criterion settings, how
 * sniffer lines are keyed, and the clock items' refresh rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::dictionary::test {
namespace {

class MainDictionaryTest : public DictionaryTest {
  protected:
    // Each test gets a fresh dictionary. Describing is switched on so that frames passed to
    // OnFrame leave lines for TakeDescriptions to return.
    void SetUp() override {
        main_ = std::make_unique<caldrin::MainDictionary>();
        main_->SetDescribeFrames(true);
    }

    // Wraps the data in a cooked record from source 0x10 and feeds it to the dictionary. It
    // returns every line the frame produced and fails the test if TakeDescriptions returns false.
    caldrin::DescriptionList Describe(std::uint32_t dgn, Bytes data) {
        const std::vector<std::uint8_t> bytes = CookedRecord(dgn, 0x10, std::move(data));
        main_->OnFrame(FrameRecord(bytes));
        caldrin::DescriptionList list;
        EXPECT_TRUE(main_->TakeDescriptions(list));
        return list;
    }

    // Matches the whole title, instance suffix included, so "DMRampTime" alone would count nothing
    // against "DMRampTime [  1]".
    static int Count(const caldrin::DescriptionList& list, const std::string& title) {
        return static_cast<int>(std::count_if(
            list.begin(), list.end(), [&](const auto& line) { return line.first == title; }));
    }

    std::unique_ptr<caldrin::MainDictionary> main_;
};

TEST_F(MainDictionaryTest, HoldsEveryRowAndTwin) {
    // 1754 distinct names: the table's rows plus their command twins, with repeated names counted
    // once.
    EXPECT_EQ(main_->names().size(), 1754u);
    std::size_t listed = 0;
    for (const auto& [dgn, entries] : main_->dgns()) {
        listed += entries.size();
    }
    // Each DGN lists 1367 rows plus 390 twins, 1757 entries in all. That is three more than the
    // names, because some names are added twice and both entries stay listed.
    EXPECT_EQ(listed, 1367u + 390u);
    EXPECT_NE(main_->Find("THsStartHour"), nullptr);
    EXPECT_NE(main_->Find("GV_dsa"), nullptr);
    EXPECT_NE(main_->Find("WHOpMode"), nullptr);
    // A twin's name uses the capitalised prefix form, as in "WHOpMode".
    EXPECT_EQ(main_->Find("WHWaterTemp"), nullptr);  // read-only rows have no twin
}

TEST_F(MainDictionaryTest, NamesAddedTwice) {
    // The same row twice: the second holds the name, a frame is described twice.
    EXPECT_EQ(Count(Describe(0x1FE99, {1, 0, 0x40}), "whHotWaterPriority [  1]"), 2);
    // "DMRampTime": the later row (1FEDB, byte 6) holds the name; the first
    // still describes its own DGN.
    EXPECT_EQ(main_->Find("DMRampTime")->status_dgn(), 0x1FEDB);
    // The earlier row still describes a frame on its own DGN, giving exactly one line.
    EXPECT_EQ(Count(Describe(0x1FFB9, {1, 0, 0, 0, 0, 0, 0, 5}), "DMRampTime [  1]"), 1);
    // "FHSet_Point" listens and writes on 1FEFB; its twin of the same name
    // comes later, so a lookup gives the read-only twin.
    auto set_point = main_->Lookup("FHSet_Point", {F(1)});
    EXPECT_EQ(set_point->IsWritable(), Datum::kReadOnly);
    // at() throws if 1FEFB has no entries, which ends the test.
    const auto& listed = main_->dgns().at(0x1FEFB);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const caldrin::DictEntry* e) { return e->name() == "FHSet_Point"; }),
              2);
}

TEST_F(MainDictionaryTest, RowWithoutStatusDgnCanStillBeSet) {
    // A status DGN of 0 means the row listens to no DGN.
    EXPECT_EQ(main_->Find("gv_sa")->status_dgn(), 0);
    auto item = main_->Lookup("gv_sa", {F(1), F(2), F(3)});
    // Not taken, since the row has no status DGN to match, yet a write still goes to its command
    // DGN.
    EXPECT_FALSE(Takes(*item, 0x1FD97, 0x10, {1, 2, 3, 4}));
    EXPECT_EQ(WrittenDgn(*item), 0x1FD96u);
    // A frame on DGN 0 matches nothing, so no lines result.
    EXPECT_TRUE(Describe(0x00000, {1, 2, 3, 4}).empty());
}

TEST_F(MainDictionaryTest, LookupMapsBlanksAndKeepsTheAskedTitle) {
    auto item = main_->Lookup("cmPark Brake", {});
    EXPECT_EQ(item->GetTitle(), "cmPark Brake");
    // Byte 4 holds 0x01, which formats as "Engaged".
    EXPECT_TRUE(Takes(*item, 0x1FFF4, 0x10, {0, 0, 0, 0, 0x01}));
    EXPECT_EQ(item->FormatValue(), "Engaged");
    EXPECT_EQ(main_->Lookup("cmPark_Brake", {})->GetTitle(), "cmPark_Brake");
    auto instance = main_->Lookup("dcDC Voltage", {F(1)});
    // An instance adds a suffix with the number right-aligned in three places.
    EXPECT_EQ(instance->GetTitle(), "dcDC Voltage [  1]");
    // Unknown names keep the asked text, without the "NF:" marker; every
    // blank is mapped, two in a row too.
    EXPECT_EQ(main_->Lookup("no  such row", {F(1)})->GetTitle(), "no  such row");
    EXPECT_EQ(main_->Find("no__such_row"), nullptr);
}

TEST_F(MainDictionaryTest, IdentifierRowsWriteTheirIdentifier) {
    // Collects the text an item writes as its definition, so a test can search it for one line.
    const auto lines = [](Datum& item) {
        return DefinitionOf([&](DefinitionStream& out) { item.WriteDefinition(out); });
    };
    auto genset = main_->Lookup("gnGenset_Type", {F(1)});
    // The row's identifier 0x64EA is written as lowercase hex after "DIdentifier|".
    EXPECT_NE(lines(*genset).find("DIdentifier|64ea\n"), std::string::npos);
    auto status = main_->Lookup("gnStatus", {F(1)});
    // A row without an identifier writes no identifier line at all.
    EXPECT_EQ(lines(*status).find("DIdentifier"), std::string::npos);
}

TEST_F(MainDictionaryTest, DecidedRowsShowTheirValues) {
    auto timer = main_->Lookup("lcTimerValue", {F(1)});
    // Bytes 2-3 are 0x2C, 0x01, read low byte first: 0x012C = 300, shown as "300 sec".
    EXPECT_TRUE(Takes(*timer, 0x1FDBF, 0x10, {1, 0, 0x2C, 0x01}));
    EXPECT_EQ(timer->FormatValue(), "300 sec");
    auto limit = main_->Lookup("gnFltLvl:LoVLmt", {F(1)});
    // The value comes from byte 2 (104); byte 1 (200) is not part of it.
    EXPECT_TRUE(Takes(*limit, 0x1FF93, 0x10, {1, 200, 104}));
    EXPECT_EQ(limit->FormatValue(), "104 Vac");
    auto impedance = main_->Lookup("bsCANBusImpedence", {F(1)});
    // Bytes 3-4 read 0x0278 = 632 at a tenth of an ohm per unit: 63.2 Ohm.
    EXPECT_TRUE(Takes(*impedance, 0x1FDE6, 0x10, {1, 0, 0, 0x78, 0x02}));
    EXPECT_EQ(impedance->FormatValue(), "63.2 Ohm");
    EXPECT_EQ(main_->Find("chBulkTime")->status_dgn(), 0x1FEBF);
    // The command DGN is one below the status DGN for this row.
    EXPECT_EQ(main_->Find("chBulkTime")->command_dgn(), 0x1FEBE);
    // A two-bit field never takes a percentage that does not fit it.
    auto light = main_->Lookup("veAmbientLight", {});
    EXPECT_FALSE(light->SetFromText("50"));
}

TEST_F(MainDictionaryTest, CriterionSettingsMergeIn) {
    caldrin::PropAGSDictionary ags;
    // The AGS dictionary has no capitalised twin names of its own.
    EXPECT_EQ(ags.names().size(), 16u);
    EXPECT_EQ(ags.Find("GCTopOff_RunTime"), nullptr);
    main_->MergeFrom(ags);
    // All 16 AGS names are added to the main dictionary and none clashes with an existing name.
    EXPECT_EQ(main_->names().size(), 1754u + 16u);

    auto run_time = main_->Lookup("gcTopOff RunTime", {F(5)});
    EXPECT_EQ(run_time->GetTitle(), "gcTopOff RunTime");
    // Byte 2 carries the criterion: 0xFA is taken here and 0xF9 is refused on the next line, so
    // one DGN serves several settings.
    EXPECT_TRUE(Takes(*run_time, 0x1FEFE, 0x10, {5, 0x77, 0xFA, 0, 0, 0, 12}));
    EXPECT_FALSE(Takes(*run_time, 0x1FEFE, 0x10, {5, 0x77, 0xF9, 0, 0, 0, 12}));
    // Writing "30 min" puts 30 in byte 6 beside the instance, 0xFC and criterion 0xFA. Every other
    // byte is 0xFF.
    EXPECT_EQ(Written(*run_time, "30 min"), (Bytes{5, 0xFC, 0xFA, 0xFF, 0xFF, 0xFF, 30, 0xFF}));
    auto tuesday = main_->Lookup("gcExercise Tue", {F(6)});
    // Only byte 3 carries the setting here. It differs from 0xFF in one bit, and the criterion is
    // 0xF9.
    EXPECT_EQ(Written(*tuesday, "Yes"), (Bytes{6, 0xFC, 0xF9, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // One case: the item's name, its criterion byte, where the value starts, the value's raw bytes
    // and the text expected.
    struct Shown {
        const char* name;
        std::uint8_t criterion;
        std::size_t byte;
        Bytes value;
        const char* text;
    };
    // Worked values: 12 shows as 60 min, 10 as 2.50 sec and 160 as 80.0 %. The two bytes 6 and 30
    // show as 6:30, and 0xFE shows as "Err".
    for (const Shown& s : {Shown{"gcExercs RunTime", 0xF9, 7, {12}, "60 min"},
                           Shown{"gcExercs RunTime", 0xF9, 7, {0xFE}, "Err"},
                           Shown{"gcExInAGS Delay", 0xF8, 3, {10}, "2.50 sec"},
                           Shown{"gcSoC TO Trigger", 0xF7, 4, {160}, " 80.0 %"},
                           Shown{"gcExercs Start", 0xF9, 5, {6, 30}, " 6:30"}}) {
        auto item = main_->Lookup(s.name, {F(1)});
        // A frame for instance 1 with the case's criterion at byte 2 and no data (0xFF) elsewhere.
        // The copy then overwrites bytes starting at s.byte.
        Bytes frame = {1, 0, s.criterion, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // The offset is cast to a signed type to move the iterator.
        std::copy(s.value.begin(), s.value.end(), frame.begin() + static_cast<long>(s.byte));
        EXPECT_TRUE(Takes(*item, 0x1FEFE, 0x10, frame)) << s.name;
        EXPECT_EQ(item->FormatValue(), s.text) << s.name;
    }
}

// An AC load command carries the level and mode of the status frame, then
// interlock, command and delay where the status has variable level,
// priority, delay and current.
TEST_F(MainDictionaryTest, ACLoadCommandShowsItsOwnFields) {
    // Instance 1, level 0xC8, byte 3 zero, then 0x03 and 0x0A (10) for the command fields.
    const caldrin::DescriptionList list =
        Describe(0x1FFBE, {0x01, 0xFF, 0xC8, 0x00, 0x03, 0x0A, 0xFF, 0xFF});
    // The map keeps one value per title, so a size of 5 also proves the five titles are distinct.
    std::map<std::string, std::string> shown;
    for (const auto& line : list) {
        shown[line.first] = line.second;
    }
    EXPECT_EQ(shown.size(), 5u);
    // Only its presence is checked, not its text.
    EXPECT_EQ(shown.count("ALOpStatus [  1]"), 1u);
    EXPECT_EQ(shown["ALOpMode [  1]"], "Auto");
    EXPECT_EQ(shown["ALInterlock [  1]"], "None");
    EXPECT_EQ(shown["ALCommand [  1]"], "Set Off");
    EXPECT_EQ(shown["ALDelay [  1]"], "10 sec");

    auto level = main_->Lookup("alOpStatus", {F(1)});
    // Writing a level of "50" puts 100 in byte 2, two units per percent, and leaves bytes 1 and
    // 3-7 at 0xFF.
    EXPECT_EQ(Written(*level, "50"), (Bytes{1, 0xFF, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenDgn(*level), 0x1FFBEu);
    auto mode = main_->Lookup("alOpMode", {F(1)});
    // The mode goes in byte 3: "Manual" is written as 0xFD.
    EXPECT_EQ(Written(*mode, "Manual"), (Bytes{1, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Fields found only in the status frame have no command twin, so their items are read-only.
    for (const char* read_only :
         {"alVariableLvl", "alPriority", "alDelay", "alDemandCurrent", "alPresentCurrent"}) {
        EXPECT_EQ(main_->Lookup(read_only, {F(1)})->IsWritable(), Datum::kReadOnly) << read_only;
    }
    EXPECT_EQ(main_->Find("ALVariableLvl"), nullptr);
    EXPECT_EQ(main_->Find("ALPresentCurrent"), nullptr);
    // ALDelay exists as a command-frame field on 1FFBE.
    EXPECT_EQ(main_->Find("ALDelay")->status_dgn(), 0x1FFBE);
}

// A title that shows the group rather than the instance reads alike for two
// loads; each keeps its own sniffer line by DGN, source and instance.
TEST_F(MainDictionaryTest, LinesAreKeyedByDgnSourceAndInstance) {
    // Sends one frame from the given source and returns the first line whose title starts with
    // name (rfind at 0 is a prefix test). It returns an empty description when none is found.
    const auto line = [&](std::uint32_t dgn, std::uint8_t source, Bytes data, const char* name) {
        main_->OnFrame(FrameRecord(CookedRecord(dgn, source, std::move(data))));
        caldrin::DescriptionList list;
        EXPECT_TRUE(main_->TakeDescriptions(list));
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const auto& l) { return l.first.rfind(name, 0) == 0; });
        EXPECT_NE(found, list.end()) << name;
        return found != list.end() ? *found : Description("", "");
    };
    const Description load34 = line(0x1FFBD, 0x10, {34, 0, 50}, "dlOpStatus");
    const Description load1 = line(0x1FFBD, 0x10, {1, 0, 100}, "dlOpStatus");
    // Instance 34 shows as the group "[G00]", while the key carries the instance in hex: 34 =
    // 0x22.
    EXPECT_EQ(load34.first, "dlOpStatus [G00]");
    EXPECT_EQ(load34.key, "1FFBD:10:22");
    EXPECT_EQ(load1.first, load34.first);
    // Instance 1 gets the same title but its own key.
    EXPECT_NE(load1.key, load34.key);
    // New data from the same DGN, source and instance reuses the existing key.
    EXPECT_EQ(line(0x1FFBD, 0x10, {34, 0, 60}, "dlOpStatus").key, load34.key);
    // Only the source changes here, which is enough for a new key.
    EXPECT_NE(line(0x1FFBD, 0x11, {34, 0, 60}, "dlOpStatus").key, load34.key);
    // Without an instance (or with items that take every frame of the DGN)
    // a line is keyed by DGN and source alone.
    EXPECT_EQ(line(0x1FFFF, 0x10, {24, 1, 2, 3, 4, 5, 6, 7}, "dtYear").key,
              line(0x1FFFF, 0x10, {25, 1, 2, 3, 4, 5, 6, 7}, "dtYear").key);
    // The first byte differs, yet the key stays the same because this item takes every frame of
    // the DGN.
    EXPECT_EQ(line(0x0EF42, 0x10, {1, 2, 3}, "~~Proprietary").key,
              line(0x0EF42, 0x10, {2, 2, 3}, "~~Proprietary").key);
    // Without an instance the key is the five-digit DGN and the two-digit source only.
    EXPECT_EQ(line(0x0EF42, 0x0A, {1, 2, 3}, "~~Proprietary").key, "0EF42:0A");
}

// Typed numbers never become a narrow field's "no data" or "error" code.
TEST_F(MainDictionaryTest, NarrowFieldsRefuseTheirCodes) {
    // One typed text and whether IsValidText should accept it.
    struct Typed {
        const char* name;
        const char* text;
        bool taken;
    };
    // For this two-bit field "0.5" is accepted, while "1" and "1.5" are refused.
    for (const Typed& t :
         {Typed{"veAmbientLight", "0.5", true}, Typed{"veAmbientLight", "1", false},
          Typed{"veAmbientLight", "1.5", false}}) {
        EXPECT_EQ(main_->Lookup(t.name, {F(1)})->IsValidText(t.text), t.taken)
            << t.name << " " << t.text;
    }
}

// A formatter that only shows its value is not offered for editing, and no
// frame of a five-byte value grows past eight bytes.
TEST_F(MainDictionaryTest, ShowOnlyFormattersAreNotOfferedForEditing) {
    // The row has a command DGN, yet the next line shows its item is read-only because of its
    // formatter.
    EXPECT_EQ(main_->Find("exCnxnTextData")->command_dgn(), 0x1FDB1);
    EXPECT_EQ(main_->Lookup("exCnxnTextData", {F(1), F(2)})->IsWritable(), Datum::kReadOnly);
    // The length on the same row stays writable.
    EXPECT_EQ(main_->Lookup("exCnxnTextLength", {F(1), F(2)})->IsWritable(), Datum::kWritable);
}

TEST_F(MainDictionaryTest, NamesWithBlanksOrUnderscores) {
    // Hyphens are kept as they stand; only blanks are mapped.
    for (const char* name : {"cmPark Brake", "cmIgnition Switch", "thAmbient Temp",
                             "gxAGSDisable-Park Brake", "cmHeadlight Switch", "lcCellIndex Num"}) {
        // The title starts with the asked text, blanks included.
        EXPECT_EQ(main_->Lookup(name, {F(1)})->GetTitle().find(name), 0u) << name;
        std::string key = name;
        std::replace(key.begin(), key.end(), ' ', '_');
        // Find takes the stored form, which has underscores in place of blanks.
        EXPECT_NE(main_->Find(key), nullptr) << key;
    }
}

TEST_F(MainDictionaryTest, RowsSharingBytes) {
    // "chMaxChrgCurrent" reads bytes 6-7 as one word; two command rows read them apart.
    const caldrin::DescriptionList charger = Describe(0x1FFC6, {1, 0, 0, 0, 0, 0, 0x02, 0x20});
    EXPECT_EQ(Count(charger, "chMaxChrgCurrent [  1]"), 1);
    EXPECT_EQ(Count(charger, "CHBatteryType [  1]"), 1);
    EXPECT_EQ(Count(charger, "CHMaxChrgCurrent [  1]"), 1);
    // Byte 2 of 1FEFA: a whole byte and a flag in its bits 0-1.
    const caldrin::DescriptionList thermostat = Describe(0x1FEFA, {1, 0, 0x05});
    EXPECT_EQ(Count(thermostat, "thNumSchedInst [  1]"), 1);
    EXPECT_EQ(Count(thermostat, "thRdcdNoiseMode [  1]"), 1);
    // "acRdcdNoiseMode" sits at bits 3 and 4 of byte 2.
    auto noise = main_->Lookup("acRdcdNoiseMode", {F(1)});
    // 0x08 sets bit 3 of byte 2, shown as "Enabled".
    EXPECT_TRUE(Takes(*noise, 0x1FDC9, 0x10, {1, 0, 0x08}));
    EXPECT_EQ(noise->FormatValue(), "Enabled");
}

TEST_F(MainDictionaryTest, HarmonicDistortionShowsByteSixAlone) {
    auto distortion = main_->Lookup("gnHarmDistortion", {F(1)});
    // Byte 6 = 20 at half a percent per unit gives 10.0 %.
    EXPECT_TRUE(Takes(*distortion, 0x1FFDD, 0x10, {1, 0, 0, 0, 0, 0, 20, 0xFF}));
    EXPECT_EQ(distortion->FormatValue(), " 10.0 %");
    // Byte 6 alone: "no data" there is not available, whatever byte 7 says.
    EXPECT_TRUE(Takes(*distortion, 0x1FFDD, 0x10, {1, 0, 0, 0, 0, 0, 0xFF, 0x20}));
    EXPECT_EQ(distortion->FormatValue(), "N/D");
}

TEST_F(MainDictionaryTest, MultiPacketRowsNeedTheLongMessage) {
    auto highest = main_->Lookup("inHighestACOutVolts", {F(1)});
    // An eight-byte frame is refused because the field lies beyond it.
    EXPECT_FALSE(Takes(*highest, 0x1FFCE, 0x10, {1, 0, 0, 0, 0, 0, 0, 0}));
    // A 19-byte long message: bytes 17-18 read 0x0960 = 2400, which at 0.05 V per unit is 120.00
    // Vac.
    Bytes long_message(19, 0);
    long_message[0] = 1;
    long_message[17] = 0x60;
    long_message[18] = 0x09;
    EXPECT_TRUE(Takes(*highest, 0x1FFCE, 0x10, long_message));
    EXPECT_EQ(highest->FormatValue(), "120.00 Vac");
}

TEST_F(MainDictionaryTest, DestinationRowsFollowTheDeviceRecordsDgns) {
    // The suffix 66 is 0x42, the low byte of DGN 17E42.
    EXPECT_EQ(Count(Describe(0x17E42, {1, 2, 3, 4, 5, 6, 7, 8}), "~~Terminal [ 66]"), 1);
    EXPECT_EQ(Count(Describe(0x17E42, {1, 2, 3, 4, 5, 6, 7, 8}), "~~Download [ 66]"), 1);
    // The written DGN of each row is checked directly through its specifier.
    EXPECT_EQ(main_->Lookup("RSReboot", {F(1)})->specifier()->GetDGN(), 0x17FFFu);
    EXPECT_EQ(main_->Lookup("dvDrvVltg", {F(1)})->specifier()->GetDGN(), 0x16F00u);
}

// The revision rows: year, month and revision of one revision kind (the top
// three bits of the third instance byte), for the target's default address.
TEST_F(MainDictionaryTest, RevisionItemsFollowTheDefaultAddress) {
    // The pattern holds a pointer to this byte rather than a copy, so changing it later changes
    // which frames the items take without a new lookup.
    std::uint8_t default_address = 0x42;
    // The third instance byte 0x1F becomes the title suffix "[ 31]".
    const caldrin::InstancePattern hardware = {&default_address, F(0xFF), F(0x1F)};
    auto year = main_->Lookup("gv_year", hardware);
    auto version = main_->Lookup("gv_version", hardware);
    EXPECT_EQ(year->GetTitle(), "gv_year [ 31]");
    EXPECT_EQ(year->FormatValue(), "N/D");
    // A third byte of 0x3F has different top bits, so the frame is refused; 0x1F is taken.
    EXPECT_FALSE(Takes(*year, 0x1FD97, 0x42, {0x42, 0xFF, 0x3F, 26, 3, 7}));
    EXPECT_TRUE(Takes(*year, 0x1FD97, 0x42, {0x42, 0xFF, 0x1F, 26, 3, 7}));
    EXPECT_TRUE(Takes(*version, 0x1FD97, 0x42, {0x42, 0xFF, 0x1F, 26, 3, 7}));
    // Byte 3 (26) shows as 2026, and byte 5 (7) is the version.
    EXPECT_EQ(year->FormatValue(), "2026");
    EXPECT_EQ(version->FormatValue(), "7");
    default_address = 0x43;
    // After the address byte becomes 0x43, frames from 0x43 are taken.
    EXPECT_TRUE(Takes(*year, 0x1FD97, 0x43, {0x43, 0xFF, 0x1F, 27, 3, 7}));
    EXPECT_EQ(year->IsWritable(), Datum::kReadOnly);
}

class ClockTest : public DictionaryTest {
  protected:
    caldrin::ClockDictionary clocks_;
    // Year 0x24 (2036), month 3, day 0x0F (15), then hour 0x0D (13), minute 0x1E (30) and second
    // 0x2D (45). The last byte, 0xFC, shows as [252].
    const Bytes thursday_ = {0x24, 0x03, 0x0F, 0x05, 0x0D, 0x1E, 0x2D, 0xFC};
};

TEST_F(ClockTest, ItemsShowTheModulesClock) {
    EXPECT_EQ(clocks_.names().size(), 7u);
    auto all = clocks_.Lookup("Clock_All", {});
    // A second lookup of the same name gives a separate item with its own value.
    auto other = clocks_.Lookup("Clock_All", {});
    EXPECT_NE(dynamic_cast<caldrin::DatumClock*>(all.get()), nullptr);
    EXPECT_EQ(all->FormatValue(), "---");
    EXPECT_TRUE(Takes(*all, 0x1FFFF, 0x33, thursday_));
    EXPECT_EQ(all->FormatValue(), "Thu Mar 15, 2036  1:30:45 PM [252]");
    // The other item still shows "---", so the two items share no value.
    EXPECT_EQ(other->FormatValue(), "---");
    all->Invalidate();
    EXPECT_EQ(all->FormatValue(), "---");
    // Unlike MainDictionary, an unknown name here keeps the "NF:" marker.
    EXPECT_EQ(clocks_.Lookup("Clock_None", {})->GetTitle(), "NF:Clock_None");
}

TEST_F(ClockTest, MinuteNoDataIsIgnoredAndModesRefreshOnTheirByte) {
    auto minutes = clocks_.Lookup("Clock_2400", {});
    Bytes no_minute = thursday_;
    no_minute[5] = 0xFF;
    // A minute of 0xFF is refused outright and counts no update.
    EXPECT_FALSE(Takes(*minutes, 0x1FFFF, 0x33, no_minute));
    EXPECT_EQ(minutes->GetUpdateCount(), 0);
    EXPECT_TRUE(Takes(*minutes, 0x1FFFF, 0x33, thursday_));
    EXPECT_EQ(minutes->FormatValue(), "13:30");
    Bytes next_hour = thursday_;
    next_hour[4] = 0x0E;  // the hour changes, the minute does not
    next_hour[6] = 0x00;
    // The frame is taken, but only a change of minute refreshes this mode, so it still shows
    // 13:30.
    EXPECT_TRUE(Takes(*minutes, 0x1FFFF, 0x33, next_hour));
    EXPECT_EQ(minutes->FormatValue(), "13:30");
    next_hour[5] = 0x1F;
    // The minute moves to 0x1F (31), so the value refreshes with hour 14.
    EXPECT_TRUE(Takes(*minutes, 0x1FFFF, 0x33, next_hour));
    EXPECT_EQ(minutes->FormatValue(), "14:31");
    EXPECT_FALSE(minutes->SetFromText("12:00"));
}

}  // namespace
}  // namespace qx::dictionary::test
