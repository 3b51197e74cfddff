/*
 * Checks how the report items turn received frames into text and value state. Most tests build an
 * item over a VontarContext, feed it 8-byte frames directly or through DispatchFrame, and compare
 * ValueText, DisplayText, RowText, HasValue, IsChanged and State against fixed strings. The cases
 * cover byte, nibble, flag and word numbers, the string, password and six-character text items,
 * and an IO pin item. They also cover how "no data", error, short and invalidated input is shown.
 * Each item only sees the frames a test hands it, so call order within a test is the sequence
 * under test.
 */
#include <gtest/gtest.h>

#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using Frame = std::vector<std::uint8_t>;

// A frame of the page the test items listen to: 0x10 then the given bytes,
// FF after them.
Frame Page(std::initializer_list<std::uint8_t> bytes) {
    // Every byte past the given ones stays 0xFF, so unused fields read as "no data". For example,
    // Page({125}) gives {0x10, 125, FF, FF, FF, FF, FF, FF}.
    Frame f(8, 0xFF);
    f[0] = 0x10;
    std::size_t i = 1;
    for (std::uint8_t b : bytes) {
        f[i++] = b;
    }
    return f;
}

// One table row for NotAvailableErrorAndLastValue: the item kind to build, frames fed in order,
// and the padded and trimmed texts expected after the last frame.
struct DecodeCase {
    const char* what;
    char kind;  // B byte, N nibble, F flag, W word
    const char* format;
    std::vector<Frame> frames;
    const char* valueText;
    const char* displayText;
};

// Builds one item of the case's kind over the same 8-byte frame. The byte and word items use steps
// of 0.1 and the nibble uses 1.0, so raw 125 reads 12.5 and a raw nibble 3 reads 3. The flag
// ignores the case's format and uses the on/off texts "Tripped" and "Ok".
std::unique_ptr<ReportItem> Make(VontarContext& context, const DecodeCase& c) {
    switch (c.kind) {
        case 'N':
            return std::make_unique<ReportNibble>(context, "n", c.format, "", "0EFF9:10 [N21]",
                                                  1.0f, 0.0f, 8);
        case 'F':
            return std::make_unique<ReportFlag>(context, "f", "", "0EFF9:10 [F23]", "Tripped", "Ok",
                                                8);
        case 'W':
            return std::make_unique<ReportWord>(context, "w", c.format, "", "0EFF9:10 [W2]", 0.1f,
                                                0.0f, 8);
        default:
            return std::make_unique<ReportByte>(context, "b", c.format, "", "0EFF9:10 [B2]", 0.1f,
                                                0.0f, 8);
    }
}

TEST(ValueDecoding, NotAvailableErrorAndLastValue) {
    const DecodeCase cases[] = {
        {"byte before its first frame", 'B', "%5.1f V", {}, "    N/A", "N/A"},
        {"byte value", 'B', "%5.1f V", {Page({125})}, " 12.5 V", "12.5 V"},
        {"byte FF (no data) is not available",
         'B',
         "%5.1f V",
         {Page({125}), Page({0xFF})},
         "    N/A",
         "N/A"},
        {"byte FE is an error", 'B', "%5.1f V", {Page({125}), Page({0xFE})}, "    Err", "Err"},
        {"short frame reads as not available",
         'B',
         "%5.1f V",
         {Page({125}), Frame{0x10}},
         "    N/A",
         "N/A"},
        {"nibble 0E is an error", 'N', "#0=Off#1=Cool", {Page({0x0E})}, "Err", "Err"},
        {"nibble 0F (no data) is not available",
         'N',
         "#0=Off#1=Cool",
         {Page({0x01}), Page({0x0F})},
         "N/A",
         "N/A"},
        {"nibble option list before its first frame", 'N', "#0=Off#1=Cool", {}, "N/A", "N/A"},
        {"option without an entry shows its number",
         'N',
         "#0=Off#1=Cool",
         {Page({0x07})},
         "7",
         "7"},
        {"nibble reads only its own bits", 'N', "%3.0f", {Page({0xA3})}, "  3", "3"},
        {"flag before its first frame", 'F', "", {}, "N/A", "N/A"},
        {"flag field 2 is an error", 'F', "", {Page({0x08})}, "Err", "Err"},
        {"flag field 3 (no data) is not available",
         'F',
         "",
         {Page({0x04}), Page({0x0C})},
         "N/A",
         "N/A"},
        {"flag off", 'F', "", {Page({0x00})}, "Ok", "Ok"},
        {"word little-endian", 'W', "%5.1f", {Page({0x10, 0x27})}, "1000.0", "1000.0"},
        {"word FF FF (no data) is not available",
         'W',
         "%5.1f",
         {Page({0x10, 0x27}), Page({0xFF, 0xFF})},
         "  N/A",
         "N/A"},
        {"word FE FF is an error", 'W', "%5.1f", {Page({0xFE, 0xFF})}, "  Err", "Err"},
    };
    // A fresh context per case keeps one case's decoded state from leaking into the next.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        VontarContext context;
        auto item = Make(context, c);
        // Frames pass through MatchesInstance before DecodeFrame, so the expectations cover the
        // item's own filtering as well as its decoding. This includes the one-byte frame that must
        // leave "N/A".
        for (const Frame& f : c.frames) {
            if (item->MatchesInstance(f)) {
                item->DecodeFrame(f);
            }
        }
        // ValueText keeps the format's padding, e.g. " 12.5 V" for "%5.1f V", while DisplayText is
        // the same text trimmed.
        EXPECT_EQ(item->ValueText(), c.valueText);
        EXPECT_EQ(item->DisplayText(), c.displayText);
    }
}

