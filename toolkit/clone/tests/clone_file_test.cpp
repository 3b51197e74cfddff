// Clone files: the writer's bytes, saving without harming the target, the
// reader's grammar, the header check and the clone stamp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "clone_fixture.h"
#include "platform/text.h"
#include "toolkit/model/message_sender.h"

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CloneFileTest : CloneTest {
    CloneFileTest() {
        list.SetProgram("KV2200TOOL", "1.25.5-42-g4321150");
        list.SetBusyControl(kStopCloning);
    }
    // Stop Cloning is on while a save waits, to cancel it.
    bool SaveWaits() { return windows.enabled[kStopCloning]; }
    static constexpr int kStopCloning = 1019;
    ItemList list{ItemList::Form::kReport, windows.All()};
    TempDir dir;
};

const char kHeader[] =
    ":Program KV2200TOOL\r\n:Version 1.25.5\r\n:Created Wednesday, January 01, 2025  at "
    "09:05:07\r\n";

TEST_F(CloneFileTest, WriterGivesHeaderAndBodyInRowOrderDepthFirst) {
    Setting& alpha = Add(1, "Alpha");
    Setting& rev = Add(2, "Rev");
    rev.set_compare_only(true);
    Setting& mode = Add(3, "Mode");
    Setting& child_a = Add(4, "Child A");
    Setting& child_b = Add(5, "Child B");
    mode.AddChild(&child_a, 1);
    mode.AddChild(&child_b, 2);
    Setting& missing = Add(6, "Missing");
    Setting& alpha_again = Add(7, "Alpha");
    Setting& beta = Add(8, "Beta");
    Setting& beta_again = Add(9, "Beta");
    Datum heading("Heading");
    Setting& deep = Add(10,
                        "Deep \xB0"
                        "F",
                        0, g.makers->VmTempCByte);
    heading.AddChildAlways(&deep);
    heading.AddChildAlways(&missing);  // met twice, one setting without a value
    for (Datum* d : std::initializer_list<Datum*>{&alpha, &rev, &mode, &missing, &alpha_again,
                                                  &beta, &beta_again, &heading}) {
        list.AddItem(d);
    }
    Report(alpha, "5");
    Report(rev, "3");
    Report(mode, "1");
    Report(child_a, "7");
    Report(child_b, "8");
    Report(alpha_again, "5");
    Report(beta, "1");
    Report(beta_again, "2");
    deep.SetValueBuffer(std::vector<std::uint8_t>{60});

    const std::string path = dir / "order.qcf";
    ASSERT_TRUE(list.WriteCloneFile(path));
    EXPECT_EQ(qx::kit::ReadFile(path), std::string(kHeader) + ":SKIP Windows-1252 \xB0\r\n" +
                                           ":SET Alpha=5\r\n"
                                           ":COMPARE Rev=3\r\n"
                                           ":SET Mode=1\r\n"
                                           ":SET Child A=7\r\n"
                                           ":SET Missing=N/D\r\n"
                                           ":SET Beta=1\r\n"
                                           ":SET Deep \xB0"
                                           "F=20 \xB0"
                                           "C\r\n");
    EXPECT_THAT(TakeLog(),
                ElementsAre("Note: Missing = N/D", "WARNING  Conflict in values for Beta",
                            "WARNING  The clone file is incomplete: 1 setting(s) had no value "
                            "from the module.",
                            "CloneFile Saved: " + path));
}

