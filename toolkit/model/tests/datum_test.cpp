/*
 * Tests the data items a model holds: how each kind checks typed text and which raw bytes a write
 * leaves in its setter, how titles track an instance, what definition lines an item writes, and
 * why a value is or is not current. Each test gets a fresh fixture, so the globals, the log and
 * the master parser start empty. Most tests hand frames to an item's OnFrame directly. Items are
 * added to g.master only where a test needs master-wide effects: InvalidateAll, no-data counting,
 * the width check or the quiet watch. Refusals and logged errors are checked word for word.
 */
#include "toolkit/model/datum.h"
#include "toolkit/model/target_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "model_fixture.h"
#include "toolkit/model/datum_kinds.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

// The specifier reads the instance through a pointer to the member below. A test can therefore
// change `instance` after building an item, and titles and matching follow the new number.
class DatumTest : public ::testing::Test {
  protected:
    // Supplies the value makers, the default specifier and setter, the master parser, the poster
    // and the log that every test reads through g.
    ModelGlobals g;
    // Items built on `spec` show this number in their titles. That is why the refusals below quote
    // titles such as "Trigger Value [  2]".
    std::uint8_t instance = 2;
    SpecByInstance spec{
        &g.broadcast_record, ResolveDgnRef(g.broadcast_record, 0x1FFB7), {&instance}, {}, 0};
};

// An item made only from a name takes the shared defaults: it is read-only and not editable.
TEST_F(DatumTest, PlainItemUsesTheDefaults) {
    Datum item("Plain");
    EXPECT_EQ(item.GetValueMaker(), g.makers->VmPlain);
    EXPECT_EQ(item.specifier(), &g.default_specifier);
    EXPECT_EQ(item.setter(), &g.default_setter);
    EXPECT_EQ(item.IsWritable(), Datum::kReadOnly);
    EXPECT_FALSE(item.IsEditable());
}

// A typed value goes out exactly as typed or is refused with the reason:
// nothing is cut, wrapped or rounded into another value.
TEST_F(DatumTest, TypedValuesAreTakenExactlyOrRefusedWithTheReason) {
    // The second argument is the item's location, which definitions write as DLocation (see
    // DefinitionLines). No setter is given, because TypedRefusal only judges text and sends
    // nothing.
    DatumWord volts("Trigger Value", 0, &spec, nullptr, g.makers->VmVdcWord);
    DatumByte minutes("Run time", 1, &spec, nullptr, g.makers->VmMinByte);
    DatumByte mode("Mode", 1, &spec, nullptr, g.makers->VmOffOnSelection);
    // Shown to a tenth, held in steps of 0.05 A: what it holds is taken.
    DatumWord amps("Current", 0, &spec, nullptr, g.makers->VmAdcWord);
    // Judged by the refusal for 62, this field accepts 0 to 61 only.
    DatumBits load("Load Count", 1, 0, 6, &spec, nullptr, g.makers->VmDecByte);
    DatumWord code("Code", 0, &spec, nullptr, g.makers->VmHexWord);
    DatumUint offset("Offset", 0, &spec, nullptr, g.makers->VmDecUint);
    DatumByte delay("Delay", 1, &spec, nullptr, g.makers->VmSecsPlusByte);
    // Each case pairs typed text with the exact refusal expected.
    const struct {
        Datum* item;
        const char* typed;
        const char* refusal;  // empty: taken
    } cases[] = {
        {&volts, "13.60", ""},
        {&volts, "13.6 V", ""},
        {&volts, "13.65Vdc", ""},
        {&volts, "", "No value was typed: nothing was sent"},
        {&volts, "   ", "No value was typed: nothing was sent"},
        {&volts, "abc",
         "\"abc\" is not one number (optionally followed by \"Vdc\"): nothing was sent"},
        {&volts, "1e1",
         "\"1e1\" is not one number (optionally followed by \"Vdc\"): nothing was sent"},
        {&volts, "13.63",
         "13.63 is not a value this setting holds: the nearest are 13.60 Vdc and 13.65 Vdc; "
         "nothing was sent"},
        {&volts, "-0.05", "\"-0.05\" is out of range for Trigger Value [  2]: nothing was sent"},
        {&minutes, "120", ""},
        {&minutes, "2 h",
         "\"2 h\" is not one number (optionally followed by \"min\"): nothing was sent"},
        {&minutes, "1,5",
         "\"1,5\" is not one number (optionally followed by \"min\"): nothing was sent"},
        {&minutes, "0x10",
         "\"0x10\" is not one number (optionally followed by \"min\"): nothing was sent"},
        {&minutes, "2.5",
         "2.5 is not a value this setting holds: the nearest are 2 min and 3 min; nothing was "
         "sent"},
        {&minutes, "-1", "\"-1\" is out of range for Run time [  2]: nothing was sent"},
        {&minutes, "300", "\"300\" is not a valid setting for Run time [  2]: nothing was sent"},
        {&minutes, "120.0 MIN", ""},
        {&mode, "On", ""},
        {&mode, "Maybe", "\"Maybe\" is not one of the list's entries: nothing was sent"},
        {&mode, " On", "\"On\" is not one of the list's entries: nothing was sent"},
        {&amps, "0.05", ""},
        {&amps, "0.1 A", ""},
        {&amps, "0.07",
         "0.07 is not a value this setting holds: the nearest are 0.05 Adc and 0.1 Adc; nothing "
         "was sent"},
        {&load, "61", ""},
        {&load, "62",
         "\"62\" is not a valid setting for Load Count [  2] (usable range: 0 to 61): nothing was "
         "sent"},
        {&code, "0x1a", ""},
        {&code, "1G", "\"1G\" is not one number: nothing was sent"},
        {&offset, "-3", ""},
        {&offset, "4000000000",
         "\"4000000000\" is not a valid setting for Offset [  2]: nothing was sent"},
        {&delay, "5 min", ""},
        {&delay, "4 min", "\"4 min\" is not a valid setting for Delay [  2]: nothing was sent"},
    };
    // Each case is checked on its own, so one refusal's wording cannot hide another's.
    for (const auto& c : cases) {
        // A failure then reports which typed text it came from.
        SCOPED_TRACE(c.typed);
        // For example, "13.63" falls between two held steps and is refused naming both neighbours,
        // 13.60 Vdc and 13.65 Vdc, rather than being rounded to either.
        EXPECT_EQ(c.item->TypedRefusal(c.typed), c.refusal);
    }
}

