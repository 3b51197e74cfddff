// Loading by stages into a simulated module that confirms what it applies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "clone_fixture.h"
#include "toolkit/values/selection_value_makers.h"

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

struct StageTest : CloneTest {
    StageTest() {
        list.SetProgram("KV2200TOOL", "1.25.5");
        list.SetBusyControl(1019);
        list.SetRebootDevice(&g.target_record);
        top = &Add(1, "Top", 2);
        middle = &Add(2, "Middle", 1);
        bottom = &Add(3, "Bottom", 0);
        for (Setting* s : {top, middle, bottom}) {
            list.AddItem(s);
        }
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.Report();
        path = dir.Write("coach.qcf", ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n");
        windows.files.push_back(path);
    }

    // One 500 ms refresh with the timer's requests and the module's answers.
    // `after_refresh` acts between the refresh and the timer's requests.
    void Cycle(const std::function<void()>& after_refresh = {}) {
        list.RefreshAll();
        if (after_refresh) {
            after_refresh();
        }
        for (int i = 0; i < 10; ++i) {
            list.RequestNext();
        }
        module.Pump();
        module.Report();
        g.master.PollAges();
        clock.AdvanceMs(500);
    }
    bool LogHas(const std::string& line) {
        const auto& log = g.Logged();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Loads `body` as the file `name` and cycles until the clone's verdict.
    bool CloneToVerdict(const std::string& name, const std::string& body) {
        g.log.lines.clear();
        windows.files.push_back(dir.Write(name, body));
        list.StartClone(false);
        return CycleUntil([&] { return !Verdict().empty(); });
    }
    // The verdict line logged, if any.
    std::string Verdict() {
        for (const std::string& line : g.Logged()) {
            if (line.starts_with("Done: ")) {
                return line;
            }
        }
        return {};
    }
    // Cycles until `done` holds, at most `bound` times.
    template <typename Done>
    bool CycleUntil(Done done, int bound = 100) {
        for (int i = 0; i < bound && !done(); ++i) {
            Cycle();
        }
        return done();
    }

    SimulatedModule module{g};
    ItemList list{ItemList::Form::kReport, windows.All()};
    TempDir dir;
    Setting* top;
    Setting* middle;
    Setting* bottom;
    std::string path;
};

TEST_F(StageTest, StagesRunFromTheHighestWithRebootsBetweenAndACompareAtTheEnd) {
    list.StartClone(true);
    EXPECT_EQ(list.current_stage(), 2);
    EXPECT_TRUE(windows.enabled[1019]);
    EXPECT_EQ(windows.clears, 0) << "the clear is posted in order with the log";
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: PASS\n\n"); }));
    EXPECT_EQ(windows.clears, 1);
    EXPECT_THAT(module.events,
                ElementsAre("set 1=1", "reboot", "set 2=2", "reboot", "set 3=3", "reboot"));
    EXPECT_FALSE(windows.enabled[1019]);
    EXPECT_EQ(list.current_stage(), -1);
    EXPECT_FALSE(windows.stuck.created);

    auto log = g.Logged();
    const auto from = std::find(log.begin(), log.end(), "Stage 2 Complete");
    ASSERT_NE(from, log.end());
    EXPECT_EQ(
        std::vector<std::string>(from, from + 6),
        (std::vector<std::string>{"Stage 2 Complete", "Stage 1 Complete", "\n",
                                  "Cloning Complete\n\n", "Compare Requested", "Comparing..."}));
    EXPECT_EQ(log.back(), "Done: PASS\n\n");
}

// The header is read once the file's lines have been checked: it names
// the program and version that made the file; a file without one (as
// Quexkit2 writes them) draws no doubt about its program.
TEST_F(StageTest, ACloneReadsTheHeaderOfItsFile) {
    struct Case {
        const char* header;
        std::vector<std::string> said;
    } cases[] = {
        {":Program KV2200TOOL\r\n:Version 1.25.5\r\n",
         {"The clone file was made by this program.",
          "The clone file was made by this version of the program."}},
        {"", {}},
    };
    windows.files.clear();
    for (const Case& c : cases) {
        windows.files.push_back(dir.Write("headed.qcf", std::string(c.header) + ":SET Top=1\r\n"));
        g.log.lines.clear();
        list.StartClone(true);
        const auto log = g.Logged();
        for (const std::string& line : c.said) {
            EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line << c.header;
        }
        // Nothing else speaks of the program that made the file.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find("program") != std::string::npos;
                                }),
                  static_cast<long>(c.said.size()))
            << c.header;
        list.AbandonCloning();
    }
}

// A setting the module refuses is named once, sent no more, and the clone
// goes on to its end, where it fails: no stuck dialog, no endless resend.
TEST_F(StageTest, ARefusedWriteIsSettledAndFailsTheClone) {
    module.refused = {2};
    list.StartClone(true);
    ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }));
    EXPECT_TRUE(LogHas("Done: FAIL\n\n"));
    const auto log = g.Logged();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "WARNING  Middle: the module refused 2 (negative acknowledgement, code "
                         "1); not sent again."),
              1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("Middle=2") != std::string::npos;
                            }),
              0)
        << "named once, by the refusal";
    EXPECT_EQ(
        std::count_if(module.heard.begin(), module.heard.end(),
                      [](const std::string& frame) { return frame.starts_with("1FFB6 02 02"); }),
        1);
    EXPECT_EQ(windows.stuck.created, 0);
    EXPECT_EQ(module.values[3], 3) << "the stages below still load";
    EXPECT_EQ(list.current_stage(), -1);
}

// Every program sends from the hub's address: while the clone writes its
// settings, another program's write on the same DGN to the same module is
// refused. The hub's word keeps that refusal off the clone's settings.
TEST_F(StageTest, AnotherProgramsRefusalIsNotTheClones) {
    using rvc::RefusalOwner;
    struct Case {
        const char* what;
        std::optional<RefusalOwner> foreign;  // the hub's word on the other's refusals
        std::set<std::uint8_t> refused;       // the clone's own settings refused
        const char* verdict;
    };
    const Case cases[] = {
        {"another program's alone", RefusalOwner::kOthers, {}, "Done: PASS\n\n"},
        {"the clone's or another's, the clone's taken",
         RefusalOwner::kShared,
         {},
         "Done: PASS\n\n"},
        {"another program's, and the module refuses Middle too",
         RefusalOwner::kOthers,
         {2},
         "Done: FAIL\n\n"},
    };
    const std::string middle_refused =
        "WARNING  Middle: the module refused 2 (negative acknowledgement, code 1); not sent again.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.Report();
        module.refused = c.refused;
        module.foreign_refusals = true;
        module.foreign_word = c.foreign;
        module.own_word = RefusalOwner::kOwn;
        module.slow_report = true;
        ASSERT_TRUE(
            CloneToVerdict("coach.qcf", ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n"));
        EXPECT_EQ(Verdict(), c.verdict);
        const auto log = g.Logged();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find("refused") != std::string::npos;
                                }),
                  c.refused.empty() ? 0 : 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), middle_refused), c.refused.empty() ? 0 : 1);
        EXPECT_EQ(windows.stuck.created, 0);
    }
}

TEST_F(StageTest, RebootBehaviourChoosesTheReboots) {
    struct Case {
        std::uint8_t behaviour;
        int reboots;
    };
    windows.files.clear();
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 1}}) {
        module.events.clear();
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.Report();
        list.SetRebootBehavior(c.behaviour);
        windows.files.push_back(path);
        list.StartClone(false);
        ASSERT_TRUE(CycleUntil([&] { return list.current_stage() == -1; }));
        module.Pump();
        EXPECT_EQ(std::count(module.events.begin(), module.events.end(), "reboot"), c.reboots)
            << int(c.behaviour);
    }
    list.SetRebootDevice(&g.broadcast_record);
    list.SetRebootBehavior(3);
    module.events.clear();
    module.values = {{1, 0}, {2, 0}, {3, 0}};
    module.Report();
    windows.files.push_back(path);
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return list.current_stage() == -1; }));
    EXPECT_THAT(module.events, ElementsAre("set 1=1", "set 2=2", "set 3=3"))
        << "the broadcast record is never rebooted";
}

TEST_F(StageTest, StuckStageOffersRebootBypassAndAbort) {
    module.ignored = {2};
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return windows.stuck.alive; }));
    EXPECT_EQ(list.current_stage(), 1);
    EXPECT_EQ(windows.stuck.text, "Cloning is stuck");
    EXPECT_THAT(windows.stuck.items, ElementsAre("Middle"));

    module.events.clear();
    windows.stuck.pressed.reboot = true;
    Cycle();
    EXPECT_THAT(module.events, ElementsAre("reboot"));
    EXPECT_TRUE(windows.stuck.alive) << "the dialog never closes itself";

    // A list with no single device to reboot (Quexkit2's) sends nothing,
    // and the click says so.
    list.SetRebootDevice(&g.broadcast_record);
    TakeLog();
    windows.stuck.pressed.reboot = true;
    Cycle();
    module.Pump();
    EXPECT_THAT(module.events, ElementsAre("reboot"));
    EXPECT_TRUE(
        LogHas("Reboot Target: nothing was sent: no single target device is set to reboot."));
    list.SetRebootDevice(&g.target_record);

    g.Logged();
    g.log.lines.clear();
    windows.stuck.pressed.bypass = true;
    Cycle();
    EXPECT_EQ(list.current_stage(), 0);
    EXPECT_THAT(g.Logged(),
                ElementsAre("Abandoning setting of Middle", "Stage 1 Bypassed", "  Middle"));
    EXPECT_FALSE(middle->IsWritePending());
    Cycle();
    EXPECT_TRUE(bottom->IsWritePending()) << "stage 0 is read once the rebooted module is back";

    ASSERT_TRUE(CycleUntil([&] { return list.current_stage() == -1; }));
    EXPECT_FALSE(windows.stuck.alive) << "gone once no write is pending";
    EXPECT_EQ(windows.stuck.created, 1);
    EXPECT_THAT(module.events, ElementsAre("reboot", "set 3=3", "reboot"))
        << "the button's reboot, the one after the bypassed stage, the last";
}

