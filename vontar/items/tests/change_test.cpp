/*
 * Tests how report items turn an answer in a change box, or a direct request, into command frames,
 * pending texts or refusal boxes. The ChangeSetting fixture gives each test a context aimed at
 * target 0x80 with a FakeHost attached. The host queues the answers the boxes read and records the
 * questions asked, the boxes shown, the frames written and the log lines. Expected frames are
 * compared as hex text. In each frame these tests expect, nine header bytes come before eight data
 * bytes, and a ## in a command spec takes the target address, so 0EF## goes out as 80 EF 00.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::FakeHost;
using testing::Hex;

// Option list in "#number=text" form: Off is 0, Heat is 2.
const char* kModes = "#0=Off#1=Cool#2=Heat#3=Auto#4=Fan";

class ChangeSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fills the ## of the "0EF##" command specs, so those frames carry 80 EF 00.
        context.targetAddress = 0x80;
        host.Attach(context);
    }
    // Each frame the host received, as hex text, in send order.
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const auto& m : host.written) {
            out.push_back(Hex(m));
        }
        return out;
    }
    // Queues one answer for the next box. Only the fourth field, the typed value, and the fifth,
    // the chosen entry, are set here.
    void Answer(std::string newValue, std::string chosen = "") {
        host.answers.push_back({"", "", "", std::move(newValue), std::move(chosen), ""});
    }

    VontarContext context;
    FakeHost host;
};

TEST_F(ChangeSetting, OptionBoxSendsTheChosenOption) {
    ReportNibble mode(context, "thermostat_01_opmode", kModes, "1FEF9 00 FF 2 1", "1FFE2:00 [N21]",
                      1, 0, 8);
    // Data byte 1 is F0, so the nibble reads 0 and the row shows Off.
    mode.DecodeFrame(std::vector<std::uint8_t>{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Answer(kModes, "Heat");
    mode.Configure();
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].name, "thermostat_01_opmode  ");
    EXPECT_EQ(host.asked[0].title, "thermostat_01_opmode") << "no label: the name";
    EXPECT_EQ(host.asked[0].current, "Off");
    EXPECT_EQ(host.asked[0].newValue, kModes);
    EXPECT_EQ(mode.PendingText(), "2");
    // Heat is option 2. It goes out as F2 in the second data byte, and the upper nibble stays F.
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"01 F9 F9 FE 01 00 06 08 00 00 F2 FF FF FF FF FF FF"}));

    // A typed beginning of an entry picks it; an empty text names no value.
    Answer(kModes, "Co");
    Answer(kModes, "");
    mode.Configure();
    mode.Configure();
    ASSERT_EQ(host.written.size(), 2u);
    // Hex offset 30 is frame byte 10, the second data byte: "Co" picked Cool, 1.
    EXPECT_EQ(Hex(host.written[1]).substr(30, 2), "F1");

    // Text that is no entry and no number, an entry in another case, a
    // beginning two entries share: nothing, and said.
    Answer(kModes, "x1");
    Answer(kModes, "cool");
    mode.Configure();
    mode.Configure();
    ReportNibble shared(context, "shared", "#0=Off#1=Cool#2=Comfort", "1FEF9 00 FF 2 1",
                        "1FFE2:00 [N21]", 1, 0, 8);
    shared.DecodeFrame(std::vector<std::uint8_t>{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The answer still names kModes, but the box lists Cool or Comfort. The ambiguity is judged by
    // the item's own list.
    Answer(kModes, "Co");
    shared.Configure();
    EXPECT_EQ(host.written.size(), 2u);
    EXPECT_EQ(host.boxes,
              (std::vector<std::string>{
                  "Change Setting: No value was chosen: nothing was sent",
                  "Change Setting: \"x1\" is no entry of the list and no number: nothing was sent",
                  "Change Setting: \"cool\" is not one of the list's entries (Cool is written so): "
                  "nothing was sent",
                  "Change Setting: \"Co\" could be more than one entry of the list (Cool or "
                  "Comfort): nothing was sent"}));
    // Cancel: nothing.
    mode.Configure();
    // The answer queue is empty here, so this Configure writes nothing.
    EXPECT_EQ(host.written.size(), 2u);
}

TEST_F(ChangeSetting, ValuesTheFieldCannotCarryAreRefused) {
    ReportNibble mode(context, "m", kModes, "1FEF9 00 FF 2 1", "1FFE2:00 [N21]", 1, 0, 8);
    // 20 fits in a nibble but is no entry of the list, so it is refused with the list named.
    Answer(kModes, "20");
    mode.Configure();
    EXPECT_EQ(host.boxes, (std::vector<std::string>{
                              "Change Setting: \"20\" is not one of the list's entries (0 Off, "
                              "1 Cool, 2 Heat, 3 Auto, 4 Fan): nothing was sent"}));
    EXPECT_TRUE(host.written.empty());
    EXPECT_EQ(mode.PendingText(), "");

    const struct {
        const char* what;
        std::unique_ptr<ReportItem> item;
        const char* text;
    } refused[] = {
        {"byte 256",
         std::make_unique<ReportByte>(context, "b", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0,
                                      8),
         "256"},
        {"byte 254 is the error value",
         std::make_unique<ReportByte>(context, "b", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0,
                                      8),
         "254"},
        {"byte -1.6",
         std::make_unique<ReportByte>(context, "b", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0,
                                      8),
         "-1.6"},
        {"word -2",
         std::make_unique<ReportWord>(context, "w", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 1, 0,
                                      8),
         "-2"},
        {"word 65536",
         std::make_unique<ReportWord>(context, "w", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 1, 0,
                                      8),
         "65536"},
    };
    // Each refusal comes back as kOutOfRange and leaves no pending text.
    for (const auto& r : refused) {
        EXPECT_EQ(r.item->RequestChange(r.text), ChangeResult::kOutOfRange) << r.what;
        EXPECT_EQ(r.item->PendingText(), "") << r.what;
    }
    EXPECT_TRUE(host.written.empty());
}

TEST_F(ChangeSetting, CommandFramesByteForByte) {
    const struct {
        const char* what;
        std::unique_ptr<ReportItem> item;
        const char* text;
        const char* frame;
    } cases[] = {
        {"nibble at bit 5",
         std::make_unique<ReportNibble>(context, "n", "%3.0f A", "0EF## 1B 01 3 5",
                                        "0EFF9:1A:01 [N35]", 1, 0, 8),
         "3", "01 F9 80 EF 00 00 06 08 00 1B 01 3F FF FF FF FF FF"},
        {"byte rounds half up",
         std::make_unique<ReportByte>(context, "b", "%3.0f %%", "0EF## 1F 01 5", "0EFF9:1E:01 [B5]",
                                      0.5f, 0, 8),
         "12.3", "01 F9 80 EF 00 00 06 08 00 1F 01 FF FF 19 FF FF FF"},
        {"word scaled",
         std::make_unique<ReportWord>(context, "w", "%5.1f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 0.1f,
                                      0, 8),
         "23.7", "01 F9 F9 FE 01 00 06 08 00 00 FF FF ED 00 FF FF FF"},
        {"word -1 rounds to 0",
         std::make_unique<ReportWord>(context, "w", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 1, 0,
                                      8),
         "-1", "01 F9 F9 FE 01 00 06 08 00 00 FF FF 00 00 FF FF FF"},
        {"temperature set point",
         std::make_unique<ReportWord>(context, "t", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]",
                                      0.05625f, -459.4f, 8),
         "72", "01 F9 F9 FE 01 00 06 08 00 00 FF FF E7 24 FF FF FF"},
        {"word for an AGS command",
         std::make_unique<ReportWord>(context, "a", "%3.0f", "1FEF9 00 AGS 3", "1FFE2:00 [W3]", 1,
                                      0, 8),
         "513", "01 F9 F9 FE 01 00 06 08 00 00 08 01 02 FF FF FF FF"},
        {"3-bit keeps the other bits",
         std::make_unique<Report3bit>(context, "3", "%3.0f", "1FFE3 A5 1 4", "1FFE4:FF [N14]", 1, 0,
                                      8),
         "2", "01 F9 E3 FF 01 00 06 08 00 95 FF FF FF FF FF FF FF"},
        {"six-bit",
         std::make_unique<Report6bit>(context, "v", "#0=TBD", "1FFE3 FF 2 3", "1FFE4:FF [V23]", 1,
                                      0, 8),
         "4", "01 F9 E3 FF 01 00 06 08 00 FF 13 FF FF FF FF FF FF"},
        {"flag at bit 3 of a byte",
         std::make_unique<ReportFlag>(context, "f", "0EF## 13 FF 2 3", "0EFF9:12 [F23]", "", "", 8),
         "On", "01 F9 80 EF 00 00 06 08 00 13 F7 FF FF FF FF FF FF"},
        {"flag at an odd bit: the whole byte FF",
         std::make_unique<ReportFlag>(context, "f", "0EF## 13 FF 2 2", "0EFF9:12 [F22]", "", "", 8),
         "On", "01 F9 80 EF 00 00 06 08 00 13 FF FF FF FF FF FF FF"},
        {"address", std::make_unique<ReportIP>(context, "ip", "1FFFF 01 2", "1FFFF:01 [B2]"),
         "192.168.1", "01 F9 FF FF 01 00 06 08 00 01 C0 A8 01 FF FF FF FF"},
        {"password", std::make_unique<ReportPassword>(context, "p", "1FFFF 07 1", "1FFFF:07 [B1]"),
         "abc", "01 F9 FF FF 01 00 06 08 00 07 61 62 63 00 00 00 00"},
        {"six characters",
         std::make_unique<ReportSixCharString>(context, "s", "1FFFF 07 08 1", "1FFFF:07 [B1]"),
         "abcdefgh", "01 F9 FF FF 01 00 06 08 00 07 08 61 62 63 64 65 66"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.written.clear();
        // Each case writes exactly one frame, matched byte for byte.
        ASSERT_EQ(c.item->RequestChange(c.text), ChangeResult::kSent);
        ASSERT_EQ(host.written.size(), 1u);
        EXPECT_EQ(Hex(host.written[0]), c.frame);
    }
}

// A set point's offset puts 0 F in range: an empty field, a negative
// decimal (its pending form loses the sign) or a word must not become 0 F.
TEST_F(ChangeSetting, TextsThatAreNoValueAreRefusedWithTheRange) {
    ReportWord word(context, "w", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 0.05625f, -459.4f, 8);
    // The top of the range is -459.4 plus the scale times the largest raw value this item accepts.
    const std::string range =
        "Change Setting: Value out of range: -459.4 to 3226.83; nothing was sent";
    const std::string empty = "Change Setting: No value was typed: nothing was sent";
    const struct {
        const char* text;
        std::string box;
    } cases[] = {
        {"", empty},
        {"   ", empty},
        {"-1.5", range},
        {"-0.5", range},
        {"Err", "Change Setting: \"Err\" is not one number: nothing was sent"},
        {"abc", "Change Setting: \"abc\" is not one number: nothing was sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Boxes are cleared on each pass, so every text must raise exactly its own box.
        host.boxes.clear();
        Answer(c.text);
        word.Configure();
        EXPECT_EQ(host.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(word.PendingText(), "");
    }
    EXPECT_TRUE(host.written.empty());

    // A whole negative degree keeps its sign and goes out.
    Answer("-1");
    word.Configure();
    ASSERT_EQ(host.written.size(), 1u);
    // (-1 + 459.4) / 0.05625 + 0.5 = 8149.8: raw 8149, D5 1F.
    EXPECT_EQ(Hex(host.written[0]).substr(36, 5), Hex({0xD5, 0x1F}));
}

// A typed value goes out exactly as typed or not at all: the box says why
// (for a value the field would round, the nearest values it holds).
TEST_F(ChangeSetting, ATypedValueIsSentExactlyOrRefusedWithTheReason) {
    ReportByte unitId(context, "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    // Scale 0.01 with unit "s": the unit may follow the number but no other word may.
    ReportWord timeout(context, "command_timeout", "%5.2f s", "0EF## 1D FF 3", "0EFF9:1C [W3]",
                       0.01f, 0, 8);
    // Shown to a tenth in steps of 0.4: a whole number is no closer than
    // the tenth the box shows.
    ReportByte level(context, "level", "%4.1f V", "0EF## 1D FF 2", "0EFF9:1C [B2]", 0.4f, 0, 8);
    const std::string box = "Change Setting: ";
    const struct {
        ReportItem* item;
        const char* text;
        std::string refusal;  // empty: sent
    } cases[] = {
        {&unitId, "", box + "No value was typed: nothing was sent"},
        {&unitId, "-1", box + "Value out of range: 0 to 253; nothing was sent"},
        {&unitId, "0x10", box + "\"0x10\" is not one number: nothing was sent"},
        {&unitId, "1e1", box + "\"1e1\" is not one number: nothing was sent"},
        {&unitId, "2.7",
         box + "2.7 is not a value this setting holds: the nearest are 2 and 3; "
               "nothing was sent"},
        {&unitId, "12", ""},
        {&timeout, "1 min",
         box + "\"1 min\" is not one number (optionally followed by \"s\"): nothing was sent"},
        {&timeout, "0,35",
         box + "\"0,35\" is not one number (optionally followed by \"s\"): nothing was sent"},
        {&timeout, "0.355",
         box + "0.355 is not a value this setting holds: the nearest are 0.35 s "
               "and 0.36 s; nothing was sent"},
        {&timeout, "0.35 s", ""},
        {&level, "3",
         box + "3 is not a value this setting holds: the nearest are 2.8 V and 3.2 V; "
               "nothing was sent"},
        {&level, "3.2 v", ""},
        {&level, "3.20", ""},
    };
    // A case with an empty refusal must write one frame and show no box. Any other case must show
    // its refusal and write nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.boxes.clear();
        host.written.clear();
        Answer(c.text);
        c.item->Configure();
        if (c.refusal.empty()) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_EQ(host.written.size(), 1u);
        } else {
            EXPECT_EQ(host.boxes, std::vector<std::string>{c.refusal});
            EXPECT_TRUE(host.written.empty());
        }
    }
}

// An octet above 255 would go out as another address byte (300 as 44).
TEST_F(ChangeSetting, AnAddressOctetPastAByteIsRefused) {
    ReportIP ip(context, "ip", "1FFFF 01 2", "1FFFF:01 [B2]");
    // The octets 300 and -1 are both outside 0 to 255.
    for (const char* text : {"192.168.1.300", "192.168.-1.1"}) {
        SCOPED_TRACE(text);
        host.boxes.clear();
        Answer(text);
        ip.Configure();
        // The address box names no range, unlike the number boxes.
        EXPECT_EQ(
            host.boxes,
            (std::vector<std::string>{"Change Setting: Value out of range; nothing was sent"}));
        EXPECT_EQ(ip.PendingText(), "");
    }
    EXPECT_TRUE(host.written.empty());
}

TEST_F(ChangeSetting, TogglesSendTheOtherState) {
    ReportFlag flag(context, "f", "0EF## 1D FF 3 3", "0EFF9:1C [F33]", "Master", "Slave/Local", 8);
    // F4 holds 01 in bits 2 and 3 of data byte 2, read as the first label, Master.
    flag.DecodeFrame(std::vector<std::uint8_t>{0x1C, 0xFF, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(flag.ValueText(), "Master");
    flag.Configure();
    EXPECT_EQ(flag.PendingText(), "Slave/Local");
    ASSERT_EQ(host.written.size(), 1u);
    // The other state, 00, goes in bits 2 and 3, with every other bit set rather than copied from
    // F4: F3.
    EXPECT_EQ(Hex(host.written[0]), "01 F9 80 EF 00 00 06 08 00 1D FF F3 FF FF FF FF FF");

    // A flag never read sends its off text.
    ReportFlag unread(context, "u", "0EF## 1D FF 3 1", "0EFF9:1C [F31]", "", "", 8);
    unread.Configure();
    // With empty labels the off text is "Off".
    EXPECT_EQ(unread.PendingText(), "Off");

    ReportToggleByte toggle(context, "t", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    toggle.DecodeFrame(std::vector<std::uint8_t>{0x1C, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    host.written.clear();
    toggle.Configure();
    // Raw 0 toggles to 200, C8. This single Configure writes two frames, and the second carries
    // the value.
    EXPECT_EQ(toggle.PendingText(), "200");
    ASSERT_EQ(host.written.size(), 2u);
    EXPECT_EQ(Hex(host.written[1]), "01 F9 80 EF 00 00 06 08 00 1D C8 FF FF FF FF FF FF");
}

TEST_F(ChangeSetting, PendingIsReachedOnAWholeWord) {
    ReportByte volts(context, "v", "%5.2f V", "0EF## 11 FF 2", "0EFF9:10 [B2]", 0.1f, 0, 8);
    volts.DecodeFrame(std::vector<std::uint8_t>{0x10, 125, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(volts.ValueText(), "12.50 V");
    // Raw 125 at scale 0.1 shows 12.50 V. The typed 12.5 names the same number and counts as
    // reached.
    volts.SetPendingText("12.5");
    EXPECT_TRUE(volts.IsAtPending());
    EXPECT_EQ(volts.PendingText(), "");

    ReportByte count(context, "c", "%3.0f", "0EF## 11 FF 2", "0EFF9:10 [B2]", 1, 0, 8);
    count.DecodeFrame(std::vector<std::uint8_t>{0x10, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    count.SetPendingText("1");
    // 1 is only the start of 12, so it is not reached.
    EXPECT_FALSE(count.IsAtPending());
    EXPECT_EQ(count.PendingText(), "1");
    // "N/A" leaves the earlier pending text in place.
    count.SetPendingText("N/A");
    EXPECT_EQ(count.PendingText(), "1");
    count.SetPendingText("12");
    EXPECT_TRUE(count.IsAtPending());

    // A value typed in another form than the module shows it is kept as the
    // module will show it, and reached when the module reports it.
    struct Typed {
        const char* what;
        std::unique_ptr<ReportItem> item;
        const char* typed;
        const char* pending;
        std::vector<std::uint8_t> reported;
    };
    const Typed typed[] = {
        {"a unit after a whole set point",
         std::make_unique<ReportWord>(context, "s", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]",
                                      0.05625f, -459.4f, 8),
         "72 F",
         "72",
         {0x00, 0xFF, 0xFF, 0xE7, 0x24, 0xFF, 0xFF, 0xFF}},
        {"a half step of a level shown whole",
         std::make_unique<ReportByte>(context, "l", "%3.0f %%", "0EF## 19 01 3", "0EFF9:18 [B3]",
                                      0.5f, 0, 8),
         "50.5",
         "50.5",
         {0x18, 0xFF, 101, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"trailing zeros",
         std::make_unique<ReportByte>(context, "i", "%3.0f", "0EF## 32 FF 7", "0EFF9:33 [B7]", 0.1f,
                                      0, 8),
         "5.50",
         "5.5",
         {0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 55, 0xFF}},
    };
    // Each typed text must first be unreached, then reached once the module reports it, and then
    // clear the pending text.
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.what);
        t.item->SetPendingText(t.typed);
        EXPECT_EQ(t.item->PendingText(), t.pending);
        EXPECT_FALSE(t.item->IsAtPending());
        t.item->DecodeFrame(t.reported);
        EXPECT_TRUE(t.item->IsAtPending()) << t.item->ValueText();
        EXPECT_EQ(t.item->PendingText(), "");
    }
}

// An answer holding a character Windows-1252 cannot hold is refused and
// named, for every kind of setting: nothing goes out with a '?' for it.
TEST_F(ChangeSetting, AnAnswerWithACharacterItCannotSendIsRefused) {
    ReportNibble mode(context, "m", kModes, "1FEF9 00 FF 2 1", "1FFE2:00 [N21]", 1, 0, 8);
    mode.DecodeFrame(std::vector<std::uint8_t>{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ReportByte level(context, "level", "%4.1f V", "0EF## 1D FF 2", "0EFF9:1C [B2]", 0.4f, 0, 8);
    level.DecodeFrame(std::vector<std::uint8_t>{0x1D, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ReportString text(context, "name", "14", "1FFFF 05 1", "1FFFF:05 [B1]");
    const struct {
        ReportItem* item;
        const char* newValue;
        const char* chosen;
    } rows[] = {{&mode, kModes, "Heat?"}, {&level, "5?", ""}, {&text, "AB?", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item->Name());
        host.boxes.clear();
        host.answers.push_back({"", "", "", row.newValue, row.chosen, "the character U+4E2D"});
        row.item->Configure();
        EXPECT_TRUE(host.written.empty());
        // A refused answer leaves nothing pending.
        EXPECT_TRUE(row.item->PendingText().empty());
        EXPECT_EQ(host.boxes, std::vector<std::string>{
                                  "Change Setting: The typed text holds the character U+4E2D, "
                                  "which this program cannot send: nothing was sent"});
    }
}

TEST_F(ChangeSetting, StringGoesOutInChunksOfSix) {
    ReportString text(context, "name", "14", "1FFFF 05 1", "1FFFF:05 [B1]");
    // Length 14 goes out as pieces of 6, 6 and 2. Their headers C0, C6 and 4C hold the count in
    // the top three bits and the offset in the low five.
    text.RequestChange("ABCDEFGHIJKLMN");
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "01 F9 FF FF 01 00 06 08 00 05 C0 41 42 43 44 45 46",
                          "01 F9 FF FF 01 00 06 08 00 05 C6 47 48 49 4A 4B 4C",
                          "01 F9 FF FF 01 00 06 08 00 05 4C 4D 4E FF FF FF FF",
                      }));
    // Longer than the send area: cut, with a log line.
    text.SetPendingText(std::string(40, 'x'));
    EXPECT_EQ(text.PendingText().size(), 32u);
    EXPECT_EQ(host.logs.size(), 1u);
}

TEST_F(ChangeSetting, ClockFrameCarriesTheLocalTime) {
    // Tuesday 14 November 2023, 22:13:20 UTC.
    qx::platform::FakeClock clock(1'700'000'000);
    context.clock = &clock;
    // Setting TZ to UTC keeps the time in the frame the same on machines in any zone.
    setenv("TZ", "UTC", 1);
    tzset();
    ReportSetClock set(context, "set_clock");
    set.Configure();
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"01 F9 FE FF 01 00 06 08 00 17 0B 0E 03 16 0D 14 FF"}));
    // Once its frame is sent, the clock item leaves nothing to wait for.
    EXPECT_TRUE(set.IsAtPending());
}

// A box opened only to look sends nothing: it offers the module's value to
// its last decimal, and OK on it as offered leaves the module as it is.
TEST_F(ChangeSetting, AnUntouchedBoxSendsNothing) {
    ReportByte interval(context, "LIN_frame_interval", "%3.0f", "0EF## 11 FF 2", "0EFF9:10 [B2]",
                        0.1f, 0, 8);
    interval.DecodeFrame(std::vector<std::uint8_t>{0x10, 57, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ReportWord setPoint(context, "tstat_hsetpoint", "%3.0f", "1FEF9 FF 4", "1FFE2:FF [W4]",
                        0.05625f, -459.4f, 8);
    // Raw 0x24E9 is 9449: 9449 × 0.05625 − 459.4 = 72.11 to two decimals, the value offered.
    setPoint.DecodeFrame(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xE9, 0x24, 0xFF, 0xFF, 0xFF});
    ReportNibble mode(context, "thermostat_01_opmode", kModes, "1FEF9 00 FF 2 1", "1FFE2:00 [N21]",
                      1, 0, 8);
    mode.DecodeFrame(std::vector<std::uint8_t>{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const struct {
        ReportItem* item;
        const char* offered;    // the box's new value as it opens
        const char* untouched;  // OK on it
        const char* changed;    // a value the technician gave
        bool options;
    } cases[] = {
        {&interval, "5.7", "5.7", "5.8", false},
        {&setPoint, "72.11", " 72.11 ", "73", false},
        {&mode, kModes, "Off", "Heat", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->Name());
        host.asked.clear();
        host.written.clear();
        c.options ? Answer(kModes, c.untouched) : Answer(c.untouched);
        c.item->Configure();
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0].newValue, c.offered);
        EXPECT_TRUE(host.written.empty());
        EXPECT_EQ(c.item->PendingText(), "");
        // A changed answer must send exactly one frame.
        c.options ? Answer(kModes, c.changed) : Answer(c.changed);
        c.item->Configure();
        EXPECT_EQ(host.written.size(), 1u);
    }
    EXPECT_TRUE(host.boxes.empty());
}

// A list value is one the list holds, by its text or its number: any other
// number is refused naming the list, whichever way it comes, and nothing
// is sent. A list still to be defined takes any number.
TEST_F(ChangeSetting, AnOptionTheListDoesNotHoldIsRefusedNamingTheList) {
    const char* types = "#0=None#1=Dimmer#2=DC Load";
    ReportByte type(context, "channel_02_type", types, "0EF## 1F 02 3", "0EFF9:1E:02 [B3]", 1, 0,
                    8);
    // Data byte 2 reads 01, so the row shows Dimmer.
    type.DecodeFrame(std::vector<std::uint8_t>{0x1E, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const std::string refusal =
        "Change Setting: \"99\" is not one of the list's entries (0 None, "
        "1 Dimmer, 2 DC Load): nothing was sent";
    Answer(types, "99");
    type.Configure();
    EXPECT_EQ(type.RequestTypedChange("99"), ChangeResult::kOutOfRange);
    EXPECT_EQ(type.RequestChange("99"), ChangeResult::kOutOfRange);  // a page's or a file's
    // The three refusals of 99 leave two boxes in all.
    EXPECT_EQ(host.boxes, (std::vector<std::string>{refusal, refusal}));
    EXPECT_TRUE(host.written.empty());
    EXPECT_EQ(type.PendingText(), "");

    Answer(types, "2");
    type.Configure();
    Answer(types, "DC Load");
    type.Configure();
    ASSERT_EQ(host.written.size(), 2u);
    EXPECT_EQ(Hex(host.written[0]), Hex(host.written[1]));
    // Hex offset 33 is frame byte 11, the third data byte: both answers send 02.
    EXPECT_EQ(Hex(host.written[0]).substr(33, 2), "02");

    ReportByte heatLevel(context, "wh_heat_level", "#0=TBD", "1FFF6 FF 2", "1FFF7:FF [B2]", 1, 0,
                         8);
    // A list that is only "#0=TBD" does not limit values: 99 goes out.
    EXPECT_EQ(heatLevel.RequestChange("99"), ChangeResult::kSent);
}

}  // namespace
}  // namespace qx::vontar