// What a write sends is the field's raw value of the text, from every path
// (an edit box, a file, a window script's "set"): one value as the field
// holds it, never its leading digits, a rounded number or a clamped one.
TEST_F(DatumTest, AWriteSendsTheRawValueTheFieldGivesTheText) {
    // The minutes and delay items share one byte setter; the loop clears its pending state after
    // every case.
    SetWord word(0, nullptr);
    SetByte byte(0, nullptr);
    SetBits bits(0, 2, 4, nullptr);
    SetUint uint(0, nullptr);
    DatumWord amps("Current", 0, nullptr, &word, g.makers->VmAdcWord);
    DatumByte minutes("Run time", 0, nullptr, &byte, g.makers->VmMinByte);
    // The last two numbers given to the setter and the item match, so both cover the same part of
    // the byte.
    DatumBits count("Count", 0, 2, 4, nullptr, &bits, g.makers->VmDecByte);
    // "-3" is expected as the 32-bit two's complement, low byte first: FD FF FF FF.
    DatumUint offset("Offset", 0, nullptr, &uint, g.makers->VmDecUint);
    DatumByte delay("Delay", 0, nullptr, &byte, g.makers->VmSecsPlusByte);
    using V = std::vector<std::uint8_t>;
    // Lists the bytes each accepted text leaves in the setter.
    const struct {
        Datum* item;
        const char* typed;
        std::optional<V> sent;  // the setter's bytes; nothing: refused
    } cases[] = {
        {&amps, "0.05", V{0x01, 0x7D}},
        {&amps, "-1600", V{0x00, 0x00}},
        {&amps, "0.07", std::nullopt},
        {&minutes, "12", V{12}},
        {&minutes, "12.0 min", V{12}},
        {&minutes, "12abc", std::nullopt},
        {&minutes, "", std::nullopt},
        {&count, "13", V{13}},
        {&count, "14", std::nullopt},
        {&offset, "-3", V{0xFD, 0xFF, 0xFF, 0xFF}},
        {&offset, "4000000000", std::nullopt},
        {&delay, "17 min", V{253}},
        {&delay, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Setter& setter = *c.item->setter();
        // Fills the setter with 0xAA first, so a refused write can be told from one that wrote
        // zeros.
        std::fill(setter.value().begin(), setter.value().end(), 0xAA);
        // SetFromText reports success exactly when bytes are expected.
        EXPECT_EQ(c.item->SetFromText(c.typed), c.sent.has_value());
        const V now(setter.value().begin(), setter.value().end());
        // On a refusal the expected value is all 0xAA at the setter's length, which proves no byte
        // was touched.
        EXPECT_EQ(now, c.sent.value_or(V(now.size(), 0xAA)));
        // Clears the pending write so the next case starts clean.
        setter.SetPending(false);
    }
}

// Giving an item a setter makes it editable. SetEditable(false) only hides the edit: the item
// stays writable and remains a setting until it is marked compare-only.
TEST_F(DatumTest, SetterMakesEditableAndSetEditableOnlyHidesIt) {
    Datum item("x");
    SetByte setter(0, nullptr);
    item.SetSetter(&setter);
    EXPECT_TRUE(item.IsEditable());
    item.SetEditable(false);
    EXPECT_FALSE(item.IsEditable());
    EXPECT_EQ(item.IsWritable(), Datum::kWritable);
    EXPECT_TRUE(item.IsSetting());
    item.set_compare_only(true);
    EXPECT_FALSE(item.IsSetting());
}

// Each case sets a title, then moves the instance, and expects the bracketed number to follow
// unless the title is fixed.
TEST_F(DatumTest, TitlesFollowTheInstance) {
    struct Case {
        const char* set;
        bool fixed;
        std::uint8_t instance_now;
        const char* expected;
    };
    const Case cases[] = {
        {"Tank", false, 3, "Tank [  3]"},
        {"Tank", false, 2, "Tank [  2]"},
        // The number is replaced even when the new instance is 0.
        {"Tank", false, 0, "Tank [  0]"},
        {"Tank", true, 3, "Tank"},
        {"Tank", false, 255, "Tank [  2]"},
    };
    for (const Case& c : cases) {
        // Resets the instance before each item is built, so every case starts from "[  2]".
        instance = 2;
        Datum item("unused", &spec, nullptr);
        item.SetTitle(c.set, c.fixed);
        instance = c.instance_now;
        EXPECT_EQ(item.GetTitle(), c.expected) << c.set << " " << int(c.instance_now);
        // A second call returns the same text, so the number is replaced and not appended again.
        EXPECT_EQ(item.GetTitle(), c.expected) << "stable on a second call";
    }
}

// A title set without a bracket gains one from the instance, and it follows later changes.
TEST_F(DatumTest, TitleWithoutBracketKeepsItsText) {
    instance = 3;
    Datum item("Fresh Water", &spec, nullptr);
    EXPECT_EQ(item.GetTitle(), "Fresh Water [  3]");
    instance = 4;
    EXPECT_EQ(item.GetTitle(), "Fresh Water [  4]");
}

// Compares only the lines before "SpecMask". The rest need only contain a SetType line and end
// with a blank line.
TEST_F(DatumTest, DefinitionLines) {
    DatumByte item("Level", 1, &spec, nullptr, g.makers->VmDecByte);
    item.SetTitle("Level", true);
    // The identifier is written as two hex digits, with ":name" only when a name is given (see
    // "05" below).
    item.SetIdentifier(5, "x");
    item.SetStage(2);
    const std::string lines = DefinitionOf([&](DefinitionStream& s) { item.WriteDefinition(s); });
    EXPECT_EQ(lines.substr(0, lines.find("SpecMask")),
              "DType|DatumByte\nDTitle|Level\nDIdentifier|05:x\nDLocation|1\nDStage|2\n");
    EXPECT_NE(lines.find("SetType|Setter"), std::string::npos);
    EXPECT_TRUE(lines.ends_with("\n\n"));

    // In compare-only mode the setter and stage lines are left out and a CompareOnly line is
    // added.
    item.SetIdentifier(5, "");
    item.set_compare_only(true);
    const std::string compare = DefinitionOf([&](DefinitionStream& s) { item.WriteDefinition(s); });
    EXPECT_NE(compare.find("DIdentifier|05\n"), std::string::npos);
    EXPECT_NE(compare.find("CompareOnly|1\n"), std::string::npos);
    EXPECT_EQ(compare.find("SetType"), std::string::npos);
    EXPECT_EQ(compare.find("DStage"), std::string::npos);
}

// A refused text leaves the setter's earlier value (12) in place and logs one error. That error
// uses the fixed title and shows the text in brackets.
TEST_F(DatumTest, SetFromTextParsesIntoTheSetterAndLogsARefusal) {
    SetByte setter(0, nullptr);
    DatumByte item("Level", 0, nullptr, &setter, g.makers->VmDecByte);
    item.SetTitle("Level", true);
    EXPECT_TRUE(item.SetFromText("12"));
    EXPECT_EQ(setter.value()[0], 12);
    EXPECT_TRUE(item.IsWritePending());
    EXPECT_EQ(item.FormatPendingValue(), "12");
    EXPECT_FALSE(item.SetFromText("300"));
    EXPECT_EQ(setter.value()[0], 12);
    ASSERT_EQ(g.Logged().size(), 1u);
    EXPECT_EQ(g.Logged()[0], "Error: [300] is not a valid setting for Level.");
    // ClearPending returns true here because a write was pending.
    EXPECT_TRUE(item.ClearPending());
    EXPECT_FALSE(item.IsWritePending());
}

// Each value keeps one state: current once reported, and otherwise the
// reason it is not: never heard, a "no data" answer, silence (the target
// quiet), a restart, the hub gone.
TEST_F(DatumTest, AValueSaysWhyItIsNotCurrent) {
    // The item is added to the master only so that InvalidateAll reaches it. Frames still go
    // straight to OnFrame.
    DatumByte item("Item", 0, nullptr, g.makers->VmDecByte);
    g.master.AddReceiver(&item);
    const auto report = [&](std::uint8_t value) {
        item.OnFrame(FrameRecord(CookedRecord(1, 1, {value})));
        return item.state().why();
    };
    EXPECT_EQ(item.state().why(), NotCurrent::kNeverHeard);
    // Each report judged on its bytes as the item shows them, the same
    // bytes again as well, and on the item's value maker as it is now.
    struct Step {
        std::uint8_t value;
        std::optional<NotCurrent> why;
    };
    // 0xFF reads as "no data", while 0xFE counts as a report.
    const Step steps[] = {{7, std::nullopt},           {7, std::nullopt},
                          {0xFF, NotCurrent::kNoData}, {0xFF, NotCurrent::kNoData},
                          {0xFE, std::nullopt},  // an error code is a report
                          {0xFF, NotCurrent::kNoData}};
    for (const Step& step : steps) {
        EXPECT_EQ(report(step.value), step.why) << int{step.value};
    }
    // The same 0xFF byte, read by another maker, counts as a report. The ASSERT confirms that this
    // maker formats it as a value.
    item.SetValueMaker(g.makers->VmFullPacket);
    ASSERT_NE(item.FormatValue(), "N/D");
    EXPECT_EQ(report(0xFF), std::nullopt) << "the same bytes read otherwise";
    item.SetValueMaker(g.makers->VmDecByte);
    EXPECT_EQ(report(0xFF), NotCurrent::kNoData);
    {
        // The lock is held while the bytes are set from outside the frame path.
        auto lock = LockModel();
        item.SetValueBuffer(std::vector<std::uint8_t>{7});
    }
    // Even though the buffer was set to 7, the next 0xFF report is still judged as no data.
    EXPECT_EQ(report(0xFF), NotCurrent::kNoData) << "bytes set apart from a frame";
    // A restart replaces the current state, and the next report makes the value current again.
    g.master.InvalidateAll(NotCurrent::kRestart);
    EXPECT_EQ(item.state().why(), NotCurrent::kRestart);
    EXPECT_EQ(report(7), std::nullopt);
    g.master.InvalidateAll(NotCurrent::kHubGone);
    EXPECT_EQ(item.state().why(), NotCurrent::kHubGone);
    EXPECT_EQ(item.FormatValue(), "N/D");

    // The quiet watch forgets the value: it went silent.
    report(7);
    // After the second Follow, with nothing asked of the target, the reported value is forgotten
    // as silence.
    TargetQuietWatch window;
    window.Follow(0, g.master);
    window.Follow(10000, g.master);  // nothing asked of it: two slowest periods
    EXPECT_EQ(item.state().why(), NotCurrent::kSilence);
}

// A "no data" answer is counted until the value is reported or forgotten;
// an error code is no "no data" answer. The title note says it as it says
// a silence.
TEST_F(DatumTest, NoDataAnswersAreCountedUntilReplacedOrForgotten) {
    // The two items sit at locations 0 and 1, so each reads its own byte of the same frame.
    DatumByte first("First", 0, nullptr, g.makers->VmDecByte);
    DatumByte second("Second", 1, nullptr, g.makers->VmDecByte);
    g.master.AddReceiver(&first);
    g.master.AddReceiver(&second);
    const auto report = [&](std::uint8_t a, std::uint8_t b) {
        first.OnFrame(FrameRecord(CookedRecord(1, 1, {a, b})));
        second.OnFrame(FrameRecord(CookedRecord(1, 1, {a, b})));
        return g.master.NoDataAnswers();
    };
    EXPECT_EQ(g.master.NoDataAnswers(), 0u) << "never heard is no answer";
    EXPECT_EQ(report(7, 8), 0u);
    // Only the first byte is 0xFF, so the count is 1.
    EXPECT_EQ(report(0xFF, 8), 1u);
    EXPECT_EQ(report(0xFF, 0xFF), 2u);
    EXPECT_EQ(report(0xFF, 0xFF), 2u) << "the same answer again";
    // The first byte is now an error code, so only the second item's 0xFF still counts.
    EXPECT_EQ(report(0xFE, 0xFF), 1u) << "an error code is not \"no data\"";
    g.master.InvalidateAll();
    EXPECT_EQ(g.master.NoDataAnswers(), 0u) << "forgotten: silence, not an answer";
    EXPECT_EQ(report(0xFF, 0xFF), 2u) << "answered again after being forgotten";

    // With true the note reads as a silence for any count. With false, a count of 0 gives no note,
    // and other counts choose between "value" and "values".
    EXPECT_EQ(TargetQuietWatch::TitleNote(false, 0), "");
    EXPECT_EQ(TargetQuietWatch::TitleNote(true, 3), "  [no data from the target]");
    EXPECT_EQ(TargetQuietWatch::TitleNote(false, 1), "  [no data from the target for 1 value]");
    EXPECT_EQ(TargetQuietWatch::TitleNote(false, 4), "  [no data from the target for 4 values]");
}

// A byte item given a word maker is logged once as an error but is still added; AddReceiver
// returns it.
TEST_F(DatumTest, ValueMakerWidthIsCheckedWhenAdded) {
    DatumWord volts("Volts", 0, nullptr, nullptr, g.makers->VmVdcWord);
    DatumByte wrong("Wrong", 0, nullptr, g.makers->VmVdcWord);
    g.master.AddReceiver(&volts);
    EXPECT_TRUE(g.Logged().empty());
    EXPECT_EQ(g.master.AddReceiver(&wrong), &wrong);
    ASSERT_EQ(g.Logged().size(), 1u);
    EXPECT_EQ(g.Logged()[0], "Error: ValueMaker is not valid for Wrong.");
    EXPECT_EQ(g.master.receivers().size(), 2u) << "the item is used all the same";
}

// The view is written only when the poster drains, never inside OnFrame.
TEST_F(DatumTest, BoundEditGetsTheFormattedValueOnTheWindowThread) {
    DatumByte item("Level", 0, nullptr, g.makers->VmDecByte);
    auto view = std::make_shared<RecordingView>();
    item.BindEdit(view);
    item.OnFrame(FrameRecord(CookedRecord(0x1FFB7, 1, {42})));
    EXPECT_TRUE(view->texts.empty()) << "nothing touches the view until the poster runs";
    g.poster.Drain();
    EXPECT_EQ(view->texts, (std::vector<std::string>{"42"}));
    // TakeChanged clears the flag as it reads it, so a second call returns false.
    EXPECT_TRUE(item.TakeChanged());
    EXPECT_FALSE(item.TakeChanged());
}

// Child "one" is keyed to both 1 and 3 and "two" to 2. The value 3 selects the always-child first,
// then "one".
TEST_F(DatumTest, ChildLinksAndSelection) {
    DatumByte parent("Mode", 0, nullptr, g.makers->VmDecByte);
    Datum always("always"), one("one"), two("two");
    parent.AddChildAlways(&always);
    parent.AddChild(&one, 1);
    parent.AddChild(&one, 3);
    parent.AddChild(&two, 2);
    EXPECT_TRUE(parent.HasKeyedChildren());
    parent.OnFrame(FrameRecord(CookedRecord(1, 1, {3})));
    EXPECT_EQ(parent.GetSelectedChildren(), (std::vector<Datum*>{&always, &one}));
    EXPECT_TRUE(one.ParentsAllow());
    EXPECT_FALSE(two.ParentsAllow());
    EXPECT_TRUE(always.ParentsAllow());
}

}  // namespace

}  // namespace qx::toolkit