TEST_F(CloneFileTest, SavingLeavesTheTargetAloneUntilTheValuesSettle) {
    Setting& alpha = Add(1, "Alpha");
    list.AddItem(&alpha);
    Report(alpha, "5");
    const std::string target = dir.Write("coach.qcf", "OLD CLONE\r\n");
    windows.files.push_back(target);
    list.OnSaveRequested();
    ASSERT_EQ(windows.requests.size(), 1u);
    EXPECT_EQ(windows.requests[0].defaultExtension, "qcf");
    EXPECT_EQ(windows.requests[0].filter, "QCF Files (*.qcf)|*.qcf||");
    EXPECT_TRUE(windows.requests[0].promptOverwrite);
    // An open dialog would hand over an existing file without asking.
    EXPECT_EQ(windows.requests[0].mode, qx::platform::FileRequest::Mode::Save);
    EXPECT_TRUE(SaveWaits());
    EXPECT_EQ(qx::kit::ReadFile(target), "OLD CLONE\r\n") << "choosing the file does not empty it";

    Activity(1, 1);  // a setting still changing
    list.RefreshAll();
    Quiet();  // nothing arriving
    list.RefreshAll();
    EXPECT_EQ(qx::kit::ReadFile(target), "OLD CLONE\r\n");
    EXPECT_TRUE(SaveWaits());

    Settled();
    list.RefreshAll();
    EXPECT_FALSE(SaveWaits());
    EXPECT_EQ(qx::kit::ReadFile(target),
              std::string(kHeader) + ":SKIP Windows-1252 \xB0\r\n:SET Alpha=5\r\n");
    EXPECT_THAT(dir.Names(), ElementsAre("coach.qcf")) << "no temporary file is left";
    EXPECT_THAT(TakeLog(), ElementsAre("Save Requested",
                                       "Waiting for the module's values to settle before saving "
                                       ". . . (Stop Cloning cancels the save)",
                                       "CloneFile Saved: " + target));
}

// The framework's own save waits for settled values as long as Quexkit2's
// does, and no longer: a healthy module is saved at once, one whose values
// keep changing is saved at the bound with a line that says so, a silent
// one gets no file, and Stop Cloning ends the wait.
TEST_F(CloneFileTest, TheSaveWaitsForSettledValuesAtMostItsBound) {
    Setting& alpha = Add(1, "Alpha");
    list.AddItem(&alpha);
    struct Case {
        const char* name;
        int updates, changes;  // the module's activity at each step
        int cancel_at_ms;      // Stop Cloning then; -1 never
        int done_ms;           // when the request ends
        bool written;
        std::string line;  // the log's last line
    };
    const std::string out = dir / "coach.qcf";
    const Case cases[] = {
        {"healthy", 1, 0, -1, 0, true, "CloneFile Saved: " + out},
        {"values keep changing", 1, 1, -1, 20000, true, "CloneFile Saved: " + out},
        {"silent", 0, 0, -1, 20000, false,
         "WARNING  " + out + " was not saved: nothing came from the module."},
        {"cancelled midway", 0, 0, 5000, 5000, false, "Save cancelled: " + out + " was not saved."},
    };
    for (const Case& c : cases) {
        qx::kit::WriteFile(out, "OLD CLONE\r\n");
        Report(alpha, "5");
        windows.files.push_back(out);
        list.OnSaveRequested();
        TakeLog();
        int ms = 0;
        for (; ms <= 30000 && SaveWaits(); ms += 100) {
            if (ms == c.cancel_at_ms) {
                list.AbandonCloning();
                break;
            }
            Activity(c.updates, c.changes);
            list.RefreshAll();
            if (!SaveWaits()) {
                break;
            }
            clock.AdvanceMs(100);
        }
        const auto log = TakeLog();
        EXPECT_EQ(ms, c.done_ms) << c.name;
        EXPECT_EQ(qx::kit::ReadFile(out) != "OLD CLONE\r\n", c.written) << c.name;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.back(), c.line) << c.name;
        const bool said_late =
            std::find(log.begin(), log.end(),
                      "WARNING  " + out +
                          " is saved after waiting 20 s for every setting's value to come and "
                          "settle: it holds what the module has sent.") != log.end();
        EXPECT_EQ(said_late, c.written && c.done_ms > 0) << c.name;
    }
}

