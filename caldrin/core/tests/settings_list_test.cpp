#include "caldrin/core/settings_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/message_sender.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

using qx::dictionary::test::Bytes;

class SettingsListTest : public qx::dictionary::test::DictionaryTest {
  protected:
    SettingsListTest() {
        main_ = InstallMainDictionary(g.globals);
        ags_ = MakePropAGSDictionary();
        main_->MergeFrom(*ags_);
        kv_ = std::make_unique<KV2200Dictionary>();
        g.globals.default_address = 0x44;
        g.globals.message_sender = &scheduler_;
        SettingsList::Sources s;
        s.list = &list_;
        s.kv2200 = kv_.get();
        s.main = main_.get();
        s.parser = &g.master;
        s.scheduler = &scheduler_;
        s.target = &g.target_record;
        s.default_address = &g.globals.default_address;
        settings_ = std::make_unique<SettingsList>(s);
    }

    // The first row titled `title` below `root` (depth first), or anywhere.
    Datum* Find(const std::string& title, Datum* root = nullptr) {
        std::function<Datum*(Datum*)> walk = [&](Datum* d) -> Datum* {
            if (d->GetTitle() == title) {
                return d;
            }
            for (Datum* c : d->GetChildren()) {
                if (Datum* hit = walk(c)) {
                    return hit;
                }
            }
            return nullptr;
        };
        if (root != nullptr) {
            return walk(root);
        }
        for (int r = 0; r < list_.RowCount(); ++r) {
            if (Datum* hit = walk(list_.RowItem(r))) {
                return hit;
            }
        }
        return nullptr;
    }

    // DGN and eight data bytes of the frame a command row or setter builds.
    static std::pair<std::uint32_t, Bytes> Frame(Datum& row) {
        HeldFrame frame = row.setter()->BuildFrame();
        return {frame.dgn & 0x1FFFF, std::move(frame.data)};
    }

    // What a save of the list writes now.
    std::string CloneBody() {
        const qx::kit::ScratchDir dir;
        const std::string path = dir / "body.qcf";
        EXPECT_TRUE(list_.WriteCloneFile(path));
        return qx::kit::ReadFile(path);
    }

    static void SetValue(Datum* item, std::uint8_t v) {
        item->SetValueBuffer(std::vector<std::uint8_t>{v});
    }

    // Answers the list's file dialogs with `chosen`.
    struct Files : qx::platform::FileChooser {
        std::optional<std::string> Choose(const qx::platform::FileRequest&) override {
            return chosen;
        }
        std::optional<std::string> chosen;
    } files_;
    ItemList list_{ItemList::Form::kReport, {&files_, nullptr, nullptr, nullptr}};
    MessageSender scheduler_{nullptr};
    std::unique_ptr<MainDictionary> main_;
    std::unique_ptr<PropAGSDictionary> ags_;
    std::unique_ptr<KV2200Dictionary> kv_;
    std::unique_ptr<SettingsList> settings_;
};