TEST_F(StageTest, BypassOfTheLastStageEndsWithACompare) {
    module.ignored = {3};
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return windows.stuck.alive; }));
    EXPECT_EQ(list.current_stage(), 0);
    g.Logged();
    g.log.lines.clear();
    windows.stuck.pressed.bypass = true;
    Cycle();
    EXPECT_EQ(list.current_stage(), -1);
    const auto log = g.Logged();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"Abandoning setting of Bottom", "Final Stage Bypassed",
                                        "  Bottom", "Compare Requested"}));
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: FAIL\n\n"); }))
        << "the module still holds the other value";
    EXPECT_TRUE(LogHas("!!! Mismatch Bottom=3 [0]"));
}

TEST_F(StageTest, AbortDropsEveryPendingWrite) {
    module.ignored = {1};
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return windows.stuck.alive; }));
    g.Logged();
    g.log.lines.clear();
    windows.stuck.pressed.abort = true;
    Cycle();
    EXPECT_EQ(list.current_stage(), -1);
    // Everything of the file the module does not hold is named: the write
    // dropped, and the stages never sent.
    EXPECT_THAT(g.Logged(),
                ElementsAre("WARNING  Abandoning Cloning", "Not cloned (cloning stopped): Bottom=3",
                            "Not cloned (cloning stopped): Middle=2", "Abandoning setting of Top"));
    EXPECT_EQ(g.master.pending_writes(), 0);
    Cycle();
    EXPECT_FALSE(windows.stuck.alive);
    EXPECT_EQ(list.GetCompareRequest(), 0) << "an aborted clone is not compared";
    EXPECT_FALSE(windows.enabled[1019]);

    // Stop Cloning while nothing runs only drops pending writes, quietly.
    g.log.lines.clear();
    list.AbandonCloning();
    EXPECT_TRUE(g.Logged().empty());
}

// Stopped while the module is still away after the clone's reboot: only
// what it was not last seen to hold is named, not the settings it held
// before the clone nor the one it took.
TEST_F(StageTest, StopAfterARebootNamesOnlyWhatTheModuleDoesNotHold) {
    windows.files.clear();
    windows.files.push_back(
        dir.Write("stop.qcf", ":SET Bottom=3\r\n:SET Middle=0\r\n:SET Top=1\r\n"));
    list.StartClone(false);
    // Silent from the refresh that moves past stage 2 and reboots it.
    for (int i = 0; i < 100 && !module.silent; ++i) {
        Cycle([&] { module.silent = LogHas("Stage 2 Complete"); });
    }
    ASSERT_TRUE(module.silent) << ::testing::PrintToString(g.Logged());
    ASSERT_EQ(bottom->FormatValue(), "N/D") << "forgotten at the reboot";
    g.log.lines.clear();
    list.AbandonCloning();
    EXPECT_THAT(g.Logged(), ElementsAre("WARNING  Abandoning Cloning",
                                        "Not cloned (cloning stopped): Bottom=3"));
}

// A line is named only when no stage could use it, once, as the clone ends:
// a child that an earlier stage's parent turns on is cloned, not named; a
// value that is not one value sends nothing and is named once; the
// closing compare names none of them again.
TEST_F(StageTest, LinesNoStageCanUseAreNamedOnceAtTheEnd) {
    Setting& child = Add(4, "Child", 0);
    top->AddChild(&child, 1);
    module.values[4] = 0;
    module.Report();
    ASSERT_FALSE(top->HasSelectedChildren() && !top->GetSelectedChildren().empty());
    windows.files.clear();
    windows.files.push_back(dir.Write("coach.qcf",
                                      ":SET Bottom=12abc\r\n"
                                      ":SET Child=4\r\n"
                                      ":SET Middle=2\r\n"
                                      ":SET Top=1\r\n"
                                      ":SET Nowhere=1\r\n"
                                      ":set Middle=5\r\n"
                                      " :SET Middle=6\r\n"));
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }))
        << ::testing::PrintToString(g.Logged());
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 0}, {4, 4}}))
        << "the child is cloned; 12abc sends nothing, not 12";
    const auto log = g.Logged();
    auto count = [&](const std::string& part) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count("Child"), 0) << ::testing::PrintToString(log);
    const std::string named[] = {
        "Not cloned: Bottom=12abc (\"12abc\" is not one number: nothing was sent)",
        "Skipped Clone File Setting: Nowhere=1 (no setting has this title)",
        "Skipped Clone File Line 6: :set Middle=5", "Skipped Clone File Line 7:  :SET Middle=6"};
    for (const std::string& line : named) {
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    }
    EXPECT_EQ(count("Bottom=12abc"), 1) << "not named again by the compare";
    // Named once by the clone, and counted in the verdict, the last line.
    EXPECT_EQ(count("Nowhere"), 2) << "not named again by the compare";
    EXPECT_EQ(Verdict(), "Done: FAIL, 1 line skipped: Nowhere=1\n\n");
    const auto end = std::find(log.begin(), log.end(), "Cloning Complete\n\n");
    ASSERT_NE(end, log.end());
    EXPECT_EQ(*(end - 1), named[3]) << "said as the clone ends";
}

// Hand edits: a setting listed again with another value (the changed line
// appended), a title in another letter case, a file cut inside its last
// line are each named once and fail the clone; comments, a repeat of the
// same value and a hand-written file without a last line end load as meant.
TEST_F(StageTest, EveryLineOfAnEditedFileIsLoadedOrNamedAndFails) {
    windows.files.clear();
    const std::string own = std::string(clone_engine::kEncodingLine) + "\r\n";
    struct Case {
        const char* name;
        std::string body;
        const char* named;  // the line that names it; nullptr: it passes
        std::uint8_t bottom;
    };
    const Case cases[] = {
        {"a changed line appended",
         ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n:SET Bottom=5\r\n",
         "Skipped Clone File Setting: Bottom=5 (an earlier line set it to 3, which is the value "
         "loaded)",
         3},
        {"the same line twice", ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n:SET Bottom=3\r\n",
         nullptr, 3},
        {"the same value twice, once with blanks after it",
         ":SET Bottom=3   \r\n:SET Middle=2\r\n:SET Top=1\r\n:SET Bottom=3\r\n", nullptr, 3},
        {"a title in another case", ":SET bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n",
         "Skipped Clone File Setting: bottom=3 (no setting has this title; the setting Bottom is "
         "not loaded from it)",
         0},
        {"comments",
         "# coach 12\r\n:SET Bottom=3\r\n  # checked\r\n:SET Middle=2\r\n:SET Top=1\r\n", nullptr,
         3},
        {"own file cut in its last line", own + ":SET Middle=2\r\n:SET Top=1\r\n:SET Bottom=2",
         "Skipped Clone File Setting: Bottom=2 (the file ends inside this line: it is cut, and is "
         "not loaded)",
         0},
        {"hand-written without a last line end", ":SET Middle=2\r\n:SET Top=1\r\n:SET Bottom=3",
         nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        Cycle();
        ASSERT_TRUE(CloneToVerdict("edited.qcf", c.body)) << ::testing::PrintToString(g.Logged());
        const auto log = g.Logged();
        EXPECT_EQ(module.values,
                  (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, c.bottom}}));
        EXPECT_TRUE(LogHas(c.named ? "Done: FAIL\n\n" : "Done: PASS\n\n"))
            << ::testing::PrintToString(log);
        if (c.named != nullptr) {
            EXPECT_EQ(std::count(log.begin(), log.end(), c.named), 1)
                << ::testing::PrintToString(log);
        } else {
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& line) {
                                        // A repeat of the same value is only noted.
                                        return line.starts_with("Skipped") &&
                                               !line.ends_with("(an earlier line set it)");
                                    }),
                      0)
                << ::testing::PrintToString(log);
        }
    }
}