// A program that writes its own kind of file waits as the QCF save does,
// and also for every setting to have a value, for at most its bound; then
// it writes what there is. A module that sent nothing since the request
// gets no file at all. A bound that runs out is said.
TEST_F(CloneFileTest, AProgramsOwnSaveWaitsForEveryValueWithinItsBound) {
    Setting& alpha = Add(1, "Alpha");
    Setting& beta = Add(2, "Beta");
    list.AddItem(&alpha);
    list.AddItem(&beta);
    struct Case {
        const char* name;
        bool beta_valued;
        bool heard;
        const char* outcome;
        int from_ms, to_ms;  // when the outcome comes
    };
    const Case cases[] = {
        {"every value", true, true, "write", 0, 500},
        {"a value missing", false, true, "write", 20000, 20500},
        {"nothing heard", true, false, "nothing", 20000, 20500},
    };
    for (const Case& c : cases) {
        Report(alpha, "5");
        Report(beta, "6");
        if (!c.beta_valued) {
            beta.Invalidate();
        }
        std::vector<std::string> outcomes;
        windows.logs_shown = 0;
        list.RequestOwnSave(
            dir / "own.txt",
            {[&](const std::string& path) { outcomes.push_back("write " + path); },
             [&](const std::string& path) { outcomes.push_back("nothing " + path); }},
            20000);
        int ms = 0;
        for (; ms <= 30000 && outcomes.empty(); ms += 100) {
            if (c.heard) {
                Settled();
            } else {
                Quiet();
            }
            list.RefreshAll();
            clock.AdvanceMs(100);
        }
        EXPECT_THAT(outcomes, ElementsAre(c.outcome + (" " + dir / "own.txt"))) << c.name;
        EXPECT_GE(ms, c.from_ms) << c.name;
        EXPECT_LE(ms, c.to_ms) << c.name;
        EXPECT_FALSE(SaveWaits()) << c.name;
        std::vector<std::string> log = {"Save Requested"};
        if (c.from_ms > 0) {
            log.push_back(
                "Waiting for the module's values to settle before saving . . . (Stop Cloning "
                "cancels the save)");
        }
        if (c.from_ms > 0 && c.heard) {
            // The bound ran out: said, with what it waited for.
            log.push_back("WARNING  " + dir / "own.txt" +
                          " is saved after waiting 20 s for every setting's value to come and "
                          "settle: it holds what the module has sent.");
        }
        EXPECT_EQ(TakeLog(), log) << c.name;
        EXPECT_EQ(windows.logs_shown, c.from_ms > 0 ? 1 : 0) << "the log opens for the wait";
    }
}