TEST_F(SettingsListTest, HoldsEverySectionRowForRowAndNoPlaceholder) {
    settings_->Build();
    const SettingsCounts& c = settings_->counts();
    EXPECT_EQ(c.top_level, 34);
    // Every numbered unit counted: 96 segments, 60 keypad actions, 8 outputs,
    // 15 loads twice, 29 alarms, 40 dimmer channels and so on.
    EXPECT_EQ(c.headings, 144);
    EXPECT_EQ(c.items, 1702);
    EXPECT_EQ(c.items_for_parents, 1412);
    EXPECT_EQ(c.items_plain, 290);
    EXPECT_EQ(c.commands, 82);
    EXPECT_EQ(c.clock_rows, 1);
    EXPECT_EQ(c.criterion_flags, 13);
    ASSERT_EQ(list_.RowCount(), 34);

    const char* top[] = {"Executive Settings",
                         "------------------------------",
                         "AC Monitor",
                         "Dimmer Group Repeater",
                         "Dimmer Slave Repeater",
                         "Air Compressor",
                         "Air Compressor 2",
                         "Alarms",
                         "AutoFill",
                         "Auto GenStart",
                         "Battery SOC Predictor",
                         "Charge Bridge",
                         "Chassis",
                         "Chassis Predictors",
                         "Clock",
                         "Cloning Record",
                         "DC Current Sensors",
                         "DC Disconnect",
                         "DC Load Power Predictor",
                         "DC Source Monitoring",
                         "Floor Heat",
                         "Generator",
                         "House Predictors",
                         "Inputs",
                         "Inverter/Charger Settings",
                         "Keypad",
                         "J1939 Bridge",
                         "Load Shedding",
                         "Outputs",
                         "Tanks (F/B/G)",
                         "Tanks (LPG)",
                         "Thermometers",
                         "Vehicle Environment",
                         "Water Pump"};
    for (int r = 0; r < 34; ++r) {
        EXPECT_EQ(list_.RowItem(r)->GetTitle(), top[r]) << "row " << r + 1;
    }
    for (Datum* row : settings_->rows()) {
        EXPECT_NE(row->GetTitle().rfind("NF:", 0), 0u) << row->GetTitle();
    }
    EXPECT_EQ(settings_->rows().back()->GetTitle(), "Solar Battery Temp");
    // The information rows come first, and the switches are one object in two places.
    Datum* exec = list_.RowItem(0);
    EXPECT_EQ(exec->GetChildren().at(0)->GetTitle(), "Revision");
    EXPECT_EQ(exec->GetChildren().at(1)->GetTitle(), "ATS AC Amperage Monitoring");
    EXPECT_EQ(Find("AutoFill", exec), list_.RowItem(8));
    EXPECT_EQ(Find("Tag", exec)->FormatValue(), "1.25.5-42-g4321150");
    EXPECT_NE(Find("Year [Hardware]", exec), nullptr);
    EXPECT_TRUE(Find("Year [Hardware]", exec)->IsCompareOnly());
    EXPECT_EQ(Find("Hardcoded IO", Find("Outputs")), Find("Hardcoded IO", Find("Inputs")));
}

TEST_F(SettingsListTest, TitlesCarryTheirInstances) {
    settings_->Build();
    for (const char* title :
         {"Chassis Battery Voltage [  2]", "Park Brake Status", "Ignition Status", "Hour (0-23)",
          "Clone Date  (MM/DD/YY)", "Clone Time  (HH:MM)", "DC Curr Sensor 3 Instance",
          "gcAGSCrit Dmnd [  1]", "gcAGSCrit Type [ 13]", "gcVdcAGS TimeUnder [002]", "gcQT3 End",
          "Fresh Tank Level [  0]", "LPG Tank Size Gallons [  3]", "Segment 95  23:45",
          "Address to Bridge 12", "Action 60 Parameter", "DC Dimmer 40 Amperage", "Enabled [007]",
          "AGS QT3 Armed [013]"}) {
        EXPECT_NE(Find(title), nullptr) << title;
    }
}

