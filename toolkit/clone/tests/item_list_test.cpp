#include "toolkit/clone/item_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/clone/tests/clone_fixture.h"

namespace qx::toolkit {

namespace {

using ::testing::ElementsAre;

struct ItemListTest : CloneTest {
    // The window's timers: the list's call every 50 ms, its refresh every 500.
    static constexpr std::uint64_t kTimerMs = 50;
    static constexpr std::uint64_t kRefreshMs = 500;
    // One call of the list's timer; the clock then moves on `every_ms`.
    void Call(std::uint64_t every_ms = kTimerMs) {
        list.RequestNext();
        clock.AdvanceMs(every_ms);
    }
    // `calls` calls, `every_ms` apart on the clock, with a refresh before
    // the first and then every 500 ms.
    void RunTimer(int calls, std::uint64_t every_ms = kTimerMs) {
        std::uint64_t refreshed = clock.MonotonicMs();
        for (int call = 1; call <= calls; ++call) {
            if (call == 1 || clock.MonotonicMs() - refreshed >= kRefreshMs) {
                refreshed = clock.MonotonicMs();
                list.RefreshAll();
            }
            Call(every_ms);
        }
    }
    ItemList list{ItemList::Form::kMultiColumn, windows.All()};
    TempDir dir;
};

TEST_F(ItemListTest, RowsShowTheirValuesAndOnlyChangedRowsAreRewritten) {
    Setting& a = Add(1, "Alpha");
    Setting& b = Add(2, "Beta");
    Report(a, "5");
    EXPECT_EQ(list.AddItem(&a), 0);
    EXPECT_EQ(list.AddItem(&b), 1);
    list.SetTrailingBlanks(3);
    EXPECT_EQ(list.ViewOf(0).text,
              "  Alpha" + std::string(19, ' ') + std::string(15, ' ') + "5   ");
    EXPECT_EQ(list.ViewOf(1).value, "N/D");
    EXPECT_EQ(list.ViewOf(0).writable, Datum::kWritable);
    EXPECT_FALSE(list.ViewOf(0).pending);

    EXPECT_TRUE(list.RefreshAll().empty()) << "nothing changed since the rows were added";
    Report(b, "7");
    EXPECT_THAT(list.RefreshAll(), ElementsAre(1));
    EXPECT_TRUE(list.RefreshAll().empty());
    list.ForgetRowText(0);
    EXPECT_THAT(list.RefreshAll(), ElementsAre(0));

    EXPECT_EQ(list.FindItem("Beta"), 1);
    EXPECT_EQ(list.FindItem("beta"), -1) << "titles are matched byte-wise";
}

// Each pending write goes out at once, in list order, then again no more
// than once a second while the module has not taken it; writes taken
// meanwhile are passed over.
TEST_F(ItemListTest, PendingWritesAreSentRoundRobinAndPaced) {
    Setting& a = Add(1, "A");
    Setting& b = Add(2, "B");
    Setting& c = Add(3, "C");
    Setting& quiet = Add(4, "Quiet");
    for (Setting* s : {&a, &quiet, &b, &c}) {
        list.AddItem(s);
    }
    a.SetFromText("1");
    b.SetFromText("2");
    c.SetFromText("3");
    list.RefreshAll();
    EXPECT_EQ(list.pending().size(), 3u);
    EXPECT_EQ(g.master.pending_writes(), 3);
    EXPECT_TRUE(list.ViewOf(0).pending);
    // The first second of calls, with the window's refresh halfway.
    const auto calls = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Call();
        }
    };
    calls(10);
    list.RefreshAll();
    calls(10);
    EXPECT_THAT(sent, ElementsAre("A=1", "B=2", "C=3")) << "not again within a second";

    sent.clear();
    Report(b, "2");  // taken between two calls
    calls(3);
    EXPECT_THAT(sent, ElementsAre("A=1", "C=3"));
    EXPECT_TRUE(g.Logged().empty());
}