// A clone file is written only once every setting it holds has a value
// the module sent: one lost on the way (a frame dropped) is waited for,
// within the save's bound, rather than written as "N/D". From 5 s into the
// wait the save sends again the scheduled frames that ask the target for a
// value it lacks (a request for its DGN, to the target or to every node,
// or a frame to the target on the DGN its answers come on) and nothing
// else: a command on the schedule, an ask of another node or one for values
// already heard keeps its own pace. A module that answers within 5 s gets
// no extra frame at all.
TEST_F(CloneFileTest, TheSaveWaitsForAValueLostOnTheWayAndAsksOnlyForIt) {
    SimulatedModule module{g};
    MessageSender scheduler;
    g.globals.message_sender = &scheduler;
    std::vector<std::unique_ptr<DatumSender>> senders;
    // The DGNs as they stand (a record DGN would follow the target).
    static const std::uint32_t kDgns[] = {0x0EA42, 0x0EAFF, 0x0EA43, 0x0EF42, 0x0EF43, 0x1FFD8};
    const auto schedule = [&](std::uint32_t dgn, std::vector<ByteRef> bytes) {
        senders.push_back(std::make_unique<DatumSender>(
            "", std::make_unique<PacketPlan>(std::ranges::find(kDgns, dgn), bytes), 0xFF));
        scheduler.Every200(senders.back().get());
    };
    schedule(0x0EA42, {Fixed(0xB7), Fixed(0xFF), Fixed(0x01)});  // the target, for 1FFB7
    schedule(0x0EAFF, {Fixed(0xB7), Fixed(0xFF), Fixed(0x01)});  // every node, for 1FFB7
    schedule(0x0EA42, {Fixed(0xB5), Fixed(0xFF), Fixed(0x01)});  // the target, for 1FFB5
    schedule(0x0EA43, {Fixed(0xB7), Fixed(0xFF), Fixed(0x01)});  // another node
    schedule(0x0EF42, {Fixed(0x01), Fixed(0x02)});               // the target's own exchange
    schedule(0x0EF43, {Fixed(0x01), Fixed(0x02)});               // another node's
    schedule(0x1FFD8, {Fixed(0x00)});                            // a command to every node
    Setting& alpha = Add(1, "Alpha");
    Setting& beta = Add(2, "Beta");
    items.push_back(std::make_unique<Setting>(g.target_record, 3, "Gamma", g.makers->VmDecByte,
                                              &sent, 0x0EFF9));  // answers on 0EF to the tool
    Setting& gamma = *items.back();
    for (Setting* s : {&alpha, &beta, &gamma}) {
        list.AddItem(s);
    }
    const std::string ask_b7 = "0EA42 B7 FF 01 FF FF FF FF FF";
    const std::string ask_all_b7 = "0EAFF B7 FF 01 FF FF FF FF FF";
    const std::string ask_ef = "0EF42 01 02 FF FF FF FF FF FF";
    struct Case {
        const char* name;
        std::vector<Setting*> lacking;
        int heard_ms;  // when the lacking values come
        std::vector<std::string> asked;
    } cases[] = {
        {"a healthy module, 3 s late", {&beta, &gamma}, 3000, {}},
        {"a status lost", {&beta}, 5500, {ask_b7, ask_all_b7}},
        {"an answer of the exchange lost", {&gamma}, 5500, {ask_ef}},
        {"both lost", {&beta, &gamma}, 5500, {ask_b7, ask_all_b7, ask_ef}},
        {"both lost, heard after two asks",
         {&beta, &gamma},
         6000,
         {ask_b7, ask_b7, ask_all_b7, ask_all_b7, ask_ef, ask_ef}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report(alpha, "5");
        Report(beta, "6");
        Report(gamma, "7");
        for (Setting* s : c.lacking) {
            s->Invalidate();
        }
        const std::string out = dir / (std::string(c.name) + ".qcf");
        windows.files.push_back(out);
        list.OnSaveRequested();
        module.Pump();
        module.heard.clear();
        for (int ms = 0; ms < c.heard_ms; ms += 500) {
            Settled();
            list.RefreshAll();
            module.Pump();
            clock.AdvanceMs(500);
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << "a value has not come yet";
        for (Setting* s : c.lacking) {
            Report(*s, s == &beta ? "6" : "7");
        }
        Settled();
        list.RefreshAll();
        module.Pump();
        std::vector<std::string> heard = module.heard;
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(heard, c.asked);
        EXPECT_FALSE(SaveWaits());
        const std::string saved = qx::kit::ReadFile(out);
        EXPECT_TRUE(saved.ends_with(
            "\r\n:SKIP Windows-1252 \xB0\r\n:SET Alpha=5\r\n:SET Beta=6\r\n:SET Gamma=7\r\n"))
            << saved;
    }
    g.globals.message_sender = nullptr;
}

TEST_F(CloneFileTest, SavePathsAndWriteFailures) {
    Setting& alpha = Add(1, "Alpha");
    list.AddItem(&alpha);
    Report(alpha, "5");
    struct Case {
        std::string path;
        bool written;
        std::string log;
    };
    const Case cases[] = {
        {dir / "UPPER.QCF", true, "CloneFile Saved: " + dir / "UPPER.QCF"},
        {dir / "notes.txt", false,
         "Error: " + dir / "notes.txt" + " is not a clone file (.qcf); nothing was saved."},
        {dir / "gone/x.qcf", false,
         "Error: The clone file " + dir / "gone/x.qcf" +
             " was not saved: No such file or directory."},
    };
    for (const Case& c : cases) {
        windows.files.push_back(c.path);
        list.OnSaveRequested();
        Settled();
        list.RefreshAll();
        EXPECT_FALSE(SaveWaits()) << c.path << ": never retried";
        EXPECT_EQ(std::filesystem::exists(c.path), c.written) << c.path;
        EXPECT_THAT(TakeLog(), ElementsAre("Save Requested", c.log));
    }
    EXPECT_THAT(dir.Names(), ElementsAre("UPPER.QCF"));

    windows.files.push_back(std::nullopt);
    list.OnSaveRequested();
    EXPECT_FALSE(SaveWaits()) << "a cancelled dialog changes nothing";
}

TEST_F(CloneFileTest, ReaderGrammar) {
    Setting& alpha = Add(1, "Alpha");
    Setting& beta = Add(2, "Beta");
    Setting& gamma = Add(3, "Gamma");
    Setting& eps = Add(4, "Eps");
    Setting& rev = Add(5, "Rev");
    rev.set_compare_only(true);
    Setting& later = Add(6, "Later", 1);
    Setting& nd = Add(7, "Nd");
    Setting& zeta = Add(8, "Zeta");
    Setting& temp = Add(9, "Temp", 0, g.makers->VmTempCByte);
    SetString36Char label_setter(nullptr);
    DatumString36Char label("Label", 0, 0, nullptr, &label_setter);
    for (Datum* d : std::initializer_list<Datum*>{&alpha, &beta, &gamma, &eps, &rev, &later, &nd,
                                                  &zeta, &temp, &label}) {
        list.AddItem(d);
    }
    list.AddNameAlias("Old Name", "Eps");
    list.AddNameAlias("Old Name", "Beta");  // the first alias of a name wins
    const std::string path = dir.Write("reader.QCF",
                                       ":Program KV2200TOOL\r\n"
                                       ":SET Alpha=5\r\n"
                                       ":SET Beta = 6\n"
                                       ":SET Gamma=300\r\n"
                                       ":SET Label=a=b\r\n"
                                       ":SET Delta\r\n"
                                       ":SET Alpha=9\r\n"
                                       ":SET Old Name=3\n"
                                       ":SET Rev=4\r\n"
                                       ":SET Later=7\r\n"
                                       ":SET Nd=N/D\r\n"
                                       ":set Zeta=1\r\n"
                                       ":COMPARE Zeta=2\r\n"
                                       ":SET Temp=25 \xC2\xB0"
                                       "C\r\n"
                                       ":SET Zeta=8\r\n");
    windows.files.push_back(path);
    list.StartClone(false);
    EXPECT_EQ(list.current_stage(), 1);
    EXPECT_TRUE(later.IsWritePending()) << "stage 1 first";
    // A value its setting cannot take is refused, named and not sent.
    list.LoadCloneStage(0);
    EXPECT_THAT(TakeLog(), ElementsAre("Unrecognized Value in Setting: Gamma=300"));

    struct Expect {
        Setting* item;
        const char* pending;  // nullptr: no write pending
    };
    const Expect expected[] = {{&alpha, "5"},
                               {&beta, nullptr},
                               {&gamma, nullptr},
                               {&eps, "3"},
                               {&rev, nullptr},
                               {&later, "7"},
                               {&nd, nullptr},
                               {&zeta, "8"},
                               {&temp,
                                "25 \xB0"
                                "C"}};
    for (const Expect& e : expected) {
        EXPECT_EQ(e.item->IsWritePending(), e.pending != nullptr) << e.item->GetTitle();
        if (e.pending != nullptr) {
            EXPECT_EQ(e.item->FormatPendingValue(), e.pending) << e.item->GetTitle();
        }
    }
    EXPECT_EQ(label.FormatPendingValue(), "a=b") << "the value is all after the first =";
    list.LoadCloneStage(0);
    EXPECT_THAT(TakeLog(), ElementsAre())
        << "a refused line is said once, however often its stage is read";
    list.AbandonCloning();
    const auto log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Invalid Setting: Delta"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Skipped Clone File Line 12: :set Zeta=1"),
              log.end());
}

