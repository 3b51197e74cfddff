/*
 * Tests each dictionary entry kind. It covers how an entry makes an item for an instance pattern,
 * and which frames that item takes and how it formats them. It checks the frame its setter builds
 * and the name/value pairs DescribeFrame writes. Items are fed cooked frames through the fixture's
 * Takes helper, and their written data is read through Written. Frames are 0xFF-filled outside the
 * bytes an entry owns. An all-0xFF field reads as no data.
 */
#include <gtest/gtest.h>

#include "caldrin/dictionary/dictionary.h"
#include "caldrin/dictionary/special_entries.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "tests/kit/desktop_locale.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::dictionary::test {
namespace {

using namespace caldrin::dict;

class EntryTest : public DictionaryTest {
  protected:
    // Shortcuts to the fixture's records and formatters so entry constructors stay on one line.
    const TargetRecord* broadcast() const { return &g.broadcast_record; }
    const TargetRecord* target() const { return &g.target_record; }
    const ValueMaker* dec() const { return g.makers->VmDecByte; }
    const ValueMaker* word() const { return g.makers->VmDecWord; }
    const ValueMaker* flag() const { return g.makers->VmFlagOn; }
};

// The entry has no selector, so the pattern entry 9 is neither matched nor shown. Any frame on the
// status dgn is taken, and byte 4 holds the value 17. The command frame goes out on the command
// dgn 0x1FFFE.
TEST_F(EntryTest, WithoutSelectorTheItemIgnoresThePattern) {
    caldrin::DictByte entry("dtHour", broadcast(), 0x1FFFF, 0x1FFFE, dec(), 4, &FormatTitlePlain);
    auto item = entry.MakeDatum({F(9)});
    EXPECT_EQ(item->GetTitle(), "dtHour");
    EXPECT_TRUE(Takes(*item, 0x1FFFF, 0x10, {3, 1, 1, 1, 17, 0, 0, 0}));
    EXPECT_EQ(item->FormatValue(), "17");
    // Written without instance bytes: only the value stands out of the 0xFF fill.
    EXPECT_EQ(Written(*item, "5"), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 5, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenDgn(*item), 0x1FFFEu);
}

// The instance sits in byte 0 ahead of the value at index 1: a frame for instance 3 is refused,
// and the written frame repeats instance 2 in front of the value.
TEST_F(EntryTest, InstanceItemsMatchAndEchoTheirInstance) {
    caldrin::DictByte entry("whOpMode", broadcast(), 0x1FFF7, 0x1FFF6, dec(), 1,
                            &FormatTitleInstance);
    auto item = entry.MakeDatum({F(2)});
    EXPECT_EQ(item->GetTitle(), "whOpMode [  2]");
    EXPECT_FALSE(Takes(*item, 0x1FFF7, 0x10, {3, 4}));
    EXPECT_TRUE(Takes(*item, 0x1FFF7, 0x10, {2, 4}));
    EXPECT_EQ(Written(*item, "1"), (Bytes{2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The byte kind's extra argument picks the third pattern entry, 7. The bits and word kinds show
// the first entry, 5, whatever their extra arguments.
TEST_F(EntryTest, AnExplicitSelectorPicksThePatternEntryOfTheByteKindOnly) {
    caldrin::DictByte byte("gv_version", broadcast(), 0x1FD97, 0x1FD96, dec(), 3, 4,
                           &FormatTitleInstance);
    caldrin::DictBits bits("gv_kind", broadcast(), 0x1FD97, 0x1FD96, dec(), 3, 1, 5, 3,
                           &FormatTitleInstance);
    caldrin::DictWord word_entry("gv_year", broadcast(), 0x1FD97, 0x1FD96, word(), 3, 2,
                                 &FormatTitleInstance);
    const caldrin::InstancePattern pattern = {F(5), F(1), F(7)};
    EXPECT_EQ(byte.MakeDatum(pattern)->GetTitle(), "gv_version [  7]");
    EXPECT_EQ(bits.MakeDatum(pattern)->GetTitle(), "gv_kind [  5]");
    EXPECT_EQ(word_entry.MakeDatum(pattern)->GetTitle(), "gv_year [  5]");
    // Short or empty patterns are guarded: the instance reads as 255.
    EXPECT_EQ(byte.MakeDatum({F(5)})->GetTitle(), "gv_version [255]");
    EXPECT_EQ(bits.MakeDatum({})->GetTitle(), "gv_kind [255]");
}

// Four bits from bit 0 of byte 5: 0x3A keeps 0xA = 10 seconds. Writing 12 = 0xC sets only those
// bits, so the byte is 0xF0 | 0xC = 0xFC.
TEST_F(EntryTest, BitsFieldsAndWideValues) {
    caldrin::DictBits entry("dmOnDuration", broadcast(), 0x1FFBB, 0x1FFB9, g.makers->VmSecByte, 5,
                            0, 4, &FormatTitleInstance);
    auto item = entry.MakeDatum({F(1)});
    EXPECT_TRUE(Takes(*item, 0x1FFBB, 0x10, {1, 0, 0, 0, 0, 0x3A}));
    EXPECT_EQ(item->FormatValue(), "10 sec");
    EXPECT_EQ(Written(*item, "12"), (Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF}));
    // 20 does not fit four bits: refused, nothing changes in the next field.
    EXPECT_FALSE(item->SetFromText("20"));
}

// Raw bits treat 0xFF as a value, not as no data, so the all-0xFF frame is taken and bit 0 of 0xFF
// is described as Yes. No setter is made, so the item is read-only.
TEST_F(EntryTest, RawBitsTakeEveryValueAndAreNeverWritten) {
    caldrin::DictRawBits entry("awExtLockParkBrake", broadcast(), 0x1FDCD, 0x1FDCC,
                               g.makers->VmFlagYes, 3, 0, 1, &FormatTitleInstance);
    auto item = entry.MakeDatum({F(4)});
    EXPECT_EQ(item->GetTitle(), "awExtLockParkBrake [  4]");
    EXPECT_TRUE(Takes(*item, 0x1FDCD, 0x10, {4, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(item->IsWritable(), Datum::kReadOnly);
    caldrin::DescriptionList list;
    const Bytes data = {4, 0xFF, 0xFF, 0xFF};
    entry.DescribeFrame(list, FrameData(0x1FDCD, data));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], std::make_pair(std::string("awExtLockParkBrake [  4]"), std::string("Yes")));
}

// A command dgn of 0 gives every item the fixture's default setter instead of its own, and the
// item cannot be edited.
TEST_F(EntryTest, ReadOnlyRowsShareTheDefaultSetter) {
    caldrin::DictWord entry("whWaterTemp", broadcast(), 0x1FFF7, 0, word(), 4,
                            &FormatTitleInstance);
    auto one = entry.MakeDatum({F(1)});
    auto two = entry.MakeDatum({F(2)});
    EXPECT_EQ(one->setter(), two->setter());
    EXPECT_EQ(one->setter(), &g.default_setter);
    EXPECT_FALSE(one->IsEditable());
}

// Bytes 1 and 2 read low byte first: 0x34, 0x12 is 0x1234 = 4660.
TEST_F(EntryTest, WordsReadLowByteFirst) {
    caldrin::DictWord entry("csReceiveErrCount", broadcast(), 0x1FFFA, 0, word(), 1,
                            &FormatTitlePlain);
    auto item = entry.MakeDatum({});
    EXPECT_TRUE(Takes(*item, 0x1FFFA, 0x10, {0, 0x34, 0x12}));
    EXPECT_EQ(item->FormatValue(), "4660");
}

struct DescribeCase {
    const char* what;
    std::function<caldrin::DictEntry*(EntryTest&)> make;
    Bytes data;
    caldrin::DescriptionList lines;
};

// The flag takes two bits from bit 6: 0xC0 has both set and means no data, while 0x40 gives 01,
// On. A word of 0xFFFF and a byte of 0xFF also mean no data. 0x02, 0x01 is 0x0102 = 258. The
// five-byte entry stays quiet only when all five bytes are 0xFF.
TEST_F(EntryTest, PlainKindsDescribeFramesUnlessNoData) {
    caldrin::DictFlag flag_entry("f", broadcast(), 0x1FFF7, 0, flag(), 0, 6, &FormatTitlePlain);
    caldrin::DictWord word_entry("w", broadcast(), 0x1FFF7, 0, word(), 1, &FormatTitlePlain);
    caldrin::DictByte byte_entry("b", broadcast(), 0x1FFF7, 0, dec(), 0, &FormatTitleInstance);
    caldrin::Dict5Byte five("h", broadcast(), 0x1FFF7, 0, g.makers->VmHex5Byte, 0,
                            &FormatTitlePlain);
    struct Case {
        caldrin::DictEntry* entry;
        Bytes data;
        caldrin::DescriptionList lines;
    };
    for (const Case& c : {
             Case{&flag_entry, {0xC0}, {}},
             Case{&flag_entry, {0x40}, {{"f", "On"}}},
             Case{&word_entry, {0, 0xFF, 0xFF}, {}},
             Case{&word_entry, {0, 0x02, 0x01}, {{"w", "258"}}},
             // A frame that ends before the field reads no data.
             Case{&word_entry, {0}, {}},
             Case{&byte_entry, {7}, {{"b [  7]", "7"}}},
             Case{&byte_entry, {0xFF}, {}},
             Case{&five, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
             Case{&five, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {{"h", "FFFFFFFFFE"}}},
         }) {
        caldrin::DescriptionList list;
        c.entry->DescribeFrame(list, FrameData(0x1FFF7, c.data));
        EXPECT_EQ(list, c.lines) << c.entry->name();
    }
}

TEST_F(EntryTest, TwinsAreNamedAndListenToTheCommand) {
    // At most the first two characters are upper-cased, and a character that is not a letter stays
    // as it is, as "|>x" shows.
    EXPECT_EQ(caldrin::DictEntry::TwinName("whOpMode"), "WHOpMode");
    EXPECT_EQ(caldrin::DictEntry::TwinName("thsStartHour"), "THsStartHour");
    EXPECT_EQ(caldrin::DictEntry::TwinName("gv_dsa"), "GV_dsa");
    EXPECT_EQ(caldrin::DictEntry::TwinName("|>x"), "|>x");
    EXPECT_EQ(caldrin::DictEntry::TwinName("a"), "A");

    // Despite its name, this dictionary is never set writable, so at the end it lists no twin.
    caldrin::Dictionary writable_dictionary;
    struct Writable : caldrin::Dictionary {
        Writable() { set_writable(true); }
    } writable;
    caldrin::DictByte* entry = caldrin::NewEntry<caldrin::DictByte>(
        "gv_dsa", broadcast(), 0x1FD97, 0x1FD96, dec(), 3, 0, &FormatTitleInstance);
    writable.AddEntry(entry);
    // The twin listens on the original's command dgn, has no command dgn of its own, and is filed
    // once under 0x1FD96.
    caldrin::DictEntry* twin = writable.Find("GV_dsa");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->status_dgn(), 0x1FD96);
    EXPECT_EQ(twin->command_dgn(), 0);
    EXPECT_EQ(twin->selector(), 1);
    ASSERT_EQ(writable.dgns().at(0x1FD96).size(), 1u);

    writable_dictionary.AddEntry(entry);
    EXPECT_EQ(writable_dictionary.Find("GV_dsa"), nullptr);
}

// A Turkish desktop's case rules would leave the "i" of a name as it is.
TEST_F(EntryTest, TwinsAreNamedAlikeUnderEveryDesktopLanguage) {
    // The test fails outright when the locale is not installed, rather than passing without
    // checking anything.
    const qx::kit::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active()) << "no " << qx::kit::TurkishLocale::kName << " locale";
    EXPECT_EQ(caldrin::DictEntry::TwinName("inLoadSenseThold"), "INLoadSenseThold");
    EXPECT_EQ(caldrin::DictEntry::TwinName("giBrightness"), "GIBrightness");
}

// Answers are read on 0x0EFF9 from the target only. They must start with the read prefix 1, 0, so
// prefix 1, 3 or source 0x43 is refused. The written frame starts with the write prefix 1, 1, puts
// the value 9 at byte 2, and goes out on 0x0EF42, whose low byte is the target address 0x42.
TEST_F(EntryTest, ProprietaryEntriesReadAndWriteByPrefix) {
    caldrin::DictByteProp entry("DC Source Instance", target(), dec(), {F(1), F(0)}, {F(1), F(1)},
                                2);
    auto item = entry.MakeDatum({});
    EXPECT_EQ(item->GetTitle(), "DC Source Instance");
    EXPECT_TRUE(Takes(*item, 0x0EFF9, 0x42, {1, 0, 5, 0xC4}));
    EXPECT_EQ(item->FormatValue(), "5");
    EXPECT_FALSE(Takes(*item, 0x0EFF9, 0x42, {1, 3, 6}));
    EXPECT_FALSE(Takes(*item, 0x0EFF9, 0x43, {1, 0, 7}));
    EXPECT_EQ(Written(*item, "9"), (Bytes{1, 1, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenDgn(*item), 0x0EF42u);

    caldrin::DescriptionList list;
    const Bytes answer = {1, 0, 5}, other = {1, 3, 5};
    entry.DescribeFrame(list, FrameData(0x0EFF9, other));
    EXPECT_TRUE(list.empty());
    entry.DescribeFrame(list, FrameData(0x0EFF9, answer));
    EXPECT_EQ(list.size(), 1u);
}

// An empty write prefix gives command dgn 0 and a read-only item. A five-byte read prefix matches
// nothing specific, so every answer from the target is taken.
TEST_F(EntryTest, ProprietaryPrefixesOutsideOneToFourBytes) {
    caldrin::DictByteProp read_only("Solenoid Status", target(), dec(), {F(4), F(3)}, {}, 2);
    EXPECT_EQ(read_only.command_dgn(), 0);
    EXPECT_EQ(read_only.MakeDatum({})->IsWritable(), Datum::kReadOnly);
    caldrin::DictByteProp any_answer("x", target(), dec(), {}, {F(1), F(2), F(3), F(4), F(5)}, 2);
    auto item = any_answer.MakeDatum({});
    EXPECT_EQ(any_answer.command_dgn(), 0);
    EXPECT_TRUE(Takes(*item, 0x0EFF9, 0x42, {9, 9, 9}));
}

// Off clears two bits from bit 2 of byte 3, giving 0xF3, and "3" is refused as text for a flag.
// Enabled writes 01 into bits 6 and 7 of byte 2, giving 0x7F.
TEST_F(EntryTest, ProprietaryBitsAndFlags) {
    caldrin::DictFlagProp flag_entry("Broadcast Time To Empty", target(), flag(), {F(1), F(0)},
                                     {F(1), F(1)}, 3, 2);
    auto item = flag_entry.MakeDatum({});
    EXPECT_EQ(Written(*item, "Off"), (Bytes{1, 1, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(item->SetFromText("3"));
    caldrin::DictBitsProp bits_entry("REC Monitor", target(), g.makers->VmFlagEnabled, {F(0x65)},
                                     {F(0x66)}, 2, 6, 2);
    EXPECT_EQ(Written(*bits_entry.MakeDatum({}), "Enabled"),
              (Bytes{0x66, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The item takes frames whose byte 0 is the instance 1 and whose byte 2 is the selector 0xF8;
// either one wrong is refused. The written frame carries the instance, the selector and the value
// 7 at index 3, and goes out on 0x1FEFD.
TEST_F(EntryTest, CriterionSettingsMatchTheSelector) {
    caldrin::DictByte_AGSCritSetting entry("gcExInAGS_Delay", broadcast(), 0x1FEFE, 0x1FEFD, 0xF8,
                                           dec(), 3);
    auto item = entry.MakeDatum({F(1)});
    EXPECT_EQ(item->GetTitle(), "gcExInAGS_Delay");
    EXPECT_TRUE(Takes(*item, 0x1FEFE, 0x10, {1, 0x33, 0xF8, 9}));
    EXPECT_FALSE(Takes(*item, 0x1FEFE, 0x10, {1, 0x33, 0xF7, 9}));
    EXPECT_FALSE(Takes(*item, 0x1FEFE, 0x10, {2, 0x33, 0xF8, 9}));
    EXPECT_EQ(Written(*item, "7"), (Bytes{1, 0xFC, 0xF8, 7, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenDgn(*item), 0x1FEFDu);
    // Without a criterion number there is nothing to match.
    EXPECT_EQ(entry.MakeDatum({})->GetTitle(), "NF:gcExInAGS_Delay");

    // The timer's description matches selector 4 in byte 1 and titles itself with instance byte 0.
    // With command dgn 0 its items are read-only.
    caldrin::DictByte_AGSCritSetting timer("gcVdcAGS_Timer", broadcast(), 0x1FED2, 0, 4, dec(), 2);
    caldrin::DescriptionList list;
    const Bytes selected = {1, 4, 30}, other = {1, 5, 30};
    timer.DescribeFrame(list, FrameData(0x1FED2, other));
    EXPECT_TRUE(list.empty());
    timer.DescribeFrame(list, FrameData(0x1FED2, selected));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, "gcVdcAGS_Timer [  1]");
    EXPECT_EQ(timer.MakeDatum({F(1)})->IsWritable(), Datum::kReadOnly);
}

// An empty pattern keeps the entry's own instance bytes 0x12, 0x48. A pattern overlays from the
// front, so 0x13 replaces the first byte and keeps 0x48, and a longer pattern replaces them all.
// The entry's stored bytes change, but the first item still matches 0x12, 0x48, so each item keeps
// the bytes it was made with.
TEST_F(EntryTest, ExplicitInstanceBytesOverlayAndStay) {
    caldrin::DictExplicitInstanceFlag entry("Alarm 00 Ready", target(), 0x1FE9F, 0x1FE9E,
                                            {F(0x12), F(0x48)}, flag(), 2, 2, &FormatTitlePlain);
    auto first = entry.MakeDatum({});
    EXPECT_TRUE(Takes(*first, 0x1FE9F, 0x42, {0x12, 0x48, 0xF7}));
    EXPECT_FALSE(Takes(*first, 0x1FE9F, 0x42, {0x12, 0x49, 0xF7}));
    auto second = entry.MakeDatum({F(0x13)});
    EXPECT_EQ(entry.instance_bytes(), (caldrin::InstancePattern{F(0x13), F(0x48)}));
    EXPECT_TRUE(Takes(*first, 0x1FE9F, 0x42, {0x12, 0x48, 0xF3}));
    EXPECT_TRUE(Takes(*second, 0x1FE9F, 0x42, {0x13, 0x48, 0xF7}));
    EXPECT_EQ(Written(*second, "On"), (Bytes{0x13, 0x48, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    entry.MakeDatum({F(1), F(2), F(3)});
    EXPECT_EQ(entry.instance_bytes(), (caldrin::InstancePattern{F(1), F(2), F(3)}));

    caldrin::Dictionary writable;
    writable.AddEntry(&entry);
    EXPECT_EQ(writable.names().size(), 1u);

    // The second instance byte is nullptr, so byte 1 matches any value. The word at bytes 3 and 4
    // reads 0xFF, 0x01 as 0x01FF = 511, while 0xFFFF is no data.
    caldrin::DictExplicitInstanceWord elapsed("Alarm 00 Elapsed Time", target(), 0x1FE9F, 0,
                                              {F(0x12), nullptr}, word(), 3, &FormatTitlePlain);
    caldrin::DescriptionList list;
    const Bytes value = {0x12, 0x77, 0, 0xFF, 0x01}, none = {0x12, 0x77, 0, 0xFF, 0xFF};
    elapsed.DescribeFrame(list, FrameData(0x1FE9F, none));
    EXPECT_TRUE(list.empty());
    elapsed.DescribeFrame(list, FrameData(0x1FE9F, value));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].second, "511");
    EXPECT_EQ(elapsed.MakeDatum({})->IsWritable(), Datum::kReadOnly);
}

TEST_F(EntryTest, ProductIdentificationSplitsAtStars) {
    caldrin::DictProductID entry("id", broadcast(), 0x0FEEB);
    struct Case {
        std::string text;
        caldrin::DescriptionList lines;
    };
    // Splits the data at each star into up to four named fields. Text after the fourth star is
    // dropped ("e"), and text with no star is all manufacturer.
    for (const Case& c : {
             Case{"M*N*S*",
                  {{"idManufacturer", "M"},
                   {"idModel", "N"},
                   {"idSerialNumber", "S"},
                   {"idAuxSerNumber", ""}}},
             Case{"Maker", {{"idManufacturer", "Maker"}}},
             Case{"", {{"idManufacturer", ""}}},
             Case{"a*b*c*d*e*",
                  {{"idManufacturer", "a"},
                   {"idModel", "b"},
                   {"idSerialNumber", "c"},
                   {"idAuxSerNumber", "d"}}},
         }) {
        caldrin::DescriptionList list;
        const Bytes data(c.text.begin(), c.text.end());
        entry.DescribeFrame(list, FrameData(0x0FEEB, data));
        EXPECT_EQ(list, c.lines) << c.text;
    }
    EXPECT_EQ(entry.MakeDatum({F(1)})->GetTitle(), "id");
}

TEST_F(EntryTest, TextPiecesAssembleWithinThirtySixCharacters) {
    caldrin::DictString36CharProp entry("Clone File Name", target(), g.makers->VmString36Char,
                                        {F(2), F(0x0C)}, {F(2), F(0x0D)}, 3);
    caldrin::DescriptionList list;
    // Header 0x45: two characters at position 5, from data bytes 3 and 4.
    const Bytes piece = {2, 0x0C, 0x45, 'A', 'B', 'C', 'D', 'E'};
    entry.DescribeFrame(list, FrameData(0x0EFF9, piece));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, "Clone File Name");
    const Bytes other = {2, 0x0F, 0x45, 'X', 'Y'};
    // The read prefix 2, 0x0F does not match 2, 0x0C, so no line is added.
    entry.DescribeFrame(list, FrameData(0x0EFF9, other));
    EXPECT_EQ(list.size(), 1u);

    caldrin::DictString36Char text("t", broadcast(), 0x1FFFF, 0, g.makers->VmString36Char, 2,
                                   &FormatTitlePlain);
    // Count 7 at position 31: only positions 31 to 35 are written.
    const Bytes late = {0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f'};
    // (7 << 5) | 31 is 0xFF, so the header itself is all ones, yet it still counts as a piece and
    // adds the second line.
    const Bytes tail = {0, 0xFF & ((7 << 5) | 31), '1', '2', '3', '4', '5', '6', '7'};
    text.DescribeFrame(list, FrameData(0x1FFFF, tail));
    EXPECT_EQ(list.size(), 2u);
    (void)late;
    auto item = entry.MakeDatum({});
    // A write prefix is given, so the item is a writable 36-character text item.
    EXPECT_EQ(item->GetClassName(), "Datum36Char");
    EXPECT_EQ(item->IsWritable(), Datum::kWritable);
}

// A full packet is described even when every byte is 0xFF, and its items are read-only although a
// command dgn is given.
TEST_F(EntryTest, FullPacketsAreAlwaysDescribedAndNeverWritten) {
    caldrin::DictFullPacket entry("~~Proprietary", broadcast(), 0x0EF00, 0x0EF00,
                                  g.makers->VmFullPacket, &FormatTitleDestination);
    caldrin::DescriptionList list;
    const Bytes none(8, 0xFF);
    entry.DescribeFrame(list, FrameData(0x0EF42, none));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, "~~Proprietary [ 66]");
    EXPECT_EQ(entry.MakeDatum({})->IsWritable(), Datum::kReadOnly);
}

// With status dgn 0 nothing is taken, not even on 0x00042. The setter still writes the pattern 1,
// 2, 3 into bytes 0 to 2 and the value 4 at index 3. The instance 3 comes from the selector's pick
// of the pattern.
TEST_F(EntryTest, AStatusDgnOfZeroListensToNothing) {
    caldrin::DictByte entry("gv_sa", broadcast(), 0, 0x1FD96, dec(), 3, 3, &FormatTitleInstance);
    auto item = entry.MakeDatum({F(1), F(2), F(3)});
    EXPECT_FALSE(Takes(*item, 0, 0x10, {1, 2, 3}));
    EXPECT_FALSE(Takes(*item, 0x00042, 0x10, {1, 2, 3}));
    EXPECT_EQ(Written(*item, "4"), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    // It keeps its instance: the title suffix and the instance bytes.
    EXPECT_EQ(item->GetTitle(), "gv_sa [  3]");
    EXPECT_EQ(item->specifier()->GetInstance(), 3);
    const std::string lines =
        DefinitionOf([&](DefinitionStream& out) { item->specifier()->WriteDefinition(out); });
    EXPECT_NE(lines.find("SpecMatch|00.00000:01.02.03.00.00.00.00.00"), std::string::npos) << lines;
}

// An index of 16 puts 300 = 0x012C at bytes 16 and 17, low byte first. The frame grows to 18
// bytes, 0xFF-filled except the instance in byte 0.
TEST_F(EntryTest, ValuesPastTheEighthByteMakeALongerFrame) {
    caldrin::DictWord entry("Tank 4/4 Lvl", target(), 0x1FFB5, 0x1FFB4, word(), 16,
                            &FormatTitleInstance);
    auto item = entry.MakeDatum({F(2)});
    Bytes expected(18, 0xFF);
    expected[0] = 2;
    expected[16] = 0x2C;
    expected[17] = 0x01;
    EXPECT_EQ(Written(*item, "300"), expected);
}

// The identifier set on the entry is copied onto each item it makes, and the item's definition
// writes it in lower-case hex.
TEST_F(EntryTest, ItemsCarryTheEntrysIdentifier) {
    caldrin::DictByte entry("gnGenset_Type", broadcast(), 0x1FFDC, 0x1FFD8, dec(), 1,
                            &FormatTitleInstance);
    entry.SetIdentifier(0x64EA, "");
    auto item = entry.MakeDatum({F(1)});
    EXPECT_EQ(item->identifier(), 0x64EA);
    const std::string lines =
        DefinitionOf([&](DefinitionStream& out) { item->WriteDefinition(out); });
    EXPECT_NE(lines.find("DIdentifier|64ea\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace qx::dictionary::test