// Every number item keeps one value state: never heard until its first
// frame, current on a value, not current for a "no data" answer or for the
// reason it was forgotten; an error report is current but no value.
TEST(ValueDecoding, NumberItemsSayWhyTheirValueIsNotCurrent) {
    using qx::toolkit::NotCurrent;
    // Per kind, one frame each for a value, an error report and a "no data" answer, taken from the
    // same encodings as the table above.
    const struct {
        char kind;
        Frame value;
        Frame error;
        Frame noData;
    } cases[] = {
        {'B', Page({125}), Page({0xFE}), Page({0xFF})},
        {'N', Page({0x01}), Page({0x0E}), Page({0x0F})},
        {'F', Page({0x00}), Page({0x08}), Page({0x0C})},
        {'W', Page({0x10, 0x27}), Page({0xFE, 0xFF}), Page({0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        VontarContext context;
        // The nibble needs an option-list format. The other kinds get "%5.1f", which the flag
        // ignores.
        const DecodeCase made{"", c.kind, c.kind == 'N' ? "#0=Off#1=Cool" : "%5.1f", {}, "", ""};
        auto item = Make(context, made);
        EXPECT_EQ(item->State().why(), NotCurrent::kNeverHeard);
        item->DecodeFrame(c.value);
        EXPECT_TRUE(item->State().current());
        EXPECT_TRUE(item->HasValue());
        item->DecodeFrame(c.noData);
        EXPECT_EQ(item->State().why(), NotCurrent::kNoData);
        EXPECT_FALSE(item->HasValue());
        // An error report makes the state current again but keeps the value only for byte and
        // nibble items. Flag and word items report no value after it.
        item->DecodeFrame(c.error);
        EXPECT_TRUE(item->State().current());
        EXPECT_EQ(item->HasValue(), c.kind == 'B' || c.kind == 'N');
        item->DecodeFrame(c.value);
        // The item holds a value again before this, so the restart reason replaces a current state
        // rather than "no data".
        item->InvalidateValue(NotCurrent::kRestart);
        EXPECT_EQ(item->State().why(), NotCurrent::kRestart);
        EXPECT_FALSE(item->HasValue());
        EXPECT_EQ(item->DisplayText(), "N/A");
        // The frame count of the last answer, a value or "no data" alike.
        context.items.push_back(std::move(item));
        // Routing through DispatchFrame rather than DecodeFrame is what stamps HeardFrame with the
        // context's frame count.
        DispatchFrame(context, 0xEFF9, c.noData);
        EXPECT_EQ(context.items.back()->HeardFrame(), context.frames);
        EXPECT_EQ(context.items.back()->State().why(), NotCurrent::kNoData);
    }
}

// With off text "Disconnected" (12 characters), "N/A" and "Err" are left-padded to 12. Raw 0x02 in
// field F21 decodes as the error value 2.
TEST(ValueDecoding, FlagErrorIsAsWideAsItsOffText) {
    VontarContext context;
    ReportFlag flag(context, "f", "", "0EFF9:10 [F21]", "Connected", "Disconnected", 8);
    EXPECT_EQ(flag.ValueText(), "         N/A");
    flag.DecodeFrame(Page({0x02}));
    EXPECT_EQ(flag.ValueText(), "         Err");
    EXPECT_EQ(flag.DisplayText(), "Err");
}

// RowText is the name and value with a leading marker column: a space normally, "*" while a
// requested change has not yet been heard back.
TEST(ValueDecoding, RowTextMarksPendingChanges) {
    VontarContext context;
    context.targetAddress = 0x80;
    testing::FakeHost host;
    host.Attach(context);
    ReportByte item(context, "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    const Frame five{0x1C, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Frame seven{0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    item.DecodeFrame(five);
    EXPECT_EQ(item.RowText(), " unit_id  5");
    EXPECT_FALSE(item.IsChanged());
    // The pending mark stays until a frame arrives. Decoding the requested value 7 clears it, and
    // the row then shows the new value.
    item.RequestChange("7");
    EXPECT_EQ(item.RowText(), "*unit_id  5");
    EXPECT_TRUE(item.IsChanged());
    item.DecodeFrame(seven);
    EXPECT_EQ(item.RowText(), " unit_id  7");
    EXPECT_FALSE(item.IsChanged());
}

// The string is eight characters long, and each chunk frame's second byte packs a count in its top
// three bits and a start in its low five. 0xC0 writes six characters at 0, and 0x46 writes two at
// 6, giving "PX300-AB".
TEST(ValueDecoding, StringChunksWithinTheirLength) {
    VontarContext context;
    ReportString text(context, "name", "8", "1FFFF 01 1", "1FFFF:01 [B1]");
    text.DecodeFrame(Frame{0x01, 0xC0, 'P', 'X', '3', '0', '0', '-'});
    text.DecodeFrame(Frame{0x01, 0x46, 'A', 'B', 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(text.ValueText(), "PX300-AB");
    EXPECT_TRUE(text.IsChanged());
    // Reading the row consumes the changed mark, so IsChanged is false until the text changes
    // again.
    text.RowText();
    EXPECT_FALSE(text.IsChanged());
    // Start 4 plus count 6 passes the length of 8: ignored.
    text.DecodeFrame(Frame{0x01, 0xC4, 'z', 'z', 'z', 'z', 'z', 'z'});
    EXPECT_EQ(text.ValueText(), "PX300-AB");
    EXPECT_FALSE(text.IsChanged());
}

// Each text kind decodes its frame differently. The string uses a chunk header, the password text
// ends at the first zero byte, and the six-character text is expected to show "de" without the
// 0xFF before it.
TEST(ValueDecoding, TextItemsShowNotAvailableUntilHeardAndOnceForgotten) {
    VontarContext context;
    ReportString name(context, "name", "8", "1FFFF 01 1", "1FFFF:01 [B1]");
    ReportPassword password(context, "p", "1FFFF 07 1", "1FFFF:07 [B1]");
    ReportSixCharString six(context, "s", "1FFFF 08 1", "1FFFF:08 [B1]");
    struct TextCase {
        ReportText* item;
        Frame frame;
        const char* text;
    } cases[] = {
        {&name, Frame{0x01, 0x40, 'P', 'X', 0xFF, 0xFF, 0xFF, 0xFF}, "PX"},
        {&password, Frame{0x07, 'a', 'b', 'c', 0, 0, 0, 0}, "abc"},
        {&six, Frame{0x08, 0xFF, 'd', 'e', 0, 0, 0, 0}, "de"},
    };
    for (TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Before the first frame, every text kind shows "N/A" rather than an empty string.
        EXPECT_EQ(c.item->ValueText(), "N/A");
        EXPECT_FALSE(c.item->HasValue());
        c.item->DecodeFrame(c.frame);
        EXPECT_EQ(c.item->ValueText(), c.text);
        EXPECT_TRUE(c.item->HasValue());
        // This clears the changed mark from decoding, so the IsChanged check below sees only the
        // change caused by invalidation.
        c.item->RowText();
        // Silence, a gone hub or a "no data" report forget the text: the row
        // changes to "N/A", never to an empty text.
        c.item->InvalidateValue(qx::toolkit::NotCurrent::kSilence);
        EXPECT_EQ(c.item->ValueText(), "N/A");
        EXPECT_FALSE(c.item->HasValue());
        EXPECT_TRUE(c.item->IsChanged());
        c.item->DecodeFrame(c.frame);
        EXPECT_EQ(c.item->ValueText(), c.text);
    }
}

// NormalizeNumber trims surrounding spaces, drops trailing fractional zeros and a bare trailing
// point, and adds a leading zero. A trailing unit stays, as in " 5 A " to "5 A", and ".0"
// collapses to the empty string.
TEST(ValueDecoding, NormalizeNumber) {
    VontarContext context;
    ReportByte item(context, "x", "%3.0f", "", "0EFF9:10 [B2]", 1, 0, 8);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"12.50", "12.5"}, {"  7.10 V", "7.1"}, {"3.00", "3"},  {"100.00", "100"},
                 {".5", "0.5"},     {".0", ""},          {"100", "100"}, {" 5 A ", "5 A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(item.NormalizeNumber(c.in), c.out) << c.in;
    }
    ReportString text(context, "s", "8", "1FFFF 01 1", "1FFFF:01 [B1]");
    // A text item hands the input back untouched, spaces and trailing zero included.
    EXPECT_EQ(text.NormalizeNumber(" 1.50 "), " 1.50 ");
}

// The row shows a module name chosen by the decoded number, not the number itself. Before any
// frame it shows "N/A" like other items.
TEST(ValueDecoding, IOPinRowNamesTheModule) {
    VontarContext context;
    ReportIOPin pin(context, "pin", "%.0f", "", "0EFF9:10 [B2]", 1, 0, 8);
    EXPECT_EQ(pin.RowText(), " pin  N/A");
    pin.DecodeFrame(Page({3}));
    EXPECT_EQ(pin.RowText(), " pin  KV2144");
    pin.DecodeFrame(Page({20}));
    EXPECT_EQ(pin.RowText(), " pin  WB7505");
}

// A value is shown to its field's steps, whatever decimals its format
// names: "%3.0f" over steps of 0.1 would show a module's 5.7 as "6", and
// the box would offer 6 to write back.
TEST(ValueDecoding, AValueShowsTheDecimalsOfItsSteps) {
    // Traced for the word case: bytes E9 24 read little-endian as 9449, and 9449 × 0.05625 − 459.4
    // = 72.10625, which is expected as "72.11".
    constexpr float kTempScale = 0.05625f;
    constexpr float kTempOffset = -459.4f;
    const struct {
        const char* what;
        char kind;  // B byte, W word
        const char* format;
        float scale;
        float offset;
        Frame frame;
        const char* shown;
    } cases[] = {
        {"steps of 0.1", 'B', "%3.0f", 0.1f, 0, Page({57}), "5.7"},
        {"steps of 0.1, a whole value", 'B', "%3.0f", 0.1f, 0, Page({60}), "6.0"},
        {"steps of 0.5 with a unit", 'B', "%3.0f %%", 0.5f, 0, Page({21}), "10.5 %"},
        {"steps of 0.05625 with an offset", 'W', "%3.0f", kTempScale, kTempOffset,
         Page({0xE9, 0x24}), "72.11"},
        {"whole steps keep their format", 'B', "%3.0f", 1, 0, Page({5}), "  5"},
        {"a format with more decimals keeps them", 'B', "%5.2f V", 0.1f, 0, Page({57}), " 5.70 V"},
        {"not available keeps its place", 'B', "%3.0f %%", 0.5f, 0, Page({0xFF}), "  N/A"},
    };
    VontarContext context;
    for (const auto& c : cases) {
        std::unique_ptr<ReportItem> item;
        if (c.kind == 'W') {
            item = std::make_unique<ReportWord>(context, "w", c.format, "", "0EFF9:10 [W2]",
                                                c.scale, c.offset, 8);
        } else {
            item = std::make_unique<ReportByte>(context, "b", c.format, "", "0EFF9:10 [B2]",
                                                c.scale, c.offset, 8);
        }
        // Each item gets a single frame, so the shown text depends only on its format, scale and
        // offset. For example, 57 × 0.1 is expected as "5.7" under "%3.0f" but as " 5.70 V" under
        // "%5.2f V".
        item->DecodeFrame(c.frame);
        EXPECT_EQ(item->ValueText(), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace qx::vontar