// The program's own Windows-1252 bytes "A\xE9\xB0\xB5" happen to be valid
// UTF-8 (U+9C35): under its own header the file is read as it was written.
TEST_F(CloneFileTest, TheProgramsOwnFileIsReadAsItWasWritten) {
    SetString36Char label_setter(nullptr);
    DatumString36Char label("Label", 0, 0, nullptr, &label_setter);
    list.AddItem(&label);
    const struct {
        const char* what;
        std::string header;
        const char* pending;
        std::vector<std::string> log;
    } cases[] = {
        {"no header: valid UTF-8 is UTF-8",
         "",
         nullptr,
         {"Skipped Clone File Line 1: :SET Label=A? (line 1 holds the character U+9C35, which "
          "this program cannot hold)"}},
        {"its own header", ":Program KV2200TOOL\r\n", "A\xE9\xB0\xB5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        windows.files.push_back(dir.Write("own.qcf", c.header + ":SET Label=A\xE9\xB0\xB5\r\n"));
        list.StartClone(false);
        list.LoadCloneStage(0);
        ASSERT_EQ(label.IsWritePending(), c.pending != nullptr);
        if (c.pending != nullptr) {
            EXPECT_EQ(label.FormatPendingValue(), c.pending);
        }
        list.AbandonCloning();
        std::vector<std::string> skipped;
        for (const std::string& line : TakeLog()) {
            if (line.starts_with("Skipped")) {
                skipped.push_back(line);
            }
        }
        EXPECT_EQ(skipped, c.log);
    }
}

TEST_F(CloneFileTest, HeaderCheck) {
    struct Case {
        std::string file;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {std::string(kHeader),
         {"The clone file was made by this program.",
          "The clone file was made by this version of the program.",
          ":Created Wednesday, January 01, 2025  at 09:05:07", ""}},
        {":Program QUEXKIT2\n:Version 1.25.5\n",
         {"Error:  The clone file was not made by this program.", ""}},
        {":Program KV2200TOOL\n:Version 1.24.0\n:Prog\n",
         {"The clone file was made by this program.",
          "WARNING: The clone file was made by a different version of this program.",
          "From File: :Version 1.24.0", "This Program: :Version 1.25.5",
          "There may be settings missed as a result.", ""}},
        // Quexkit2's files have no header: no program is doubted.
        {":SET Alpha=1\n", {""}},
    };
    // Checked as a clone loads the file (one this list can take nothing
    // from, so that the clone ends at once).
    for (const Case& c : cases) {
        list.StartClone(dir.Write("header.qcf", c.file), true);
        const std::vector<std::string> log = TakeLog();
        ASSERT_GE(log.size(), c.log.size()) << c.file;
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + c.log.size()), c.log)
            << c.file;
        EXPECT_EQ(log.back(), "Done: FAIL\n\n") << c.file;
    }
}