// A write the module refuses (a negative acknowledgement of its DGN) is
// said at once with the setting, the value and the code, and not sent
// again; an acknowledgement, or a refusal of another DGN, names nothing.
TEST_F(ItemListTest, ARefusedWriteIsSaidAtOnceWithItsCodeAndNotSentAgain) {
    Setting& a = Add(1, "A");
    list.AddItem(&a);
    Report(a, "7");
    a.SetFromText("1");
    list.RefreshAll();
    list.RequestNext();
    ASSERT_THAT(sent, ElementsAre("A=1"));
    const auto answer = [&](std::uint8_t code, std::uint8_t dgnLow) {
        g.master.DeliverFrame(FrameRecord(
            CookedRecord(0xE8F9, 0x42, {code, 0xFF, 0xFF, 0xFF, 0xFF, dgnLow, 0xFF, 0x01})));
    };
    answer(0, 0xB6);  // taken
    answer(1, 0xB5);  // another DGN
    answer(1, 0xB6);  // refused
    answer(1, 0xB6);  // no write left for it
    list.RequestNext();
    EXPECT_THAT(g.Logged(),
                ElementsAre("WARNING  A: the module refused 1 (negative acknowledgement, code 1); "
                            "not sent again."));
    EXPECT_EQ(windows.logs_shown, 1);
    // Also where the technician edits, in front of the log.
    EXPECT_EQ(windows.write_warnings, g.Logged());
    EXPECT_FALSE(a.IsWritePending());
    sent.clear();
    RunTimer(100);
    EXPECT_TRUE(sent.empty());

    // Asked anew, it goes again.
    a.SetFromText("2");
    list.RefreshAll();
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("A=2"));
}

// A module slower to refuse than the send pace: the write has gone again
// before the first refusal comes. That refusal is laid on the write all
// the same, said once, and the write goes no more; the resend's own
// refusal, coming after, says nothing new.
TEST_F(ItemListTest, ARefusalSlowerThanTheSendPaceIsStillLaidOnTheWrite) {
    Setting& a = Add(1, "A");
    list.AddItem(&a);
    Report(a, "7");
    a.SetFromText("1");
    list.RefreshAll();
    sent.clear();
    RunTimer(30);  // 1.5 s of the 50 ms timer
    ASSERT_THAT(sent, ElementsAre("A=1", "A=1"));
    const auto refuse = [&] {
        g.master.DeliverFrame(
            FrameRecord(CookedRecord(0xE8F9, 0x42, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xB6, 0xFF, 0x01})));
    };
    refuse();
    list.RequestNext();
    refuse();
    RunTimer(100);
    const std::string refused =
        "WARNING  A: the module refused 1 (negative acknowledgement, code 1); not sent again.";
    EXPECT_THAT(g.Logged(), ElementsAre(refused));
    EXPECT_THAT(sent, ElementsAre("A=1", "A=1"));
    EXPECT_FALSE(a.IsWritePending());
}

// Two writes on one DGN wait when a refusal that names only the DGN comes:
// it names both as one of them and drops neither; once the module takes
// the other, the refusal is the first's alone, said once, and that write
// goes no more. A refusal that tells the write by its first data byte
// names that one at once.
TEST_F(ItemListTest, ARefusalIsLaidOnTheWriteItAnswers) {
    for (const std::uint8_t told : {0xFF, 0x01}) {
        SCOPED_TRACE(told);
        g.log.lines.clear();
        Setting& a = Add(static_cast<std::uint8_t>(10 * told + 1), "A");
        Setting& b = Add(static_cast<std::uint8_t>(10 * told + 2), "B");
        list.AddItem(&a);
        list.AddItem(&b);
        Report(a, "7");
        Report(b, "7");
        a.SetFromText("1");
        b.SetFromText("2");
        list.RefreshAll();
        sent.clear();
        list.RequestNext();
        list.RequestNext();
        ASSERT_THAT(sent, ElementsAre("A=1", "B=2"));
        const std::uint8_t instance = told == 0xFF ? 0xFF : a.instance();
        g.master.DeliverFrame(FrameRecord(
            CookedRecord(0xE8F9, 0x42, {0x01, instance, 0xFF, 0xFF, 0xFF, 0xB6, 0xFF, 0x01})));
        list.RequestNext();
        const std::string refused_a =
            "WARNING  A: the module refused 1 (negative acknowledgement, code 1); not sent again.";
        if (told == 0xFF) {
            EXPECT_THAT(g.Logged(),
                        ElementsAre("WARNING  The module refused one of A = 1, B = 2 (negative "
                                    "acknowledgement, code 1); each is sent until the module "
                                    "takes it or refuses it alone."));
            EXPECT_TRUE(a.IsWritePending());
            EXPECT_TRUE(b.IsWritePending());
            Report(b, "2");  // the module took B
            list.RefreshAll();
            list.RequestNext();
            EXPECT_EQ(g.Logged().back(), refused_a);
        } else {
            EXPECT_THAT(g.Logged(), ElementsAre(refused_a));
            EXPECT_TRUE(b.IsWritePending());
        }
        EXPECT_FALSE(a.IsWritePending());
        sent.clear();
        RunTimer(100);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "A=1"), 0);
        const auto log = g.Logged();
        EXPECT_EQ(std::count(log.begin(), log.end(), refused_a), 1);
        Report(b, "2");
        list.RefreshAll();
    }
}

