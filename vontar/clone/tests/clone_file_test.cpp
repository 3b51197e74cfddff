/*
 * Tests saving a module's settings to a clone file, reading such a file back through the
 * setting-line reader, and sending each accepted setting as a frame. A fixture gives each test a
 * scratch folder, a fake clock fixed at kSavedAt with TZ pinned to UTC, and a source context at
 * 0x80 with the full catalogue, attached to a fake host that records statuses, logs, boxes and
 * written frames. Most tests fill a context with BuildCatalogue or single report items, feed it
 * frames, then call SaveCloneFile, CloneBlock, ApplyCloneText or LoadCloneFile and compare what
 * the host recorded. Load tests then call CloneSettled after each round of module reports, in that
 * order. The reader's edge cases sit in one table of file texts, each with the frames, statuses
 * and outcome it must produce.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "platform/clock.h"
#include "platform/text.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/tests/clone_line_cases.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/clone/clone_file.h"
#include "vontar/clone/tests/module_frames.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::FakeHost;
using testing::Hex;
namespace fs = std::filesystem;

// Tuesday 14 November 2023, 22:13:20 in UTC.
constexpr std::int64_t kSavedAt = 1'700'000'000;

using qx::kit::ReadFile;

using qx::kit::WriteFile;

// This program's lines through the one clone-file reader.
TEST(CloneFileLines, EachLineIsASettingACommentOrNamed) {
    using Kind = qx::toolkit::CloneLine::Kind;
    // Each case gives the line, a number, the kind the reader must return and the text left after
    // the key. The key may follow other text and blanks. A '#' before it, even after blanks, makes
    // the line a comment. The script's own MAKE, DEFINE, quoted and No Value lines come back as
    // kOther. A line that looks like a setting line under a near key, with a blank inside it or in
    // lower case, is kUnreadable rather than passed over.
    const qx::toolkit::testing::CloneLineCase cases[] = {
        {":PX300SET [unit_id  ] TO <9>", 0, Kind::kSetting, " [unit_id  ] TO <9>"},
        {"x PX300SET[ unit_id ]TO< 5 >", 0, Kind::kSetting, "[ unit_id ]TO< 5 >"},
        {"# :PX300SET [exerciser_minute  ] TO <37>", 0, Kind::kComment, ""},
        {"  #:PX300SET [unit_id  ] TO <37>", 0, Kind::kComment, ""},
        {"", 0, Kind::kBlank, ""},
        {":PX300 SET [unit_id ] TO <37>", 0, Kind::kUnreadable, ""},
        {":px300set [unit_id] to <3>", 0, Kind::kUnreadable, ""},
        {":PX300SET [unit_id  ] TO <?>", 0x4E2D, Kind::kUnreadable, ""},
        {"MAKE [unit_id   ==   7] BYSENDING  EF80 1D 07 FF FF FF FF FF FF ", 0, Kind::kOther, ""},
        {"\"Setting unit_id   TO   7", 0, Kind::kOther, ""},
        {":No Value Available for unit_id (N/A)", 0, Kind::kOther, ""},
        {"DEFINE ?  1FFE2:00 [W4]", 0x4E2D, Kind::kOther, ""},
    };
    // The reader is built from the model name alone, so these cases hold for any file this program
    // writes.
    qx::toolkit::testing::ExpectCloneLines(SettingLineReader("PX300"), cases);
}

// Shared by the file tests: a source context with the full catalogue and a scratch folder that
// every test path is built under.
class CloneFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clone headers use local time, so pinning TZ to UTC and calling tzset before anything is
        // formatted makes the header line the same on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        // Every path below is joined onto this folder; with an empty path the files would land in
        // the working directory.
        ASSERT_FALSE(scratch.path().empty());
        // The source uses 0x80; load tests use a second context at 0x81, so frames meant for the
        // target can be told apart from the source's.
        Fresh(source, sourceHost, 0x80);
        sourceCatalogue = BuildCatalogue(source);
    }
    // A test may take the folder's write permission away.
    void TearDown() override { fs::permissions(dir, fs::perms::owner_all); }
    // Readies a context: its target address, the fixture's clock so save times are fixed, and the
    // fake host that records what the code shows and sends. Tests call it for each extra context
    // before adding items to it.
    void Fresh(VontarContext& context, FakeHost& host, std::uint8_t target) {
        context.targetAddress = target;
        context.clock = &clock;
        host.Attach(context);
    }

    // Starts at kSavedAt, the time the checked-in file's header line was written from.
    qx::platform::FakeClock clock{kSavedAt};
    qx::kit::ScratchDir scratch;
    // Initialised from scratch, so scratch must stay declared above it, because members are built
    // in declaration order.
    fs::path dir = scratch.path();
    VontarContext source;
    FakeHost sourceHost;
    Catalogue sourceCatalogue;
};

// Saves the catalogue after the recorded module frames have been fed in, and compares the result
// byte for byte with the checked-in file.
TEST_F(CloneFile, SavedCatalogueMatchesTheGoldenFile) {
    testing::FeedModuleFrames(source);
    const fs::path path = dir / "px300.scp";
    ASSERT_TRUE(SaveCloneFile(source, path.string()));
    const std::string saved = ReadFile(path);
    const fs::path golden = fs::path(QX_VONTAR_GOLDEN_DIR) / "px300_catalogue.scp";
    // When QX_UPDATE_GOLDEN is set, the checked-in file is rewritten from this run and the
    // comparison then passes trivially, so the new text has to be checked by eye.
    if (std::getenv("QX_UPDATE_GOLDEN") != nullptr) {
        WriteFile(golden, saved);
    }
    EXPECT_EQ(saved, ReadFile(golden));
    // The status ends naming the file (and any setting saved without a
    // value, which this module has none of).
    EXPECT_EQ(sourceHost.statuses, (std::vector<std::string>{
                                       "Saving Clone File", "Clone File Saved: " + path.string()}));

    // Counts setting lines. Searching again from at + 1 moves past each match, so each line is
    // counted once, and each item saved with a value writes exactly one such line.
    std::size_t blocks = 0;
    for (std::size_t at = saved.find(":PX300SET ["); at != std::string::npos;
         at = saved.find(":PX300SET [", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 224u);
    // The header is the first line, ending in CR LF; the double blank before "at" and the blank
    // before CR are part of the format.
    EXPECT_EQ(saved.substr(0, saved.find('\n') + 1),
              ":Created: Tuesday, November 14, 2023  at 22:13:20 \r\n");
    // A block is five CR LF lines: the setting line this program reads, a quoted line, DEFINE
    // naming the field, FORMAT with its display format, and MAKE with the test and the frame to
    // send. Numbers are right-aligned inside the angle brackets.
    EXPECT_NE(saved.find(":PX300SET [unit_id  ] TO <  7>\r\n"
                         "\"Setting unit_id   TO   7\r\n"
                         "DEFINE unit_id    0EFF9:1C [B2]\r\n"
                         "FORMAT unit_id   \"%3.0f\"\r\n"
                         "MAKE [unit_id   == 7] BYSENDING  EF80 1D 07 FF FF FF FF FF FF \r\n"),
              std::string::npos);
    // An option field writes its option's text in the setting, quoted and MAKE lines, while the
    // MAKE line still carries the raw frame bytes.
    EXPECT_NE(saved.find(":PX300SET [exerciser_armed  ] TO <On>\r\n"
                         "\"Setting exerciser_armed   TO On\r\n"
                         "DEFINE exerciser_armed    0EFF9:12 [F23]\r\n"
                         "FORMAT exerciser_armed   \"#0=Off#1=On#default=Error\"\r\n"
                         "MAKE [exerciser_armed   == On] BYSENDING  EF80 13 F7 FF FF FF FF FF FF "
                         "\r\n"),
              std::string::npos);
    // The hub's test is on the raw value, which a value near the file's
    // (shown alike at the format's precision) does not pass.
    EXPECT_NE(saved.find("DEFINE thermoheat_01_set_point    1FFE2:00 [W4]\r\n"), std::string::npos);
    EXPECT_NE(saved.find("MAKE [thermoheat_01_set_point   == 9447] BYSENDING "), std::string::npos);
    // A byte field's MAKE test likewise compares the raw value.
    EXPECT_NE(saved.find("DEFINE global_deadband    0EFF9:10 [B3]\r\n"), std::string::npos);
    EXPECT_NE(saved.find("MAKE [global_deadband   == 31] BYSENDING "), std::string::npos);
    // Items that are not clone-eligible leave no trace at all, not even a No Value line, so their
    // names appear nowhere in the file.
    EXPECT_EQ(saved.find("current_level"), std::string::npos);
    EXPECT_EQ(saved.find("load_state"), std::string::npos);
    EXPECT_EQ(saved.find("fan_speed"), std::string::npos);
    // Nothing but the temporary file's successor is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A password's text comes from the module, so it may hold bytes that would end the line or close
// the brackets.
TEST_F(CloneFile, DeviceTextCannotBreakOutOfItsLine) {
    VontarContext context;
    context.targetAddress = 0x80;
    ReportPassword pass(context, "pass", "1FFFF 07 1", "1FFFF:07 [B1]");
    // The first byte is not part of the text, as the expected line shows; the text is a, LF, >, ],
    // 0x7F, 0xB0, z.
    pass.DecodeFrame(std::vector<std::uint8_t>{0x07, 'a', '\n', '>', ']', 0x7F, 0xB0, 'z'});
    const std::string block = CloneBlock(pass, "PX300");
    // LF, > and ] each become '?', while 0x7F and the Windows-1252 byte 0xB0 pass through
    // unchanged, so only bytes that would break the line or the brackets are replaced.
    EXPECT_EQ(block.substr(0, block.find('\n') + 1), ":PX300SET [pass  ] TO <a???\x7F\xB0z>\r\n");
    // Five line feeds means the block kept its usual five lines: the LF inside the text added
    // none.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 5);
}

// A text comes back from the program's own file byte for byte: every byte
// from 0x20 to 0xFF that a setting line can carry (all but "<", ">", "["
// and "]"), and the blanks at its ends; an editor's UTF-8 copy of the file
// reads the same.
TEST_F(CloneFile, EveryByteOfATextComesBackFromTheFile) {
    // One text with blanks at both ends, then the 220 bytes from 0x20 to 0xFF, without the four
    // bracket bytes, cut into chunks of 30. That gives seven full chunks and a last one of ten
    // ending at 0xFF, nine texts in all.
    std::vector<std::string> texts = {" two blanks after  "};
    std::string text;
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (std::string_view("<>[]").find(static_cast<char>(b)) != std::string_view::npos) {
            continue;
        }
        text += static_cast<char>(b);
        if (text.size() == 30 || b == 0xFF) {
            texts.push_back(text);
            text.clear();
        }
    }
    for (const std::string& t : texts) {
        VontarContext saved;
        FakeHost savedHost;
        Fresh(saved, savedHost, 0x80);
        auto& site = static_cast<ReportString&>(saved.Add(std::make_unique<ReportString>(
            saved, "site_name", "32", "1FFFF 05 1", "1FFFF:05 [B1]")));
        // A string arrives in frames of up to six bytes. The second byte packs the count in its
        // top three bits and the start offset in the low five, so count 6 at offset 24 gives 0xD8.
        // A 30-byte text takes five frames; the 19-byte first text takes four, the last carrying
        // one byte.
        for (std::size_t at = 0; at < t.size(); at += 6) {
            const std::size_t count = std::min<std::size_t>(6, t.size() - at);
            std::vector<std::uint8_t> frame = {0x05, static_cast<std::uint8_t>((count << 5) | at)};
            frame.insert(frame.end(), t.begin() + static_cast<std::ptrdiff_t>(at),
                         t.begin() + static_cast<std::ptrdiff_t>(at + count));
            site.DecodeFrame(frame);
        }
        // Checked before saving, so any later failure lies in the file and not in the decoding.
        ASSERT_EQ(site.ValueText(), t);
        const fs::path path = dir / "text.scp";
        ASSERT_TRUE(SaveCloneFile(saved, path.string()));
        const std::string file = ReadFile(path);
        // The file as saved and its UTF-8 re-encoding must both load the same text, so the reader
        // has to recognise and decode each encoding.
        for (const std::string& copy : {file, qx::platform::Cp1252ToUtf8(file)}) {
            WriteFile(path, copy);
            VontarContext target;
            FakeHost targetHost;
            // A fresh target at 0x81 with its own site_name item, so nothing carries over from the
            // previous copy.
            Fresh(target, targetHost, 0x81);
            auto& into = static_cast<ReportString&>(target.Add(std::make_unique<ReportString>(
                target, "site_name", "32", "1FFFF 05 1", "1FFFF:05 [B1]")));
            ASSERT_TRUE(LoadCloneFile(target, path.string()));
            EXPECT_EQ(into.PendingText(), t) << ::testing::PrintToString(targetHost.statuses);
            // The message is built only when the expectation fails, so front() is read only when
            // notCloned has an entry.
            EXPECT_TRUE(target.notCloned.empty()) << target.notCloned.front();
        }
    }
}

// An option list that follows a type (here the LIN device type) names
// meanings, not the module's range: a raw value the module held (a heat
// source of 1 under a profile that names only 0) clones, as a channel's data
// item's does. A list of the module's own still refuses a value it lacks.
TEST_F(CloneFile, AListThatFollowsATypeClonesAnyValueTheModuleHeld) {
    // Both cases load the same raw 1 into a field whose own list names only 0; only the one whose
    // list follows the type may send it.
    const struct {
        const char* name;
        bool followsType;
        bool cloned;
    } cases[] = {{"follows the device type", true, true}, {"the module's own list", false, false}};
    for (const auto& c : cases) {
        VontarContext target;
        FakeHost targetHost;
        Fresh(target, targetHost, 0x81);
        ReportItem& type = target.Add(std::make_unique<ReportByte>(
            target, "lin_device_type", "%3.0f", "0EF## 32 FF 5", "0EFF9:33:FF [B5]", 1, 0, 8));
        ReportItem& source = target.Add(std::make_unique<Report6bit>(
            target, "furnace_hsource", "#0=Combustion", "1FFE3 05 2 3", "1FFE4:05 [V23]", 1, 0, 8));
        if (c.followsType) {
            // Entering the item in basis, paired with the type item, is what makes its list follow
            // the type. Without the entry the item's own list applies and refuses 1.
            target.basis[&source] = {nullptr, &type};
        }
        ApplyCloneText(target, ":PX300SET [furnace_hsource  ] TO <1>\r\n");
        EXPECT_EQ(target.notCloned.empty(), c.cloned)
            << c.name << ": " << ::testing::PrintToString(target.notCloned);
        // A cloned value is one frame written at once; a refused value writes nothing.
        EXPECT_EQ(targetHost.written.size(), c.cloned ? 1u : 0u) << c.name;
    }
}

// Every raw value of the scales and offsets the catalogue uses is written
// so that it loads back as itself; a value the format already names exactly
// is written as the module shows it, as files have always had it.
TEST_F(CloneFile, EveryRawValueIsWrittenSoThatItLoadsBackExactly) {
    VontarContext context;
    context.targetAddress = 0x80;
    // Each byte format paired with a scale and offset the catalogue uses. Every raw value from 0
    // to 0xFD must survive ExactValueText followed by Parse.
    const struct {
        const char* format;
        float scale, offset;
    } bytes[] = {{"%3.0f F", 0.05625f, 0}, {"%3.0f %%", 0.5f, 0}, {"%3.0f", 0.1f, 0},
                 {"%3.0f C", 0.1f, 0},     {"%3.2f s", 0.05f, 0}, {"%3.1f s", 0.1f, 0},
                 {"%4.0f m", 1, 0}};
    for (const auto& b : bytes) {
        ReportByte item(context, "b", b.format, "0EF## 11 FF 2", "0EFF9:10 [B2]", b.scale, b.offset,
                        8);
        // 0xFE and 0xFF are left out, because the cases below show them as Err or as no value
        // rather than as numbers.
        for (unsigned raw = 0; raw <= 0xFD; ++raw) {
            item.DecodeFrame(std::vector<std::uint8_t>{0x10, static_cast<std::uint8_t>(raw)});
            const std::string exact = item.ExactValueText();
            const qx::rvc::FieldParse back = item.Parse(exact);
            ASSERT_TRUE(back) << b.format << " " << exact;
            ASSERT_EQ(*back.raw, raw) << b.format << " <" << exact << ">";
            // As the format shows it (the window shows the decimals of the
            // field's steps).
            const std::string formatted = item.Field().Text(raw);
            // The exact text must equal the shown text only where the shown text already parses
            // back to the same raw value. With scale 0.1 and %3.0f, raw 20 shows a whole 2 and
            // must be written that way; raw 15 is rounded when shown, so its exact text may carry
            // decimals.
            if (const qx::rvc::FieldParse shown = item.Parse(formatted);
                shown && *shown.raw == raw) {
                ASSERT_EQ(exact, formatted);
            }
        }
    }
    // A word field with both a scale and a negative offset, checked over every raw value except
    // the top two.
    ReportWord setPoint(context, "w", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", 0.05625f, -459.4f,
                        8);
    for (unsigned raw = 0; raw <= 0xFFFD; ++raw) {
        // The raw value goes in bytes 3 and 4, low byte first, so raw 0x1234 gives 34 12.
        setPoint.DecodeFrame(std::vector<std::uint8_t>{
            0, 0xFF, 0xFF, static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8)});
        const std::string exact = setPoint.ExactValueText();
        const qx::rvc::FieldParse back = setPoint.Parse(exact);
        ASSERT_TRUE(back && *back.raw == raw) << raw << " <" << exact << ">";
    }
}

// A field with no value, or one the module reports as Err, gets a commented No Value line holding
// the shown text, so loading the file sends nothing for it.
TEST_F(CloneFile, AFieldWithoutAValueWritesNoSettingLine) {
    VontarContext context;
    context.targetAddress = 0x80;
    ReportByte unit(context, "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, 8);
    ReportFlag armed(context, "exerciser_armed", "0EF## 13 FF 2 3", "0EFF9:12 [F23]", "", "", 8);
    // No frame has been decoded yet, so the shown text is N/A.
    EXPECT_EQ(CloneBlock(unit, "PX300"), ":No Value Available for unit_id   (N/A)\r\n");
    unit.DecodeFrame(std::vector<std::uint8_t>{0x1C, 0xFE});
    armed.DecodeFrame(std::vector<std::uint8_t>{0x12, 0xFB});
    EXPECT_EQ(armed.ValueText(), "Err");
    EXPECT_EQ(CloneBlock(unit, "PX300"), ":No Value Available for unit_id   (Err)\r\n");
    EXPECT_EQ(CloneBlock(armed, "PX300"), ":No Value Available for exerciser_armed   (Err)\r\n");
}

// Saves the source, loads the file into a second context that has the catalogue, and checks the
// frames sent against the file's MAKE lines. It then drives CloneSettled through two rounds of
// module reports.
TEST_F(CloneFile, ASavedFileLoadsIntoAnotherModuleInFileOrder) {
    testing::FeedModuleFrames(source);
    const fs::path path = dir / "px300.scp";
    ASSERT_TRUE(SaveCloneFile(source, path.string()));

    // Read-only: loading must not need write access.
    fs::permissions(path, fs::perms::owner_read);
    VontarContext target;
    FakeHost targetHost;
    Fresh(target, targetHost, 0x81);
    BuildCatalogue(target);
    ASSERT_TRUE(LoadCloneFile(target, path.string()));
    // Loading sets the cloning flag. This file also marks a reboot pending and channels changed,
    // which the reader cases tie to a channel type line being sent.
    EXPECT_TRUE(target.cloning);
    EXPECT_TRUE(target.rebootPending);
    EXPECT_TRUE(target.channelsChanged);
    EXPECT_TRUE(targetHost.boxes.empty());

    // What was sent is, line for line, the frame each MAKE line names, from
    // the tool's address, with the second module's address; a channel's data
    // items wait for the type the file sets (below), and the RV-C devices'
    // settings for the instance it sets.
    std::vector<std::string> expected;
    std::vector<std::string> expectedLater;
    std::vector<std::string> bound;
    // Rebuilds, from the file itself and in file order, the frames the load should send.
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t at = line.find("BYSENDING ");
        // Lines that set 255 or N/A send nothing, as the reader cases show, so they are left out.
        if (at == std::string::npos || line.find("== 255]") != std::string::npos ||
            line.find("N/A]") != std::string::npos) {
            continue;
        }
        // Skipping "BYSENDING " (10 characters) leaves the DGN and then eight data bytes, all in
        // hex.
        std::istringstream fields(line.substr(at + 10));
        unsigned dgn = 0;
        fields >> std::hex >> dgn;
        // The source wrote its DGN ending in 80 for address 0x80; the target is 0x81, so its
        // frames carry 81 instead.
        if (dgn == 0xEF80) {
            dgn = 0xEF81;
        }
        // Nine header bytes, with the DGN's three bytes low byte first (0xEF81 gives 81 EF 00),
        // followed by the eight data bytes. The reader cases strip these nine bytes so they
        // compare only the data.
        std::vector<std::uint8_t> message = {0x01,
                                             0xF9,
                                             static_cast<std::uint8_t>(dgn),
                                             static_cast<std::uint8_t>(dgn >> 8),
                                             static_cast<std::uint8_t>(dgn >> 16),
                                             0x00,
                                             0x06,
                                             0x08,
                                             0x00};
        for (int i = 0; i < 8; ++i) {
            unsigned byte = 0;
            fields >> std::hex >> byte;
            message.push_back(static_cast<std::uint8_t>(byte));
        }
        // A channel data line starts with "MAKE [channel_" (14 characters) and two digits, so
        // "_data_" sits at index 16, as in "MAKE [channel_03_data_1".
        const bool data = line.rfind("MAKE [channel_", 0) == 0 && line.find("_data_") == 16;
        // Lines whose DGN is 0x1FE00 or more are the ones the load must name as not cloned rather
        // than send. Their names are the text between "MAKE [" and the first blank.
        if (dgn >= 0x1FE00) {
            bound.push_back(line.substr(6, line.find(" ", 6) - 6));
        } else {
            (data ? expectedLater : expected).push_back(Hex(message));
        }
    }
    // Returns the frames written since the last call and clears them, so each check sees only what
    // the step before it sent.
    auto sent = [&targetHost] {
        std::vector<std::string> out;
        for (const auto& m : targetHost.written) {
            out.push_back(Hex(m));
        }
        targetHost.written.clear();
        return out;
    };
    EXPECT_GT(expected.size(), 150u);
    EXPECT_EQ(sent(), expected);
    // Both counts come from the saved catalogue, so a catalogue change that adds or removes such
    // items changes them.
    EXPECT_EQ(expectedLater.size(), 30u);
    EXPECT_EQ(bound.size(), 29u);

    // Once the module reports the file's channel types, the data items go,
    // read with the profiles of those types.
    EXPECT_FALSE(CloneSettled(target));
    EXPECT_TRUE(sent().empty());
    // Feeding the recorded frames makes the target report the file's channel types, so the next
    // CloneSettled sends the data items in file order.
    testing::FeedModuleFrames(target);
    EXPECT_FALSE(CloneSettled(target));
    EXPECT_EQ(sent(), expectedLater);
    // No page points the RV-C items at the instances here: sent as they
    // stand they would reach other devices, so they are named instead.
    ASSERT_EQ(target.notCloned.size(), bound.size());
    for (std::size_t i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(target.notCloned[i].rfind(bound[i] + " <", 0), 0u) << target.notCloned[i];
        EXPECT_NE(
            target.notCloned[i].find(" (its command does not go to the instance the file sets)"),
            std::string::npos)
            << target.notCloned[i];
    }

    // Once the second module reports the same values, nothing is pending,
    // and the clone is settled.
    testing::FeedModuleFrames(target);
    EXPECT_TRUE(CloneSettled(target));
    for (const auto& item : target.items) {
        // Every item, cloned or not, ends with its value equal to its pending value.
        EXPECT_TRUE(item->IsAtPending()) << item->Name() << " " << item->PendingText();
    }
}

// One reader case: a file text, the data bytes of every frame it must send, whether it marks a
// reboot and changed channels, and the statuses, which the log must repeat line for line.
struct ReaderCase {
    const char* what;
    const char* text;
    std::vector<std::string> sent;  // the data bytes of each frame sent
    bool reboot;
    std::vector<std::string> statuses;
    const char* outcome = nullptr;  // once the module has reported nothing yet
    bool linesApart = false;        // each line a file of its own
};

TEST_F(CloneFile, ReaderEdgeCases) {
    // The file texts are written as raw bytes, so a \r, a \t or a Windows-1252 byte is exactly
    // what the reader sees. Each case gets a fresh context with the full catalogue.
    const ReaderCase cases[] = {
        {"blanks inside the brackets, none around them",
         "x PX300SET[ unit_id ]TO< 5 >\n",
         {"1D 05 FF FF FF FF FF FF"},
         false,
         {}},
        {"N/A changes nothing; 255 is named, as no value",
         ":PX300SET [unit_id  ] TO <    N/A>\r\n:PX300SET [unit_id  ] TO <255>\r\n",
         {},
         false,
         {"Not cloned, 255 is no value (not available): line 2 :PX300SET [unit_id  ] TO <255>"},
         "Nothing cloned, 1 line not cloned: line 2 :PX300SET [unit_id  ] TO <255> (255 is no "
         "value (not available))"},
        {"a line commented out sets nothing, however it is written",
         "# :PX300SET [unit_id  ] TO <37>\r\n   #:PX300SET [LIN_frame_interval  ] TO <6>\r\n"
         ":PX300SET [unit_id  ] TO <5>\r\n",
         {"1D 05 FF FF FF FF FF FF"},
         false,
         {}},
        {"a name in another case or with blanks is named with its setting, and not loaded",
         ":PX300SET [Unit_ID  ] TO <5>\r\n:PX300SET [unit _id] TO <6>\r\n",
         {},
         false,
         {"Not cloned, unknown setting; the setting unit_id is not loaded from it: line 1 "
          ":PX300SET [Unit_ID  ] TO <5>",
          "Not cloned, unknown setting; the setting unit_id is not loaded from it: line 2 "
          ":PX300SET [unit _id] TO <6>"},
         "Nothing cloned, 2 lines not cloned: line 1 :PX300SET [Unit_ID  ] TO <5> (unknown "
         "setting; the setting unit_id is not loaded from it); line 2 :PX300SET [unit _id] TO "
         "<6> (unknown setting; the setting unit_id is not loaded from it)"},
        {"a tab is a blank and a Windows-1252 byte stays: the name is another",
         ":PX300SET [unit\t_id\xB0] TO <5>\r\n",
         {},
         false,
         {"Not cloned, unknown setting: line 1 :PX300SET [unit _id\xB0] TO <5>"}},
        {"a Windows-1252 byte in a number is named, never dropped",
         ":PX300SET [unit_id  ] TO <5\xB0"
         "6>\r\n",
         {},
         false,
         {"Not cloned, no value: unit_id <5\xB0"
          "6>"}},
        {"CR alone ends a line",
         ":PX300SET [unit_id  ] TO <5>\r:PX300SET [LIN_frame_interval  ] TO <6>\r",
         {"1D 05 FF FF FF FF FF FF", "32 FF FF FF FF FF 3C FF"},
         false,
         {},
         "Finished Cloning"},
        {"UTF-8 with its mark, and a character the module cannot hold",
         "\xEF\xBB\xBF:PX300SET [unit_id  ] TO <5>\r\n:PX300SET [unit_id  ] TO <\xE4\xB8\xAD>\r\n",
         {"1D 05 FF FF FF FF FF FF"},
         false,
         {"Not cloned, holds the character U+4E2D, which this program cannot hold: line 2 "
          ":PX300SET [unit_id  ] TO <?>"}},
        {"an empty file clones nothing, and says so",
         "",
         {},
         false,
         {},
         "Nothing cloned: the file gives no setting this module can take"},
        {"a last line without a line feed is read",
         ":PX300SET [unit_id  ] TO <5>\r\n:PX300SET [LIN_frame_interval  ] TO <6>",
         {"1D 05 FF FF FF FF FF FF", "32 FF FF FF FF FF 3C FF"},
         false,
         {}},
        {"the script's own lines are skipped",
         "MAKE [unit_id   ==   7] BYSENDING  EF80 1D 07 FF FF FF FF FF FF \r\n"
         "DEFINE thermoheat_01_set_point    1FFE2:00 [W4]\r\n"
         "\"Setting unit_id   TO   7\r\n",
         {},
         false,
         {},
         "Nothing cloned: the file gives no setting this module can take"},
        {"a setting line without brackets sets nothing, and is named",
         ":PX300SET unit_id TO 5\r\n",
         {},
         false,
         {"Not cloned, unknown setting: line 1 :PX300SET unit_id TO 5"},
         "Nothing cloned, 1 line not cloned: line 1 :PX300SET unit_id TO 5 (unknown setting)"},
        {"a setting line that names nothing here is named",
         ":PX300SET [no_such_item  ] TO <5>\r\n:PX300 SET [unit_id ] TO <37>\r\n"
         ":PX300SET [LIN_Frame_Interval ] TO <5>\r\n:px300set [unit_id] to <3>\r\n",
         {},
         false,
         {"Not cloned, unknown setting: line 1 :PX300SET [no_such_item  ] TO <5>",
          "Not cloned, unknown setting: line 2 :PX300 SET [unit_id ] TO <37>",
          "Not cloned, unknown setting; the setting LIN_frame_interval is not loaded from it: "
          "line 3 :PX300SET [LIN_Frame_Interval ] TO <5>",
          "Not cloned, unknown setting: line 4 :px300set [unit_id] to <3>"},
         "Nothing cloned, 4 lines not cloned: line 1 :PX300SET [no_such_item  ] TO <5> "
         "(unknown setting); line 2 :PX300 SET [unit_id ] TO <37> (unknown setting); line 3 "
         ":PX300SET [LIN_Frame_Interval ] TO <5> (unknown setting; the setting "
         "LIN_frame_interval is not loaded from it); line 4 :px300set [unit_id] "
         "to <3> (unknown setting)"},
        {"a name given twice: the last line alone is sent",
         ":PX300SET [unit_id  ] TO <37>\r\n:PX300SET [channel_03_type  ] TO <9>\r\n"
         ":PX300SET [unit_id  ] TO <40>\r\n:PX300SET [channel_03_type  ] TO <5>\r\n",
         {"1D 28 FF FF FF FF FF FF", "1F 03 05 FF FF FF FF FF"},
         true,
         {"Not cloned, set again by a later line: unit_id <37>",
          "Not cloned, set again by a later line: channel_03_type <9>"},
         "Finished Cloning, 2 lines not cloned: unit_id <37> (set again by a later line); "
         "channel_03_type <9> (set again by a later line)"},
        {"a later line that is refused leaves the earlier one unsent, and the channel's data",
         ":PX300SET [channel_03_type  ] TO <9>\r\n:PX300SET [channel_03_data_1  ] TO <5 s>\r\n"
         ":PX300SET [channel_03_type  ] TO <19>\r\n",
         {},
         false,
         {"Not cloned, set again by a later line: channel_03_type <9>",
          "Not cloned, value out of range: channel_03_type <19>"},
         "Finished Cloning, 3 lines not cloned: channel_03_type <9> (set again by a later line); "
         "channel_03_type <19>; channel_03_data_1 <5 s> (its channel type was not cloned)"},
        {"a value the field would round is named, one written to its precision is not",
         ":PX300SET [unit_id  ] TO <5.4>\r\n:PX300SET [LIN_frame_interval  ] TO <5.55>\r\n"
         ":PX300SET [global_deadband  ] TO <1.7 F>\r\n",
         {"11 FF 1E FF FF FF FF FF"},
         false,
         {"Not cloned, the setting does not hold this value exactly; the nearest are 5 and 6: "
          "unit_id <5.4>",
          "Not cloned, the setting does not hold this value exactly; the nearest are 5.5 and 5.6: "
          "LIN_frame_interval <5.55>"}},
        {"an RV-C setting whose instance the file does not set is named",
         ":PX300SET [thermostat_01_opmode  ] TO <2>\r\n"
         ":PX300SET [wh_heat_setpoint  ] TO <72.44>\r\n"
         ":PX300SET [ch_01_whi_current_level  ] TO <50>\r\n",
         {},
         false,
         {"Not cloned, its instance is not in the file: thermostat_01_opmode <2>",
          "Not cloned, its instance is not in the file: wh_heat_setpoint <72.44>",
          "Not cloned, its instance is not in the file: ch_01_whi_current_level <50>"}},
        {"an RV-C setting waits for the instance the file sets",
         ":PX300SET [thermoheat_02_set_point  ] TO <72.16>\r\n"
         ":PX300SET [channel_02_instance  ] TO <22>\r\n",
         {"1F 02 FF 16 FF FF FF FF"},
         true,
         {},
         "Finished Cloning"},
        {"an instance that is not one number is no instance",
         ":PX300SET [thermoheat_02_set_point  ] TO <72.16>\r\n"
         ":PX300SET [channel_02_instance  ] TO <2x>\r\n",
         {},
         false,
         {"Not cloned, its instance <2x> is no value of channel_02_instance: "
          "thermoheat_02_set_point <72.16>",
          "Not cloned, no value: channel_02_instance <2x>"}},
        {"no value, Err and a word are skipped, never sent as 0",
         ":PX300SET [unit_id  ] TO 5\r\n:PX300SET [unit_id  ] TO <  Err>\r\n"
         ":PX300SET [exerciser_armed  ] TO <Err>\r\n"
         ":PX300SET [LIN_frame_interval  ] TO <fast>\r\n",
         {},
         false,
         {"Not cloned, no value: unit_id <>", "Not cloned, no value: unit_id <Err>",
          "Not cloned, no value: exerciser_armed <Err>",
          "Not cloned, no value: LIN_frame_interval <fast>"},
         nullptr,
         true},
        {"a value that is not one number, or has another unit, is no value",
         ":PX300SET [unit_id  ] TO <0x1F>\r\n:PX300SET [unit_id  ] TO <1e3>\r\n"
         ":PX300SET [unit_id  ] TO <1e-9>\r\n"
         ":PX300SET [unit_id  ] TO <12abc>\r\n:PX300SET [unit_id  ] TO <  4  2>\r\n"
         ":PX300SET [global_deadband  ] TO <2 C>\r\n"
         ":PX300SET [bypass_valve_type  ] TO <0x1>\r\n"
         ":PX300SET [heat_runafter  ] TO <7e1>\r\n",
         {},
         false,
         {"Not cloned, no value: unit_id <0x1F>", "Not cloned, no value: unit_id <1e3>",
          "Not cloned, no value: unit_id <1e-9>", "Not cloned, no value: unit_id <12abc>",
          "Not cloned, no value: unit_id <4  2>", "Not cloned, no value: global_deadband <2 C>",
          "Not cloned, no value: bypass_valve_type <0x1>",
          "Not cloned, no value: heat_runafter <7e1>"},
         nullptr,
         true},
        {"a value outside an option list is refused, with or without a channel type",
         ":PX300SET [channel_03_type  ] TO <19>\r\n:PX300SET [bypass_valve_type  ] TO <7>\r\n",
         {},
         false,
         {"Not cloned, value out of range: channel_03_type <19>",
          "Not cloned, value out of range: bypass_valve_type <7>"}},
        {"decimals the format does not show reach the raw value",
         ":PX300SET [global_deadband  ] TO <1.69 F>\r\n"
         ":PX300SET [channel_01_group_1  ] TO <100.5 %>\r\n"
         ":PX300SET [LIN_frame_interval  ] TO <5.5>\r\n",
         {"11 FF 1E FF FF FF FF FF", "19 01 C9 FF FF FF FF FF", "32 FF FF FF FF FF 37 FF"},
         false,
         {}},
        {"a file written before, with whole degrees, still loads",
         ":PX300SET [global_deadband  ] TO <  2 F>\r\n",
         {"11 FF 24 FF FF FF FF FF"},
         false,
         {}},
        {"a channel type reboots the module",
         ":PX300SET [channel_03_type  ] TO <2>\r\n",
         {"1F 03 02 FF FF FF FF FF"},
         true,
         {}},
        {"an option list's entry is named by the beginning of its text",
         ":PX300SET [bypass_valve_type  ] TO <Inv>\r\n",
         {"11 01 FF FF FF FF FF FF"},
         false,
         {}},
        {"a channel type by its entry's text",
         ":PX300SET [channel_03_type  ] TO <DC L>\r\n",
         {"1F 03 02 FF FF FF FF FF"},
         true,
         {}},
        {"a beginning two entries share, and an entry in another case, name no value",
         ":PX300SET [channel_03_type  ] TO <Slave>\r\n"
         ":PX300SET [bypass_valve_type  ] TO <inverted>\r\n",
         {},
         false,
         {"Not cloned, the value could be more than one entry of the list (Slave Dimmer or Slave "
          "DC Load): channel_03_type <Slave>",
          "Not cloned, the list writes it Inverted: bypass_valve_type <inverted>"}},
        {"a list text is matched as written: a near miss is named with the entry",
         ":PX300SET [group1_sync  ] TO <master>\r\n",
         {},
         false,
         {"Not cloned, the list writes it Master: group1_sync <master>"}},
        {"a value the field cannot carry is refused",
         ":PX300SET [unit_id  ] TO <300>\r\n",
         {},
         false,
         {"Not cloned, value out of range: unit_id <300>"}},
        {"a read-only item is refused",
         ":PX300SET [ch_01_temp  ] TO <25>\r\n",
         {},
         false,
         {"Not cloned, the module takes no setting for ch_01_temp"}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        VontarContext context;
        FakeHost host;
        Fresh(context, host, 0x80);
        BuildCatalogue(context);
        if (c.linesApart) {
            const std::string text = c.text;
            // Every line in the linesApart cases ends with a line feed, which this split needs to
            // find each line's end.
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at) + 1;
                ApplyCloneText(context, std::string_view(text).substr(at, end - at));
                at = end;
            }
        } else {
            ApplyCloneText(context, c.text);
        }
        std::vector<std::string> sent;
        for (const auto& m : host.written) {
            // Drops the nine header bytes each written frame starts with, keeping the eight data
            // bytes.
            sent.push_back(Hex(std::vector<std::uint8_t>(m.begin() + 9, m.end())));
        }
        EXPECT_EQ(sent, c.sent);
        // Reboot and changed channels are expected together, both following from a channel type
        // line that was sent.
        EXPECT_EQ(context.rebootPending, c.reboot);
        EXPECT_EQ(context.channelsChanged, c.reboot);
        // Each status must also appear in the log, in the same order.
        EXPECT_EQ(host.statuses, c.statuses);
        EXPECT_EQ(host.logs, c.statuses);
        // Even a text that clones nothing leaves the cloning flag set.
        EXPECT_TRUE(context.cloning);
        if (c.outcome != nullptr) {
            // The outcome text is judged on the settle pass, so CloneSettled runs first, while the
            // module has reported nothing yet.
            CloneSettled(context);
            EXPECT_EQ(CloneOutcome(context), c.outcome);
        }
    }
}

// A refusal an earlier clone left naming two settings is not this clone's:
// the next clone's write of one of them, taken, lays it on none.
TEST_F(CloneFile, AnEarlierClonesOpenRefusalIsNotSettledByTheNext) {
    VontarContext context;
    FakeHost host;
    Fresh(context, host, 0x80);
    BuildCatalogue(context);
    ReportItem* hour = context.Find("exerciser_hour");
    ReportItem* run = context.Find("exerciser_run_time");
    ASSERT_NE(hour, nullptr);
    ASSERT_NE(run, nullptr);
    // WriteAnswers keys each write by an opaque id; the item's address serves as that id.
    const auto id = [](const ReportItem* item) {
        return reinterpret_cast<qx::rvc::WriteAnswers::Id>(item);
    };
    // The same frame is sent for both items, so the refusal that follows is open between the two,
    // as the assertion checks.
    const std::vector<std::uint8_t> page{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF};
    context.writeAnswers.Sent(id(hour), 0xEF80, page, 0);
    context.writeAnswers.Sent(id(run), 0xEF80, page, 10);
    qx::rvc::Acknowledgement nak;
    nak.code = 1;
    nak.dgn = 0xEF80;
    ASSERT_FALSE(context.writeAnswers.Refusal(nak, 300).settled());
    // The new clone sends exerciser_hour again.
    ApplyCloneText(context, ":PX300SET [exerciser_hour  ] TO <6>\r\n");
    // Answering that write as taken returns no refusals, so the open refusal from the earlier
    // writes is not settled onto it.
    EXPECT_TRUE(context.writeAnswers.Answered(id(hour), true).empty());
}

TEST_F(CloneFile, AUtf16FileWithItsMarkLoads) {
    // Each ASCII byte is widened to two bytes, with a zero after it for little-endian and before
    // it for big-endian, following the matching byte-order mark.
    const std::string text = ":PX300SET [unit_id  ] TO <5>\r\n";
    std::string little("\xFF\xFE");
    std::string big("\xFE\xFF");
    for (const char c : text) {
        little += c;
        little += '\0';
        big += '\0';
        big += c;
    }
    for (const std::string& bytes : {little, big}) {
        VontarContext context;
        FakeHost host;
        Fresh(context, host, 0x80);
        BuildCatalogue(context);
        ApplyCloneText(context, bytes);
        ASSERT_EQ(host.written.size(), 1u) << ::testing::PrintToString(host.statuses);
        EXPECT_EQ(
            Hex(std::vector<std::uint8_t>(host.written[0].begin() + 9, host.written[0].end())),
            "1D 05 FF FF FF FF FF FF");
    }
}

TEST_F(CloneFile, FailuresAreShownWithPathAndReason) {
    const fs::path missing = dir / "missing.scp";
    EXPECT_FALSE(LoadCloneFile(source, missing.string()));
    ASSERT_EQ(sourceHost.boxes.size(), 1u);
    // The reason is the system's error text, placed after the path.
    EXPECT_EQ(sourceHost.boxes[0], "Clone From File: Could not read " + missing.string() +
                                       ": No such file or directory");
    // A failed load leaves the cloning flag unset.
    EXPECT_FALSE(source.cloning);

    const fs::path nowhere = dir / "no_folder" / "x.scp";
    // The folder does not exist, so the save fails before anything is written.
    EXPECT_FALSE(SaveCloneFile(source, nowhere.string()));
    ASSERT_EQ(sourceHost.boxes.size(), 2u);
    EXPECT_EQ(sourceHost.boxes[1], "Save For Cloning: Could not save " + nowhere.string() +
                                       ": No such file or directory");
    // The status line and the log say it too, with the reason.
    const std::string notSaved =
        "Clone File Not Saved: Could not save " + nowhere.string() + ": No such file or directory";
    EXPECT_EQ(sourceHost.statuses.back(), notSaved);
    ASSERT_FALSE(sourceHost.logs.empty());
    EXPECT_EQ(sourceHost.logs.back(), notSaved);

    // A write-protected file is kept, as a write to it would fail.
    const fs::path locked = dir / "locked.scp";
    WriteFile(locked, "kept");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    // The file allows only reading, so the save fails with permission denied and the old text
    // stays.
    EXPECT_FALSE(SaveCloneFile(source, locked.string()));
    ASSERT_EQ(sourceHost.boxes.size(), 3u);
    EXPECT_EQ(sourceHost.boxes[2],
              "Save For Cloning: Could not save " + locked.string() + ": Permission denied");
    EXPECT_EQ(ReadFile(locked), "kept");
    // Only locked.scp is in the folder: missing.scp and no_folder were never created, and the
    // failed saves left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A failed save leaves the file that was there alone.
    const fs::path kept = dir / "kept.scp";
    WriteFile(kept, "old");
    // Without write permission on the folder, no new entry can be created in it, so a save there
    // fails.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_FALSE(SaveCloneFile(source, kept.string()));
        EXPECT_EQ(ReadFile(kept), "old");
    }
}

// A file is read as every program reads one: a named pipe is refused at
// once rather than holding the window until something writes to it, and
// the box says why in the words it always has.
TEST_F(CloneFile, APipeAFolderAndAFileTooLargeAreRefusedAtOnce) {
    // Each of the three paths must fail at once, each with its own box.
    const fs::path pipe = dir / "pipe.scp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = dir / "folder.scp";
    fs::create_directory(folder);
    const fs::path large = dir / "large.scp";
    WriteFile(large, ":PX300SET [unit_id  ] TO <5>\r\n");
    // One byte over 16 MiB, so the size limit lies at or below 16 MiB.
    fs::resize_file(large, 16 * 1024 * 1024 + 1);
    for (const fs::path& path : {pipe, folder, large}) {
        EXPECT_FALSE(LoadCloneFile(source, path.string()));
    }
    EXPECT_EQ(sourceHost.boxes,
              (std::vector<std::string>{
                  "Clone From File: Could not read " + pipe.string() + ": it is no regular file",
                  "Clone From File: Could not read " + folder.string() + ": Is a directory",
                  "Clone From File: Could not read " + large.string() + ": File too large"}));
    // None of the three sent a frame or started a clone.
    EXPECT_TRUE(sourceHost.written.empty());
    EXPECT_FALSE(source.cloning);
}

}  // namespace
}  // namespace qx::vontar
