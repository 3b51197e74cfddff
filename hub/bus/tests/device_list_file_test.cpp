// Device-list files: the exported text, reading it back, and the comparison.
#include "hub/bus/device_list_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "hub/bus/tests/device_list_fixture.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

namespace {

// Each box as (text, caption).
class RecordingNotifier : public qx::platform::MessageNotifier {
  public:
    // Records each box instead of showing it, appending one pair per call in call order, so a test
    // can check how many boxes appeared and what each one said.
    void ShowMessage(const qx::platform::OkBox& box) override {
        shown.push_back({box.text, box.caption});
    }
    // Pairs are stored in the order they were shown; FailuresAreReported relies on this when it
    // reads element 1 as the box from the second failing call.
    std::vector<std::pair<std::string, std::string>> shown;
};

// "Created: Tuesday, November 14, 2023  at 22:13:20", English names.
bool IsCreatedLine(const std::string& line) {
    char weekday[16] = {};
    char month[16] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, end = 0;
    // %n stores how many characters were consumed and is not counted in the return value, so
    // exactly 7 conversions are expected. Requiring end to equal the line length rejects any
    // trailing text. A space in a scanf format matches any run of whitespace, including none, so
    // the two spaces before "at" are checked separately with find. %15 keeps each name within its
    // 16-byte buffer, leaving room for the terminator.
    if (std::sscanf(line.c_str(), "Created: %15[A-Za-z], %15[A-Za-z] %2d, %4d  at %2d:%2d:%2d%n",
                    weekday, month, &day, &year, &hour, &minute, &second, &end) != 7 ||
        end != static_cast<int>(line.size()) || line.find("  at ") == std::string::npos) {
        return false;
    }
    // Each name is looked up with a space on both sides, inside lists that are also padded with
    // spaces, so only a whole word matches. For example, "Tues" becomes " Tues ", which is not
    // found, and "day" cannot match inside "Monday".
    const std::string days = " Monday Tuesday Wednesday Thursday Friday Saturday Sunday ";
    const std::string months =
        " January February March April May June July August September October November December ";
    return days.find(" " + std::string(weekday) + " ") != std::string::npos &&
           months.find(" " + std::string(month) + " ") != std::string::npos;
}

// Sets only the three fields the comparison reads. The address is narrowed to uint8_t, and every
// value the tests pass here lies between 5 and 147.
CompareEntry Entry(int address, const char* make, const char* model) {
    CompareEntry entry;
    entry.defaultSourceAddress = static_cast<std::uint8_t>(address);
    entry.make = make;
    entry.model = model;
    return entry;
}

TEST(ParseDeviceListLine, AddressAndTheFieldsBetweenStars) {
    struct Case {
        const char* line;
        int address;
        const char* make;
        const char* model;
    };
    // The cases cover several parsing rules. The address is the number after "DSA". Make and model
    // are the text between the stars, and an empty field stays empty. A model without its closing
    // star is still read. A line with no stars gives empty fields, and a bare "DSA" gives address
    // 0. Bytes above 127 are kept unchanged.
    const Case cases[] = {
        {"DSA  66 *Not Found*Not Found*", 66, "Not Found", "Not Found"},
        {"DSA 249 *Quillmarsh Electronics,Inc.*Service Tool*", 249, "Quillmarsh Electronics,Inc.",
         "Service Tool"},
        {"DSA  70 **Model*", 70, "", "Model"},
        {"DSA  70 *Make**", 70, "Make", ""},
        {"DSA  70 ***", 70, "", ""},
        {"DSA   5 *M\xE9tal*X*", 5, "M\xE9tal", "X"},
        {"DSA  70 *Make*Model", 70, "Make", "Model"},
        {"DSA  70", 70, "", ""},
        {"DSA", 0, "", ""},
    };
    for (const Case& c : cases) {
        const CompareEntry entry = ParseDeviceListLine(c.line);
        EXPECT_EQ(entry.defaultSourceAddress, c.address) << c.line;
        EXPECT_EQ(entry.make, c.make) << c.line;
        EXPECT_EQ(entry.model, c.model) << c.line;
    }
}

TEST(CompareDeviceLists, MissingExtraAndMatch) {
    struct Case {
        const char* what;
        std::vector<CompareEntry> file;
        std::vector<CompareEntry> live;
        std::string report;
    };
    // The report lists entries found only in the file as "Missing" and entries found only live as
    // "Extra". Each line holds the address right-aligned in three columns, a tag, the make and the
    // model, and ends in CRLF. When no line is produced, the report is "Device Lists Match.". The
    // order of the two lists does not matter, as the first case shows.
    const Case cases[] = {
        {"identical lists, in another order",
         {Entry(66, "Maker", "Inverter 2000"), Entry(70, "Maker", "Battery")},
         {Entry(70, "Maker", "Battery"), Entry(66, "Maker", "Inverter 2000")},
         "Device Lists Match."},
        {"66 and 70 against 66 and 72",
         {Entry(66, "Maker", "Inv"), Entry(70, "Maker", "Bat")},
         {Entry(72, "Maker", "Tank"), Entry(66, "Maker", "Inv")},
         "Missing:  70 BAT Maker Bat\r\nExtra  :  72 TNK Maker Tank\r\n"},
        {"models that agree in 6 characters are the same",
         {Entry(66, "Maker", "Inverter 2000")},
         {Entry(66, "Maker", "Inverter 3000")},
         "Device Lists Match."},
        {"makes compare case-sensitively",
         {Entry(66, "maker", "Inv")},
         {Entry(66, "Maker", "Inv")},
         "Extra  :  66 INV Maker Inv\r\nMissing:  66 INV maker Inv\r\n"},
        {"a short model does not run into the make",
         {Entry(66, "CD", "AB")},
         {Entry(66, "D", "ABC")},
         "Missing:  66 INV CD AB\r\nExtra  :  66 INV D ABC\r\n"},
        {"addresses below 64 are tagged by number",
         {Entry(5, "M", "S")},
         {},
         "Missing:   5   5 M S\r\n"},
        {"nothing against nothing", {}, {}, "Device Lists Match."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDeviceLists(c.file, c.live), c.report) << c.what;
    }
}

TEST(CompareDeviceLists, NoLimitOnTheNumberOfDevices) {
    std::vector<CompareEntry> file;
    std::vector<CompareEntry> live;
    // Addresses cycle through 64..143 (64 + i % 80). Each address therefore carries 6 or 7 entries
    // with distinct models, and 500 entries are far more than there are addresses.
    for (int i = 0; i < 500; ++i) {
        file.push_back(Entry(64 + i % 80, "Maker", ("Model" + std::to_string(i)).c_str()));
        live.push_back(file.back());
    }
    // 147 lies outside the 64..143 range used above, so it must be the only difference reported.
    live.push_back(Entry(147, "Maker", "Step"));
    EXPECT_EQ(CompareDeviceLists(file, live), "Extra  : 147 STP Maker Step\r\n");
}

// Adds a scratch folder for the files and a notifier that records error boxes, so failures can be
// asserted instead of being shown.
class DeviceListFileTest : public DeviceListTest {
  protected:
    qx::kit::ScratchDir dir;
    RecordingNotifier notifier;
};

TEST_F(DeviceListFileTest, ExportWritesOneLinePerDevice) {
    ProductId(0x42, "Maker*Inverter 2000*SN1*1*");
    // The device at 0x42 has a node, so its line carries that node's make and model.
    DmRv(0x42, 0xF5, 66);
    DmRv(0x50, 0xF5, 70);  // no node
    // The identification starts with a star, so its make is empty and the exported line becomes
    // "**Tank*".
    ProductId(0x48, "*Tank*2*2*");
    DmRv(0x48, 0xF5, 72);
    const std::string path = dir / "coach.qxdl";
    ASSERT_TRUE(list->SaveFile(path, notifier));
    const std::string text = qx::kit::ReadFile(path);
    // The first line holds the time of the export, so it is checked by its shape with
    // IsCreatedLine. Every line after it is compared exactly, and each ends in CRLF.
    const std::size_t created = text.find("\r\n");
    ASSERT_NE(created, std::string::npos);
    EXPECT_TRUE(IsCreatedLine(text.substr(0, created))) << text.substr(0, created);
    EXPECT_EQ(text.substr(created + 2),
              "DSA  66 *Maker*Inverter 2000*\r\n"
              "DSA  70 *Not Found*Not Found*\r\n"
              "DSA  72 **Tank*\r\n");
    // A successful save shows no box.
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(DeviceListFileTest, TheHubsOwnExportMatchesItsList) {
    // The file holds the hub's own entry at 249, a node with no make, one with no model, one with
    // bytes above 127 and control characters, and a device with no node (0x45, default 69).
    // Reading the file back must give the same list.
    manager->InjectHubRecords();
    ProductId(0x42, "*Inverter 2000*SN1*1*");  // no make
    DmRv(0x42, 0xF5, 66);
    ProductId(0x43, "Maker**SN2*2*");  // no model
    DmRv(0x43, 0xF5, 67);
    ProductId(0x44, "M\xE9tal\x01Works*Mod\xE8le\r\n*3*3*");  // 1252 letters, controls
    DmRv(0x44, 0xF5, 68);
    DmRv(0x45, 0xF5, 69);
    const std::string path = dir / "round trip.qxdl";
    ASSERT_TRUE(list->SaveFile(path, notifier));
    // A comparison report always opens with "Comparing ", the path and a CRLF, followed by the
    // result of the comparison.
    EXPECT_EQ(list->CompareFile(path, notifier), "Comparing " + path + "\r\nDevice Lists Match.");

    // Once a device has gone, the same file reports it missing.
    clock.AdvanceSeconds(16);
    // Sixteen seconds is one more than the silence a device survives (see
    // AgeingDropsSilentEntriesButNeverTheHub). The device at 69 is not refreshed, so Age drops it,
    // while the hub's entry stays.
    DmRv(0x42, 0xF5, 66);
    DmRv(0x43, 0xF5, 67);
    DmRv(0x44, 0xF5, 68);
    // The new sender's default address 0x46 is 70, so it appears as Extra at 70 with the BAT tag.
    DmRv(0x46, 0xF5, 0x46);
    list->Age();
    EXPECT_EQ(list->CompareFile(path, notifier), "Comparing " + path +
                                                     "\r\n"
                                                     "Missing:  69 SOC Not Found Not Found\r\n"
                                                     "Extra  :  70 BAT Not Found Not Found\r\n");
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(DeviceListFileTest, ReadingAcceptsLfAndALastLineWithoutAnEnd) {
    const std::string path = dir / "hand made.qxdl";
    // Only lines starting with an uppercase "DSA" count: the Created line, the note and the
    // lowercase "dsa" line are skipped. LF and CRLF endings are mixed, and the last line has no
    // line end at all, yet it is still read.
    qx::kit::WriteFile(path,
                       "Created: someday\nnote: DSA lines only\nDSA  66 *Not Found*Not Found*\n"
                       "dsa  67 *x*y*\r\nDSA  70 *Not Found*Not Found*");
    const auto entries = ReadDeviceListFile(path);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].defaultSourceAddress, 66);
    EXPECT_EQ((*entries)[1].defaultSourceAddress, 70);

    // Only 66 is live, so the file's 70 is reported as Missing and nothing as Extra.
    DmRv(0x42, 0xF5, 66);
    EXPECT_EQ(list->CompareFile(path, notifier),
              "Comparing " + path + "\r\nMissing:  70 BAT Not Found Not Found\r\n");
}

TEST_F(DeviceListFileTest, AFileWithoutDevicesAgainstAnEmptyList) {
    const std::string path = dir / "empty.qxdl";
    qx::kit::WriteFile(path, "Created: Monday, January 05, 2026  at 10:00:00\r\n");
    // A file without a single DSA line still gets its comparison, preceded by a warning line. With
    // no live devices either, the result is a match.
    EXPECT_EQ(list->CompareFile(path, notifier),
              "Comparing " + path +
                  "\r\nWARNING: The file gives no device (no \"DSA\" line): every live device "
                  "shows as Extra.\r\nDevice Lists Match.");
}

// A list saved by another editor (CR line ends, a UTF-8 mark) gives its
// devices, rather than every live one reported as Extra.
TEST_F(DeviceListFileTest, EveryEditorsFileGivesItsDevices) {
    const std::string path = dir / "editor.qxdl";
    // One text uses bare CR line ends. The other starts with the UTF-8 byte order mark directly in
    // front of its only DSA line. Each must give device 66.
    for (const std::string& text : {std::string("Created: x\rDSA  66 *Not Found*Not Found*\r"),
                                    std::string("\xEF\xBB\xBF"
                                                "DSA  66 *Not Found*Not Found*\r\n")}) {
        qx::kit::WriteFile(path, text);
        // The same sender and default address again do not add a second device, so each pass
        // compares against the single device 66.
        DmRv(0x42, 0xF5, 66);
        EXPECT_EQ(list->CompareFile(path, notifier),
                  "Comparing " + path + "\r\nDevice Lists Match.");
    }
}

TEST_F(DeviceListFileTest, FailuresAreReported) {
    // A failed read returns an empty report instead of a partial one. The failure is shown in a
    // box.
    EXPECT_EQ(list->CompareFile(dir / "missing.qxdl", notifier), "");
    // dir / "" names the scratch folder itself, so this read hits a folder instead of a file.
    EXPECT_EQ(list->CompareFile(dir / "", notifier), "") << "a folder";
    ASSERT_EQ(notifier.shown.size(), 2u);
    for (const auto& [text, caption] : notifier.shown) {
        // Each box text starts with the same two fixed lines, and rfind(..., 0) == 0 checks that
        // prefix. The reason follows after "it ".
        EXPECT_EQ(text.rfind("Failed to load file.\nThe file was not read: it ", 0), 0u) << text;
        EXPECT_EQ(caption, "File Error");
    }
    EXPECT_NE(notifier.shown[1].first.find("a folder"), std::string::npos);
    notifier.shown.clear();

    DmRv(0x42, 0xF5, 66);
    // The parent folder does not exist, so the save fails and reports the full path on its own
    // line.
    const std::string path = dir / "no such folder/coach.qxdl";
    EXPECT_FALSE(list->SaveFile(path, notifier));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].first.rfind("Failed to save file.\n" + path + "\n", 0), 0u)
        << notifier.shown[0].first;
    EXPECT_EQ(notifier.shown[0].second, "File Error");

    // An export that fails half way keeps the list saved before it.
    const std::string saved = dir / "coach.qxdl";
    // Puts earlier content in place so the test can show that a failed export leaves it untouched.
    ASSERT_TRUE(qx::kit::WriteFile(saved, "Created: before\r\n"));
    // The 8-byte size limit is smaller than the first exported line, so the write fails partway.
    // The lambda turns the expected outcome into a code (false return, exactly one box, the "File
    // too large" text) and returns 0 only when all of it holds. That code is then asserted outside
    // the lambda.
    const int child = qx::kit::WithFileSizeLimit(8, [&] {
        RecordingNotifier failed;
        return !list->SaveFile(saved, failed) && failed.shown.size() == 1 &&
                       failed.shown[0].first ==
                           "Failed to save file.\n" + saved + "\nFile too large"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(child, 0);
    // The earlier content must still be there byte for byte after the failed export.
    EXPECT_EQ(qx::kit::ReadFile(saved), "Created: before\r\n");
}

}  // namespace

}  // namespace qx::hub