// A write the module never takes is named after a few sends, with the value
// asked for and the value the module reports, and then no longer sent; a
// clone keeps sending it (its stuck dialog names it).
TEST_F(ItemListTest, AWriteNeverTakenIsNamedAndThenDropped) {
    Setting& a = Add(1, "A");
    list.AddItem(&a);
    Report(a, "7");
    const std::string named = "WARNING  A: the module did not take 1 (sent " +
                              std::to_string(ItemList::kSendsBeforeNaming) +
                              " times); it reports 7";
    for (const bool cloning : {false, true}) {
        sent.clear();
        g.log.lines.clear();
        windows.logs_shown = 0;
        if (cloning) {
            windows.files.push_back(dir.Write("a.qcf", ":SET A=1\r\n"));
            list.StartClone(false);
            ASSERT_EQ(list.current_stage(), 0);
        } else {
            a.SetFromText("1");
        }
        RunTimer(400);  // 20 s
        EXPECT_EQ(static_cast<int>(sent.size()),
                  cloning ? static_cast<int>(400 * kTimerMs / kItemListCloneResend.period_ms)
                          : ItemList::kSendsBeforeNaming)
            << cloning;
        std::vector<std::string> warnings;
        for (const std::string& line : g.Logged()) {
            if (line.starts_with("WARNING  A:")) {
                warnings.push_back(line);
            }
        }
        EXPECT_THAT(warnings, ElementsAre(named + (cloning ? "." : ". No longer sent.")))
            << cloning;
        EXPECT_EQ(windows.logs_shown, 1) << "a closed log window opens for it";
        EXPECT_EQ(a.IsWritePending(), cloning);
        EXPECT_EQ(a.FormatValue(), "7");
    }
    // Taken after all while the clone still sends it: said once, by the
    // same watcher, and nothing contradicts it.
    g.log.lines.clear();
    Report(a, "1");
    list.RefreshAll();
    list.RefreshAll();
    const std::vector<std::string> logged = g.Logged();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "The module has taken A = 1."), 1)
        << ::testing::PrintToString(logged);
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("not take"), std::string::npos) << line;
    }
    list.AbandonCloning();
}

// The resend pace is a time, not a count of the timer's calls: a timer
// that comes late (a busy window) or in a burst neither stretches nor
// shortens it, nor the time before a write is named and dropped.
TEST_F(ItemListTest, AWritesResendPaceHoldsInMsWhateverTheTimersPace) {
    Setting& a = Add(1, "A");
    list.AddItem(&a);
    Report(a, "7");
    struct Case {
        std::uint64_t every_ms;  // between two calls
        std::uint64_t run_ms;
        std::size_t sends;
        bool named;
    };
    const Case cases[] = {
        {50, 4000, 4, false},   {200, 4000, 4, false}, {300, 4000, 4, false}, {20, 4000, 4, false},
        {1500, 6000, 4, false}, {50, 10000, 8, true},  {200, 10000, 8, true}, {20, 10000, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "every " << c.every_ms << " ms for " << c.run_ms);
        sent.clear();
        g.log.lines.clear();
        a.SetFromText("1");
        RunTimer(static_cast<int>(c.run_ms / c.every_ms), c.every_ms);
        EXPECT_EQ(sent.size(), c.sends);
        const std::vector<std::string> logged = g.Logged();
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [](const std::string& line) {
                                    return line.find("did not take") != std::string::npos;
                                }),
                  c.named ? 1 : 0);
        a.ClearPending();
        list.RefreshAll();
    }
}

