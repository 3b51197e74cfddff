// Comparing a module with a clone file: every rule and text, the waits on
// the injected clock, and the verdicts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "clone_fixture.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

struct CompareTest : CloneTest {
    CompareTest() {
        list.SetProgram("KV2200TOOL", "1.25.5");
        level = &Add(1, "Level");
        mode = &Add(2, "Mode", 0, g.makers->VmOffOnSelection);
        temp = &Add(3, "Temp", 0, g.makers->VmTempCByte);
        rev = &Add(4, "Rev");
        rev->set_compare_only(true);
        for (Setting* s : {level, mode, temp, rev}) {
            list.AddItem(s);
        }
        Report(*level, "5");
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
        list.AddNameAlias("Old Level", "Level");
    }

    // Runs the compare that the end of a clone asks for, on `body`.
    std::vector<std::string> Compare(const std::string& body) {
        list.set_clone_input_path(dir.Write("module.qcf", body));
        list.OnCompareRequested(false);
        return Served();
    }
    // Runs the compare the technician asks for, on `body`: its header is
    // checked first (none here, which doubts nothing: an empty line).
    std::vector<std::string> CompareAsked(const std::string& body) {
        list.RequestCompare(dir.Write("asked.qcf", body));
        std::vector<std::string> log = Served();
        EXPECT_FALSE(log.empty() || !log.front().empty()) << "no header was checked";
        if (!log.empty()) {
            log.erase(log.begin());
        }
        return log;
    }
    // The request waiting, the module's values settle and the next refresh serves it.
    std::vector<std::string> Served() {
        EXPECT_THAT(TakeLog(), ElementsAre("Compare Requested"));
        Settled();
        list.RefreshAll();
        EXPECT_EQ(list.GetCompareRequest(), 0);
        return TakeLog();
    }

    ItemList list{ItemList::Form::kReport, windows.All()};
    TempDir dir;
    Setting* level;
    Setting* mode;
    Setting* temp;
    Setting* rev;
};

const std::string kLevel = ":SET Level=5\r\n";
const std::string kMode = ":SET Mode=On\r\n";
const std::string kTemp =
    ":SET Temp=20 \xB0"
    "C\r\n";
const std::string kRev = ":COMPARE Rev=3\r\n";
const std::string kAll = kLevel + kMode + kTemp + kRev;
const std::string kUnreadable =
    "1 line(s) of the clone file could not be read: the module cannot be shown to hold the file.";