// Lines of a page each (an editor's slip) are named by their start: the
// log, which holds some 100,000 characters, keeps the clone's own lines.
TEST_F(StageTest, LongLinesAreNamedByTheirStart) {
    windows.files.clear();
    const std::string page(100000, 'x');
    ASSERT_TRUE(CloneToVerdict(
        "long.qcf",
        ":SET Bottom=3\r\n:set " + page + "\r\n:SET Middle=2\r\n" + ":SET Top=" + page + "\r\n"))
        << ::testing::PrintToString(g.Logged());
    const auto log = g.Logged();
    std::size_t total = 0;
    for (const std::string& line : log) {
        total += line.size();
    }
    EXPECT_LT(total, 20000u);
    std::vector<std::string> starts;  // what a failure shows of the log
    for (const std::string& line : log) {
        starts.push_back(line.substr(0, 80) +
                         (line.size() > 80 ? "..." + line.substr(line.size() - 40) : ""));
    }
    for (const char* named : {"Skipped Clone File Line 2: :set xxx", "Not cloned: Top=xxx"}) {
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [named](const std::string& line) {
                                    return line.starts_with(named) && line.ends_with("characters)");
                                }),
                  1)
            << named << ::testing::PrintToString(starts);
    }
    EXPECT_EQ(Verdict(), "Done: FAIL\n\n");
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 0}, {2, 2}, {3, 3}}));
}

// Every line of the file counts in the clone's verdict: a value its setting
// cannot take (a misspelt choice, a number out of range, one the field
// would round) is named once, sends nothing and fails it; blanks an editor
// left at the end of a line change nothing.
TEST_F(StageTest, ALineTheCloneRefusesFailsItsVerdict) {
    values::ValueMakerFlexSelection choices(8);
    choices.AddChoice("Disabled", 0);
    choices.AddChoice("Enabled", 1);
    choices.AddChoice("Auto ", 2);  // an entry that itself ends in a blank
    Setting& autofill = Add(4, "AutoFill", 0, &choices);
    list.AddItem(&autofill);
    windows.files.clear();
    struct Case {
        const char* name;
        const char* line;     // the file's line for Bottom or AutoFill
        const char* refusal;  // the line that names it; nullptr: it loads
        std::uint8_t bottom, autofill;
    };
    const Case cases[] = {
        {"misspelt choice", ":SET AutoFill=Enabld",
         "Unrecognized Value in Setting: AutoFill=Enabld", 0, 0},
        {"out of range", ":SET Bottom=300", "Unrecognized Value in Setting: Bottom=300", 0, 0},
        {"rounded", ":SET Bottom=3.5",
         "Not cloned: Bottom=3.5 (3.5 is not a value this setting holds: the nearest are 3 and 4; "
         "nothing was sent)",
         0, 0},
        {"blanks after a choice", ":SET AutoFill=Enabled  ", nullptr, 0, 1},
        {"blanks after a number", ":SET Bottom=3 ", nullptr, 3, 0},
        {"an entry ending in a blank", ":SET AutoFill=Auto ", nullptr, 0, 2},
    };
    for (const Case& c : cases) {
        module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
        Cycle();
        g.log.lines.clear();
        windows.files.push_back(dir.Write(
            "refused.qcf", std::string(":SET Middle=2\r\n:SET Top=1\r\n") + c.line + "\r\n"));
        list.StartClone(false);
        ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }))
            << c.name << ::testing::PrintToString(g.Logged());
        const auto log = g.Logged();
        EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{
                                     {1, 1}, {2, 2}, {3, c.bottom}, {4, c.autofill}}))
            << c.name;
        EXPECT_TRUE(LogHas(c.refusal ? "Done: FAIL\n\n" : "Done: PASS\n\n"))
            << c.name << ::testing::PrintToString(log);
        if (c.refusal != nullptr) {
            EXPECT_EQ(std::count(log.begin(), log.end(), c.refusal), 1)
                << c.name << ::testing::PrintToString(log);
        }
    }
}

// A stage that writes nothing restarts nothing, and a module left without
// a line of the file (out of range, or refused) is not stamped with its
// name: it would claim a clone it does not hold.
TEST_F(StageTest, NoRebootForNothingWrittenAndNoStampWithoutEveryLine) {
    Setting& name = Add(4, "Clone File Name", 0);
    name.SetEditable(false);
    list.AddItem(&name);
    list.SetCloneNameItem(&name);
    windows.files.clear();
    struct Case {
        const char* name;
        std::string body;
        std::set<std::uint8_t> refused;
        long reboots;
        bool stamped;
        const char* verdict;
    };
    const Case cases[] = {
        {"every value held already: only the stamp is written",
         ":SET Bottom=0\r\n:SET Middle=0\r\n:SET Top=0\r\n",
         {},
         1,
         true,
         "Done: PASS\n\n"},
        {"every line out of range",
         ":SET Bottom=300\r\n:SET Middle=300\r\n:SET Top=300\r\n",
         {},
         0,
         false,
         "Done: FAIL\n\n"},
        {"one setting refused",
         ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n",
         {2},
         3,
         false,
         "Done: FAIL\n\n"},
        // Each named and not sent: what it meant to set is not known, so the
        // module cannot be said to hold the file.
        {"a line without \"=\"",
         ":SET Bottom=0\r\n:SET Middle\r\n:SET Top=0\r\n",
         {},
         0,
         false,
         "Done: FAIL\n\n"},
        {"a line with a character the program cannot hold",
         ":SET Bottom=0\r\n:SET Middle=0\xE2\x84\xA6\r\n:SET Top=0\r\n",
         {},
         0,
         false,
         "Done: FAIL\n\n"},
        {"a byte-order mark in the middle of the file",
         ":SET Bottom=0\r\n\xEF\xBB\xBF:SET Middle=0\r\n:SET Top=0\r\n",
         {},
         0,
         false,
         "Done: FAIL\n\n"},
        // Another version's file holds titles this module lacks: the verdict
        // stands, and says so.
        {"a title no setting has",
         ":SET Bottom=0\r\n:SET Middle=0\r\n:SET Top=0\r\n:SET Bottum=3\r\n",
         {},
         1,
         true,
         "Done: PASS, 1 line skipped: Bottum=3\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
        module.refused = c.refused;
        Cycle();
        module.events.clear();
        ASSERT_TRUE(CloneToVerdict("42.qcf", c.body)) << ::testing::PrintToString(g.Logged());
        module.Pump();
        EXPECT_EQ(Verdict(), c.verdict) << ::testing::PrintToString(g.Logged());
        EXPECT_EQ(std::count(module.events.begin(), module.events.end(), "reboot"), c.reboots)
            << ::testing::PrintToString(module.events);
        EXPECT_EQ(module.values[4] == 42, c.stamped);
        EXPECT_EQ(LogHas("Clone File Name Saved as \"42\""), c.stamped);
    }
}

// The clone stamp names the file only once the module holds every setting
// of it: it goes out after the last stage is held, it is held like the
// settings (sent again after a reset), and a clone whose module does not
// hold it does not pass.
TEST_F(StageTest, TheStampFollowsTheFileAndTheVerdictWaitsForIt) {
    Setting& name = Add(4, "Clone File Name", 0);
    name.SetEditable(false);
    list.AddItem(&name);
    list.SetCloneNameItem(&name);
    list.SetRebootBehavior(0);
    windows.files.clear();
    struct Case {
        const char* name;
        bool reset_after_stage_2;  // the module forgets everything then
        bool ignores_stamp;        // it never takes the write (the stage is bypassed)
        const char* verdict;
    };
    const Case cases[] = {
        {"healthy", false, false, "Done: PASS\n\n"},
        {"reset after stage 2", true, false, "Done: PASS\n\n"},
        {"stamp never held", false, true, "Done: FAIL\n\n"},
    };
    for (const Case& c : cases) {
        module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
        module.ignored = c.ignores_stamp ? std::set<std::uint8_t>{4} : std::set<std::uint8_t>{};
        module.events.clear();
        Cycle();
        g.log.lines.clear();
        windows.files.push_back(
            dir.Write("42.qcf", ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n"));
        list.StartClone(false);
        bool reset = false;
        ASSERT_TRUE(CycleUntil(
            [&] {
                if (c.reset_after_stage_2 && !reset && LogHas("Stage 2 Complete")) {
                    module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
                    reset = true;
                }
                if (windows.stuck.alive) {
                    windows.stuck.pressed.bypass = true;
                }
                return !Verdict().empty();
            },
            200))
            << c.name << ::testing::PrintToString(g.Logged());
        EXPECT_TRUE(LogHas(c.verdict)) << c.name << ::testing::PrintToString(g.Logged());
        const auto stamp = std::find(module.events.begin(), module.events.end(), "set 4=42");
        if (c.ignores_stamp) {
            EXPECT_TRUE(LogHas("Clone stamp not held by the module: Clone File Name=42 [0]"))
                << c.name << ::testing::PrintToString(g.Logged());
            continue;
        }
        ASSERT_NE(stamp, module.events.end()) << c.name;
        EXPECT_EQ(*(stamp - 1), "set 3=3") << c.name << ": stamped after the last stage";
        EXPECT_EQ(module.values,
                  (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}, {4, 42}}))
            << c.name;
    }
}

// A compare of a module that sends nothing says so once; it calls no line
// of the file invalid, whatever the file holds.
TEST_F(StageTest, ACompareOfASilentModuleJudgesNoLine) {
    Setting& child = Add(4, "Child", 0);
    top->AddChild(&child, 1);
    module.silent = true;
    Quiet();
    windows.answer_ok = true;
    windows.files.push_back(dir.Write("own.qcf",
                                      ":SET Bottom=0\r\n:SET Child=4\r\n:SET Elsewhere=1\r\n"
                                      ":SET Middle=0\r\n:SET Top=1\r\n"));
    list.OnCompareRequested(true);
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: FAIL\n\n"); }, 80));
    const auto log = g.Logged();
    const auto stale =
        std::find(log.begin(), log.end(),
                  "No data is coming from the target: its values count as not available.");
    ASSERT_NE(stale, log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(*(stale + 1), "Done: FAIL\n\n") << ::testing::PrintToString(log);
}

// A file far larger than any clone file is refused with its size before a
// line of it is read; one full of lines no stage can use stops being read
// after a bounded number of them. Neither sends anything. A compare stops
// reading such a file too.
TEST_F(StageTest, AHugeOrForeignFileIsRefusedAtOnce) {
    const std::string huge = dir / "huge.qcf";
    {
        std::ofstream out(huge, std::ios::binary);
        const std::string line = ":SET Nothing Like It=1\r\n";
        for (std::size_t size = 0; size <= 1024 * 1024; size += line.size()) {
            out << line;
        }
    }
    std::string foreign = ":SET Top=1\r\n";
    for (int i = 0; i < 300; ++i) {
        foreign += "Line " + std::to_string(i) + " of something else\r\n";
    }
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {huge, "Error: The clone file " + huge + " is too large (" +
                   std::to_string(std::filesystem::file_size(huge)) +
                   " bytes; a clone file holds at most 1048576 bytes). Nothing was read."},
        {dir.Write("foreign.qcf", foreign),
         "Error: Stopped reading " + dir / "foreign.qcf" +
             " at line 202: more than 200 of its lines cannot be used, so it is no clone file of "
             "this program. Nothing was loaded."},
    };
    for (const Case& c : cases) {
        windows.files.clear();
        windows.files.push_back(c.path);
        TakeLog();
        list.StartClone(false);
        EXPECT_THAT(TakeLog(), ElementsAre(c.why, "Done: FAIL\n\n")) << c.path;
        EXPECT_EQ(list.current_stage(), -1);
        EXPECT_FALSE(top->IsWritePending());
    }

    // A compare of a file full of titles no item has stops reading as well.
    std::string unknown;
    for (int i = 0; i < 300; ++i) {
        unknown += ":SET Unknown " + std::to_string(i) + "=1\r\n";
    }
    windows.files.clear();
    windows.files.push_back(dir.Write("unknown.qcf", unknown));
    TakeLog();
    list.OnCompareRequested(true);
    ASSERT_TRUE(CycleUntil(
        [&] { return Verdict().starts_with("Done: FAIL, 200 lines skipped: Unknown 0=1; "); }));
    const auto log = g.Logged();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.starts_with("Invalid Clone File Setting: ");
                            }),
              200);
    EXPECT_TRUE(LogHas("Stopped reading " + dir / "unknown.qcf" +
                       ": more than 200 of its settings match no item, so it is no clone file of "
                       "this program."));
}