// A refusal answers a write only within the bound a healthy module answers
// in, counted in ms from the send whatever the timer's pace. The write here
// has stopped going out (it waits for a value the module forgot), so the
// refusal is the send's own or none.
TEST_F(ItemListTest, ARefusalsBoundHoldsInMsWhateverTheTimersPace) {
    struct Case {
        std::uint64_t every_ms;  // between two calls
        std::uint64_t heard_ms;  // after the send
        bool laid;
    };
    constexpr std::uint64_t kBound = ModuleSession::kAnswerMs;
    const Case cases[] = {
        {50, kBound - 200, true},   {50, kBound + 200, false}, {200, kBound - 200, true},
        {200, kBound + 200, false}, {20, kBound - 200, true},  {20, kBound + 200, false},
    };
    const std::string refused =
        "WARNING  Run time: the module refused 1 (negative acknowledgement, code 1); not sent "
        "again.";
    std::uint8_t instance_no = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "every " << c.every_ms << " ms, heard after " << c.heard_ms);
        Setting& run = Add(instance_no++, "Run time");
        Setting& instance = Add(instance_no++, "Instance");
        run.setter()->TakeByteFrom(&instance.state(), "the instance of Run time");
        list.AddItem(&run);
        Report(instance, "1");
        Report(run, "7");
        run.SetFromText("1");
        list.RefreshAll();
        sent.clear();
        g.log.lines.clear();
        const std::uint64_t start = clock.MonotonicMs();
        Call(c.every_ms);
        ASSERT_THAT(sent, ElementsAre("Run time=1"));
        instance.Forget(NotCurrent::kRestart);
        while (clock.MonotonicMs() - start < c.heard_ms) {
            Call(c.every_ms);
        }
        g.master.DeliverFrame(
            FrameRecord(CookedRecord(0xE8F9, 0x42, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xB6, 0xFF, 0x01})));
        list.RequestNext();
        const std::vector<std::string> logged = g.Logged();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), refused), c.laid ? 1 : 0)
            << ::testing::PrintToString(logged);
        EXPECT_EQ(run.IsWritePending(), !c.laid);
        EXPECT_THAT(sent, ElementsAre("Run time=1")) << "nothing went out meanwhile";
        run.ClearPending();
        list.RefreshAll();
    }
}

// A write that takes a byte from a value the module reports (the instance
// another item reads) waits while that value is forgotten, is named once,
// and goes as soon as the module reports the value again; it never goes
// out with 0xFF in its place.
TEST_F(ItemListTest, AWriteBuiltOnAForgottenValueWaitsForIt) {
    Setting& run = Add(1, "Run time");
    Setting& instance = Add(2, "Instance");
    run.setter()->TakeByteFrom(&instance.state(), "the instance of Run time");
    list.AddItem(&run);
    Report(run, "7");
    const std::string waits =
        "WARNING  Run time is not sent: the module has not reported the instance of Run time "
        "since it was forgotten; it goes once the module reports it.";
    struct Case {
        const char* what;
        NotCurrent forgotten;
        const char* value;
    };
    for (const Case& c :
         {Case{"never heard", NotCurrent::kNeverHeard, "1"},
          Case{"silence", NotCurrent::kSilence, "2"}, Case{"restart", NotCurrent::kRestart, "3"}}) {
        instance.Forget(c.forgotten);
        sent.clear();
        g.log.lines.clear();
        run.SetFromText(c.value);
        RunTimer(200);
        EXPECT_TRUE(sent.empty()) << c.what;
        EXPECT_THAT(g.Logged(), ElementsAre(waits)) << c.what << ": named once, never as not taken";
        Report(instance, "1");
        RunTimer(2);
        EXPECT_THAT(sent, ElementsAre(std::string("Run time=") + c.value)) << c.what;
        Report(run, c.value);
        list.RefreshAll();
    }
}