TEST_F(CloneFileTest, CloneStampNamesTheCoach) {
    Setting& alpha = Add(1, "Alpha");
    list.AddItem(&alpha);
    SetString36Char name_setter(nullptr);
    DatumString36Char name("Clone File Name", 0, 0, nullptr, &name_setter);
    SetString36Char date_setter(nullptr);
    DatumString36Char date("Clone Date", 0, 0, nullptr, &date_setter);
    list.SetCloneNameItem(&name);
    list.SetCloneDateItem(&date);
    struct Case {
        std::string file;
        std::string stamped;
    };
    const Case cases[] = {
        {"KV2200_Coach One.qcf", "Coach One"},
        {"KV22.qcf", ""},
        {std::string(40, 'n') + ".qcf", std::string(34, 'n')},
        {"plain.qcf", "plain"},
        // File names are UTF-8, the module's texts Windows-1252: converted
        // before the cut, so no character is split; unmappable ones are '?'.
        {"KV2200_C\xC3\xB4te d'Azur.qcf", "C\xF4te d'Azur"},
        {"KV2200_Z\xC3\xBCrich \xE6\x9D\xB1.qcf", "Z\xFCrich ?"},
        {std::string(33, 'n') + "\xC3\xA9x.qcf", std::string(33, 'n') + "\xE9"},
    };
    // The file was written on 14 December 2024 at 16:30 UTC; it is loaded
    // on 1 January 2025 at 09:05, and the module stamped with that.
    const auto written =
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(1734193800));
    for (const Case& c : cases) {
        const std::string path = dir.Write(c.file, ":SET Alpha=1\r\n");
        std::filesystem::last_write_time(path, written);
        windows.files.push_back(path);
        list.StartClone(false);
        EXPECT_FALSE(name.IsWritePending()) << "no stamp before the module holds the file";
        // The module takes the file's one setting: the stamp follows.
        g.master.DeliverFrame(FrameRecord(CookedRecord(0x1FFB7, 0x42, {1, 1})));
        TakeLog();
        list.RefreshAll();
        EXPECT_EQ(name.FormatPendingValue(), c.stamped) << c.file;
        EXPECT_EQ(date.FormatPendingValue(), "01/01/25");
        const auto log = TakeLog();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[log.size() - 3], "Clone File Name Saved as \"" + c.stamped + "\"");
        EXPECT_EQ(log[log.size() - 2], "Clone File Saved on 12/14/24 16:30 (the file's date)");
        EXPECT_EQ(log.back(), "Clone Date Stamped as 01/01/25 09:05 (the time of this load)");
        list.AbandonCloning();
        // The stamp items are no rows of this list: their writes are
        // dropped here.
        name.ClearPending();
        date.ClearPending();
        TakeLog();
    }
}