// Closing the window while a clone loads asks first (Cancel, the default,
// goes on cloning); a stop signal ends the clone at once and says on
// standard error which stage it stopped in.
TEST_F(StageTest, ClosingDuringACloneAsksFirstAndAStopSignalSaysWhereItStopped) {
    EXPECT_TRUE(list.MayClose("Caldrin")) << "nothing to ask without a clone";
    EXPECT_TRUE(windows.questions.empty());
    struct Case {
        const char* name;
        bool answer_ok;
        bool stopping;
        bool closes;
    };
    for (const Case c : {Case{"Cancel", false, false, false}, Case{"OK", true, false, true},
                         Case{"a stop signal", false, true, true}}) {
        windows.files.push_back(path);
        list.StartClone(false);
        ASSERT_EQ(list.current_stage(), 2) << c.name;
        windows.questions.clear();
        windows.answer_ok = c.answer_ok;
        g.globals.stopping.store(c.stopping);
        TakeLog();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(list.MayClose("Caldrin"), c.closes) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        g.globals.stopping.store(false);
        EXPECT_EQ(list.current_stage(), c.closes ? -1 : 2) << c.name;
        EXPECT_EQ(windows.questions.size(), c.stopping ? 0u : 1u) << c.name;
        EXPECT_EQ(said.empty(), !c.stopping) << c.name;
        if (c.stopping) {
            EXPECT_EQ(said, "Caldrin: stopped while cloning " + path +
                                ": stage 2 was loading, so the module holds only part of the "
                                "file's settings.\n");
            EXPECT_TRUE(
                LogHas("WARNING  Cloning stopped in stage 2: the program was asked to stop."));
        }
        EXPECT_EQ(LogHas("WARNING  Abandoning Cloning"), c.closes) << c.name;
        list.AbandonCloning();
    }
}

// A second format ("title value" lines, every stage the whole file) runs
// through the same stages, busy control and closing compare as QCF.
TEST_F(StageTest, AnotherFormatRunsThroughTheStagesAndTheClosingCompare) {
    struct Lines : CloneFormat {
        bool Reads(const std::string& p) const override { return p.ends_with(".txt"); }
        void LoadStage(const qx::platform::TextFile& file, int stage) override {
            stages.push_back(stage);
            std::istringstream in(Joined(file));
            std::string title, value;
            while (in >> title >> value) {
                for (Datum* item : items) {
                    if (item->GetTitle() == title) {
                        item->SetFromText(value);
                    }
                }
            }
        }
        void Compare(const qx::platform::TextFile& file, bool /*stale*/) override {
            std::istringstream in(Joined(file));
            std::string title, value;
            int matches = 0;
            while (in >> title >> value) {
                for (Datum* item : items) {
                    matches += item->GetTitle() == title && item->FormatValue() == value;
                }
            }
            Globals().Log("compared " + std::to_string(matches));
        }
        int SettingLines(const qx::platform::TextFile& file) const override {
            return static_cast<int>(file.lines.size());
        }
        static std::string Joined(const qx::platform::TextFile& file) {
            std::string text;
            for (const auto& line : file.lines) {
                text += line.text + "\n";
            }
            return text;
        }
        std::vector<Datum*> items;
        std::vector<int> stages;
    } lines;
    lines.items = {top, middle, bottom};
    list.SetCloneFormat(&lines);
    list.SetRebootBehavior(0);
    windows.files.clear();
    windows.files.push_back(dir.Write("coach.txt", "Top 1\nBottom 3\n"));
    list.StartClone(false);
    EXPECT_EQ(list.current_stage(), 2);
    EXPECT_TRUE(windows.enabled[1019]);
    EXPECT_TRUE(top->IsWritePending() && bottom->IsWritePending());
    ASSERT_TRUE(CycleUntil([&] { return LogHas("compared 2"); }));
    EXPECT_THAT(lines.stages, ElementsAre(2, 1, 0)) << "each stage reads the file again";
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 0}, {3, 3}}));
    EXPECT_FALSE(windows.enabled[1019]);
    EXPECT_EQ(list.current_stage(), -1);
    EXPECT_FALSE(LogHas("Comparing...")) << "the format logs its own compare";

    // Other names stay QCF's: refused unless they end ".qcf".
    windows.files.push_back(dir.Write("coach.dat", "Top 2\n"));
    list.StartClone(false);
    EXPECT_TRUE(LogHas("Error: " + dir / "coach.dat" + " is not a clone file (.qcf)."));
    EXPECT_THAT(lines.stages, ElementsAre(2, 1, 0));
}

// The link lost between two stages: the clone ends there, not complete,
// listing what the module was seen to hold, its other writes named as not
// sent; nothing more reaches the module when the link is back, and no
// compare passes it. The same for a file another format loads.
TEST_F(StageTest, ALossOfTheLinkEndsTheCloneWithWhatTheModuleWasSeenToHold) {
    struct Lines : CloneFormat {
        bool Reads(const std::string& p) const override { return p.ends_with(".txt"); }
        void LoadStage(const qx::platform::TextFile& /*file*/, int stage) override {
            if (stage == 2) {
                top->SetFromText("1");
            } else if (stage == 1) {
                middle->SetFromText("2");
            }
        }
        void Compare(const qx::platform::TextFile& /*file*/, bool /*stale*/) override {
            Globals().Log("Done: PASS\n\n");
        }
        int SettingLines(const qx::platform::TextFile& file) const override {
            return static_cast<int>(file.lines.size());
        }
        Datum* top = nullptr;
        Datum* middle = nullptr;
    } lines;
    lines.top = top;
    lines.middle = middle;
    list.SetCloneFormat(&lines);
    list.SetRebootBehavior(0);
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "another format" : "QCF");
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.Report();
        g.log.lines.clear();
        list.StartClone(other ? dir.Write("coach.txt", "Top 1\nMiddle 2\n") : path, false);
        ASSERT_EQ(list.current_stage(), 2);
        // Stage 1's write goes out once and is lost with the link.
        ASSERT_TRUE(CycleUntil([&] { return middle->IsWritePending(); }));
        module.silent = true;
        Cycle();
        g.globals.module_blamable = false;
        g.globals.link_loss = LinkLoss::kAdapter;
        g.globals.link_losses = g.globals.link_losses + 1;
        Cycle();
        EXPECT_EQ(list.current_stage(), -1);
        EXPECT_FALSE(middle->IsWritePending());
        EXPECT_TRUE(LogHas("The module was seen to hold 1 setting(s) of the file:"));
        EXPECT_TRUE(LogHas("  Top=1"));
        EXPECT_TRUE(LogHas("Cloning Not Complete\n\n"));
        EXPECT_EQ(LogHas("Settings the module held already when the clone began are not listed."),
                  other);
        // Back, and the module answering again: nothing more goes to it.
        module.silent = false;
        g.globals.link_loss = LinkLoss::kNone;
        g.globals.module_blamable = true;
        for (int i = 0; i < 40; ++i) {
            Cycle();
        }
        EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 0}, {3, 0}}));
        EXPECT_FALSE(LogHas("Done: PASS\n\n"));
        EXPECT_FALSE(LogHas("Cloning Complete\n\n"));
    }
}