TEST_F(CompareTest, EveryRuleAndItsText) {
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> report;  // between "Comparing..." and the verdict
        const char* verdict;
    };
    const Case cases[] = {
        {"all equal", kAll, {}, "PASS"},
        {"letter case is ignored", ":SET Mode=on\r\n" + kLevel + kTemp + kRev, {}, "PASS"},
        {"UTF-8 degree sign",
         kLevel + kMode + ":SET Temp=20 \xC2\xB0" + "C\r\n" + kRev,
         {},
         "PASS"},
        {"LF line ends",
         ":SET Level=5\n:SET Mode=On\n:SET Temp=20 \xB0" + std::string("C\n:COMPARE Rev=3\n"),
         {},
         "PASS"},
        {"a file line without a value is named and fails",
         ":SET Level=Err\r\n:SET Mode=n/d\r\n:SET Temp=INVALID\r\n:COMPARE Rev=N/D\r\n",
         {"No Value in Clone File Setting: Level=Err [5]",
          "No Value in Clone File Setting: Mode=n/d [On]",
          "No Value in Clone File Setting: Temp=INVALID [20 \xB0" + std::string("C]"),
          "No Value in Clone File Setting: Rev=N/D [3]"},
         "FAIL"},
        {"mismatch",
         ":SET Level=7\r\n" + kMode + kTemp + kRev,
         {legend, "!!! Mismatch Level=7 [5]"},
         "FAIL"},
        {"compare-only lines are compared",
         kLevel + kMode + kTemp + ":COMPARE Rev=4\r\n",
         {legend, "!!! Mismatch Rev=4 [3]"},
         "FAIL"},
        {"one legend for two mismatches",
         ":SET Level=7\r\n:SET Mode=Off\r\n" + kTemp + kRev,
         {legend, "!!! Mismatch Level=7 [5]", "!!! Mismatch Mode=Off [On]"},
         "FAIL"},
        {"value the item cannot take fails",
         ":SET Level=300\r\n:SET Mode=Turbo\r\n" + kTemp + kRev,
         {"Unrecognized Value in Setting: Level=300 [5]",
          "Unrecognized Value in Setting: Mode=Turbo [On]"},
         "FAIL"},
        {"one legend after an unreadable value",
         ":SET Level=300\r\n:SET Mode=Off\r\n" + kTemp + kRev,
         {"Unrecognized Value in Setting: Level=300 [5]", legend, "!!! Mismatch Mode=Off [On]"},
         "FAIL"},
        {"name without item",
         kAll + ":SET Ghost=1\r\n:SET Spook=N/D\r\n",
         {"Invalid Clone File Setting: Ghost=1"},
         "PASS, 1 line skipped: Ghost=1"},
        {"lower-case marks are no marks for unknown names",
         kAll + ":SET Ghost=n/d\r\n",
         {"Invalid Clone File Setting: Ghost=n/d"},
         "PASS, 1 line skipped: Ghost=n/d"},
        {"repeated name with another value: the module holds the first",
         kAll + ":SET Level=9\r\n",
         {"Duplicated Clone File Setting: Level=9"},
         "FAIL"},
        {"repeated line", kAll + kLevel, {"Duplicated Clone File Setting: Level=5"}, "PASS"},
        {"a title in another case or with other blanks is meant for the setting",
         kAll + ":SET level=5\r\n:SET M ode=On\r\n",
         {"Invalid Clone File Setting: level=5 (the setting is titled Level)",
          "Invalid Clone File Setting: M ode=On (the setting is titled Mode)"},
         "FAIL"},
        {"comments are skipped", "# coach 12\r\n" + kAll + "  #\r\n", {}, "PASS"},
        {"own file cut inside its last line",
         std::string(clone_engine::kEncodingLine) + "\r\n" + kMode + kTemp + kRev + ":SET Level=5",
         {"Skipped Clone File Setting: Level=5 (the file ends inside this line: it is cut)"},
         "FAIL"},
        {"line without =: it cannot be read, so nothing passes",
         ":SET Level\r\n" + kMode + kTemp + kRev,
         {"Invalid Setting: Level", "Level Not Found in Clone File", kUnreadable},
         "FAIL"},
        {"missing settings still pass",
         kLevel + kRev,
         {"Mode Not Found in Clone File", "Temp Not Found in Clone File"},
         "PASS"},
        {"alias, reported under the file's own name",
         ":SET Old Level=6\r\n" + kMode + kTemp + kRev,
         {legend, "!!! Mismatch Old Level=6 [5]"},
         "FAIL"},
        {"other keywords are skipped", ":SKIP Level=7\r\n:Program X\r\n" + kAll, {}, "PASS"},
        {"a line meant as a setting that cannot be read fails",
         ":set Level=7\r\n" + kAll,
         {"Skipped Clone File Line 1: :set Level=7", kUnreadable},
         "FAIL"},
        {"no line matched any item",
         ":SET Fuel Pump=On\r\n",
         {"Invalid Clone File Setting: Fuel Pump=On", "Level Not Found in Clone File",
          "Mode Not Found in Clone File", "Rev Not Found in Clone File",
          "Temp Not Found in Clone File",
          "No setting of the clone file matches an item of this list."},
         "FAIL, 1 line skipped: Fuel Pump=On"},
        {"empty file",
         "",
         {"Level Not Found in Clone File", "Mode Not Found in Clone File",
          "Rev Not Found in Clone File", "Temp Not Found in Clone File",
          "No setting of the clone file matches an item of this list."},
         "FAIL"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = {"Comparing..."};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(std::string("Done: ") + c.verdict + "\n\n");
        EXPECT_EQ(Compare(c.body), expected) << c.name;
        // The compare invalidates what it read, so the module reports afresh.
        EXPECT_EQ(level->FormatValue(), "N/D") << c.name;
        Report(*level, "5");
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
    }
}

// Asked for: the compare that ends a clone waits for such a value instead
// (StageTest).
TEST_F(CompareTest, ModuleWithoutValueFailsAgainstARealValue) {
    level->Invalidate();
    EXPECT_EQ(CompareAsked(kAll),
              (std::vector<std::string>{"Comparing...",
                                        "Mismatch Format: Setting=Clone File Value  [Device Value]",
                                        "!!! Mismatch Level=5 [N/D]", "Done: FAIL\n\n"}));
}

