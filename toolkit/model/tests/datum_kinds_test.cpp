/*
 * Tests the data item kinds from frame to value. Each case builds an item, feeds it frame records
 * made with the fixture's CookedRecord or RawRecord, and checks the value buffer, the update count
 * and validity. Later groups cover text items that arrive in pieces and the packets that text and
 * word setters build. SendingTest checks what reaches FakeHub through a HubConnection whose worker
 * is not started, so the tests drive Poll and ServicePaced themselves. The ModelGlobals member
 * gives each test fresh formatters, records, master parser and log.
 */
#include "toolkit/model/datum_kinds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "model_fixture.h"
#include "toolkit/framework/hub_connection.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the FrameRecord from plain bytes, so a case table can hold byte vectors.
FrameRecord Frame(const Bytes& record) {
    return FrameRecord(record);
}

class DatumKindsTest : public ::testing::Test {
  protected:
    // Copies the value buffer into a byte vector, so EXPECT_EQ can compare it and print it on
    // failure.
    Bytes Value(Datum& item) {
        auto v = item.GetValueBuffer();
        return {v.begin(), v.end()};
    }
    ModelGlobals g;
};

TEST_F(DatumKindsTest, ValueKindsTakeTheirFieldAndNoDataAsNotAvailable) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Datum>()> make;
        Bytes record;
        Bytes expected;  // the value buffer afterwards
        int updates;
    };
    const auto vm = g.makers->VmPlain;
    const Bytes full = {0x10, 0x5A, 0x7A, 3, 4, 5, 6, 0x12};
    // full has eight data bytes, offsets 0 to 7. A word at 7, three bytes at 6 or a uint at 5 run
    // past its end and must leave the item unheard. For the bits case, byte 1 is 0x5A: shifted
    // right by 4 it is 5, and masked to three bits it stays 5.
    const Case cases[] = {
        {"byte",
         [&] { return std::make_unique<DatumByte>("b", 2, nullptr, vm); },
         CookedRecord(1, 1, full),
         {0x7A},
         1},
        {"byte 0xFF is no data, taken as not available",
         [&] { return std::make_unique<DatumByte>("b", 0, nullptr, vm); },
         CookedRecord(1, 1, {0xFF}),
         {0xFF},
         1},
        {"byte past the frame",
         [&] { return std::make_unique<DatumByte>("b", 3, nullptr, vm); },
         CookedRecord(1, 1, {1, 2, 3}),
         {0xFF},
         0},
        {"bits 0x5A gives 5",
         [&] { return std::make_unique<DatumBits>("f", 1, 4, 3, nullptr, vm); },
         CookedRecord(1, 1, full),
         {5},
         1},
        {"bits all ones is no data",
         [&] { return std::make_unique<DatumBits>("f", 2, 4, 3, nullptr, vm); },
         CookedRecord(1, 1, full),
         {7},
         1},
        {"raw bits keep all ones",
         [&] { return std::make_unique<DatumRawBits>("r", 2, 4, 3, nullptr, vm); },
         CookedRecord(1, 1, full),
         {7},
         1},
        {"raw bits past a one-byte frame",
         [&] { return std::make_unique<DatumRawBits>("r", 1, 4, 3, nullptr, vm); },
         CookedRecord(1, 1, {0}),
         {7},
         1},
        // A frame that ends inside a value brings none: its missing bytes
        // are no "no data" report.
        {"word cut by the frame's end",
         [&] { return std::make_unique<DatumWord>("w", 7, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full),
         {0xFF, 0xFF},
         0},
        {"3 bytes cut by the frame's end",
         [&] { return std::make_unique<Datum3Byte>("t", 6, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full),
         {0xFF, 0xFF, 0xFF, 0},
         0},
        {"uint cut by the frame's end",
         [&] { return std::make_unique<DatumUint>("u", 5, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full),
         {0xFF, 0xFF, 0xFF, 0xFF},
         0},
        {"bits running past their byte read those in it",
         [&] { return std::make_unique<DatumBits>("f", 2, 6, 3, nullptr, vm); },
         CookedRecord(1, 1, full),
         {1},
         1},
        {"word from a raw record",
         [&] { return std::make_unique<DatumWord>("w", 0, nullptr, nullptr, vm); },
         RawRecord(1, 1, {0x34, 0x12}),
         {0x34, 0x12},
         1},
        {"word all ones",
         [&] { return std::make_unique<DatumWord>("w", 0, nullptr, nullptr, vm); },
         CookedRecord(1, 1, {0xFF, 0xFF}),
         {0xFF, 0xFF},
         1},
        {"3 bytes",
         [&] { return std::make_unique<Datum3Byte>("t", 1, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full),
         {0x5A, 0x7A, 3, 0},
         1},
        {"3 bytes all ones",
         [&] { return std::make_unique<Datum3Byte>("t", 0, nullptr, nullptr, vm); },
         CookedRecord(1, 1, {0xFF, 0xFF, 0xFF, 0}),
         {0xFF, 0xFF, 0xFF, 0},
         1},
        {"uint",
         [&] { return std::make_unique<DatumUint>("u", 4, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full),
         {4, 5, 6, 0x12},
         1},
        {"5 bytes FF FF FF FF FE is valid",
         [&] { return std::make_unique<Datum5Byte>("5", 0, nullptr, nullptr, vm); },
         CookedRecord(1, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0},
         1},
        {"5 bytes all ones",
         [&] { return std::make_unique<Datum5Byte>("5", 0, nullptr, nullptr, vm); },
         CookedRecord(1, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0},
         1},
        {"full packet of a short frame",
         [&] { return std::make_unique<DatumFullPacket>("p", nullptr, nullptr, vm); },
         CookedRecord(1, 1, {1, 2}),
         {1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         1},
        {"not a frame record",
         [&] { return std::make_unique<DatumByte>("b", 0, nullptr, vm); },
         Bytes{0x80, 0x05},
         {0xFF},
         0},
    };
    // Each case gets a new item, so no value or count carries over from the case before.
    for (const Case& c : cases) {
        auto item = c.make();
        item->OnFrame(Frame(c.record));
        // The case name is streamed into the message, so a failure names its row.
        EXPECT_EQ(Value(*item), c.expected) << c.name;
        EXPECT_EQ(item->GetUpdateCount(), c.updates) << c.name;
    }
}

// A value already heard stays as it was when a frame ends inside it: still
// current, still the module's last report.
TEST_F(DatumKindsTest, AFrameEndingInsideAValueLeavesTheItemAsItWas) {
    // A word at offset 6: bytes 0x34 0x12 are taken low byte first as 0x1234, which VmDecWord
    // shows as 4660.
    DatumWord word("w", 6, nullptr, nullptr, g.makers->VmDecWord);
    word.OnFrame(Frame(CookedRecord(1, 1, {0, 0, 0, 0, 0, 0, 0x34, 0x12})));
    // Clears the change flag so that the check below sees only the second frame.
    word.TakeChanged();
    // Seven bytes end inside the word, so this frame brings no value and must not count as a
    // change.
    word.OnFrame(Frame(CookedRecord(1, 1, {0, 0, 0, 0, 0, 0, 0x35})));
    EXPECT_EQ(Value(word), (Bytes{0x34, 0x12}));
    EXPECT_EQ(word.GetUpdateCount(), 1);
    EXPECT_FALSE(word.TakeChanged());
    EXPECT_TRUE(word.HasValidValue());
    EXPECT_EQ(word.FormatValue(), "4660");
}

TEST_F(DatumKindsTest, FullPacketSeesAChangeInTheLastByte) {
    DatumFullPacket item("p", nullptr, nullptr, g.makers->VmPlain);
    // The two frames differ only in byte 7. A change check that stopped before the last byte would
    // miss it.
    item.OnFrame(Frame(CookedRecord(1, 1, {1, 2, 3, 4, 5, 6, 7, 8})));
    item.TakeChanged();
    item.OnFrame(Frame(CookedRecord(1, 1, {1, 2, 3, 4, 5, 6, 7, 9})));
    EXPECT_TRUE(item.TakeChanged());
    EXPECT_EQ(Value(item)[7], 9);
    EXPECT_TRUE(item.HasValidValue());
}

TEST_F(DatumKindsTest, ValidityAndInvalidate) {
    // A two-bit field at bit 0 has mask 3: 3 is no data and 2, mask - 1, is the error code. A
    // frame of 2 therefore leaves it invalid.
    DatumBits bits("f", 0, 0, 2, nullptr, g.makers->VmPlain);
    bits.OnFrame(Frame(CookedRecord(1, 1, {2})));
    EXPECT_FALSE(bits.HasValidValue()) << "mask - 1 is an error value";
    bits.OnFrame(Frame(CookedRecord(1, 1, {1})));
    EXPECT_TRUE(bits.HasValidValue());
    // Invalidate fills the field with all ones, which is 3 for two bits.
    bits.Invalidate();
    EXPECT_EQ(Value(bits), Bytes{3});

    DatumUint uint("u", 0, nullptr, nullptr, g.makers->VmPlain);
    // A uint never heard is invalid before any frame.
    EXPECT_FALSE(uint.HasValidValue());
    // Bytes FE FF FF FF are refused as a value as well as all ones.
    uint.OnFrame(Frame(CookedRecord(1, 1, {0xFE, 0xFF, 0xFF, 0xFF})));
    EXPECT_FALSE(uint.HasValidValue());
    uint.OnFrame(Frame(CookedRecord(1, 1, {1, 0, 0, 0})));
    EXPECT_TRUE(uint.HasValidValue());
    // Invalidate writes all ones across all four bytes.
    uint.Invalidate();
    EXPECT_EQ(Value(uint), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// A value counts for a save, a clone or a compare only while its state is
// current: never before the module sent it, never once it is forgotten (a
// quiet spell, a restart, the hub gone), whatever raw bytes the kind keeps.
TEST_F(DatumKindsTest, AValueCountsOnlyWhileItsStateIsCurrent) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Datum>()> make;
        Bytes record;
    };
    const auto vm = g.makers->VmPlain;
    const Bytes full = {0x10, 0x5A, 0x7A, 3, 4, 5, 6, 0x12};
    const Case cases[] = {
        {"byte", [&] { return std::make_unique<DatumByte>("b", 2, nullptr, vm); },
         CookedRecord(1, 1, full)},
        {"raw bits, whose all ones is a value and which keep their bits when forgotten",
         [&] { return std::make_unique<DatumRawBits>("r", 2, 4, 3, nullptr, vm); },
         CookedRecord(1, 1, full)},
        {"word", [&] { return std::make_unique<DatumWord>("w", 0, nullptr, nullptr, vm); },
         CookedRecord(1, 1, full)},
        {"full packet",
         [&] { return std::make_unique<DatumFullPacket>("p", nullptr, nullptr, vm); },
         CookedRecord(1, 1, full)},
        {"text", [&] { return std::make_unique<DatumString36Char>("t", 0, 0, nullptr, nullptr); },
         CookedRecord(0x1FFB7, 1, {1, 0x60, 'A', 'B', 'C', 0, 0, 0})},
    };
    for (const Case& c : cases) {
        // Every kind is checked against each of the three reasons a value stops being current,
        // with a new item for each.
        for (NotCurrent why : {NotCurrent::kSilence, NotCurrent::kRestart, NotCurrent::kHubGone}) {
            auto item = c.make();
            EXPECT_FALSE(item->HasValidValue()) << c.name << ": never heard";
            item->OnFrame(Frame(c.record));
            // ASSERT ends this case if the first frame did not make the state current, since every
            // check below depends on it.
            ASSERT_TRUE(item->state().current()) << c.name;
            EXPECT_TRUE(item->HasValidValue()) << c.name;
            // Validity must follow the state even for raw bits, which keep their bytes when
            // forgotten.
            item->Forget(why);
            EXPECT_FALSE(item->HasValidValue()) << c.name << ": forgotten";
            item->OnFrame(Frame(c.record));
            EXPECT_TRUE(item->HasValidValue()) << c.name << ": heard again";
        }
    }
}

TEST_F(DatumKindsTest, ActivityCountsSettingChangesApartFromUpdates) {
    SetByte setter(0, nullptr);
    DatumByte setting("s", 0, nullptr, &setter, g.makers->VmPlain);
    DatumByte reading("r", 0, nullptr, g.makers->VmPlain);
    DatumByte exempt("e", 0, nullptr, g.makers->VmPlain);
    // SetActivityExempt(1) keeps this item out of the master parser's activity counts.
    exempt.SetActivityExempt(1);
    // Each item gets a frame that changes its value and then one that repeats it. The setting's
    // change goes to the setting count; its repeat and both of the reading's frames go to the
    // updates, three in all; the exempt item goes to neither.
    for (Datum* d : {static_cast<Datum*>(&setting), static_cast<Datum*>(&reading),
                     static_cast<Datum*>(&exempt)}) {
        d->OnFrame(Frame(CookedRecord(1, 1, {1})));  // changed
        d->OnFrame(Frame(CookedRecord(1, 1, {1})));  // unchanged
    }
    g.master.PollAges();  // the counts move out of the current window
    EXPECT_EQ(g.master.RecentSettingChanges(), 1);
    EXPECT_EQ(g.master.RecentUpdates(), 3) << "setting unchanged, reading changed and unchanged";
    // Five more polls make six windows, after which the earlier counts no longer show.
    for (int i = 0; i < 5; ++i)
        g.master.PollAges();
    EXPECT_EQ(g.master.RecentUpdates(), 0) << "six windows later the counts are gone";
}

TEST_F(DatumKindsTest, WideValuesAreRefusedForBitFields) {
    // A two-bit field at bit 2: 0 and 1 fit, 2 and 3 are its reserved codes, and 5 needs three
    // bits.
    SetBits setter(0, 2, 2, nullptr);
    DatumBits item("f", 0, 2, 2, nullptr, &setter, g.makers->VmDecByte);
    item.SetTitle("f", true);
    EXPECT_TRUE(item.SetFromText("1"));
    EXPECT_FALSE(item.SetFromText("5"));
    // 2 and 3 are the field's "error" and "no data" codes.
    EXPECT_FALSE(item.SetFromText("2"));
    // Only the accepted 1 reached the setter. Each of the two refusals logged one line.
    EXPECT_EQ(setter.value()[0], 1);
    EXPECT_EQ(g.Logged().size(), 2u);
}

// The refusal tells the technician what the field takes: its top two codes
// are not shown by the formatter's own limits.
TEST_F(DatumKindsTest, RefusalOfABitFieldNamesItsUsableRange) {
    struct Case {
        int bits;
        const char* text;
        const char* logged;
    };
    // The usable range stops two below the field's top. Six bits hold 0 to 63; without 62 and 63
    // that leaves 0 to 61. Four bits hold 0 to 15, leaving 0 to 13.
    const Case cases[] = {
        {6, "63", "Error: [63] is not a valid setting for Load Count. Usable range: 0 to 61."},
        {6, "62", "Error: [62] is not a valid setting for Load Count. Usable range: 0 to 61."},
        {4, "15", "Error: [15] is not a valid setting for Load Count. Usable range: 0 to 13."},
        // A byte-wide field keeps the plain line: its formatter's limits are the field's.
        {8, "300", "Error: [300] is not a valid setting for Load Count."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetBits setter(0, 0, c.bits, nullptr);
        DatumBits item("Load Count", 0, 0, c.bits, nullptr, &setter, g.makers->VmDecByte);
        item.SetTitle("Load Count", true);
        // The log is cleared for each case, so index 0 is this case's line.
        g.Logged().clear();
        EXPECT_FALSE(item.SetFromText(c.text));
        ASSERT_EQ(g.Logged().size(), 1u);
        EXPECT_EQ(g.Logged()[0], c.logged);
    }
}

// ---- Text items ----

Bytes TextRecord(int position, std::uint8_t header, Bytes chars) {
    // Eight data bytes: the instance in byte 0, the header in the byte before position, and the
    // characters from position on. Characters that would pass byte 7 are dropped.
    Bytes data(8, 0);
    data[0] = 1;  // instance
    data[static_cast<std::size_t>(position - 1)] = header;
    for (std::size_t i = 0; i < chars.size() && position + i < 8; ++i)
        data[position + i] = chars[i];
    return CookedRecord(0x1FFB7, 1, data);
}

std::string Text(Datum& item) {
    // Reads the buffer up to its first zero byte, so the text compares as a std::string.
    return reinterpret_cast<const char*>(item.GetValueBuffer().data());
}

TEST_F(DatumKindsTest, TextArrivesInPieces) {
    DatumString36Char item("Name", 0, 0, nullptr, nullptr);
    EXPECT_FALSE(item.HasValidValue());
    // 0xC0 is count 6 at offset 0 and 0x46 is count 2 at offset 6. The second frame, shorter than
    // six, ends the text at eight characters.
    item.OnFrame(Frame(TextRecord(2, 0xC0, {'A', 'B', 'C', 'D', 'E', 'F'})));
    item.OnFrame(Frame(TextRecord(2, 0x46, {'G', 'H'})));
    EXPECT_EQ(Text(item), "ABCDEFGH");
    EXPECT_TRUE(item.HasValidValue());

    const int before = item.GetUpdateCount();
    // Seven characters are more than a frame of this layout carries, so the frame is ignored.
    item.OnFrame(Frame(TextRecord(2, 0xE0, {'x', 'x', 'x', 'x', 'x', 'x'})));  // count 7
    item.OnFrame(Frame(TextRecord(2, 0xDF, {'x', 'x', 'x', 'x', 'x', 'x'})));  // 31 + 6 > 36
    EXPECT_EQ(item.GetUpdateCount(), before);
    // 0xBF is count 5 at offset 31, which fills the buffer exactly to 36.
    item.OnFrame(Frame(TextRecord(2, 0xBF, {'1', '2', '3', '4', '5'})));  // 31 + 5 = 36
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&item.GetValueBuffer()[31]), 5), "12345");

    item.OnFrame(Frame(TextRecord(2, 0xC0, {'A', 'B', 'C', 'D', 'E', 'F'})));
    // 0x60 is count 3 at offset 0. The 0xFF is skipped, leaving "xy", and the short frame ends the
    // text there.
    item.OnFrame(Frame(TextRecord(2, 0x60, {'x', 0xFF, 'y'})));
    EXPECT_EQ(Text(item), "xy")
        << "0xFF is skipped and takes no place; a short frame ends the text";

    // A three-byte record is not read as text, so the earlier text stays.
    Bytes shortRecord = CookedRecord(0x1FFB7, 1, {1, 0x20, 'Z'});
    item.OnFrame(Frame(shortRecord));
    EXPECT_EQ(Text(item)[0], 'x') << "only frames of eight bytes";

    // Invalidate clears both the update count and the text.
    item.Invalidate();
    EXPECT_EQ(item.GetUpdateCount(), 0);
    EXPECT_EQ(Text(item), "");
}

// A module's text that gets shorter: its last, short frame (or an empty one
// past the end) ends it, so nothing of the longer text stays behind.
TEST_F(DatumKindsTest, AShorterTextLeavesNothingOfTheLongerOne) {
    // Layout 1 puts the header in byte 2, and its characters start at byte 3.
    DatumString36Char item("Name", 0, 1, nullptr, nullptr);
    // 0xA0 is count 5 at offset 0, 0xA5 count 5 at offset 5, and 0x2A count 1 at offset 10.
    item.OnFrame(Frame(TextRecord(3, 0xA0, {'C', 'O', 'A', 'C', 'H'})));
    item.OnFrame(Frame(TextRecord(3, 0xA5, {'-', 'A', '.', 'q', 'c'})));
    item.OnFrame(Frame(TextRecord(3, 0x2A, {'f'})));
    EXPECT_EQ(Text(item), "COACH-A.qcf");
    // A full frame at offset 0 rewrites only the first five characters.
    item.OnFrame(Frame(TextRecord(3, 0xA0, {'c', 'o', 'a', 'c', 'h'})));
    EXPECT_EQ(Text(item), "coach-A.qcf") << "a full frame says nothing of the end";
    const int before = item.GetUpdateCount();
    // 0x05 is count 0 at offset 5: an empty frame that ends the text after five characters, and
    // still counts as one update.
    item.OnFrame(Frame(TextRecord(3, 0x05, {})));
    EXPECT_EQ(Text(item), "coach");
    EXPECT_EQ(item.GetUpdateCount(), before + 1);
}

TEST_F(DatumKindsTest, TextInTheFivePerFrameLayout) {
    DatumString36Char item("Name", 0, 1, nullptr, nullptr);
    item.OnFrame(Frame(TextRecord(3, 0xA5, {'V', 'W', 'X', 'Y', 'Z'})));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&item.GetValueBuffer()[5]), 5), "VWXYZ");
    // 0xC0 claims six characters, one more than this layout carries, so byte 0 stays zero.
    item.OnFrame(Frame(TextRecord(3, 0xC0, {'1', '2', '3', '4', '5'})));  // 6 > 5 per frame
    EXPECT_EQ(item.GetValueBuffer()[0], 0);
}