TEST_F(CloneFileTest, UnreadableCloneFileIsAnErrorWithoutStamp) {
    Setting& alpha = Add(1, "Alpha");
    list.AddItem(&alpha);
    SetString36Char name_setter(nullptr);
    DatumString36Char name("Clone File Name", 0, 0, nullptr, &name_setter);
    list.SetCloneNameItem(&name);
    const std::string wrong = dir.Write("settings.txt", ":SET Alpha=1\r\n");
    const std::string accented = dir / "abs\xC3\xA9nt.qcf";
    for (const std::string& path : {dir / "absent.qcf", wrong, accented}) {
        windows.files.push_back(path);
        list.StartClone(true);
        EXPECT_EQ(list.current_stage(), -1);
        EXPECT_FALSE(name.IsWritePending());
        EXPECT_FALSE(alpha.IsWritePending());
        const auto log = TakeLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].rfind("Error: ", 0), 0u) << log[0];
        EXPECT_EQ(log[1], "Done: FAIL\n\n");
        if (path == accented) {
            EXPECT_EQ(log[0], "Error: The clone file " + dir / "abs\xE9nt.qcf" +
                                  " was not read: it cannot be opened (No such file or "
                                  "directory). Nothing was read.")
                << "the log's texts are Windows-1252";
        }
    }
    EXPECT_EQ(windows.clears, 0);
}

TEST_F(CloneFileTest, AValueWithALineBreakCannotAddALine) {
    Setting& alpha = Add(1, "Alpha");
    SetString36Char setter(nullptr);
    DatumString36Char text("Coach", 0, 0, nullptr, &setter);
    text.SetTitle("Coach", true);
    text.SetEditable(true);
    const std::string hostile = "A\r\n:SET Alpha=9\tB\x7F";
    std::vector<std::uint8_t> bytes(hostile.begin(), hostile.end());
    bytes.resize(37, 0);
    text.SetValueBuffer(bytes);
    list.AddItem(&alpha);
    list.AddItem(&text);
    Report(alpha, "5");
    const std::string path = dir / "hostile.qcf";
    ASSERT_TRUE(list.WriteCloneFile(path, false));
    EXPECT_EQ(qx::kit::ReadFile(path),
              ":SKIP Windows-1252 \xB0\r\n:SET Alpha=5\r\n:SET Coach=A??:SET Alpha=9?B\x7F\r\n");
}