// A stage waits for the values that decide the settings the file names,
// not for every setting the stage could hold: a switch the module never
// reports holds back only a file that names a setting under it, and then
// for a bounded time that ends in a line naming the switch.
TEST_F(StageTest, AStageWaitsOnlyForWhatDecidesTheSettingsTheFileNames) {
    Setting& quiet = Add(9, "Quiet Switch", 2);
    Setting& under = Add(10, "Under", 0);
    quiet.AddChild(&under, 1);
    list.AddItem(&quiet);
    struct Case {
        const char* file;
        int most_cycles;  // from "Stage 1 Complete" to "Cloning Complete"
        bool waited;
    } cases[] = {
        {":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n", 4, false},
        {":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n:SET Under=5\r\n", 40, true},
    };
    const std::string waited =
        "WARNING  Stage 0 is loaded without Quiet Switch: not heard from the module within 15 s.";
    for (const Case& c : cases) {
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.Report();
        g.log.lines.clear();
        windows.files.clear();
        windows.files.push_back(dir.Write("named.qcf", c.file));
        list.StartClone(false);
        ASSERT_TRUE(CycleUntil([&] { return LogHas("Stage 1 Complete"); })) << c.file;
        int cycles = 0;
        while (cycles < 60 && !LogHas("Cloning Complete\n\n")) {
            Cycle();
            ++cycles;
        }
        EXPECT_LE(cycles, c.most_cycles) << c.file << ::testing::PrintToString(g.Logged());
        const auto log = g.Logged();
        EXPECT_EQ(std::count(log.begin(), log.end(), waited), c.waited ? 1 : 0)
            << c.file << ::testing::PrintToString(log);
        EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}}));
        ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }));
    }
}

// A load writes only what the file changes: a setting that holds the
// file's value, shown as the file holds it, is left alone, a rounded one
// included, and the clone still ends with a compare that passes.
TEST_F(StageTest, ALoadWritesOnlyWhatTheFileChanges) {
    const qx::values::ValueMakerFlexByte tenths("%0.1f F", 8, 0.01, 0);
    Setting& flow = Add(7, "Flow", 0, &tenths);
    list.AddItem(&flow);
    module.values = {{1, 1}, {2, 0}, {3, 3}, {7, 174}};  // Flow shows 1.7 F
    module.Report();
    ASSERT_EQ(flow.FormatValue(), "1.7 F");
    windows.files.clear();
    windows.files.push_back(dir.Write(
        "own.qcf", ":SET Bottom=3\r\n:SET Flow=1.7 F\r\n:SET Middle=2\r\n:SET Top=1\r\n"));
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }));
    EXPECT_TRUE(LogHas("Done: PASS\n\n")) << ::testing::PrintToString(g.Logged());
    EXPECT_THAT(sent, ::testing::Each(::testing::StartsWith("Middle=")));
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(module.values,
              (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}, {7, 174}}));
}

// Two titles of one property byte with different values in a file: the
// first line's value is written, the second is named once, and the clone
// ends. Outside a clone the second title waits for the first's write.
TEST_F(StageTest, TwoTitlesOfOneByteAreNamedOnceAndTheFirstIsWritten) {
    Setting& voltage = Add(5, "Voltage Sensor 1 Instance", 0);
    Setting& current = Add(5, "DC Curr Sensor 1 Instance", 0);
    list.AddItem(&voltage);
    list.AddItem(&current);
    module.values[5] = 17;
    module.Report();
    windows.files.clear();
    windows.files.push_back(
        dir.Write("twice.qcf",
                  ":SET Bottom=3\r\n:SET DC Curr Sensor 1 Instance=17\r\n:SET Middle=2\r\n"
                  ":SET Top=1\r\n:SET Voltage Sensor 1 Instance=32\r\n"));
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }))
        << ::testing::PrintToString(g.Logged());
    EXPECT_TRUE(LogHas("Cloning Complete\n\n"));
    const auto log = g.Logged();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.starts_with("WARNING  Conflict in values for ");
                            }),
              1)
        << ::testing::PrintToString(log);
    EXPECT_TRUE(
        LogHas("WARNING  Conflict in values for Voltage Sensor 1 Instance: DC Curr Sensor 1 "
               "Instance sets the same byte of the module, and its value 17 is the one "
               "written."))
        << ::testing::PrintToString(log);
    EXPECT_EQ(module.values[5], 17);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Voltage Sensor 1 Instance=32"), 0);

    // Outside a clone: the second edit is refused while the first is sent.
    g.log.lines.clear();
    ASSERT_TRUE(voltage.SetFromText("40"));
    EXPECT_FALSE(current.SetFromText("41"));
    EXPECT_TRUE(
        LogHas("Not set: DC Curr Sensor 1 Instance = 41: Voltage Sensor 1 Instance writes "
               "the same setting of the module and is not through yet."))
        << ::testing::PrintToString(g.Logged());
    ASSERT_TRUE(CycleUntil([&] { return !voltage.IsWritePending(); }));
    EXPECT_EQ(module.values[5], 40);
    EXPECT_TRUE(current.SetFromText("41")) << "once the first is through";
}

}  // namespace

// A program that has chosen the file itself hands it over: no file dialog
// of the framework's is opened, so none can be answered with a path meant
// for another.
TEST_F(StageTest, ACloneAndACompareGivenTheirFileAskForNone) {
    windows.files.clear();
    const std::string other =
        dir.Write("other.qcf", ":SET Bottom=0\r\n:SET Middle=0\r\n:SET Top=0\r\n");
    list.StartClone(path, true);
    EXPECT_EQ(list.current_stage(), 2);
    EXPECT_TRUE(LogHas("")) << "its header is checked";
    list.RequestCompare(other);
    EXPECT_TRUE(LogHas("Compare Clone File refused: a clone is loading (Stop Cloning ends it)."));
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: PASS\n\n"); }));
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}}));

    g.log.lines.clear();
    list.RequestCompare(other);
    EXPECT_EQ(list.GetCompareRequest(), 3);
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: FAIL\n\n"); }));
    EXPECT_TRUE(LogHas("!!! Mismatch Top=0 [1]"));
    EXPECT_TRUE(windows.requests.empty());
}

// ---- a module and a user that do not cooperate ----

TEST_F(StageTest, ACompareAskedDuringACloneLeavesTheCloneAndItsFileAlone) {
    const std::string reference =
        dir.Write("reference.qcf", ":SET Bottom=0\r\n:SET Middle=0\r\n:SET Top=0\r\n");
    list.StartClone(true);
    Cycle();
    windows.files.push_back(reference);
    list.OnCompareRequested(true);
    EXPECT_TRUE(LogHas("Compare Clone File refused: a clone is loading (Stop Cloning ends it)."));
    EXPECT_EQ(list.GetCompareRequest(), 0);

    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: PASS\n\n"); }));
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}}));
    const auto log = g.Logged();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Comparing..."), 1)
        << "only the closing compare, of the cloned file";
}

TEST_F(StageTest, AModuleThatGoesSilentMidwayIsNeverReportedCloned) {
    // Silent from the reboot after stage 2: stage 1 has a write to confirm,
    // or (the file holding stage 2 alone) nothing to write at all.
    const std::string top_only = dir.Write("top.qcf", ":SET Top=1\r\n");
    for (const std::string& file : {path, top_only}) {
        module.silent = false;
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.events.clear();
        Settled();
        windows.files.clear();
        windows.files.push_back(file);
        list.StartClone(false);
        ASSERT_TRUE(CycleUntil([&] {
            module.silent =
                module.silent || (!module.events.empty() && module.events.back() == "reboot");
            return windows.stuck.alive;
        })) << file;
        EXPECT_GE(list.current_stage(), 0) << file << ": still cloning";
        const auto log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("WARNING  Cloning is stuck: ", 0), 0u) << log.back();
        EXPECT_EQ(std::count(log.begin(), log.end(), "Cloning Complete\n\n"), 0) << file;
        windows.stuck.pressed.abort = true;
        Cycle();
        EXPECT_EQ(list.current_stage(), -1);
        Cycle();
        EXPECT_FALSE(windows.stuck.alive);
        TakeLog();
    }
}