// While the module cannot be blamed (the whole bus silent, the cause not
// yet known) nothing it does not take is its fault: no write goes out or is
// counted, none is named, and a clone is not called stuck; once it is heard
// again, with no loss of the link named meanwhile, the count starts afresh.
TEST_F(ItemListTest, NothingIsCountedOrBlamedWhileTheLinkIsDown) {
    Setting& a = Add(1, "A");
    list.AddItem(&a);
    Report(a, "7");
    for (const bool cloning : {false, true}) {
        sent.clear();
        g.log.lines.clear();
        if (cloning) {
            list.StartClone(dir.Write("down.qcf", ":SET A=2\r\n"), false);
            ASSERT_EQ(list.current_stage(), 0);
        } else {
            a.SetFromText("1");
        }
        g.globals.module_blamable = false;
        RunTimer(1200);  // a minute
        EXPECT_TRUE(sent.empty()) << cloning;
        EXPECT_FALSE(list.stuck_dialog_shown()) << cloning;
        for (const std::string& line : g.Logged()) {
            EXPECT_EQ(line.find("not take"), std::string::npos) << line;
            EXPECT_EQ(line.find("stuck"), std::string::npos) << line;
        }
        g.globals.module_blamable = true;
        RunTimer(20);
        EXPECT_EQ(sent.size(), 1u) << cloning << ": sent at once when the link is back";
        list.AbandonCloning();
        a.ClearPending();
    }
}

// A loss of the link (the adapter, the relay or the hub) ends every write
// under way and the clone, each named; a write asked for while it lasts
// ends at once; nothing of it goes out when the link is back, whatever
// module answers then, and no compare passes it.
TEST_F(ItemListTest, ALossOfTheLinkEndsEveryWriteAndTheClone) {
    Setting& a = Add(1, "A");
    Setting& b = Add(2, "B");
    list.AddItem(&a);
    list.AddItem(&b);
    struct Case {
        LinkLoss loss;
        const char* cause;
    };
    std::uint64_t losses = 0;
    for (const Case& c : {Case{LinkLoss::kAdapter, "no node is heard"},
                          Case{LinkLoss::kHub, "Quexarion is not running"}}) {
        for (const bool cloning : {false, true}) {
            Report(a, "7");
            Report(b, "3");
            RunTimer(2);
            sent.clear();
            g.log.lines.clear();
            if (cloning) {
                list.StartClone(dir.Write("lost.qcf", ":SET A=2\r\n:SET B=3\r\n"), false);
                ASSERT_EQ(list.current_stage(), 0);
            } else {
                a.SetFromText("2");
            }
            RunTimer(3);
            ASSERT_THAT(sent, ElementsAre("A=2"));
            // The loss: values forgotten, nothing blamed, the loss counted.
            a.Forget(NotCurrent::kSilence);
            b.Forget(NotCurrent::kSilence);
            g.globals.module_blamable = false;
            g.globals.link_loss = c.loss;
            g.globals.link_losses = ++losses;
            RunTimer(1);
            EXPECT_FALSE(a.IsWritePending());
            EXPECT_EQ(list.current_stage(), -1);
            const std::string not_sent =
                "WARNING  A = 2 was not sent: the link to the module was "
                "lost: " +
                std::string(c.cause);
            const std::vector<std::string>& logged = g.Logged();
            EXPECT_EQ(std::count_if(
                          logged.begin(), logged.end(),
                          [&](const std::string& line) { return line.rfind(not_sent, 0) == 0; }),
                      1)
                << c.cause << cloning;
            if (cloning) {
                EXPECT_THAT(logged, ::testing::Contains("  B=3")) << "seen held";
                EXPECT_THAT(logged, ::testing::Contains("Cloning Not Complete\n\n"));
            }
            // Asked for while the link is lost: ends at once.
            g.log.lines.clear();
            b.SetFromText("4");
            RunTimer(1);
            EXPECT_FALSE(b.IsWritePending());
            ASSERT_EQ(g.Logged().size(), 1u);
            EXPECT_EQ(g.Logged()[0].rfind("WARNING  B = 4 was not sent", 0), 0u) << g.Logged()[0];
            // The link back, another module answering: nothing goes out.
            sent.clear();
            g.log.lines.clear();
            g.globals.link_loss = LinkLoss::kNone;
            g.globals.module_blamable = true;
            Report(a, "9");
            Report(b, "9");
            RunTimer(400);
            EXPECT_TRUE(sent.empty()) << c.cause << cloning;
            for (const std::string& line : g.Logged()) {
                EXPECT_EQ(line.find("PASS"), std::string::npos) << line;
                EXPECT_EQ(line.find("Complete"), std::string::npos) << line;
            }
        }
    }
}