TEST_F(SettingsListTest, CommandRowsSendTheirFrames) {
    settings_->Build();
    struct Case {
        const char* title;
        const char* under;  // a row above it, to tell equal titles apart
        std::uint32_t dgn;
        Bytes data;
    };
    const Case cases[] = {
        {"Request Service",
         "Air Compressor 2",
         0x0EF42,
         {0x20, 0x04, 0x02, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Reset Ack Count",
         "Air Compressor",
         0x0EF42,
         {0x20, 0x04, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Alarm 03 Acknowledge",
         nullptr,
         0x1FE9E,
         {0xF7, 0x48, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Start Fill", nullptr, 0x1FFB0, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Stop Fill", nullptr, 0x1FFB0, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Clear External Act", nullptr, 0x1FEFF, {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Set External Act", nullptr, 0x1FEFF, {0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Reset AGS Defaults", nullptr, 0x0EF42, {0x08, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Reset Segment Currents",
         nullptr,
         0x17D42,
         {0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Erase Data Log", nullptr, 0x17D42, {0x81, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Force Brake On", nullptr, 0x0EF42, {0x0B, 0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Force Ignition Off", nullptr, 0x0EF42, {0x0B, 0x01, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Calibrate Sensor 3 at 0A",
         nullptr,
         0x0EF42,
         {0x1F, 0x04, 0x02, 0xFF, 0xFF, 0x00, 0x7D, 0xFF}},
        {"Reboot Inverter 2", nullptr, 0x0EF42, {0x19, 0x04, 0x02, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Inverter 1 Clear Warnings",
         nullptr,
         0x0EF42,
         {0x19, 0x04, 0x01, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF}},
        {"Clear All Addresses", nullptr, 0x0EF42, {0x25, 0x07, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF}},
        {"Settle All Loads", nullptr, 0x0EF42, {0x0D, 0x0A, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF}},
        {"Reset Black Tank Geometry",
         nullptr,
         0x0EF42,
         {0x12, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Calibrate Empty Point",
         "Gray Tank",
         0x1FFB6,
         {0x02, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"LPG Calibrate Full", nullptr, 0x1FFB6, {0x03, 0x64, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"LPG Sensor = 0-90 Ohm",
         nullptr,
         0x0EF42,
         {0x12, 0x04, 0x03, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Reset Calibration",
         "Thermometer 4",
         0x0EF42,
         {0x11, 0x05, 0x03, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"Turn On Pump", nullptr, 0x1FFB2, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Clear Generating Elec. Statistics",
         nullptr,
         0x0EF42,
         {0x1A, 0x04, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Datum* row = Find(c.title, c.under != nullptr ? Find(c.under) : nullptr);
        ASSERT_NE(row, nullptr) << c.title;
        EXPECT_EQ(row->IsWritable(), Datum::kCommand) << c.title;
        EXPECT_EQ(Frame(*row), std::make_pair(c.dgn, c.data)) << c.title;
    }
}

TEST_F(SettingsListTest, ReplacedSettersWriteTheirOwnFrames) {
    settings_->Build();
    struct Case {
        const char* title;
        const char* text;
        std::uint32_t dgn;
        Bytes data;
    };
    const Case cases[] = {
        {"Enabled [007]", "Enabled", 0x1FEFD, {0x07, 0xF4, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"AGS QT2 Armed [012]",
         "Disabled",
         0x1FEFD,
         {0x0C, 0xF0, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Datum* row = Find(c.title);
        ASSERT_NE(row, nullptr) << c.title;
        EXPECT_EQ(Written(*row, c.text), c.data) << c.title;
        EXPECT_EQ(WrittenDgn(*row) & 0x1FFFF, c.dgn) << c.title;
    }
    Datum* qt = Find("gdQT Override");
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(Frame(*qt).first, 0x1FEFFu);
    Datum* set_point = Find("fhSet Point [  3]");
    ASSERT_NE(set_point, nullptr);
    EXPECT_EQ(Frame(*set_point).first, 0x1FEFBu);
    EXPECT_EQ(Frame(*set_point).second[0], 3);
}

TEST_F(SettingsListTest, CloneFilesLeaveOutWhatIsNotClonedOrDoesNotApply) {
    settings_->Build();
    // Every switch and owner on, so the excluded rows stay out only by choice.
    for (Datum* row : settings_->rows()) {
        SetValue(row, 1);
    }
    SetValue(settings_->Switch("Battery BMS Type"), 3);
    const std::string body = CloneBody();
    for (const char* kept : {":SET AutoFill=", ":SET Autofill Timeout=", ":SET Chassis=",
                             ":SET Fresh Tank Size [  0]=", ":SET fhSet Point [  3]=",
                             ":SET Ld 15 Mode [ 15]=", ":SET REC Monitor="}) {
        EXPECT_NE(body.find(kept), std::string::npos) << kept;
    }
    for (const char* left_out :
         {"Compressor Operating Mode=", "Compressor 2 Operating Mode=", "gdQT Override",
          "gdGenerator Lock", "Hour (0-23)", "Clone File Name=", "Clone Date",
          "Generator Run Time=", "Chassis Predictors=", "House Predictors=", "Ld 01 Status",
          "Tank Size Gallons", "Sensor R Adjustment", "Calibrate Thermometer", "wpPump Op Status",
          "Solar Battery Type"}) {
        EXPECT_EQ(body.find(left_out), std::string::npos) << left_out;
    }

    // A switch at 0 takes its section's settings out of the file.
    SetValue(settings_->Switch("AutoFill"), 0);
    SetValue(settings_->Switch("Battery BMS Type"), 2);
    const std::string off = CloneBody();
    EXPECT_NE(off.find(":SET AutoFill="), std::string::npos);
    EXPECT_EQ(off.find("Autofill Timeout"), std::string::npos);
    EXPECT_EQ(off.find("REC Monitor"), std::string::npos);
}

// The shared compare against the KV2200 program's own list: a file just
// saved passes; a line without a value, a value its setting cannot take and
// a text that is not the module's byte for byte each fail on their own line.
TEST_F(SettingsListTest, CompareFailsWhatTheFileCannotProve) {
    settings_->Build();
    for (Datum* row : settings_->rows()) {
        SetValue(row, 1);
    }
    // The clone stamp's name, the list's one text setting (not saved, but
    // a file may name it).
    std::vector<std::uint8_t> text(37, 0);
    std::copy_n("AB C", 4, text.begin());
    for (Datum* row : settings_->rows()) {
        if (row->GetTitle() == "Clone File Name") {
            row->SetValueBuffer(text);
        }
    }
    const std::string body = CloneBody();
    // The value the saved file gives `title`.
    const auto value = [&](const std::string& title) {
        const std::size_t at = body.find(":SET " + title + "=");
        EXPECT_NE(at, std::string::npos) << title;
        const std::size_t from = body.find('=', at) + 1;
        return body.substr(from, body.find('\r', from) - from);
    };
    // Three of its lines (a selection, a number and one more selection);
    // the settings the file leaves out only add " Not Found" lines.
    std::string saved;
    for (const char* title : {"AutoFill", "Autofill Timeout", "Chassis"}) {
        saved += ":SET " + std::string(title) + "=" + value(title) + "\r\n";
    }
    const std::string autofill = value("AutoFill");
    const std::string timeout = value("Autofill Timeout");
    const std::string chassis = value("Chassis");
    const auto with = [&](const std::string& title, const std::string& v) {
        std::string body = saved;
        const std::string line = ":SET " + title + "=" + value(title) + "\r\n";
        return body.replace(body.find(line), line.size(), ":SET " + title + "=" + v + "\r\n");
    };
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    std::string lower = autofill;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> report;  // the "Not Found" lines left out
        const char* verdict;
    } cases[] = {
        {"just saved", saved, {}, "PASS"},
        {"a selection in other letters", with("AutoFill", lower), {}, "PASS"},
        {"no value",
         with("AutoFill", "N/D"),
         {"No Value in Clone File Setting: AutoFill=N/D [" + autofill + "]"},
         "FAIL"},
        {"invalid",
         with("Autofill Timeout", "Invalid"),
         {"No Value in Clone File Setting: Autofill Timeout=Invalid [" + timeout + "]"},
         "FAIL"},
        {"error",
         with("Chassis", "err"),
         {"No Value in Clone File Setting: Chassis=err [" + chassis + "]"},
         "FAIL"},
        // The module itself reports an error code here (its raw 1 is no
        // time): the file's "Err" is what it reports, as saved.
        {"the module's own error code", saved + ":SET gdQuiet Time Begin=err\r\n", {}, "PASS"},
        {"unreadable",
         with("AutoFill", "Turbo"),
         {"Unrecognized Value in Setting: AutoFill=Turbo [" + autofill + "]"},
         "FAIL"},
        {"the module's text", saved + ":SET Clone File Name=AB C\r\n", {}, "PASS"},
        {"blank-padded text",
         saved + ":SET Clone File Name= AB C \r\n",
         {legend, "!!! Mismatch Clone File Name= AB C  [AB C]"},
         "FAIL"},
        {"text in other letters",
         saved + ":SET Clone File Name=ab c\r\n",
         {legend, "!!! Mismatch Clone File Name=ab c [AB C]"},
         "FAIL"},
    };
    const qx::kit::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "kv2200.qcf";
        qx::kit::WriteFile(path, c.body);
        list_.set_clone_input_path(path);
        // Settled: frames arrive and no setting changes.
        for (int i = 0; i < QXMasterParser::kWindows; ++i) {
            g.master.PollAges();
        }
        g.master.CountUpdate();
        g.master.PollAges();
        g.Logged().clear();
        ASSERT_TRUE(list_.CompareCloneFile()) << c.name;
        std::vector<std::string> report;
        for (const std::string& line : g.Logged()) {
            if (!line.ends_with(" Not Found in Clone File")) {
                report.push_back(line);
            }
        }
        std::vector<std::string> expected = {"Comparing..."};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(std::string("Done: ") + c.verdict + "\n\n");
        EXPECT_EQ(report, expected) << c.name;
    }
}

// A clone line's value is one value of its setting, or nothing is sent for
// it and the line is named: typed input would read "abc" as 0 and "1e3" as
// 13. A number with (the start of) its own unit loads and compares by value.
TEST_F(SettingsListTest, ACloneValueThatIsNotOneValueSendsNothingAndIsNamed) {
    settings_->Build();
    for (Datum* row : settings_->rows()) {
        SetValue(row, 1);
    }
    const char* refused[] = {"DC Dimmer 01 Instance=abc",
                             "DC Dimmer 01 Instance=N/A",
                             "DC Dimmer 01 Instance=--",
                             "DC Dimmer 01 Instance=1e3",
                             "DC Dimmer 01 Instance=2,5",
                             "DC Dimmer 01 Instance=12abc",
                             "DC Dimmer 01 Instance=3 4",
                             "DC Dimmer 01 Instance=0x10",
                             "DC Dimmer 01 Instance=Off",
                             "AGS Plus Time=abc",
                             "AGS Plus Time=20 h",
                             "Genset Capacity=ten A",
                             "Inverter Manager Instance=\x1B[1m4"};
    qx::kit::ScratchDir dir;
    std::string body = ":Program KV2200TOOL\r\n";
    for (const char* line : refused) {
        const std::string text = line;
        Datum* item = Find(text.substr(0, text.find('=')));
        ASSERT_NE(item, nullptr) << line;
        ASSERT_TRUE(item->ParentsAllow()) << line;
        // Each on its own, so that one line's title is not met twice.
        const std::string path = dir / "one.qcf";
        qx::kit::WriteFile(path, body + ":SET " + text + "\r\n");
        files_.chosen = path;
        g.log.lines.clear();
        list_.StartClone(false);
        for (int stage = list_.current_stage() - 1; stage >= 0; --stage) {
            ASSERT_TRUE(list_.LoadCloneStage(stage)) << line;
        }
        EXPECT_FALSE(item->IsWritePending()) << line;
        const auto log = g.Logged();
        // Named once, with the reason a typed value would be refused.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& said) {
                                    return said.starts_with("Not cloned: " + text + " (") ||
                                           said == "Unrecognized Value in Setting: " + text;
                                }),
                  1)
            << line << ::testing::PrintToString(log);
        list_.AbandonCloning();
    }

    Datum* volts = Find("Min Charge Voltage");
    ASSERT_NE(volts, nullptr);
    const std::string path = dir / "volts.qcf";
    qx::kit::WriteFile(path, body + ":SET Min Charge Voltage=13.8V\r\n");
    files_.chosen = path;
    list_.StartClone(false);
    for (int stage = list_.current_stage() - 1; stage >= 0; --stage) {
        ASSERT_TRUE(list_.LoadCloneStage(stage));
    }
    ASSERT_TRUE(volts->IsWritePending());
    EXPECT_EQ(volts->FormatPendingValue(), "13.80 Vdc");
    list_.AbandonCloning();
    volts->SetValueBuffer(std::vector<std::uint8_t>{0x14, 0x01});  // 276 x 0.05
    ASSERT_EQ(volts->FormatValue(), "13.80 Vdc");
    EXPECT_EQ(volts->SameNumber("13.8V"), std::optional<bool>(true));
    EXPECT_EQ(volts->SameNumber("13.8 vdc"), std::optional<bool>(true));
    EXPECT_EQ(volts->SameNumber("13.9V"), std::optional<bool>(false));
    EXPECT_EQ(volts->SameNumber("13.8 A"), std::nullopt) << "another unit is no value of it";
}

// Settings whose title carries the instance an output's own setting gives
// (a fan's or a thermostat's): the save writes the instance the first
// module reports; the second may not have reported its own yet, or holds
// another that the clone's earlier stage writes. Either way no line the
// save wrote is named as skipped, and once the module reports the file's
// instance each of them is cloned.
TEST_F(SettingsListTest, ASavedFileLoadsEverySettingWhoseTitleFollowsAnInstance) {
    settings_->Build();
    for (Datum* row : settings_->rows()) {
        SetValue(row, 1);
    }
    // Output 1 runs a fan on instance 5, output 2 a cooling thermostat on 2.
    struct Output {
        const char* owner;
        std::uint8_t function;
        const char* instance;
        std::uint8_t number;
    };
    const Output outputs[] = {{"Output Owner 01", 53, "Output 01 Instance", 5},
                              {"Output Owner 02", 44, "Output 02 Instance", 2}};
    for (const Output& o : outputs) {
        ASSERT_NE(Find(o.owner), nullptr) << o.owner;
        ASSERT_NE(Find(o.instance), nullptr) << o.instance;
        SetValue(Find(o.owner), o.function);
        SetValue(Find(o.instance), o.number);
    }
    const char* following[] = {"Output 01 Fan Opmode [  5]", "Thermostat Op Mode [  2]",
                               "Thermostat Cool Set Point [  2]"};
    // A value of the item's own width: `low` in its first byte.
    const auto hold = [](Datum* item, std::uint8_t low) {
        std::vector<std::uint8_t> value(item->GetValueBuffer().size(), 0);
        value.at(0) = low;
        item->SetValueBuffer(value);
    };
    for (const char* title : following) {
        ASSERT_NE(Find(title), nullptr) << title;
        hold(Find(title), 1);
    }
    const qx::kit::ScratchDir dir;
    const std::string path = dir / "coach.qcf";
    ASSERT_TRUE(list_.WriteCloneFile(path));
    const std::string saved = qx::kit::ReadFile(path);
    std::map<std::string, std::string> values;  // what the file gives each
    for (const char* title : following) {
        const std::string line = ":SET " + std::string(title) + "=";
        const std::size_t at = saved.find(line);
        ASSERT_NE(at, std::string::npos) << title << saved;
        const std::size_t from = at + line.size();
        values[title] = saved.substr(from, saved.find('\r', from) - from);
        ASSERT_FALSE(values[title].empty()) << title;
    }

    struct Case {
        const char* name;
        std::uint8_t instance;  // what the second module reports at first
        bool reported;          // it reports the file's instance before stage 0
    } cases[] = {{"not reported yet", 0xFF, true},
                 {"another instance", 7, true},
                 // The title it held before is no longer the module's: a
                 // write under it would go to no instance.
                 {"never reported", 0xFF, false}};
    std::vector<Datum*> items;
    for (const char* title : following) {
        items.push_back(Find(title));
    }
    for (const Case& c : cases) {
        for (Datum* item : items) {
            hold(item, 3);  // the second module holds another value
        }
        for (const Output& o : outputs) {
            SetValue(Find(o.instance), c.instance);
        }
        files_.chosen = path;
        g.log.lines.clear();
        list_.StartClone(false);
        // The clone's first stage writes the instances; the module takes them.
        for (const Output& o : outputs) {
            SetValue(Find(o.instance), c.reported ? o.number : c.instance);
        }
        for (int stage = list_.current_stage() - 1; stage >= 0; --stage) {
            ASSERT_TRUE(list_.LoadCloneStage(stage)) << c.name;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->IsWritePending(), c.reported) << c.name << ": " << following[i];
            if (c.reported) {
                EXPECT_EQ(items[i]->GetTitle(), following[i]) << c.name;
                EXPECT_EQ(items[i]->FormatPendingValue(), values[following[i]])
                    << c.name << ": " << following[i];
            }
        }
        list_.AbandonCloning();
        // (The fixture's filler values leave some lines without a value.)
        for (const std::string& line : g.Logged()) {
            EXPECT_EQ(line.find("no setting has this title"), std::string::npos)
                << c.name << ": " << line;
        }
    }
}

TEST_F(SettingsListTest, RepeaterAndRevisionRequestsJoinTheSchedule) {
    settings_->Build();
    int scheduled = 0;
    for (int s = 0; s < 200; ++s) {
        scheduled += static_cast<int>(scheduler_.slot(s).size());
    }
    EXPECT_EQ(scheduled, 5);
    EXPECT_EQ(scheduler_.slot(0).at(0)->GetTitle(), "GENERIC_REVISION_REQUEST");
    EXPECT_EQ(Frame(*scheduler_.slot(0).at(0)),
              std::make_pair(std::uint32_t{0x1FD96},
                             Bytes{0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(SettingsListTest, TankGeometryCommandsGoOutWhole) {
    settings_->Build();
    Datum* fresh = Find("Fresh Tank Geometry");
    ASSERT_NE(fresh, nullptr);
    Datum* per_inch = Find("Tank Cts Per Inch [  0]", fresh);
    ASSERT_NE(per_inch, nullptr);
    Bytes expected(19, 0xFF);
    expected[0] = 0;
    expected[1] = 4;
    expected[18] = 7;
    EXPECT_EQ(Written(*per_inch, "7"), expected);
    Datum* gray_full = Find("Tank 4/4 Lvl [  2]", Find("Gray Tank Geometry"));
    ASSERT_NE(gray_full, nullptr);
    const Bytes full = Written(*gray_full, "300");  // tenths of an inch
    ASSERT_GE(full.size(), 18u);
    EXPECT_EQ(Bytes(full.begin(), full.begin() + 2), (Bytes{2, 4}));
    EXPECT_EQ(Bytes(full.begin() + 14, full.begin() + 18), (Bytes{100, 100, 0xB8, 0x0B}));
}

// The framework's worker walks the receivers and the scheduler's ring under
// the model lock while the window thread builds the list.
TEST_F(SettingsListTest, BuildingWhileTheWorkerDeliversAndTicks) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const std::vector<std::uint8_t> answer =
            CookedRecord(0x0EFF9, 0x42, {0x02, 0x00, 1, 1, 1, 1, 1, 1});
        while (!done.load()) {
            auto lock = LockModel();
            scheduler_.Tick();
            g.master.DeliverFrame(FrameRecord(answer));
            g.master.PollAges();
        }
    });
    settings_->Build();
    done.store(true);
    worker.join();
    EXPECT_EQ(settings_->counts().items, 1702);
}

// Started with no device selected: nothing is written, to the module or to
// every node (setting writes, command rows, the clock), and each refusal is
// said; with a module selected the same write goes out.
class NoTargetTest : public SettingsListTest {
  protected:
    NoTargetTest() {
        g.globals.target_address = 0xFF;
        g.target_record.address = 0xFF;
        for (std::uint32_t* dgn :
             {&g.target_record.dgn_0ef, &g.target_record.dgn_17f, &g.target_record.dgn_17e,
              &g.target_record.dgn_17d, &g.target_record.dgn_17c, &g.target_record.dgn_17b,
              &g.target_record.dgn_0ea}) {
            *dgn |= 0xFF;
        }
        HubConnection::Options o;
        o.start_worker = false;
        hub_ = std::make_unique<HubConnection>(g.globals, "CALDRIN", o);
        g.globals.hub = hub_.get();
        fake_.Next();
        fake_.Send(hub_->module_name(), mailslot::EncodeClientRegistered(1));
        hub_->Poll();
    }
    ~NoTargetTest() override { g.globals.hub = nullptr; }

    FakeHub fake_;
    std::unique_ptr<HubConnection> hub_;
};

TEST_F(NoTargetTest, NothingIsWrittenAndEachRefusalIsSaid) {
    settings_->Build();
    const std::size_t before = g.Logged().size();
    // Settings to the module and to every node (criterion, floor heat).
    for (const auto& [title, text] :
         {std::pair{"Autofill Timeout", "5"}, {"Enabled [007]", "Enabled"}}) {
        Datum* item = Find(title);
        ASSERT_NE(item, nullptr) << title;
        EXPECT_FALSE(item->SetFromText(text)) << title;
        EXPECT_FALSE(item->IsWritePending()) << title;
    }
    // Command rows, to the module, to every node, and the clock.
    for (const char* title : {"Reset AGS Defaults", "Turn On Pump", "Synchronize Clock to PC"}) {
        Datum* row = Find(title);
        ASSERT_NE(row, nullptr) << title;
        EXPECT_FALSE(row->Trigger()) << title;
    }
    EXPECT_EQ(fake_.Next(), Bytes{});
    const auto& lines = g.Logged();
    ASSERT_EQ(lines.size(), before + 5) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[before], "No target device selected: Autofill Timeout was not written.");
    EXPECT_EQ(lines[before + 2], "No target device selected: \"Reset AGS Defaults\" refused.");

    // With a module selected the same write goes out.
    g.globals.target_address = 0x42;
    g.target_record.address = 0x42;
    g.target_record.dgn_0ef = 0x0EF42;
    Datum* timeout = Find("Autofill Timeout");
    ASSERT_TRUE(timeout->SetFromText("5"));
    timeout->Send();
    const Bytes write = fake_.Next();
    ASSERT_GE(write.size(), 9u);
    EXPECT_EQ(mailslot::GetLe32(write.data() + 2) & 0x1FFFF, 0x0EF42u);
}

}  // namespace
}  // namespace qx::caldrin