// The module goes away for six seconds as stage 1 completes (the quiet
// notice forgets every value) and comes back reporting the switch that
// decides which stage 0 settings exist a little after the rest: stage 0 is
// read only once that switch is heard again, so the setting under it is
// cloned, and the closing compare judges only values heard again.
TEST_F(StageTest, AModuleAwayForSecondsBetweenStagesMissesNoSetting) {
    Setting& child = Add(4, "Child", 0);
    middle->AddChild(&child, 2);
    module.values[4] = 0;
    module.Report();
    windows.files.clear();
    windows.files.push_back(
        dir.Write("child.qcf", ":SET Bottom=3\r\n:SET Child=4\r\n:SET Middle=2\r\n:SET Top=1\r\n"));
    list.StartClone(false);
    int away = -1;  // cycles since the module went away
    const auto step = [&] {
        if (away < 0 && LogHas("Stage 1 Complete")) {
            away = 0;
        }
        if (away >= 0 && away < 12) {
            module.silent = true;
            if (away == 10) {
                g.master.InvalidateAll();  // the quiet notice, after 5 s
            }
        } else {
            module.silent = false;
            // Back: the switch is reported two seconds after the rest.
            module.unreported =
                away >= 0 && away < 16 ? std::set<std::uint8_t>{2} : std::set<std::uint8_t>{};
        }
        if (away >= 0) {
            ++away;
        }
    };
    for (int i = 0; i < 200 && !LogHas("Done: PASS\n\n") && !LogHas("Done: FAIL\n\n"); ++i) {
        Cycle(step);
    }
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}))
        << ::testing::PrintToString(g.Logged());
    EXPECT_TRUE(LogHas("Done: PASS\n\n")) << ::testing::PrintToString(g.Logged());
    const auto log = g.Logged();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& l) { return l.find("[N/D]") != std::string::npos; }),
        0);
}

// The compare that ends a clone judges values heard since the clone's last
// reboot forgot them: it waits for one the module sends late, and names
// one it never sends again "not heard" (never a mismatch against "N/D").
TEST_F(StageTest, TheClosingCompareJudgesOnlyValuesHeardAgain) {
    struct Case {
        int unheard_cycles;
        std::vector<std::string> verdict;
    };
    const Case cases[] = {
        {8, {"Comparing...", "Done: PASS\n\n"}},
        {1000,
         {"Not heard from the target since its values were forgotten: Middle=2", "Comparing...",
          "Done: FAIL\n\n"}},
    };
    for (const Case& c : cases) {
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.unreported.clear();
        windows.files.push_back(path);
        list.StartClone(false);
        int after = -1;  // cycles since the clone completed
        const auto step = [&] {
            if (after < 0 && LogHas("Cloning Complete\n\n")) {
                after = 0;
                TakeLog();
            }
            if (after >= 0) {
                module.unreported = after++ < c.unheard_cycles ? std::set<std::uint8_t>{2}
                                                               : std::set<std::uint8_t>{};
            }
        };
        for (int i = 0; i < 200 && !LogHas("Done: PASS\n\n") && !LogHas("Done: FAIL\n\n"); ++i) {
            Cycle(step);
        }
        auto log = TakeLog();
        log.erase(std::remove(log.begin(), log.end(), "Compare Requested"), log.end());
        EXPECT_EQ(log, c.verdict) << c.unheard_cycles;
    }
}

// A module that resets its settings as stage 1 loads (a reboot that does
// not keep them) no longer holds stage 2's: the clone sends them again and
// reads the stage again, and says "Cloning Complete" only once the module
// holds every value of the file.
TEST_F(StageTest, AModuleThatResetsMidCloneGetsTheFilesValuesAgain) {
    list.StartClone(false);
    int since = -1;  // cycles since stage 2 completed
    ASSERT_TRUE(CycleUntil(
        [&] {
            if (since < 0 && LogHas("Stage 2 Complete")) {
                since = 0;
            }
            if (since >= 0 && since++ == 2) {
                module.values = {{1, 0}, {2, 0}, {3, 0}};
            }
            return !Verdict().empty();
        },
        200))
        << ::testing::PrintToString(g.Logged());
    EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}}));
    const auto log = g.Logged();
    const auto warned = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("WARNING  The module no longer holds ") &&
               line.ends_with(" setting(s) the clone sent: sending them again.");
    });
    ASSERT_NE(warned, log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(warned, log.end(), "Cloning Complete\n\n"), log.end());
    EXPECT_TRUE(LogHas("Done: PASS\n\n"));
}

// A slow module (its answers come 3 s late, and a reboot keeps it quiet for
// 2 s more, so the first answer to a stage comes 5 s after it began) is
// never called stuck: the stuck clock starts once it is
// heard again after the clone's reboot, and its answers count as progress.
TEST_F(StageTest, ASlowButHealthyModuleIsNeverCalledStuck) {
    windows.files.clear();
    windows.files.push_back(
        dir.Write("slow.qcf", ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n"));
    list.SetRebootBehavior(1);  // between stages: the compare's waits do not step the module
    list.StartClone(false);
    std::deque<std::map<std::uint8_t, std::uint8_t>> heard_late;
    int quiet = 0;
    for (int i = 0; i < 200 && !LogHas("Done: PASS\n\n") && !LogHas("Done: FAIL\n\n"); ++i) {
        list.RefreshAll();
        for (int n = 0; n < 10; ++n) {
            list.RequestNext();
        }
        const std::size_t events = module.events.size();
        module.silent = quiet > 0;
        module.Pump();
        if (module.events.size() > events && module.events.back() == "reboot") {
            quiet = 5;
        }
        heard_late.push_back(module.values);
        const auto now = module.values;
        if (heard_late.size() > 7) {
            heard_late.pop_front();
        }
        module.values = heard_late.front();
        module.Report();
        module.values = now;
        quiet = std::max(quiet - 1, 0);
        g.master.PollAges();
        clock.AdvanceMs(500);
    }
    EXPECT_TRUE(LogHas("Done: PASS\n\n")) << ::testing::PrintToString(g.Logged());
    EXPECT_EQ(windows.stuck.created, 0) << ::testing::PrintToString(g.Logged());
}

TEST_F(StageTest, ASilentModuleGetsAVerdictForACompareAndASaveThatSaysSo) {
    module.silent = true;
    Quiet();
    windows.answer_ok = false;
    list.OnCompareRequested(true);
    const std::uint64_t asked = clock.MonotonicMs();
    ASSERT_TRUE(CycleUntil([&] { return !windows.questions.empty(); }));
    EXPECT_THAT(windows.questions,
                ElementsAre("Warning|No data is being received from the target device."));
    EXPECT_EQ(clock.MonotonicMs() - 500 - asked, 20000u) << "asked once its wait ran out";
    EXPECT_TRUE(LogHas("Aborting Compare\n\n"));
    EXPECT_EQ(list.GetCompareRequest(), 0);

    const std::string out = dir.Write("saved.qcf", "old\r\n");
    windows.files.push_back(out);
    list.OnSaveRequested();
    for (int i = 0; i < 4; ++i) {
        Cycle();
    }
    const std::string waiting =
        "Waiting for the module's values to settle before saving . . . (Stop Cloning cancels "
        "the save)";
    auto log = g.Logged();
    EXPECT_EQ(std::count(log.begin(), log.end(), waiting), 1);
    EXPECT_TRUE(windows.enabled[1019]) << "Stop Cloning is there to cancel it";
    list.AbandonCloning();
    EXPECT_TRUE(LogHas("Save cancelled: " + out + " was not saved."));
    Cycle();
    EXPECT_FALSE(windows.enabled[1019]);

    // One still waiting when the program closes is reported, not dropped.
    windows.files.push_back(out);
    list.OnSaveRequested();
    Cycle();
    list.OnClosing();
    EXPECT_TRUE(LogHas("WARNING  " + out +
                       " was not saved: the module's values never settled. The file keeps its "
                       "old content."));
    EXPECT_EQ(qx::kit::ReadFile(out), "old\r\n");
}

// ---- saving and comparing only what the module says now ----

TEST_F(StageTest, SaveIsRefusedWhileACloneLoadsAndTheFileStaysAsItWas) {
    list.SetCloneLockedControls({1018});
    const std::string good = dir.Write("good.qcf", ":SET Bottom=9\r\n");
    list.StartClone(true);
    EXPECT_FALSE(windows.enabled.at(1018));
    windows.files.push_back(good);
    list.OnSaveRequested();
    EXPECT_TRUE(
        LogHas("Save Settings to Clone File refused: a clone is loading (Stop Cloning ends it)."));
    EXPECT_EQ(windows.files.size(), 1u) << "no file is asked for";
    windows.files.clear();
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Done: PASS\n\n"); }));
    for (int i = 0; i < 20; ++i) {
        Cycle();
    }
    EXPECT_TRUE(windows.enabled.at(1018));
    EXPECT_EQ(qx::kit::ReadFile(good), ":SET Bottom=9\r\n");
}

TEST_F(StageTest, ASaveWaitingWhenACloneStartsSaysSoAgainAndWritesOnlyFreshValues) {
    const std::string out = dir.Write("saved.qcf", "old\r\n");
    module.silent = true;
    Quiet();
    windows.files.clear();
    windows.files.push_back(out);
    list.OnSaveRequested();
    Cycle();
    Cycle();
    module.silent = false;
    windows.files.push_back(path);
    const std::size_t before = g.Logged().size();
    list.StartClone(true);
    const std::string waiting =
        "Waiting for the module's values to settle before saving . . . (Stop Cloning cancels "
        "the save)";
    auto log = g.Logged();
    EXPECT_EQ(windows.clears, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), waiting), 2);
    EXPECT_NE(std::find(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), waiting),
              log.end())
        << "said again after the clone empties the log";

    ASSERT_TRUE(CycleUntil([&] { return qx::kit::ReadFile(out) != "old\r\n"; }, 200))
        << ::testing::PrintToString(g.Logged());
    const std::string saved = qx::kit::ReadFile(out);
    EXPECT_NE(saved.find(":SET Top=1\r\n:SET Middle=2\r\n:SET Bottom=3\r\n"), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("N/D"), std::string::npos) << saved;
    EXPECT_EQ(list.current_stage(), -1) << "never while the clone loads";
}