TEST_F(ItemListTest, ChildrenOfTheSelectedValueJoinThePendingList) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    Setting& other = Add(3, "Other");
    parent.AddChild(&child, 1);
    parent.AddChild(&other, 2);
    list.AddItem(&parent);
    Report(parent, "1");
    child.SetFromText("4");
    other.SetFromText("5");
    list.RefreshAll();
    EXPECT_EQ(list.pending().size(), 1u);
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("Child=4"));
}

// A list that opens every child: whatever the parent reads, each child once
// (however many values it is linked for), and their pending writes resent.
TEST_F(ItemListTest, AllChildrenWhateverTheValueEachOnce) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    Setting& other = Add(3, "Other");
    parent.AddChild(&child, 1);
    for (std::uint8_t value : {2, 3, 4}) {
        parent.AddChild(&other, value);
    }
    list.AddItem(&parent);
    Report(parent, "0");
    EXPECT_FALSE(list.ViewOf(0).children) << "by default only the selected children";
    list.SetAllChildren(true);
    EXPECT_TRUE(list.ViewOf(0).children);
    EXPECT_THAT(list.ChildrenOf(&parent), ElementsAre(&child, &other));
    child.SetFromText("4");
    other.SetFromText("5");
    list.RefreshAll();
    EXPECT_EQ(list.pending().size(), 2u);
    list.RequestNext();
    list.RequestNext();
    EXPECT_THAT(sent, ElementsAre("Child=4", "Other=5"));
}

// An item placed under several rows is listed once, where the walk over the
// rows first meets it (below it too), at every refresh, and a second list
// over the same items walks them as fully.
TEST_F(ItemListTest, AllChildrenAnItemUnderSeveralRowsIsListedOnceWhereFirstMet) {
    Setting& a = Add(1, "A");
    Setting& b = Add(2, "B");
    Setting& shared = Add(3, "Shared");
    Setting& below = Add(4, "Below");
    Setting& only_a = Add(5, "OnlyA");
    Setting& only_b = Add(6, "OnlyB");
    a.AddChildAlways(&only_a);
    a.AddChildAlways(&shared);
    b.AddChildAlways(&shared);
    b.AddChildAlways(&only_b);
    shared.AddChildAlways(&below);
    ItemList other{ItemList::Form::kMultiColumn, windows.All()};
    for (ItemList* l : {&list, &other}) {
        l->SetAllChildren(true);
        l->AddItem(&a);
        l->AddItem(&b);
    }
    for (Setting* s : {&b, &shared, &below, &only_b}) {
        s->SetFromText("1");
    }
    for (int refresh = 0; refresh < 3; ++refresh) {
        list.RefreshAll();
        other.RefreshAll();
        EXPECT_THAT(list.pending(), ElementsAre(&shared, &below, &b, &only_b)) << refresh;
        EXPECT_THAT(other.pending(), ElementsAre(&shared, &below, &b, &only_b)) << refresh;
    }
    // A write taken leaves the list; a child linked, or a row added, after
    // the first refreshes is met by the next.
    Report(below, "1");
    Setting& late_child = Add(7, "LateChild");
    Setting& late_row = Add(8, "LateRow");
    only_a.AddChildAlways(&late_child);
    late_child.SetFromText("2");
    late_row.SetFromText("3");
    list.AddItem(&late_row);
    list.RefreshAll();
    EXPECT_THAT(list.pending(), ElementsAre(&late_child, &shared, &b, &only_b, &late_row));
}

TEST_F(ItemListTest, ClickZones) {
    struct Case {
        int x;
        ItemList::Zone zone;
    };
    // Row from 10, 400 wide: one fortieth is 10 pixels.
    const Case cases[] = {
        {10, ItemList::Zone::kChildren}, {29, ItemList::Zone::kChildren},
        {30, ItemList::Zone::kNone},     {379, ItemList::Zone::kNone},
        {380, ItemList::Zone::kEdit},    {399, ItemList::Zone::kEdit},
        {400, ItemList::Zone::kNone},    {5, ItemList::Zone::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemList::ZoneOfClick(c.x, 10, 400), c.zone) << c.x;
    }
    EXPECT_EQ(ItemList::ZoneOfClick(5, 0, 0), ItemList::Zone::kNone);
}