TEST_F(CompareTest, ItemsThatShareATitleGiveOneLineForIt) {
    Setting& first = Add(5, "Twin");
    Setting& second = Add(6, "Twin");
    list.AddItem(&first);
    list.AddItem(&second);
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        std::string body;
        std::vector<std::string> report;
        const char* verdict;
    };
    const Case cases[] = {
        {"both differ",
         "1",
         "1",
         kAll + ":SET Twin=3\r\n",
         {legend, "!!! Mismatch Twin=3 [1]"},
         "FAIL"},
        {"the second differs",
         "3",
         "1",
         kAll + ":SET Twin=3\r\n",
         {legend, "!!! Mismatch Twin=3 [1]"},
         "FAIL"},
        {"both agree", "3", "3", kAll + ":SET Twin=3\r\n", {}, "PASS"},
        {"missing from the file", "3", "3", kAll, {"Twin Not Found in Clone File"}, "PASS"},
    };
    for (const Case& c : cases) {
        Report(*level, "5");
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
        Report(first, c.first);
        Report(second, c.second);
        std::vector<std::string> expected = {"Comparing..."};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(std::string("Done: ") + c.verdict + "\n\n");
        EXPECT_EQ(Compare(c.body), expected) << c.name;
    }
}

// A number matches when it loads the module's raw value, or when the
// module's value shown at the file's precision reads as it (a file just
// saved holds the rounded text). A text that starts with a digit is still
// a text: compared byte for byte with what is shown, never by the bytes it
// would be written as.
TEST_F(CompareTest, NumbersAreJudgedByTheValueTheModuleHolds) {
    const ValueMakerFlexByte tenths("%0.1f F", 8, 0.01, 0);
    Setting& flow = Add(7, "Flow", 0, &tenths);
    list.AddItem(&flow);
    DatumString36Char name("Name", 0, 2);
    name.SetValueMaker(g.makers->VmString36Char);
    name.set_compare_only(true);
    list.AddItem(&name);
    std::vector<std::uint8_t> text(37, 0);  // as the module's frames leave it
    std::copy_n("12ab", 4, text.begin());
    list.SetCompareNumbersByValue(true);
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    struct Case {
        const char* flow;
        const char* name;
        std::vector<std::string> report;
        const char* verdict;
    };
    const Case cases[] = {
        {"1.74 F", "12ab", {}, "PASS"},  // shows as 1.7 F, loads back 174
        {"1.74", "12ab", {}, "PASS"},
        // The module's own text: it loads 170, yet 1.74 shown at one
        // decimal reads 1.7, as a file just saved holds it.
        {"1.7 F", "12ab", {}, "PASS"},
        {"1.8 F", "12ab", {legend, "!!! Mismatch Flow=1.8 F [1.7 F]"}, "FAIL"},
        // More decimals than the module shows: judged by the value it loads.
        {"1.73 F", "12ab", {legend, "!!! Mismatch Flow=1.73 F [1.7 F]"}, "FAIL"},
        {"N/D", "12ab", {"No Value in Clone File Setting: Flow=N/D [1.7 F]"}, "FAIL"},
        {"1.74 F", "12AB", {legend, "!!! Mismatch Name=12AB [12ab]"}, "FAIL"},  // loads as 12AB
        {"1.74 F", " 12ab", {legend, "!!! Mismatch Name= 12ab [12ab]"}, "FAIL"},
        {"1.74 F", "12ac", {legend, "!!! Mismatch Name=12ac [12ab]"}, "FAIL"},
    };
    for (const Case& c : cases) {
        Report(*level, "5");
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
        flow.SetValueBuffer(std::vector<std::uint8_t>{174});
        name.SetValueBuffer(text);
        std::vector<std::string> expected = {"Comparing..."};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(std::string("Done: ") + c.verdict + "\n\n");
        EXPECT_EQ(
            CompareAsked(kAll + ":SET Flow=" + c.flow + "\r\n:COMPARE Name=" + c.name + "\r\n"),
            expected)
            << c.flow << " " << c.name;
    }
}

TEST_F(CompareTest, RequestedCompareChecksTheHeaderFirst) {
    const std::string path =
        dir.Write("asked.QCF", ":Program KV2200TOOL\r\n:Version 1.25.5\r\n" + kAll);
    windows.files.push_back(std::nullopt);
    list.OnCompareRequested(true);
    EXPECT_EQ(list.GetCompareRequest(), 0) << "a cancelled dialog changes nothing";
    windows.files.push_back(path);
    list.OnCompareRequested(true);
    EXPECT_TRUE(windows.requests.back().mustExist);
    EXPECT_EQ(windows.requests.back().mode, qx::platform::FileRequest::Mode::Open);
    EXPECT_EQ(list.GetCompareRequest(), 3);
    Activity(1, 1);
    list.RefreshAll();
    EXPECT_EQ(list.GetCompareRequest(), 3) << "waits for settled values";
    Settled();
    list.RefreshAll();
    EXPECT_THAT(TakeLog(), ElementsAre("Compare Requested", "Compare Requested",
                                       "The clone file was made by this program.",
                                       "The clone file was made by this version of the program.",
                                       "", "Comparing...", "Done: PASS\n\n"));
}