// A save that waits while a clone loads never writes the clone's
// half-loaded values, however long the clone takes: its bound counts once
// the clone has ended.
TEST_F(StageTest, ASaveOutwaitsASlowCloneAndItsBoundCountsFromTheCloneEnd) {
    module.silent = true;
    Quiet();
    std::vector<std::string> outcomes;
    int stage_at_write = -2;
    list.RequestOwnSave(dir / "own.txt",
                        {[&](const std::string&) {
                             outcomes.push_back("write");
                             stage_at_write = list.current_stage();
                         },
                         [&](const std::string&) { outcomes.push_back("nothing"); }},
                        20000);
    Cycle();
    module.silent = false;
    module.ignored = {3};  // Bottom: stage 0 is not confirmed for 30 s
    windows.files.clear();
    windows.files.push_back(path);
    list.StartClone(true);
    for (int i = 0; i < 60; ++i) {
        Cycle();
    }
    EXPECT_TRUE(outcomes.empty()) << "nothing is saved while the clone loads";
    EXPECT_EQ(list.current_stage(), 0);
    module.ignored.clear();
    ASSERT_TRUE(CycleUntil([&] { return !outcomes.empty(); }, 100))
        << ::testing::PrintToString(g.Logged());
    EXPECT_THAT(outcomes, ElementsAre("write"));
    EXPECT_EQ(stage_at_write, -1);
}

// The question a compare asks once its wait ran out is modal: the window
// refreshes while it is open, and the compare waits for the answer rather
// than step (and ask) again.
TEST_F(StageTest, TheWindowRefreshesWhileACompareAsksAndItAsksOnce) {
    module.silent = true;
    Quiet();
    int refreshes = 0;
    windows.on_ask = [&] {
        for (int i = 0; i < 3; ++i) {
            list.RefreshAll();
            ++refreshes;
        }
    };
    list.OnCompareRequested(true);
    ASSERT_TRUE(CycleUntil([&] { return !list.comparing() && !windows.questions.empty(); }));
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(windows.questions.size(), 1u);
    const auto& log = g.Logged();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Done: FAIL\n\n"), 1);
}

TEST_F(StageTest, ACompareAfterTheModuleFellSilentIsNeverAPass) {
    const std::string same =
        dir.Write("same.qcf", ":SET Bottom=0\r\n:SET Middle=0\r\n:SET Top=0\r\n");
    struct Case {
        const char* name;
        bool back_while_waiting;
        const char* verdict;
    };
    for (const Case c : {Case{"silent throughout", false, "Done: FAIL\n\n"},
                         Case{"back while the compare waits", true, "Done: PASS\n\n"}}) {
        module.silent = false;
        for (int i = 0; i < 8; ++i) {
            Cycle();
        }
        // About a second of silence: the recent windows still hold its values.
        module.silent = true;
        Cycle();
        Cycle();
        windows.files.push_back(same);
        windows.answer_ok = true;
        list.OnCompareRequested(true);
        TakeLog();
        for (int i = 0; i < 80 && !LogHas("Done: FAIL\n\n") && !LogHas("Done: PASS\n\n"); ++i) {
            Cycle([&] {
                if (c.back_while_waiting && list.comparing()) {
                    module.silent = false;
                }
            });
        }
        EXPECT_TRUE(LogHas(c.verdict)) << c.name << ::testing::PrintToString(g.Logged());
        TakeLog();
    }
}

TEST_F(StageTest, StopCloningCancelsACompareThatWaitsForData) {
    module.silent = true;
    Quiet();
    list.OnCompareRequested(true);
    for (int i = 0; i < 3; ++i) {
        Cycle();
    }
    ASSERT_TRUE(list.comparing());
    EXPECT_TRUE(windows.enabled[1019]) << "Stop Cloning is there to end it";
    list.AbandonCloning();
    Cycle();
    EXPECT_FALSE(list.comparing());
    EXPECT_TRUE(windows.questions.empty());
    EXPECT_TRUE(LogHas(". . . cancelling compare."));
    EXPECT_TRUE(LogHas("Aborting Compare\n\n"));
    Cycle();
    EXPECT_FALSE(windows.enabled[1019]);
}

// The compare closing a clone waits for the rebooted module's values: a
// clone started meanwhile would load from the file that compare reads and
// closes, and stop mid-way. The waiting compare gives way, and says so;
// the new clone runs to its own verdict.
TEST_F(StageTest, ACloneStartedWhileTheClosingCompareWaitsRunsToItsOwnVerdict) {
    list.StartClone(false);
    ASSERT_TRUE(CycleUntil([&] { return LogHas("Cloning Complete\n\n"); }));
    ASSERT_NE(list.GetCompareRequest(), 0);
    module.unreported = {2};
    Cycle();
    TakeLog();
    list.StartClone(path, false);
    EXPECT_EQ(list.current_stage(), 2);
    EXPECT_TRUE(LogHas("Compare cancelled."));
    // Middle is heard again only as the new clone reaches stage 1.
    int cycles = 0;
    ASSERT_TRUE(CycleUntil([&] {
        module.unreported = ++cycles < 4 ? std::set<std::uint8_t>{2} : std::set<std::uint8_t>{};
        return list.current_stage() == -1;
    }));
    ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }));
    // One verdict, the new clone's, given after it ended.
    const auto log = g.Logged();
    const auto done = std::find_if(
        log.begin(), log.end(), [](const std::string& line) { return line.starts_with("Done: "); });
    EXPECT_EQ(
        std::vector<std::string>(std::find(log.begin(), log.end(), "Stage 2 Complete"), done + 1),
        (std::vector<std::string>{"Stage 2 Complete", "Stage 1 Complete", "\n",
                                  "Cloning Complete\n\n", "Compare Requested", "Comparing...",
                                  "Done: PASS\n\n"}))
        << ::testing::PrintToString(log);
}

TEST_F(StageTest, WhileACompareWaitsNoCloneCompareOrSaveStarts) {
    module.silent = true;
    Quiet();
    list.SetCommandControls({1016, 1017, 1018});
    std::vector<std::map<int, bool>> seen;
    list.OnCompareRequested(true);
    Cycle();
    ASSERT_TRUE(list.comparing());
    seen.push_back(windows.enabled);
    windows.files.push_back(path);
    list.StartClone(true);
    list.OnSaveRequested();
    list.OnCompareRequested(true);
    ASSERT_TRUE(CycleUntil([&] { return !list.comparing(); }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0][1016] || seen[0][1017] || seen[0][1018]);
    EXPECT_TRUE(LogHas("Load Settings From Clone File refused: a compare is running."));
    EXPECT_TRUE(LogHas("Save Settings to Clone File refused: a compare is running."));
    EXPECT_TRUE(LogHas("Compare Clone File refused: a compare is running."));
    EXPECT_EQ(list.current_stage(), -1);
    EXPECT_FALSE(windows.enabled[1019]) << "Stop Cloning is off: no save waits";
    EXPECT_TRUE(windows.enabled[1016] && windows.enabled[1017] && windows.enabled[1018]);
    EXPECT_FALSE(top->IsWritePending());
}

TEST_F(StageTest, AnUnconfirmedTextNeverPilesUpAndStopCloningWithdrawsIt) {
    SetString36Char setter(std::make_unique<PacketPlan>(ResolveDgnRef(g.target_record, 0x1FFB5),
                                                        std::vector<ByteRef>{}));
    DatumString36Char name("Clone Name", 0, 0, nullptr, &setter);
    name.SetTitle("Clone Name", true);
    name.SetDescription("Clone Name");
    list.AddItem(&name);
    const std::size_t packets = 6;  // 34 characters, six to a frame
    HubConnection& hub = module.hub();

    // Five seconds of the window's timer (resends, before the write is
    // given up): the module never echoes the text.
    ASSERT_TRUE(name.SetFromText(std::string(34, 'n')));
    for (int tick = 0; tick < 100; ++tick) {
        if (tick % 10 == 0) {
            list.RefreshAll();
        }
        list.RequestNext();
        clock.AdvanceMs(50);
    }
    EXPECT_EQ(hub.paced_waiting(), packets) << "a resend replaces the packets it queued";

    // Confirmed: what waits is withdrawn at the next refresh.
    std::vector<std::uint8_t> echo(37, 0);
    std::fill_n(echo.begin(), 34, 'n');
    name.SetValueBuffer(echo);
    list.RefreshAll();
    EXPECT_EQ(hub.paced_waiting(), 0u);

    // Stop Cloning: nothing more reaches the hub.
    ASSERT_TRUE(name.SetFromText(std::string(34, 'm')));
    list.RefreshAll();
    list.RequestNext();
    ASSERT_EQ(hub.paced_waiting(), packets);
    list.AbandonCloning();
    EXPECT_EQ(hub.paced_waiting(), 0u);
    module.Pump();
    const int before = module.frames;
    hub.ServicePaced(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    module.Pump();
    EXPECT_EQ(module.frames, before);
}

}  // namespace qx::toolkit