// A text is held once its frames have come from the first to the one that
// ends it, never from its first frame alone: a compare between its frames
// would judge "featu" against "features".
TEST_F(DatumKindsTest, ATextIsHeldOnlyOnceItsLastFrameHasCome) {
    struct Step {
        std::uint8_t header;  // count << 5 | offset
        bool held_after;
    };
    struct Case {
        const char* name;
        int layout;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a full frame, then the short one that ends it", 0, {{0xC0, false}, {0x46, true}}},
        {"an empty text is one frame", 1, {{0x00, true}}},
        {"a text that fills its last full frame closes with an empty one",
         1,
         {{0xA0, false}, {0x05, true}}},
        {"35 characters, five a frame: no eighth frame could carry offset 35",
         1,
         {{0xA0, false},
          {0xA5, false},
          {0xAA, false},
          {0xAF, false},
          {0xB4, false},
          {0xB9, false},
          {0xBE, true}}},
        {"36 characters, six a frame",
         0,
         {{0xC0, false}, {0xC6, false}, {0xCC, false}, {0xD2, false}, {0xD8, false}, {0xDE, true}}},
        {"heard from its middle: held only after a whole pass",
         1,
         {{0xA5, false}, {0x2A, false}, {0xA0, false}, {0xA5, false}, {0x2A, true}}},
        {"a gap in a pass is not filled by the pass's end",
         1,
         {{0xA0, false}, {0x2A, false}, {0xA0, false}, {0xA5, false}, {0x2A, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatumString36Char item("Name", 0, c.layout, nullptr, nullptr);
        // Layout 1 puts the header in byte 2 and layout 0 in byte 1.
        const int position = c.layout == 1 ? 3 : 2;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The top three bits give the count, so each frame carries exactly as many characters
            // as its header claims. The offset has five bits, so 31 is the highest offset a frame
            // can name.
            const std::size_t count = c.steps[i].header >> 5;
            item.OnFrame(Frame(TextRecord(position, c.steps[i].header, Bytes(count, 'f'))));
            EXPECT_EQ(item.HasValidValue(), c.steps[i].held_after) << "after frame " << i;
        }
    }

    // Forgotten on a restart: its next first frame does not make it held.
    DatumString36Char item("Name", 0, 1, nullptr, nullptr);
    // 0x20 is one character at offset 0, a whole text in one short frame, so it is held at once.
    item.OnFrame(Frame(TextRecord(3, 0x20, {'b'})));
    ASSERT_TRUE(item.HasValidValue());
    item.Invalidate();
    // 0xA0 begins a new pass after Invalidate, so the text is not held yet.
    item.OnFrame(Frame(TextRecord(3, 0xA0, {'f', 'e', 'a', 't', 'u'})));
    EXPECT_FALSE(item.HasValidValue());
    // 0x65 is count 3 at offset 5. It ends the pass begun after Invalidate, so the text is held
    // again.
    item.OnFrame(Frame(TextRecord(3, 0x65, {'r', 'e', 's'})));
    EXPECT_TRUE(item.HasValidValue());
    EXPECT_EQ(Text(item), "features");
}

// Collects each packet's header byte, which sits just before the given position.
std::vector<int> Headers(const std::vector<HeldFrame>& packets, int position) {
    std::vector<int> headers;
    for (const HeldFrame& p : packets)
        headers.push_back(p.data[static_cast<std::size_t>(position) - 1]);
    return headers;
}

TEST_F(DatumKindsTest, TextGoesOutWithItsGaps) {
    const DgnRef dgn = ResolveDgnRef(g.target_record, 0x1FFB6);
    // The setter's plan fixes data byte 0 at 1, the instance that every built packet begins with.
    SetString36Char setter(std::make_unique<PacketPlan>(dgn, std::vector<ByteRef>{Fixed(1)}));
    DatumString36Char six("Name", 0, 0, nullptr, &setter);
    six.SetTitle("Name", true);

    ASSERT_TRUE(six.SetFromText("ABCDEF"));
    auto packets = six.BuildPackets();
    // Six characters fill one frame, so the setter closes the text with a frame carrying one zero
    // byte: 0x26 is count 1 at offset 6.
    EXPECT_EQ(Headers(packets, 2), (std::vector<int>{0xC0, 0x26}));
    const auto frame = [](Bytes data) {
        return HeldFrame{.dgn = 0x1FFB6, .priority = 6, .data = std::move(data), .source = 249};
    };
    EXPECT_EQ(packets[0], frame({1, 0xC0, 'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(packets[1], frame({1, 0x26, 0, 0, 0, 0, 0, 0}));

    ASSERT_TRUE(six.SetFromText("ABCDEFGH"));
    packets = six.BuildPackets();
    // 0x46 is count 2 at offset 6: "GH" with no closing zero, since the frame is already short.
    EXPECT_EQ(Headers(packets, 2), (std::vector<int>{0xC0, 0x46}));
    EXPECT_EQ(packets[1].data[2], 'G');
    // The bytes after the two characters are zero.
    EXPECT_EQ(packets[1].data[4], 0);

    ASSERT_TRUE(six.SetFromText(std::string(36, 'x')));
    // 36 characters make six full frames and no closing one, because the buffer is full.
    EXPECT_EQ(Headers(six.BuildPackets(), 2),
              (std::vector<int>{0xC0, 0xC6, 0xCC, 0xD2, 0xD8, 0xDE}));

    ASSERT_TRUE(six.SetFromText(""));
    // An empty text still sends one frame: 0x20, count 1 at offset 0.
    EXPECT_EQ(Headers(six.BuildPackets(), 2), (std::vector<int>{0x20}));
}

TEST_F(DatumKindsTest, FivePerFrameTextIsRefusedPastWhatTheLayoutCarries) {
    SetString36Char setter(nullptr);
    DatumString36Char five("Name", 0, 1, nullptr, &setter);
    five.SetTitle("Name", true);
    // Seven frames of five, the last at offset 30, reach 35. A closing frame would need offset 35,
    // more than five bits hold.
    EXPECT_EQ(five.Capacity(), 35u);
    ASSERT_TRUE(five.SetFromText(std::string(35, 'y')));
    EXPECT_EQ(Headers(five.BuildPackets(), 3),
              (std::vector<int>{0xA0, 0xA5, 0xAA, 0xAF, 0xB4, 0xB9, 0xBE}));
    // A 36-character text is refused outright and logged; the setter keeps the earlier value.
    EXPECT_FALSE(five.SetFromText(std::string(36, 'z'))) << "never cut silently";
    EXPECT_EQ(g.Logged().size(), 1u);
    EXPECT_EQ(setter.value()[0], 'y');
}

// ---- Command items, against a stand-in hub ----

class SendingTest : public DatumKindsTest {
  protected:
    SendingTest() {
        HubConnection::Options o;
        o.start_worker = false;
        // The worker is off, so the test polls the connection itself.
        hub = std::make_unique<HubConnection>(g.globals, "TESTTOOL", o);
        g.globals.hub = hub.get();
        // The connection's first message is taken off FakeHub. FakeHub then answers with a
        // client-registered message, and Poll reads it, so the tests' sends go through.
        fake.Next();
        fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
        hub->Poll();
    }
    // Clearing the pointer keeps later code from reaching the connection after it is destroyed.
    ~SendingTest() override { g.globals.hub = nullptr; }

    FakeHub fake;
    std::unique_ptr<HubConnection> hub;
};

TEST_F(SendingTest, SenderUsesItsSourceOrTheOwnAddress) {
    const DgnRef dgn = ResolveDgnRef(g.target_record, 0x0EA00);
    // The plan fixes three data bytes. Source 0xFF makes the sender use the connection's own
    // address.
    DatumSender own("Ask",
                    std::make_unique<PacketPlan>(
                        dgn, std::vector<ByteRef>{Fixed(0xEB), Fixed(0xFE), Fixed(0x00)}),
                    0xFF);
    DatumSender other("Ask", nullptr, 0xFD);
    EXPECT_EQ(own.IsWritable(), Datum::kCommand);
    EXPECT_FALSE(own.IsEditable());
    // Trigger sends at once. The expected message shows the three fixed bytes, followed by 0xFF up
    // to eight data bytes.
    EXPECT_TRUE(own.Trigger());
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 249, 0x42, 0xEA, 0x00, 0x00, 6, 8, 0, 0xEB, 0xFE, 0x00,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // other has no plan; its source 0xFD is the second byte of the sent message.
    other.Send();
    EXPECT_EQ(fake.Next()[1], 0xFD);

    // With no plan, the definition's SetPrep line shows all eight data bytes as FF.
    EXPECT_EQ(DefinitionOf([&](DefinitionStream& s) { other.WriteDefinition(s); }),
              "DType|DatumSender\nDTitle|Ask\nSetType|Setter\nSetPrep|00000:FF:FF:FF:FF:FF:FF:FF:"
              "FF\nSetLocation|0\n\n");
}

TEST_F(SendingTest, ClockCommandCarriesLocalDateAndTime) {
    // TZ is set to UTC so that local time equals the clock's UTC seconds.
    setenv("TZ", "UTC", 1);
    tzset();
    // 1 January 2025, a Wednesday, 09:05:07.
    qx::platform::FakeClock clock(1735722307);
    g.globals.clock = &clock;
    DatumSenderSynchronizeClock item("Set Clock");
    item.Send();
    EXPECT_EQ(fake.Next(),
              (Bytes{0x01, 249, 0xFE, 0xFF, 0x01, 0x00, 6, 8, 0, 0x19, 1, 1, 4, 9, 5, 7, 0xFF}));
}

TEST_F(SendingTest, TextIsPacedAndSettingsBuildTheirImage) {
    SetString36Char setter(nullptr);
    DatumString36Char text("Name", 0, 0, nullptr, &setter);
    text.SetTitle("Name", true);
    text.SetFromText("ABCDEFG");
    text.Send();
    // Seven characters make two text frames, both queued for pacing rather than sent.
    EXPECT_EQ(hub->paced_waiting(), 2u);
    const auto t0 = std::chrono::steady_clock::now();
    // The first service call sends one frame and a call 5 ms later sends nothing more. The second
    // frame goes out at 10 ms.
    hub->ServicePaced(t0);
    hub->ServicePaced(t0 + std::chrono::milliseconds(5));
    EXPECT_EQ(fake.Waiting(), 1u);
    hub->ServicePaced(t0 + std::chrono::milliseconds(10));
    EXPECT_EQ(fake.Waiting(), 2u);

    SetWord word(
        2, std::make_unique<PacketPlan>(&g.target_record.dgn_17e, std::vector<ByteRef>{Fixed(1)}));
    DatumWord setting("Volts", 2, nullptr, &word, g.makers->VmDecWord);
    // 4660 is 0x1234, written low byte first at the setter's offset 2.
    setting.SetFromText("4660");
    setting.Send();
    // The two text frames are still in FakeHub ahead of the word's frame, so they are read off
    // first.
    fake.Next();
    fake.Next();
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 249, 0x42, 0x7E, 0x01, 0x00, 6, 8, 0, 1, 0xFF, 0x34, 0x12,
                                  0xFF, 0xFF, 0xFF, 0xFF}));
}

// A word whose window shows its low byte alone (a percent trigger): a new
// value sends "no change" for the high byte, and the write is through once
// the low byte comes back, whatever the module keeps in the high one.
TEST_F(SendingTest, AWordShownFromItsLowByteLeavesItsHighByteAlone) {
    SetWord word(
        5, std::make_unique<PacketPlan>(&g.target_record.dgn_17e, std::vector<ByteRef>{Fixed(1)}));
    DatumWord trigger("Trigger", 5, nullptr, &word, g.makers->VmDecByte);
    // The module's current word is 0x1032. Its low byte, 0x32, shows as 50.
    trigger.SetValueBuffer(std::vector<std::uint8_t>{0x32, 0x10});
    // 60 is 0x3C.
    ASSERT_TRUE(trigger.SetFromText("60"));
    trigger.Send();
    const Bytes sent = fake.Next();
    ASSERT_EQ(sent.size(), 17u);
    // Only byte 5 carries 0x3C. The high byte at 6 is 0xFF for no change, as are the other bytes
    // the plan leaves unset.
    EXPECT_EQ(Bytes(sent.begin() + 9, sent.end()),
              (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x3C, 0xFF, 0xFF}));
    EXPECT_TRUE(trigger.IsWritePending());
    // The module's echo keeps its own high byte, 0x10. A matching low byte is enough to end the
    // pending write.
    trigger.SetValueBuffer(std::vector<std::uint8_t>{0x3C, 0x10});
    EXPECT_FALSE(trigger.IsWritePending());
    EXPECT_EQ(trigger.FormatValue(), "60");
}

TEST_F(SendingTest, RebootRequestGoesToTheTargetOnly) {
    // The broadcast record sends no request at all.
    g.broadcast_record.SendTargetRequest();
    EXPECT_EQ(fake.Waiting(), 0u);
    g.target_record.SendTargetRequest();
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 249, 0x42, 0x7F, 0x01, 0x00, 6, 8, 0, 0xFD, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace

}  // namespace qx::toolkit