TEST_F(CompareTest, UnreadableFileIsReportedOnceAndFails) {
    for (const std::string& path : {dir / "absent.qcf", dir.Write("other.txt", kAll)}) {
        list.set_clone_input_path(path);
        list.OnCompareRequested(false);
        TakeLog();
        Settled();
        list.RefreshAll();
        EXPECT_EQ(list.GetCompareRequest(), 0) << path;
        const auto log = TakeLog();
        ASSERT_EQ(log.size(), 2u) << path;
        EXPECT_EQ(log[0].rfind("Error: ", 0), 0u);
        EXPECT_EQ(log[1], "Done: FAIL\n\n");
        list.RefreshAll();
        EXPECT_TRUE(TakeLog().empty()) << "never retried";
    }
}

struct WaitCase {
    const char* name;
    int updates, changes;  // the recent windows when the request is served first
    // Steps after which the windows hold other counts: data arriving,
    // settings settling.
    struct Later {
        int after;
        int updates, changes;
    };
    std::vector<Later> later;
    bool answer_ok;
    std::vector<std::string> prefix;  // the log before "Comparing..." (or all of it when aborted)
    std::vector<std::string> questions;
    int waited_ms;                 // on the clock, from the request to the verdict or the question
    const char* verdict = "PASS";  // when it goes on
};

// The compare that ends a clone, from its request: it begins once the
// module's values have settled, or at once from a silent module, and its
// waits are steps of the window's refresh, 100 ms apart here: between them
// the model lock is free and frames keep counting.
TEST_F(CompareTest, WaitsForDataAndSettingsWithoutTheModelLock) {
    const WaitCase cases[] = {
        {"data arrives",
         0,
         0,
         {{3, 1, 0}},
         true,
         {"Waiting to receive data from target . . . ", ". . . receiving data."},
         {},
         300},
        {"no data, continue",
         0,
         0,
         {},
         true,
         {"Waiting to receive data from target . . . ", ". . . continuing anyway.",
          "No data is coming from the target: its values count as not available."},
         {"Warning|No data is being received from the target device."},
         20000,
         "FAIL"},
        {"no data, cancel",
         0,
         0,
         {},
         false,
         {"Waiting to receive data from target . . . ", ". . . cancelling compare.",
          "Aborting Compare\n\n"},
         {"Warning|No data is being received from the target device."},
         20000},
        {"data arrives while settings load",
         0,
         0,
         {{1, 1, 1}, {3, 1, 0}},
         true,
         {"Waiting to receive data from target . . . ", ". . . receiving data.",
          "Waiting for all settings to load . . . ", ". . . settings loaded."},
         {},
         300},
        {"settings keep changing, cancel",
         0,
         0,
         {{1, 1, 1}},
         false,
         {"Waiting to receive data from target . . . ", ". . . receiving data.",
          "Waiting for all settings to load . . . ", ". . . cancelling compare.",
          "Aborting Compare\n\n"},
         {"Warning|Settings have not all been received."},
         20100},
        {"settings changing when asked: begun once settled, no wait said",
         1,
         1,
         {{2, 1, 0}},
         true,
         {},
         {},
         200},
        {"a healthy module: no wait at all", 1, 0, {}, true, {}, {}, 0},
    };
    for (const WaitCase& c : cases) {
        Report(*level, "5");  // a compare that went on without data forgot them
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
        windows.questions.clear();
        windows.answer_ok = c.answer_ok;
        list.set_clone_input_path(dir.Write("wait.qcf", kAll));
        list.OnCompareRequested(false);
        EXPECT_THAT(TakeLog(), ElementsAre("Compare Requested")) << c.name;
        Activity(c.updates, c.changes);
        const std::uint64_t start = clock.MonotonicMs();
        list.ServeRequests(start);
        int steps = 0;
        bool lock_free = true;
        while ((list.comparing() || list.GetCompareRequest() != 0) && steps < 1000) {
            // Another thread (the framework's worker) can take the model lock meanwhile.
            std::thread worker([&] {
                if (g.globals.model_mutex.try_lock()) {
                    g.globals.model_mutex.unlock();
                } else {
                    lock_free = false;
                }
            });
            worker.join();
            clock.AdvanceMs(100);
            ++steps;
            for (const WaitCase::Later& later : c.later) {
                if (steps == later.after) {
                    Activity(later.updates, later.changes);
                }
            }
            list.ServeRequests(clock.MonotonicMs());
        }
        const auto log = TakeLog();
        EXPECT_TRUE(lock_free) << c.name;
        EXPECT_FALSE(list.comparing()) << c.name;
        EXPECT_EQ(clock.MonotonicMs() - start, static_cast<std::uint64_t>(c.waited_ms)) << c.name;
        EXPECT_EQ(windows.questions, c.questions) << c.name;
        const bool finished = log.empty() || log.back() != "Aborting Compare\n\n";
        EXPECT_EQ(finished, c.answer_ok) << c.name;
        const bool stale = !c.prefix.empty() && c.prefix.back().starts_with("No data is coming");
        if (stale) {
            // Nothing the module said is held against the file: said once,
            // and no line of the file is judged or named.
            std::vector<std::string> expected = c.prefix;
            expected.push_back("Done: FAIL\n\n");
            EXPECT_EQ(log, expected) << c.name;
        } else if (c.answer_ok) {
            ASSERT_GE(log.size(), c.prefix.size() + 2) << c.name;
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + c.prefix.size()),
                      c.prefix)
                << c.name;
            EXPECT_EQ(log[c.prefix.size()], "Comparing...") << c.name;
            EXPECT_EQ(log.back(), std::string("Done: ") + c.verdict + "\n\n") << c.name;
        } else {
            EXPECT_EQ(log, c.prefix) << c.name;
        }
    }
}