namespace qx::toolkit {
namespace {

// A clone file from any editor clones every setting it holds; a line meant
// as a setting that cannot be read keeps the verdict from passing; a file
// that gives no setting sends nothing at all, not even a stamp or a reboot.
TEST_F(StageTest, EveryEditorsFileClonesAndNoVerdictPassesOverALostLine) {
    struct Case {
        const char* what;
        std::string text;
        bool pass;
        std::string named;
    };
    const Case cases[] = {
        {"UTF-8 mark, no header", "\xEF\xBB\xBF:SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n",
         true, ""},
        {"CR alone", ":SET Bottom=3\r:SET Middle=2\r:SET Top=1", true, ""},
        {"a line meant as a setting",
         ":SET Bottom=3\r\n:set Middle=2\r\n:SET Middle=2\r\n:SET Top=1\r\n", false,
         "Skipped Clone File Line 2: :set Middle=2"},
        {"a character the program cannot hold",
         ":SET Bottom=3\r\n:SET Middle=2\r\n:SET Top=1\r\n:SET Top=\xE4\xB8\xAD\r\n", false,
         "Skipped Clone File Line 4: :SET Top=? (line 4 holds the character U+4E2D, which this "
         "program cannot hold)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module.values = {{1, 0}, {2, 0}, {3, 0}};
        module.events.clear();
        for (int i = 0; i < 3; ++i) {
            Cycle();
        }
        g.log.lines.clear();
        windows.files = {dir.Write("editor.qcf", c.text)};
        list.StartClone(false);
        ASSERT_TRUE(CycleUntil([&] { return !Verdict().empty(); }))
            << ::testing::PrintToString(g.Logged());
        EXPECT_EQ(module.values, (std::map<std::uint8_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}}));
        EXPECT_EQ(LogHas("Done: PASS\n\n"), c.pass) << ::testing::PrintToString(g.Logged());
        if (!c.named.empty()) {
            const auto log = g.Logged();
            EXPECT_EQ(std::count(log.begin(), log.end(), c.named), 1)
                << ::testing::PrintToString(log);
        }
    }

    // Nothing to take: nothing sent, and the verdict says why.
    const std::string refused[][2] = {
        {"empty.qcf", "The clone file " + (dir / "empty.qcf") +
                          " gives no setting this module can take. Nothing was sent."},
        {"foreign.qcf", "The clone file " + (dir / "foreign.qcf") +
                            " gives no setting this module can take. Nothing was sent."},
        {"folder.qcf", "was not read: it is a folder, not a file. Nothing was read."},
    };
    dir.Write("empty.qcf", "");
    dir.Write("foreign.qcf", ":SET Elsewhere=1\r");
    std::filesystem::create_directory(dir / "folder.qcf");
    for (const auto& [name, reason] : refused) {
        SCOPED_TRACE(name);
        const std::string said = reason;  // a lambda cannot capture a binding here
        module.events.clear();
        g.log.lines.clear();
        windows.files = {dir / name};
        list.StartClone(false);
        for (int i = 0; i < 5; ++i) {
            Cycle();
        }
        EXPECT_TRUE(module.events.empty()) << ::testing::PrintToString(module.events);
        const auto log = g.Logged();
        EXPECT_EQ(log.back(), "Done: FAIL\n\n");
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(said) != std::string::npos;
        })) << ::testing::PrintToString(log);
        EXPECT_FALSE(LogHas("Cloning Complete\n\n"));
        EXPECT_EQ(list.current_stage(), -1);
    }
}

// The clone's phases on the window's clock, each step timed from the start:
// a healthy module, one that resets mid-clone, one whose switch deciding a
// stage is heard late, one that never takes a setting, one that falls
// silent, and a user who stops the clone mid-way. The stuck dialog, once
// shown, is answered Abort.
TEST_F(StageTest, TheClonesPhasesOnTheClock) {
    using Phase = CloneRun::Phase;
    const auto name = [](Phase phase) {
        switch (phase) {
            case Phase::kIdle:
                return "idle";
            case Phase::kReading:
                return "reading";
            case Phase::kReadingAgain:
                return "reading again";
            case Phase::kConfirming:
                return "confirming";
            case Phase::kRebooted:
                return "rebooted";
        }
        return "?";
    };
    Setting& child = Add(4, "Child", 0);
    middle->AddChild(&child, 2);
    list.AddItem(&child);
    struct Case {
        const char* what;
        // Acts on the module or the list `since` refreshes after stage 2
        // completed.
        std::function<void(int since)> act;
        std::vector<std::string> walk;  // "ms stage phase", or "ms stuck"
        const char* said;               // the line that tells its end
    };
    const Case cases[] = {
        {"healthy",
         [](int) {},
         {"0 2 confirming", "1000 1 rebooted", "1500 1 confirming", "2500 0 rebooted",
          "3000 0 confirming", "4000 -1 idle"},
         "Cloning Complete\n\n"},
        {"reset mid-clone",
         [&](int since) {
             if (since == 2) {
                 module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
             }
         },
         {"0 2 confirming", "1000 1 rebooted", "1500 1 confirming", "2500 1 reading again",
          "3500 1 confirming", "4000 0 rebooted", "4500 0 confirming", "5500 -1 idle"},
         "Cloning Complete\n\n"},
        {"the switch deciding stage 0 heard late",
         [&](int since) {
             module.unreported =
                 since >= 3 && since < 7 ? std::set<std::uint8_t>{2} : std::set<std::uint8_t>{};
         },
         {"0 2 confirming", "1000 1 rebooted", "1500 1 confirming", "2500 0 rebooted",
          "3000 0 reading", "5000 0 confirming", "6000 -1 idle"},
         "Cloning Complete\n\n"},
        {"a setting never taken",
         [&](int since) {
             module.ignored = since >= 0 ? std::set<std::uint8_t>{2} : std::set<std::uint8_t>{};
         },
         {"0 2 confirming", "1000 1 rebooted", "1500 1 confirming", "8000 stuck", "8500 -1 idle"},
         "WARNING  Cloning is stuck: the module has not confirmed 1 setting(s) of stage 1."},
        {"silent",
         [&](int since) { module.silent = since >= 0; },
         {"0 2 confirming", "1000 1 rebooted", "11000 stuck", "11500 -1 idle"},
         "WARNING  Cloning is stuck: no data is being received from the target device."},
        {"stopped mid-way",
         [&](int since) {
             if (since == 3) {
                 list.AbandonCloning();
             }
         },
         {"0 2 confirming", "1000 1 rebooted", "1500 1 confirming", "2500 -1 idle"},
         "WARNING  Abandoning Cloning"},
    };
    windows.files.clear();
    const std::string file =
        dir.Write("phases.qcf", ":SET Bottom=3\r\n:SET Child=4\r\n:SET Middle=2\r\n:SET Top=1\r\n");
    for (const Case& c : cases) {
        // The last case's closing compare ends, and the module's values are
        // heard back at zero before the clone begins.
        ASSERT_TRUE(CycleUntil([&] {
            return !windows.stuck.alive && !list.comparing() && list.GetCompareRequest() == 0;
        }));
        module.values = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
        module.ignored.clear();
        module.unreported.clear();
        module.silent = false;
        for (int i = 0; i < 4; ++i) {
            Cycle();
        }
        TakeLog();
        windows.files.push_back(file);
        list.StartClone(false);
        const std::uint64_t start = clock.MonotonicMs();
        std::vector<std::string> walk;
        std::pair<int, Phase> was{-2, Phase::kIdle};
        bool stuck = false;
        int since = -1;
        for (int i = 0; i < 100; ++i) {
            const std::string at = std::to_string(clock.MonotonicMs() - start) + " ";
            const std::pair<int, Phase> now{list.current_stage(), list.clone_phase()};
            if (now != was) {
                walk.push_back(at + std::to_string(now.first) + " " + name(now.second));
                was = now;
            }
            if (windows.stuck.alive && !stuck) {
                walk.push_back(at + "stuck");
                windows.stuck.pressed.abort = true;
                stuck = true;
            }
            if (now.second == Phase::kIdle) {
                break;
            }
            Cycle([&] {
                if (since < 0 && LogHas("Stage 2 Complete")) {
                    since = 0;
                }
                c.act(since);
                if (since >= 0) {
                    ++since;
                }
            });
        }
        EXPECT_EQ(walk, c.walk) << c.what;
        EXPECT_TRUE(LogHas(c.said)) << c.what << ::testing::PrintToString(g.Logged());
    }
}

}  // namespace
}  // namespace qx::toolkit