TEST_F(ItemListTest, ClicksOpenChildrenOrEditWritableItems) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    parent.AddChildAlways(&child);
    Datum heading("Heading");
    heading.SetDescription("Heading");
    list.AddItem(&parent);
    list.AddItem(&heading);

    list.Click(0, 5, 0, 400);
    EXPECT_THAT(windows.child_lists, ElementsAre(&parent));
    EXPECT_THAT(TakeLog(), ElementsAre("")) << "an empty line marks the children click";

    list.Click(1, 375, 0, 400);  // p = 37 on a read-only item
    list.DoubleClick(1, 200, 0, 400);
    list.Click(0, 365, 0, 400);  // p = 36
    EXPECT_TRUE(windows.edits.empty());

    windows.edit_answer = {EditAnswer::kOk, "9"};
    list.Click(0, 375, 0, 400);
    EXPECT_THAT(windows.edits, ElementsAre("Parent|N/D|"));
    EXPECT_TRUE(parent.IsWritePending());
    EXPECT_EQ(parent.FormatPendingValue(), "9");

    list.DoubleClick(0, 15, 0, 400);  // p = 1: double click edits only above 1
    EXPECT_EQ(windows.edits.size(), 1u);
}

TEST_F(ItemListTest, CommandRowSendsWithoutDialog) {
    CommandRow command("Reset");
    ItemList report(ItemList::Form::kReport, windows.All());
    report.AddItem(&command);
    EXPECT_EQ(report.ViewOf(0).writable, Datum::kCommand);
    report.DoubleClickRow(0);
    report.ClickColumn(0, 4);
    EXPECT_EQ(command.triggered, 2);
    EXPECT_TRUE(windows.edits.empty());
}

TEST_F(ItemListTest, EditFlowOfBothDialogs) {
    Setting& level = Add(1, "Level");
    Setting& mode = Add(2, "Mode", 0, g.makers->VmOffOnSelection);
    list.AddItem(&level);
    list.AddItem(&mode);
    Report(mode, "Off");

    // Choices come in value order; a typed text that is no choice is
    // refused in a box (and the log), and nothing is pending.
    windows.edit_answer = {EditAnswer::kOk, "Maybe"};
    list.EditItem(1);
    ASSERT_EQ(windows.edits.size(), 1u);
    EXPECT_EQ(windows.edits[0].substr(0, windows.edits[0].find(';')), "Mode|Off|Off");
    EXPECT_FALSE(mode.IsWritePending());
    EXPECT_EQ(windows.boxes,
              std::vector<std::string>{
                  "Mode|\"Maybe\" is not one of the list's entries: nothing was sent"});
    EXPECT_EQ(TakeLog().size(), 1u);

    // Typed numbers the field would take as another value: refused alike.
    for (const char* typed : {"", "abc", "1e1", "0x10", "-1", "2.5"}) {
        SCOPED_TRACE(typed);
        windows.boxes.clear();
        windows.edit_answer = {EditAnswer::kOk, typed};
        list.EditItem(0);
        EXPECT_FALSE(level.IsWritePending());
        EXPECT_EQ(windows.boxes.size(), 1u);
        TakeLog();
    }
    windows.boxes.clear();

    // A typed character with no Windows-1252 byte: the text is refused and
    // the character named, never sent with another in its place.
    windows.edit_answer = {EditAnswer::kOk, "200", "the character U+4E2D"};
    list.EditItem(0);
    EXPECT_FALSE(level.IsWritePending());
    EXPECT_EQ(windows.boxes,
              std::vector<std::string>{"Level|The typed text holds the character U+4E2D, which "
                                       "this program cannot send: nothing was sent"});
    EXPECT_EQ(TakeLog().size(), 1u);
    windows.boxes.clear();

    windows.edit_answer = {EditAnswer::kOk, "200"};
    list.EditItem(0);
    EXPECT_TRUE(level.IsWritePending());
    windows.edit_answer = {EditAnswer::kCancel, ""};
    list.EditItem(0);
    EXPECT_TRUE(level.IsWritePending()) << "Cancel changes nothing";
    windows.edit_answer = {EditAnswer::kAbandon, ""};
    list.EditItem(0);
    EXPECT_FALSE(level.IsWritePending());
    list.EditItem(0);  // abandon without a pending write
    EXPECT_FALSE(level.IsWritePending());
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(windows.boxes.empty());
}

}  // namespace

}  // namespace qx::toolkit