// A module whose settings keep changing, at its real pace, holds a compare
// request only as long as a save's: then the compare judges the values as
// they stand, and says so. One that settles within it gets its compare at
// once, without a word; Stop Cloning mid-wait withdraws it silently.
TEST_F(CompareTest, RequestWaitsABoundedTimeForChangingValues) {
    const std::string unsettled =
        "WARNING  The compare goes on after waiting 20 s for the module's values to settle: "
        "they kept changing, and are judged as they stand.";
    struct Case {
        const char* name;
        bool asked;         // the technician's compare, not the clone's own
        int settled_at_ms;  // the first refresh without a change; -1: never
        int stop_after_ms;  // Stop Cloning; -1: never
        int served_ms;      // from the first refresh; -1: never served
        bool warned;
    };
    const Case cases[] = {
        {"the clone's own, keeps changing", false, -1, -1, 20000, true},
        {"asked, keeps changing", true, -1, -1, 20000, true},
        {"settles at its pace", false, 7000, -1, 7000, false},
        {"settles just before the bound", true, 19500, -1, 19500, false},
        {"Stop Cloning mid-wait", false, -1, 10000, -1, false},
    };
    for (const Case& c : cases) {
        Report(*level, "5");  // a served compare forgot them
        Report(*mode, "On");
        temp->SetValueBuffer(std::vector<std::uint8_t>{60});
        Report(*rev, "3");
        const std::string path = dir.Write("changing.qcf", kAll);
        if (c.asked) {
            list.RequestCompare(path);
        } else {
            list.set_clone_input_path(path);
            list.OnCompareRequested(false);
        }
        EXPECT_THAT(TakeLog(), ElementsAre("Compare Requested")) << c.name;
        const std::uint64_t start = clock.MonotonicMs();
        std::optional<int> served;
        std::vector<std::string> log;
        // The window's refresh, every 500 ms, well past the bound.
        for (int at = 0; at <= 30000 && !served; at += 500) {
            if (at == c.stop_after_ms) {
                list.AbandonCloning();
                EXPECT_THAT(TakeLog(), ElementsAre("Compare cancelled.")) << c.name;
            }
            const bool changing = c.settled_at_ms < 0 || at < c.settled_at_ms;
            Activity(1, changing ? 1 : 0);
            list.ServeRequests(start + static_cast<std::uint64_t>(at));
            clock.AdvanceMs(500);
            for (const std::string& line : TakeLog()) {
                log.push_back(line);
            }
            if (!log.empty()) {
                served = at;
            }
        }
        EXPECT_EQ(served.value_or(-1), c.served_ms) << c.name;
        EXPECT_FALSE(list.comparing()) << c.name;
        EXPECT_EQ(list.GetCompareRequest(), 0) << c.name;
        EXPECT_TRUE(windows.questions.empty()) << c.name << ": nobody is asked";
        if (c.served_ms < 0) {
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        std::vector<std::string> expected = {"Comparing...", "Done: PASS\n\n"};
        if (c.asked) {
            expected.insert(expected.begin(), "");  // the header check's (no header here)
        }
        if (c.warned) {
            expected.insert(expected.begin(), unsettled);
        }
        EXPECT_EQ(log, expected) << c.name;
    }
}

}  // namespace

}  // namespace qx::toolkit