// A program's own file reads back byte for byte, whatever bytes its texts
// hold (even ones that happen to form UTF-8, like "xÃ©x"), and so do the
// copies an editor makes of it: saved as UTF-8, with or without a mark, or
// with a blank left at the end of every line, which a header, a list entry
// and a number never mind while a text keeps it as the file holds it.
TEST_F(CloneFileTest, OwnFilesReadBackByteForByteAndSoDoEditorsCopies) {
    SetString36Char setter(nullptr);
    DatumString36Char label("Label", 0, 0, nullptr, &setter);
    label.SetTitle("Label", true);
    label.SetEditable(true);
    Setting& temp = Add(1, "Temp", 0, g.makers->VmTempCByte);
    list.AddItem(&label);
    list.AddItem(&temp);
    std::vector<std::string> texts = {"x\xC3\xA9x",
                                      "\xC2\xB0"
                                      "F",
                                      " ends in blanks  "};
    for (int first = 0x20; first <= 0xFF; first += 32) {
        std::string chunk;
        for (int b = first; b < first + 32 && b <= 0xFF; ++b) {
            chunk += static_cast<char>(b);
        }
        texts.push_back(chunk);
    }
    struct Copy {
        const char* name;
        std::string (*of)(const std::string& saved);
        bool text_gains_blank;
    };
    const Copy copies[] = {
        {"as saved", [](const std::string& saved) { return saved; }, false},
        {"editor's UTF-8", [](const std::string& saved) { return platform::Cp1252ToUtf8(saved); },
         false},
        {"editor's UTF-8 with a mark",
         [](const std::string& saved) { return "\xEF\xBB\xBF" + platform::Cp1252ToUtf8(saved); },
         false},
        {"a blank at every line end",
         [](const std::string& saved) {
             std::string out;
             for (const std::string& line : platform::SplitLines(saved)) {
                 out += line + " \r\n";
             }
             return out;
         },
         true},
    };
    const std::string path = dir / "own.qcf";
    for (const std::string& text : texts) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.resize(37, 0);
        label.SetValueBuffer(bytes);
        temp.SetValueBuffer(std::vector<std::uint8_t>{60});
        ASSERT_TRUE(list.WriteCloneFile(path));
        const std::string saved = qx::kit::ReadFile(path);
        for (const Copy& copy : copies) {
            qx::kit::WriteFile(path, copy.of(saved));
            label.SetValueBuffer(std::vector<std::uint8_t>(37, 'y'));
            temp.SetValueBuffer(std::vector<std::uint8_t>{50});
            windows.files.push_back(path);
            TakeLog();
            list.StartClone(true);
            const auto log = TakeLog();
            EXPECT_NE(std::find(log.begin(), log.end(), "The clone file was made by this program."),
                      log.end())
                << copy.name << ::testing::PrintToString(log);
            EXPECT_EQ(label.FormatPendingValue(), text + (copy.text_gains_blank ? " " : ""))
                << copy.name << " " << ::testing::PrintToString(log);
            EXPECT_EQ(temp.FormatPendingValue(),
                      "20 \xB0"
                      "C")
                << copy.name;
            list.AbandonCloning();
            label.ClearPending();
        }
    }
}

// A title with "=" cannot stand before the "=" of a clone line: it is not
// saved, and says so. Loading names each line that sets nothing, and why,
// once however many stages read the file.
TEST_F(CloneFileTest, TitlesAFileCannotCarryAndLinesALoadSkipsAreNamed) {
    Setting& alpha = Add(1, "Alpha");
    Setting& later = Add(2, "Later", 1);
    Setting& equals = Add(3, "Fan=mode");
    Setting& quiet = Add(4, "Quiet");
    for (Setting* s : {&alpha, &later, &equals, &quiet}) {
        list.AddItem(s);
        Report(*s, "5");
    }
    const std::string saved = dir / "saved.qcf";
    ASSERT_TRUE(list.WriteCloneFile(saved, false));
    EXPECT_EQ(qx::kit::ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n:SET Alpha=5\r\n:SET Later=5\r\n:SET Quiet=5\r\n");
    EXPECT_THAT(TakeLog(), ElementsAre("Error: Fan=mode was not saved: its title holds \"=\".",
                                       "CloneFile Saved: " + saved));

    windows.files.push_back(dir.Write("skips.qcf",
                                      ":SET Alpha=6\r\n"
                                      ":SET Fan=mode=7\r\n"
                                      ":SET Alpha=8\r\n"
                                      ":SET Later=9\r\n"
                                      ":SET Quiet=N/D\r\n"
                                      ":SET Gone=1\r\n"));
    list.StartClone(false);
    list.LoadCloneStage(0);
    EXPECT_THAT(TakeLog(), ElementsAre())
        << "said once the clone ends, when no stage could use them";
    list.AbandonCloning();
    EXPECT_THAT(TakeLog(),
                ElementsAre("WARNING  Abandoning Cloning",
                            "Skipped Clone File Setting: Fan=mode=7 (no setting has this title)",
                            "Skipped Clone File Setting: Alpha=8 (an earlier line set it to 6, "
                            "which is the value loaded)",
                            "Skipped Clone File Setting: Quiet=N/D (the file holds no value)",
                            "Skipped Clone File Setting: Gone=1 (no setting has this title)",
                            "Abandoning setting of Alpha", "Abandoning setting of Later"));
    EXPECT_EQ(alpha.FormatPendingValue(), "6");
    EXPECT_EQ(later.FormatPendingValue(), "9");
    EXPECT_FALSE(equals.IsWritePending());
    EXPECT_FALSE(quiet.IsWritePending());
}

}  // namespace

}  // namespace qx::toolkit
