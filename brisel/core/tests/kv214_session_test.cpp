#include "brisel/core/kv214_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "brisel/core/clock_vin.h"
#include "brisel/core/dc_monitor.h"
#include "brisel/core/features.h"
#include "brisel/core/tanks.h"
#include "brisel/core/tests/brisel_fixture.h"
#include "toolkit/link/hub_watch.h"

namespace qx::brisel {
namespace {

using test::Bytes;
using test::FakeHub;
using test::FakeView;

TEST(Log, AppendSplitsAtCarriageReturnsAndDropsLineFeeds) {
    struct Case {
        const char* last;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", "abc", {"abc"}},
        {"ab", "c\nd", {"abcd"}},
        {"x", "1\r\n2\r3", {"x1", "2", "3"}},
        {"", "end\r", {"end", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitAppend(c.last, c.text), c.lines) << c.text;
    }
    LogLines log;
    log.WriteLine("one");
    log.Append("two\rthree");
    log.WriteLine(" more");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"one", "two", "three more", ""}));
}

TEST(AckTexts, EveryCode) {
    const char* texts[] = {"ACK",
                           "NAK",
                           "Command not accepted from source.",
                           "Conditions do not allow command to be implemented.",
                           "Invalid Command Format.",
                           "Request Out of Range.",
                           "Security Password Required.",
                           "More Time Required to Comply.",
                           "User override has priority.",
                           "Unknown NAK",
                           "Unknown NAK"};
    for (int code = 0; code <= 10; ++code) {
        EXPECT_EQ(AckText(static_cast<std::uint8_t>(code)), texts[code]) << code;
    }
    EXPECT_EQ(AckText(255), "Unknown NAK");
}

TEST(LockCodesSetting, ValidValuesReplaceTheDefaultsOthersAreLoggedWithoutTheirValue) {
    struct Case {
        std::optional<std::string> unlock, lock;
        std::string wantUnlock, wantLock;
        int warnings;
    } cases[] = {
        {std::nullopt, std::nullopt, "RAVINE!", "BOLTUP!", 0},
        {"OPEN-UP", "SHUT-IT", "OPEN-UP", "SHUT-IT", 0},
        {"short", "tab\tbad", "RAVINE!", "BOLTUP!", 2},
        {"EIGHT-CH", "", "RAVINE!", "BOLTUP!", 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const LockCodes codes = ReadLockCodes(
            [&](const char* name) {
                return std::string(name) == "KV214UnlockCode" ? c.unlock : c.lock;
            },
            [&](const std::string& line) { warnings.push_back(line); });
        EXPECT_EQ(codes.unlock, c.wantUnlock);
        EXPECT_EQ(codes.lock, c.wantLock);
        ASSERT_EQ(static_cast<int>(warnings.size()), c.warnings);
        for (const auto& w : warnings) {
            for (const auto& value : {c.unlock, c.lock}) {
                if (value && !value->empty()) {
                    EXPECT_EQ(w.find(*value), std::string::npos) << w;
                }
            }
        }
    }
}

class Kv214SessionTest : public ::testing::Test {
  protected:
    Kv214SessionTest() : main(hub, view, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock) {}

    void Register(std::uint32_t token) {
        hub.QueueRegistered(token);
        main.Pump();
    }

    FakeHub hub;
    FakeView view;
    qx::platform::FakeClock clock{1'700'000'000, 10'000};
    Kv214Session main;
};

// No frame at all from the module for a few of its clock's seconds: the
// window says the module is not answering, whether or not anything was
// sent, and that a change is not confirmed; nothing it reported is shown
// any more, the clock it broadcast nor its settings; the module's next
// frame ends it.
TEST_F(Kv214SessionTest, SaysWhenTheModuleStopsAnsweringAndWhenItIsBack) {
    main.Start();
    hub.QueueFrame(0xEFF9, {0xDE, 10, 11, 12, 13, 14, 0xFF, 0xFF});  // the answer to DD
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});          // its clock
    main.Pump();
    // Its clock every second keeps it current, with nothing sent.
    for (int second = 0; second < 10; ++second) {
        clock.AdvanceMs(1000);
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
    }
    EXPECT_FALSE(main.moduleQuiet());
    // Nothing asked of it: its silence tells once it is longer than a live
    // node's at RV-C's slowest pace.
    const std::size_t sent = hub.written.size();
    clock.AdvanceMs(qx::toolkit::ModuleSession::kUnpolledQuietMs - 1);
    main.Pump();
    EXPECT_FALSE(main.moduleQuiet());
    EXPECT_TRUE(main.state.DateTime.Hour.received());
    clock.AdvanceMs(1);
    main.Pump();
    EXPECT_TRUE(main.moduleQuiet()) << "nothing was asked, and still it is said";
    EXPECT_EQ(hub.written.size(), sent);
    EXPECT_EQ(view.status, "KV-214 not answering");
    EXPECT_FALSE(main.state.DateTime.Hour.received()) << "its clock is not current";
    EXPECT_FALSE(main.state.TempZone[0].Instance.received()) << "nor its settings";
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 10, 0xFF});
    main.Pump();
    EXPECT_FALSE(main.moduleQuiet());
    EXPECT_TRUE(main.state.DateTime.Hour.received());

    const std::vector<std::string> quietWithChange = {
        "KV-214 not answering: its values are not shown until it answers again",
        "Change not confirmed: the KV-214 did not answer"};
    // The dialogs' polls, some with a selector (a tank, the door lock, an
    // instance) before their "no data" bytes, are no change; the same
    // frames carrying a value are.
    const struct Row {
        const char* what;
        SentFrame sent;
        bool change;
    } rows[] = {
        {"a flag poll", Command(0xF4), false},
        {"the clock's target", Command(0xC3, 7, 25), true},
        {"the tanks' dry-counts query", Built(kCommandDgn, {0x9F, 0x00}), false},
        {"a tank's dry counts", Built(kCommandDgn, {0x9F, 1, 0x10, 0}), true},
        {"the door lock's query", Built(kCommandDgn, {0x9D, 0x01}), false},
        {"a thermostat's poll", Built(0x1FEF9, {31}), false},
        {"a thermostat's mode", Built(0x1FEF9, {31, 0xF2}), true},
        {"a furnace's poll", Built(0x1FFE3, {31}), false},
        {"a load's poll", Built(0x1FFBC, {250}), false},
        {"a load's level", Built(0x1FFBC, {250, 0xFF, 200}), true},
        {"the genset type", Built(0x1FFD8, {2}), true},
    };
    for (const Row& row : rows) {
        view.log.clear();
        main.SendFeatureRequests();
        main.Send(row.sent);
        main.Pump();  // the polls go unanswered from here
        clock.AdvanceMs(Kv214Session::kModuleQuietMs - 1);
        main.Pump();
        EXPECT_FALSE(main.moduleQuiet()) << row.what;
        // Another node's frame says nothing of the module.
        hub.Queue(test::CookedRecord(0x1FFB7, {0, 50, 100, 75, 0, 151, 0, 0xFF}, 0x45));
        clock.AdvanceMs(1);
        main.Pump();
        EXPECT_TRUE(main.moduleQuiet()) << row.what;
        EXPECT_EQ(view.status, "KV-214 not answering") << row.what;
        // A change while it is quiet: said once.
        main.Send(Command(0xC3, 7, 26));
        main.Send(Command(0xC3, 7, 27));
        std::vector<std::string> logged =
            row.change ? quietWithChange : std::vector<std::string>{quietWithChange[0]};
        if (!row.change) {
            logged.push_back("Change not confirmed: the KV-214 is not answering");
        }
        EXPECT_EQ(view.log, logged) << row.what;

        // Back, long enough after those changes to confirm them.
        clock.AdvanceMs(Kv214Session::kChangeAnswerMs);
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
        EXPECT_FALSE(main.moduleQuiet()) << row.what;
        EXPECT_EQ(view.log.back(), "KV-214 answering again") << row.what;
        EXPECT_EQ(view.status, "") << row.what;
    }
    // A frame of the module right after a change may have left it before
    // the change arrived: only one that comes later confirms the change.
    const struct Later {
        std::uint64_t afterMs;
        bool confirmed;
    } later[] = {{0, false},
                 {Kv214Session::kChangeAnswerMs - 1, false},
                 {Kv214Session::kChangeAnswerMs, true}};
    for (const Later& row : later) {
        view.log.clear();
        main.Send(Command(0xC3, 7, 29));
        clock.AdvanceMs(row.afterMs);
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
        main.SendFeatureRequests();
        main.Pump();
        clock.AdvanceMs(Kv214Session::kModuleQuietMs);
        // The other node still heard: the module is the one silent.
        hub.Queue(test::CookedRecord(0x1FFB7, {0, 50, 100, 75, 0, 151, 0, 0xFF}, 0x45));
        main.Pump();
        ASSERT_TRUE(main.moduleQuiet()) << row.afterMs;
        EXPECT_EQ(view.log.size(), row.confirmed ? 1u : 2u) << row.afterMs;
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
    }

    // A lost hub says more than a quiet module, and keeps the title.
    hub.gone = true;
    main.Send(Command(0xC3, 7, 28));
    clock.AdvanceMs(qx::toolkit::ModuleSession::kUnpolledQuietMs);
    main.Pump();
    EXPECT_TRUE(main.moduleQuiet());
    EXPECT_EQ(view.status, "Hub not reachable");
}

// Every frame the module answers asks it, a setting included: a module
// that falls silent while only a stepper sends (nothing polls it) is called
// quiet within its period and the answer bound, not the 10 s of a module
// nothing asks; the unlock, which it never answers, asks nothing.
TEST_F(Kv214SessionTest, ASettingSentAsksTheModuleLikeAPoll) {
    struct Row {
        const char* what;
        bool unlockOnly;
        std::uint64_t quietByMs;
    };
    for (const Row& row :
         {Row{"a stepper's setting", false, 6000},
          Row{"the unlock alone", true, qx::toolkit::ModuleSession::kUnpolledQuietMs}}) {
        FakeHub link;
        FakeView shown;
        Kv214Session logic(link, shown, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock);
        link.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        logic.Pump();
        std::uint64_t quietAt = 0;
        for (std::uint64_t ms = 250; ms <= 12000 && quietAt == 0; ms += 250) {
            clock.AdvanceMs(250);
            // The bus stays heard: the module is the one silent.
            link.Queue(test::CookedRecord(0x1FFB7, {0, 50, 100, 75, 0, 151, 0, 0xFF}, 0x45));
            if (ms % 1500 == 0) {
                logic.SendUnlock();
                if (!row.unlockOnly) {
                    logic.Send(Command(0xC3, 7, 35));
                }
            }
            logic.Pump();
            if (logic.moduleQuiet()) {
                quietAt = ms;
            }
        }
        EXPECT_GT(quietAt, 0u) << row.what;
        EXPECT_LE(quietAt, row.quietByMs) << row.what;
        EXPECT_GE(quietAt, Kv214Session::kModuleQuietMs) << row.what;
    }
}

// The module's address claim says it has (re)started, perhaps with its
// defaults: what it reported before no longer counts, the flags are asked
// again and the open dialogs ask again (the count they watch goes up).
// Another node's claim, or the module's other frames (its format on data
// page 1 among them), change nothing.
TEST_F(Kv214SessionTest, TheModulesAddressClaimStartsItsPictureAfresh) {
    main.Start();
    hub.QueueFrame(0xEFF9, {0xDE, 2, 10, 11, 12, 13, 14, 20});
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0xFF});
    main.Pump();
    ASSERT_TRUE(main.state.DcSource.Instance.received());
    const std::vector<std::uint8_t> claim = {0x00, 0x00, 0x00, 0x0E, 0x00, 0xFA, 0x00, 0x00};
    std::size_t before = hub.written.size();
    hub.Queue(test::CookedRecord(0xEEFF, claim, 0x45));
    hub.QueueFrame(0x1EEFF, claim);
    main.Pump();
    EXPECT_TRUE(main.state.DcSource.Instance.received());
    EXPECT_EQ(main.state.Announcements, 0u);
    EXPECT_EQ(hub.written.size(), before);

    view.log.clear();
    hub.QueueFrame(0xEEFF, claim);
    main.Pump();
    EXPECT_FALSE(main.state.DcSource.Instance.received());
    EXPECT_FALSE(main.state.Flags.WaterHeater.received());
    EXPECT_EQ(main.state.Announcements, 1u);
    EXPECT_EQ(hub.SentFrames(before),
              (std::vector<SentFrame>{Command(0xF4), Command(0xC2), Command(0x77), Command(0xB5)}));
    EXPECT_EQ(view.log, std::vector<std::string>{"KV-214 started: reading its settings again"});

    // Back from a silence (a reboot longer than the quiet bound): asked
    // again, and its settings are shown once the answers come.
    hub.QueueFrame(0xEFF9, {0xDE, 3, 10, 11, 12, 13, 14, 20});
    main.Pump();
    clock.AdvanceMs(qx::toolkit::ModuleSession::kUnpolledQuietMs);
    main.Pump();
    ASSERT_TRUE(main.moduleQuiet());
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
    main.Pump();
    EXPECT_EQ(main.state.Announcements, 2u);
    EXPECT_FALSE(main.state.DcSource.Instance.received());
    hub.QueueFrame(0xEFF9, {0xDE, 3, 10, 11, 12, 13, 14, 20});
    main.Pump();
    EXPECT_TRUE(main.state.DcSource.Instance.received());
}

// The hub killed: its slot no longer takes a connection (or another hub,
// which does not know this program, has it). Within a second the window
// says so, in its title and once in its log, and not that the module is
// quiet; a write that fails then says the same, not more.
TEST_F(Kv214SessionTest, SaysWhenTheHubIsGone) {
    main.Start();
    Register(7);
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
    main.Pump();
    view.log.clear();
    hub.running = false;
    clock.AdvanceMs(qx::toolkit::kHubLookMs - 1);
    main.Pump();
    EXPECT_FALSE(main.hubGone());
    clock.AdvanceMs(1);
    main.Pump();
    EXPECT_TRUE(main.hubGone());
    EXPECT_EQ(view.status, qx::toolkit::kHubGoneNotice);
    EXPECT_EQ(view.log, std::vector<std::string>{qx::toolkit::kHubGoneNotice});
    hub.gone = true;
    main.Send(Command(0xC3, 7, 28));
    clock.AdvanceMs(60'000);
    main.Pump();
    EXPECT_FALSE(main.moduleQuiet());
    EXPECT_EQ(view.log, std::vector<std::string>{qx::toolkit::kHubGoneNotice});
    EXPECT_EQ(view.status, qx::toolkit::kHubGoneNotice);
    EXPECT_EQ(std::string(qx::toolkit::kHubGoneNotice),
              "Quexarion is not running: close this window and start it again from Quexarion");
}

// A stepper shows what the module reports, never the value it sent, and
// steps on from what it asked while the module has not answered yet: two
// presses 0.7 s apart on a healthy module ask 5.1 and then 5.2 sec, and
// neither is named as not taken when the answers come 1-2 s late.
TEST_F(Kv214SessionTest, AStepperShowsTheModulesReportAndJudgesEachChangeByItsOwnAnswer) {
    const DialogContext context{main.state, main, main.codes(), [](const std::string&) {},
                                main.componentId};
    ClockCore clock(context);
    main.Start();
    const auto report = [&](std::uint8_t tenths) {
        hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, tenths});
        main.Pump();
    };
    report(50);
    view.log.clear();
    const std::size_t before = hub.written.size();
    clock.WatchdogUp();
    EXPECT_EQ(clock.Refresh().watchdog, "  5.0 sec") << "the module's, until it reports more";
    this->clock.AdvanceMs(700);
    main.Pump();
    clock.WatchdogUp();
    EXPECT_EQ(hub.SentFrames(before),
              (std::vector<SentFrame>{main.codes().UnlockFrame(), Command(0xC3, 7, 51),
                                      main.codes().UnlockFrame(), Command(0xC3, 7, 52)}));
    this->clock.AdvanceMs(1200);
    report(51);
    EXPECT_EQ(clock.Refresh().watchdog, "  5.1 sec");
    this->clock.AdvanceMs(1000);
    report(52);
    EXPECT_EQ(clock.Refresh().watchdog, "  5.2 sec");
    EXPECT_TRUE(view.log.empty()) << view.log.front();

    // One the module reports otherwise once the report can no longer have
    // crossed it is named.
    clock.WatchdogUp();
    for (std::uint64_t passed = 0; passed < Kv214Session::kChangeAnswerMs; passed += 500) {
        this->clock.AdvanceMs(500);  // its clock keeps it current meanwhile
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
    }
    report(52);
    EXPECT_EQ(view.log,
              std::vector<std::string>{
                  "Change not taken: CAN Watchdog <5.3 sec>: the KV-214 reports 5.2 sec"});
}

// A healthy module may answer a poll with its old value while the change is
// on its way, and take the change 1-2 s later: until the report can no
// longer have crossed the change it says nothing of it, either way.
TEST_F(Kv214SessionTest, AReportThatMayHaveCrossedTheChangeIsNotItsAnswer) {
    const DialogContext context{main.state, main, main.codes(), [](const std::string&) {},
                                main.componentId};
    ClockCore clock(context);
    main.Start();
    const auto report = [&](std::uint64_t afterMs, std::uint8_t tenths) {
        this->clock.AdvanceMs(afterMs);
        hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, tenths});
        main.Pump();
    };
    report(0, 50);
    view.log.clear();
    clock.WatchdogUp();
    report(1000, 50);  // answered before the module took the change
    report(1000, 50);
    report(1000, 51);  // taken, 3 s after it went
    EXPECT_TRUE(view.log.empty()) << view.log.front();
    report(Kv214Session::kChangeAnswerMs, 51);
    EXPECT_TRUE(view.log.empty()) << view.log.front();
    EXPECT_EQ(clock.Refresh().watchdog, "  5.1 sec");
}

// What went silent is named as far as the program can tell: the KV-214
// alone while other nodes are heard (or none ever was), the adapter when
// every node fell silent at once. Either way none of its values is shown
// any more, its dialogs send nothing on them, and its return is said.
TEST_F(Kv214SessionTest, NamesWhatWentSilentAndShowsNoValueMeanwhile) {
    struct Case {
        const char* what;
        bool others_go_on;
        std::string line;
        std::string status;
    };
    const Case cases[] = {
        {"the module", true, Kv214Session::kQuietLine, "KV-214 not answering"},
        {"the adapter", false, Kv214Session::kAdapterLine, "No node heard"},
    };
    for (const Case& c : cases) {
        FakeHub link;
        FakeView shown;
        qx::platform::FakeClock time{1'700'000'000, 10'000};
        Kv214Session logic(link, shown, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, time);
        const DialogContext context{logic.state, logic, logic.codes(), [](const std::string&) {},
                                    logic.componentId};
        ClockCore clock(context);
        logic.Start();
        link.QueueRegistered(7);
        logic.Pump();
        EXPECT_EQ(link.written[link.written.size() - 2],
                  mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, 7, 0x1FECA))
            << "the bus watch is asked for";
        const auto second = [&](bool module, bool others) {
            time.AdvanceMs(1000);
            if (module) {
                link.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50});
            }
            if (others) {
                link.Queue(test::CookedRecord(0x1FECA, {0x05, 0x45}, 0x45));
            }
            logic.Pump();
        };
        for (int i = 0; i < 5; ++i) {
            second(true, true);
        }
        ASSERT_EQ(clock.Refresh().watchdog, "  5.0 sec") << c.what;
        shown.log.clear();
        // Nothing asked of it: the module once it is silent for two of
        // RV-C's slowest periods, the adapter if the bus is silent as long.
        for (int i = 0; i < 10; ++i) {
            second(false, c.others_go_on);
        }
        EXPECT_EQ(shown.log, std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(shown.status, c.status) << c.what;
        EXPECT_FALSE(logic.moduleLive()) << c.what;
        EXPECT_EQ(clock.Refresh().watchdog, "---") << c.what << ": not the last value sent";
        const std::size_t sent = link.written.size();
        clock.WatchdogUp();
        EXPECT_EQ(link.written.size(), sent) << c.what << ": nothing built on a forgotten value";
        second(true, true);
        EXPECT_EQ(shown.log.back(), Kv214Session::kBackLine) << c.what;
        EXPECT_TRUE(logic.moduleLive()) << c.what;
        EXPECT_EQ(shown.status, "") << c.what;
    }
}

// A write that fails while the hub's slot is gone is the hub gone, said at
// once; one that fails while it is there is a dropped message.
TEST_F(Kv214SessionTest, AFailedWriteTellsAGoneHubFromADrop) {
    for (const bool running : {false, true}) {
        FakeHub link;
        FakeView shown;
        Kv214Session logic(link, shown, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock);
        link.gone = true;
        link.running = running;
        logic.Start();
        EXPECT_EQ(logic.hubGone(), !running);
        EXPECT_EQ(shown.status, running ? "Hub not reachable" : qx::toolkit::kHubGoneNotice)
            << running;
        EXPECT_EQ(shown.log.size(), 1u) << running;
    }
}

// Every setting of the module shares one PGN (the tanks' sizes another):
// a refusal names the setting refused with its value, and a box shows the
// module's value throughout. A change that the module's next report does
// not show is named with what the module says.
TEST_F(Kv214SessionTest, ARefusalOrAChangeNotTakenNamesTheSetting) {
    std::vector<std::string> dialogLog;
    const DialogContext context{main.state, main, main.codes(),
                                [&](const std::string& line) { dialogLog.push_back(line); },
                                main.componentId};
    ClockCore clock(context);
    DcSourceCore dc(context);
    TanksCore tanks(context);
    main.Start();
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50});
    hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
    main.Pump();
    const auto refuse = [&](std::uint32_t pgn) {
        hub.QueueFrame(0xE8F9,
                       {1, 0xFF, 0xFF, 0xFF, 0xF9, static_cast<std::uint8_t>(pgn),
                        static_cast<std::uint8_t>(pgn >> 8), static_cast<std::uint8_t>(pgn >> 16)});
        view.log.clear();
        main.Pump();
        return view.log;
    };

    clock.WatchdogUp();
    EXPECT_EQ(clock.Refresh().watchdog, "  5.0 sec") << "the module's, not the value sent";
    dc.TopoffTime(true);  // another setting on the same PGN, sent later
    clock.WatchdogUp();
    // The refusals answer the three writes in order: while two settings
    // wait, each may be either's.
    EXPECT_EQ(refuse(0xEFFA), std::vector<std::string>{"Response Rcvd : PGN  EFFA  Code 1 - NAK: "
                                                       "one of CAN Watchdog <5.2 sec>, Topoff "
                                                       "Float Time <125 min>"});
    EXPECT_EQ(refuse(0xEFFA), std::vector<std::string>{"Response Rcvd : PGN  EFFA  Code 1 - NAK: "
                                                       "one of Topoff Float Time <125 min>, CAN "
                                                       "Watchdog <5.2 sec>"});
    EXPECT_EQ(refuse(0xEFFA),
              std::vector<std::string>{
                  "Response Rcvd : PGN  EFFA  Code 1 - NAK: CAN Watchdog <5.2 sec>"});
    EXPECT_EQ(clock.Refresh().watchdog, "  5.0 sec") << "still the module's";
    FeaturesCore features(context, this->clock);
    for (const FeatureRow& row : FeatureRows()) {
        if (std::string(row.label) == "GenStart") {
            features.Press(row, true);
        }
    }
    EXPECT_EQ(refuse(0xEFFA),
              std::vector<std::string>{"Response Rcvd : PGN  EFFA  Code 1 - NAK: GenStart <On>"});
    ASSERT_TRUE(tanks.SetSize(1, {.size = "40.9"}).empty());
    EXPECT_EQ(refuse(0x1FFB6),
              std::vector<std::string>{
                  "Response Rcvd : PGN 1FFB6  Code 1 - NAK: Black Tank Size <41 gal>"});
    EXPECT_EQ(refuse(0x1FFB6),
              std::vector<std::string>{
                  "Response Rcvd : PGN 1FFB6  Code 1 - NAK (of a frame another program sent)"})
        << "every program sends from the hub's address: no write of this one waits";
    // Each refusal that names a setting is said in the dialog in use too.
    EXPECT_EQ(view.outcomes,
              (std::vector<std::string>{
                  "Response Rcvd : PGN  EFFA  Code 1 - NAK: one of CAN Watchdog <5.2 sec>, "
                  "Topoff Float Time <125 min>",
                  "Response Rcvd : PGN  EFFA  Code 1 - NAK: one of Topoff Float Time <125 min>, "
                  "CAN Watchdog <5.2 sec>",
                  "Response Rcvd : PGN  EFFA  Code 1 - NAK: CAN Watchdog <5.2 sec>",
                  "Response Rcvd : PGN  EFFA  Code 1 - NAK: GenStart <On>",
                  "Response Rcvd : PGN 1FFB6  Code 1 - NAK: Black Tank Size <41 gal>"}));

    // The module's next report of the setting: a report that may have left
    // before the change does not count.
    const struct Row {
        std::uint64_t afterMs;
        std::uint8_t reported;
        std::vector<std::string> log;
    } rows[] = {
        {Kv214Session::kChangeAnswerMs, 184, {}},
        {Kv214Session::kChangeAnswerMs,
         180,
         {"Change not taken: Topoff Percent <92 %>: the KV-214 reports 90 %"}},
    };
    // The float time, perhaps refused (one of two), is judged by the
    // module's next report.
    this->clock.AdvanceMs(Kv214Session::kChangeAnswerMs);
    hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
    view.log.clear();
    main.Pump();
    EXPECT_EQ(view.log,
              std::vector<std::string>{
                  "Change not taken: Topoff Float Time <125 min>: the KV-214 reports 120 min"});
    for (const Row& row : rows) {
        hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
        main.Pump();
        dc.TopoffPercent(true);
        view.log.clear();
        hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
        main.Pump();
        this->clock.AdvanceMs(row.afterMs);
        main.Pump();
        hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, row.reported, 24, 0xFF});
        main.Pump();
        EXPECT_EQ(view.log, row.log) << int(row.reported);
    }
    EXPECT_EQ(view.outcomes.back(),
              "Change not taken: Topoff Percent <92 %>: the KV-214 reports 90 %");
    // A restart in between: what it reports after it says nothing of the
    // change sent before.
    dc.TopoffPercent(true);
    hub.QueueFrame(0xEEFF, {0x00, 0x00, 0x00, 0x0E, 0x00, 0xFA, 0x00, 0x00});
    main.Pump();
    this->clock.AdvanceMs(Kv214Session::kChangeAnswerMs);
    hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
    view.log.clear();
    main.Pump();
    EXPECT_TRUE(view.log.empty()) << view.log.front();
    EXPECT_TRUE(dialogLog.empty());
}

// A change the module has not reported again within kChangeWatchMs, while
// it goes on answering, is watched no more: a later report is not taken
// for its answer. Until then its report is judged.
TEST_F(Kv214SessionTest, AChangeIsWatchedUntilItsBoundAndNoLonger) {
    const DialogContext context{main.state, main, main.codes(), [](const std::string&) {},
                                main.componentId};
    DcSourceCore dc(context);
    const struct Row {
        std::uint64_t reportAfterMs;
        std::vector<std::string> log;
    } rows[] = {
        {Kv214Session::kChangeWatchMs - 1,
         {"Change not taken: Topoff Percent <92 %>: the KV-214 reports 90 %"}},
        {Kv214Session::kChangeWatchMs, {}},
    };
    main.Start();
    for (const Row& row : rows) {
        hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
        main.Pump();
        dc.TopoffPercent(true);
        // Its clock keeps it current meanwhile; the setting is not reported.
        for (std::uint64_t passed = 0; passed < row.reportAfterMs;) {
            const std::uint64_t step = std::min<std::uint64_t>(500, row.reportAfterMs - passed);
            clock.AdvanceMs(step);
            passed += step;
            hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
            main.Pump();
        }
        view.log.clear();
        hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 24, 0xFF});
        main.Pump();
        EXPECT_EQ(view.log, row.log) << row.reportAfterMs;
    }
}

// A refusal answers a change sent within the time a healthy module takes
// to answer, as in every program; one later is of a frame another program
// sent.
TEST_F(Kv214SessionTest, ARefusalAnswersAChangeOnlyWithinTheAnswerBound) {
    const DialogContext context{main.state, main, main.codes(), [](const std::string&) {},
                                main.componentId};
    ClockCore clockDialog(context);
    const struct Row {
        std::uint64_t refusedAfterMs;
        const char* said;
    } rows[] = {
        {qx::toolkit::ModuleSession::kAnswerMs,
         "Response Rcvd : PGN  EFFA  Code 1 - NAK: CAN Watchdog <5.1 sec>"},
        {qx::toolkit::ModuleSession::kAnswerMs + 1,
         "Response Rcvd : PGN  EFFA  Code 1 - NAK (of a frame another program sent)"},
    };
    main.Start();
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50});
    main.Pump();
    for (const Row& row : rows) {
        clockDialog.WatchdogUp();
        // Its clock keeps it current meanwhile.
        for (std::uint64_t passed = 0; passed < row.refusedAfterMs;) {
            const std::uint64_t step = std::min<std::uint64_t>(500, row.refusedAfterMs - passed);
            clock.AdvanceMs(step);
            passed += step;
            hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
            main.Pump();
        }
        view.log.clear();
        hub.QueueFrame(0xE8F9, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0xFA, 0xEF, 0x00});
        main.Pump();
        EXPECT_EQ(view.log, std::vector<std::string>{row.said}) << row.refusedAfterMs;
    }
}

// Every program sends from the hub's address: the hub tells whose writes a
// refusal can answer, and one that is, or may be, another program's names
// no setting of this one.
TEST_F(Kv214SessionTest, ARefusalNamesAChangeOnlyWhenTheHubLaysItOnOurs) {
    const DialogContext context{main.state, main, main.codes(), [](const std::string&) {},
                                main.componentId};
    ClockCore clockDialog(context);
    main.Start();
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50});
    main.Pump();
    clockDialog.WatchdogUp();
    const struct Row {
        std::optional<qx::rvc::RefusalOwner> whose;
        const char* said;
    } rows[] = {
        {qx::rvc::RefusalOwner::kOthers,
         "Response Rcvd : PGN  EFFA  Code 1 - NAK (of a frame another program sent)"},
        {qx::rvc::RefusalOwner::kShared,
         "Response Rcvd : PGN  EFFA  Code 1 - NAK (perhaps of a frame another program sent)"},
        {qx::rvc::RefusalOwner::kOwn,
         "Response Rcvd : PGN  EFFA  Code 1 - NAK: CAN Watchdog <5.1 sec>"},
    };
    for (const Row& row : rows) {
        view.log.clear();
        const auto word = mailslot::EncodeRefusalOwner({*row.whose, 0xFA, 0xEFFA});
        hub.Queue({word.begin(), word.end()});
        hub.QueueFrame(0xE8F9, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0xFA, 0xEF, 0x00});
        main.Pump();
        EXPECT_EQ(view.log, std::vector<std::string>{row.said});
    }
    EXPECT_EQ(view.outcomes, std::vector<std::string>{rows[2].said});
}

// The exit's lock while the module is not answering, or with the hub
// gone, may not have reached it: the exit says so; otherwise nothing.
// The exit's lock that may not have reached the module is said, and the
// module is blamed only where the bus is heard without it: with the
// adapter gone, or the cause of the silence not yet known, the window says
// so instead.
TEST_F(Kv214SessionTest, AnExitLockThatMayNotHaveArrivedIsSaid) {
    const std::string comesBack =
        " It stays unlocked if it comes back without being powered off and on again.";
    const struct Row {
        const char* what;
        std::uint64_t silentMs;
        bool othersBefore;  // another node was heard before the silence
        bool hubGone;
        const char* status;
        std::optional<std::string> said;
    } rows[] = {
        {"answering", 100, false, false, "", std::nullopt},
        {"not answering", qx::toolkit::ModuleSession::kUnpolledQuietMs, false, false,
         "KV-214 not answering",
         "The KV-214 is not answering: the lock may not have reached it." + comesBack},
        {"adapter gone", qx::toolkit::ModuleSession::kUnpolledQuietMs, true, false, "No node heard",
         "The lock may not have reached the KV-214: no node is heard, the KV-214 included (the "
         "adapter of Quexarion is unplugged, or the bus is down)." +
             comesBack},
        {"cause not yet known", Kv214Session::kModuleQuietMs + 100, true, false,
         "KV-214 and the bus silent",
         "The lock may not have reached the KV-214: nothing is heard from the KV-214 nor, "
         "lately, from the bus." +
             comesBack},
        {"hub gone", qx::toolkit::ModuleSession::kUnpolledQuietMs, false, true,
         qx::toolkit::kHubGoneNotice,
         "Quexarion is not running: the lock could not reach the KV-214. It stays unlocked until "
         "it is powered off and on again."},
    };
    for (const Row& row : rows) {
        FakeHub link;
        FakeView shown;
        Kv214Session logic(link, shown, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock);
        logic.Start();
        link.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        if (row.othersBefore) {
            link.Queue(test::CookedRecord(0x1FFB7, {0, 50, 100, 75, 0, 151, 0, 0xFF}, 0x45));
        }
        logic.Pump();
        logic.SendFeatureRequests();  // asked, and left unanswered
        logic.Pump();
        link.running = !row.hubGone;
        clock.AdvanceMs(row.silentMs);
        logic.Pump();
        EXPECT_EQ(shown.status, row.status) << row.what;
        EXPECT_EQ(logic.LockInDoubt(), std::nullopt) << "no lock yet: " << row.what;
        logic.BeginDone();
        EXPECT_EQ(logic.LockInDoubt(), row.said) << row.what;
    }
}

// While the hub holds the program's frames back (its Mute Mode) nothing is
// handed to it: a change is named as not sent with the reason (a named one
// each time, others once), asks count for nothing, so the module, heard all
// along, is not blamed for leaving them unanswered, and an exit's lock held
// back is said, since the KV-214 stays unlocked.
TEST_F(Kv214SessionTest, WhileTheHubHoldsFramesBackNothingIsHandedToItAndTheLockIsSaid) {
    const std::string why = "Quexarion is set to Transmit Nothing (Mute Mode)";
    const auto tell = [&](rvc::HubMute mute) {
        const auto record = mailslot::EncodeHubState({rvc::HubLink::kOnBus, mute});
        hub.Queue({record.begin(), record.end()});
    };
    main.Start();
    Register(7);
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
    main.Pump();
    tell(rvc::HubMute::kTransmitNothing);
    main.Pump();
    hub.written.clear();
    view.log.clear();
    ChangeNote note;
    note.name = "Clock target";
    main.Note(std::move(note));
    main.NoteValue("3.5 s", nullptr, nullptr);
    main.Send(Command(0xC3, 7, 35));
    main.Send(Command(0xC3, 7, 36));
    main.Send(Command(0xC3, 7, 37));
    main.SendFeatureRequests();
    // The module goes on with its clock only: every ask it was given would
    // have gone unanswered.
    for (int i = 0; i < 12; ++i) {
        clock.AdvanceMs(1000);
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        main.Pump();
    }
    EXPECT_TRUE(hub.written.empty());
    EXPECT_EQ(view.log, (std::vector<std::string>{
                            "WARNING  Clock target = 3.5 s was not sent: " + why +
                                ". It is not sent when Quexarion sends again: set it again then.",
                            "WARNING  A change was not sent: " + why + ".",
                        }));
    EXPECT_FALSE(main.moduleQuiet());
    EXPECT_EQ(main.LockInDoubt(), std::nullopt);
    main.BeginDone();
    EXPECT_EQ(main.LockInDoubt(),
              why +
                  ": the lock was not sent to the KV-214. It stays unlocked until it is powered "
                  "off and on again.");
    for (const auto& message : hub.written) {
        EXPECT_FALSE(mailslot::DecodeSendFrame(test::SendRequestIn(message)))
            << "no frame handed to the hub";
    }
}

// The hub off the bus (its adapter lost, or disconnected) holds every
// frame back as a mute does: a press is named at once, and the exit's lock
// that never went out is said, never lost without a word.
TEST_F(Kv214SessionTest, WhileTheHubIsOffTheBusAPressAndTheLockAreSaidNotSent) {
    const struct {
        rvc::HubLink link;
        const char* why;
    } cases[] = {{rvc::HubLink::kAdapterLost, "Quexarion has lost its adapter"},
                 {rvc::HubLink::kNotConnected, "Quexarion is not connected to the bus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Kv214Session session(hub, view, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock);
        session.Start();
        hub.QueueRegistered(7);
        hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        session.Pump();
        const auto record = mailslot::EncodeHubState({c.link, rvc::HubMute::kTransmitNormally, 2});
        hub.Queue({record.begin(), record.end()});
        session.Pump();
        hub.written.clear();
        view.log.clear();
        ChangeNote note;
        note.name = "Clock target";
        session.Note(std::move(note));
        session.NoteValue("3.5 s", nullptr, nullptr);
        session.Send(Command(0xC3, 7, 35));
        EXPECT_TRUE(hub.written.empty());
        EXPECT_EQ(view.log,
                  (std::vector<std::string>{
                      "WARNING  Clock target = 3.5 s was not sent: " + std::string(c.why) +
                      ". It is not sent when Quexarion sends again: set it again then."}));
        session.BeginDone();
        EXPECT_EQ(session.LockInDoubt(),
                  std::string(c.why) +
                      ": the lock was not sent to the KV-214. It stays unlocked until it is "
                      "powered off and on again.");
        for (const auto& message : hub.written) {
            EXPECT_FALSE(mailslot::DecodeSendFrame(test::SendRequestIn(message)))
                << "no frame handed to the hub";
        }
        hub.written.clear();
    }
}

// A press handed to the hub just as it stopped sending (before its word on
// that reached the program) is refused at its gate: the change is named
// not sent at once with the hub's reason, its box shows the module's value
// again, and a later press is held back by that word without reaching the
// hub. A refused poll says nothing.
TEST_F(Kv214SessionTest, APressTheHubsGateRefusedIsNamedAtOnceWithItsReason) {
    const struct {
        rvc::NotSent why;
        rvc::HubState state;
        const char* text;
    } cases[] = {
        {rvc::NotSent::kNotConnected,
         {rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally, 3},
         "Quexarion is not connected to the bus"},
        {rvc::NotSent::kAdapterLost,
         {rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally, 3},
         "Quexarion has lost its adapter"},
        {rvc::NotSent::kMuted,
         {rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNothing, 3},
         "Quexarion is set to Transmit Nothing (Mute Mode)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeHub link;
        FakeView window;
        Kv214Session session(link, window, MainConfig{{0xFA, 0x43}, "KV2712", LockCodes{}}, clock);
        session.Start();
        link.QueueRegistered(7);
        link.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
        session.Pump();
        window.log.clear();
        int restored = 0;
        ChangeNote note;
        note.name = "Clock target";
        note.restore = [&restored] { ++restored; };
        session.Note(std::move(note));
        session.NoteValue("3.5 s", nullptr, nullptr);
        session.Send(Command(0xC3, 7, 35));
        session.Send(Command(0xF4));  // a poll, refused alike
        ASSERT_EQ(link.SentFrames().size(), 4u);
        link.QueueRefused(c.why, c.state, kCommandDgn);
        link.QueueRefused(c.why, c.state, kCommandDgn);
        session.Pump();
        const std::string line =
            "WARNING  Clock target = 3.5 s was not sent: " + std::string(c.text) +
            ". It is not sent when Quexarion sends again: set it again then.";
        EXPECT_EQ(window.log, std::vector<std::string>{line});
        EXPECT_EQ(window.outcomes, std::vector<std::string>{line});
        EXPECT_EQ(restored, 1);

        // The next press is held back by the word the refusal carried.
        const std::size_t handed = link.written.size();
        session.Send(Command(0xC3, 7, 36));
        EXPECT_EQ(link.written.size(), handed);
        EXPECT_EQ(window.log.size(), 2u);
    }
}

// The exit's lock refused at the hub's gate (a Disconnect or the adapter
// lost just before Done) is said in the box that says a lock not sent,
// never lost without a word.
TEST_F(Kv214SessionTest, TheExitsLockRefusedAtTheGateIsSaid) {
    main.Start();
    Register(9);
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF});
    main.Pump();
    EXPECT_FALSE(main.BeginDone());
    EXPECT_FALSE(main.DonePoll());
    hub.QueueRefused(rvc::NotSent::kAdapterLost,
                     {rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally, 4}, kCommandDgn);
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(main.DonePoll());
    EXPECT_FALSE(main.hubSilent());
    EXPECT_EQ(main.LockInDoubt(),
              "Quexarion has lost its adapter: the lock was not sent to the KV-214. It stays "
              "unlocked until it is powered off and on again.");
}

// A module that stops sending while no dialog asks it anything is asked
// once its quiet period has passed, so that it is said not answering
// within that period and a healthy module's answer bound, not only after
// the longer silence of a module never asked; a live one is never asked.
TEST_F(Kv214SessionTest, ASilentModuleIsAskedAndSaidQuietWithinItsPeriodAndAnswerBound) {
    main.Start();
    Register(7);
    const auto clockFrame = [&] { hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF}); };
    clockFrame();
    main.Pump();
    for (int i = 0; i < 20; ++i) {
        clock.AdvanceMs(250);
        if (i % 4 == 3) {
            clockFrame();
        }
        main.Pump();
    }
    hub.written.clear();
    EXPECT_FALSE(main.moduleQuiet());
    std::uint64_t saidAt = 0;
    std::size_t asks = 0;
    for (std::uint64_t ms = 250; ms <= 12000 && saidAt == 0; ms += 250) {
        clock.AdvanceMs(250);
        main.Pump();
        asks += hub.written.size();
        hub.written.clear();
        if (main.moduleQuiet()) {
            saidAt = ms;
        }
    }
    EXPECT_EQ(asks, 4u) << "asked once, its features";
    EXPECT_GE(saidAt, Kv214Session::kModuleQuietMs + qx::toolkit::ModuleSession::kAnswerMs - 1000);
    EXPECT_LE(saidAt, Kv214Session::kModuleQuietMs + qx::toolkit::ModuleSession::kAnswerMs + 1000);
}

TEST_F(Kv214SessionTest, StartRegistersUnlocksAndAsksBeforeAnyReply) {
    main.Start();
    ASSERT_EQ(hub.written.size(), 3u);
    EXPECT_EQ(hub.written[0], Bytes({0xFF, 'K', 'V', '2', '7', '1', '2', 0}));
    EXPECT_EQ(hub.written[1], Bytes({0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xD2, 0x52,
                                     0x41, 0x56, 0x49, 0x4E, 0x45, 0x21}));
    EXPECT_EQ(hub.written[2], Bytes({0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xDD, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(main.token(), 0u);
}

TEST_F(Kv214SessionTest, EachRegistrationReplyGetsItsOwnFilter) {
    Register(0x11223344);
    Register(7);
    // Each with what every node sends, to tell a silent KV-214 from a
    // silent bus.
    const std::vector<std::vector<std::uint8_t>> filters = {
        {0x80, 0x44, 0x33, 0x22, 0x11, 0xFA},
        {0x82, 0x44, 0x33, 0x22, 0x11, 0xCA, 0xFE, 0x01, 0x00},
        {0x82, 0x44, 0x33, 0x22, 0x11, 0xEB, 0xFE, 0x00, 0x00},
        {0x80, 7, 0, 0, 0, 0xFA},
        {0x82, 7, 0, 0, 0, 0xCA, 0xFE, 0x01, 0x00},
        {0x82, 7, 0, 0, 0, 0xEB, 0xFE, 0x00, 0x00}};
    EXPECT_EQ(hub.written, filters);
    EXPECT_EQ(main.token(), 7u);
    // A filter acknowledgement, a raw record or a stray 0xFE change nothing.
    hub.Queue(Bytes({0x80, 0xFA}));
    hub.Queue(Bytes({0x03, 1, 2, 3}));
    hub.Queue(Bytes({0xFE}));
    EXPECT_EQ(main.Pump(), 3u);
    EXPECT_EQ(hub.written.size(), filters.size());
    EXPECT_EQ(main.token(), 7u);
}

TEST_F(Kv214SessionTest, ARegistrationReplyOfAnotherSizeIsNone) {
    // Only code and token make a reply: a short one is not read as a token
    // padded with 0xFF, nor a long one as its first five bytes.
    hub.Queue(Bytes({0xFF, 0x44, 0x33}));
    hub.Queue(Bytes({0xFF}));
    hub.Queue(Bytes({0xFF, 0x44, 0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(main.Pump(), 3u);
    EXPECT_TRUE(hub.written.empty());
    EXPECT_EQ(main.token(), 0u);
}

TEST_F(Kv214SessionTest, OversizedRecordsAreDroppedAndLogged) {
    std::vector<std::uint8_t> huge(2001, 0x00);
    hub.Queue(huge);
    hub.QueueFrame(0x1FFD9, {3});
    EXPECT_EQ(main.Pump(), 2u);
    ASSERT_EQ(view.log.size(), 1u);
    EXPECT_EQ(view.log[0], "Record of 2001 bytes dropped");
    EXPECT_EQ(main.state.GeneratorStartConfig.GensetType.value, 3);
}

TEST_F(Kv214SessionTest, ComponentIdentificationAsksForTheFlags) {
    hub.QueueFrame(0xFEEB, {'K', 'V', '*', '2', '1', '4', '*'});
    hub.QueueFrame(0xFEEB, {});
    main.Pump();
    // Two frames, each answered with the four requests; the empty one empties the text.
    ASSERT_EQ(hub.written.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t code = std::array<std::uint8_t, 4>{0xF4, 0xC2, 0x77, 0xB5}[i];
        EXPECT_EQ(hub.written[i], test::Bytes({0x00, 0xFA, 0xEF, 0, 0, 6, 8, 0, code, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    EXPECT_EQ(main.componentId, "");
}

// Every program sends from the hub's address: a refusal of a frame this
// program did not send is another's, said as such, and asks nothing.
TEST_F(Kv214SessionTest, AcknowledgementsAreLoggedWithTheirPgn) {
    main.Send(SentFrame{0x1FFFE, 6, {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    view.log.clear();
    hub.QueueFrame(0xE8F9, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00});
    hub.QueueFrame(0xE8FF, {9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x01});
    hub.QueueFrame(0xE8F9, {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0x01});
    hub.QueueFrame(0xE8F9, {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00});
    main.Pump();
    EXPECT_EQ(view.log,
              (std::vector<std::string>{
                  "Response Rcvd : PGN  EFFA  Code 0 - ACK",
                  "Response Rcvd : PGN 1FFFE  Code 9 - Unknown NAK",
                  "Response Rcvd : PGN 1FFD8  Code 5 - Request Out of Range. (of a frame another "
                  "program sent)",
                  "Response Rcvd : PGN  EFFA  Code 6 - Security Password Required. (of a frame "
                  "another program sent)",
              }));
    EXPECT_EQ(view.prompts, 0);
}

// A change of this program's that the locked module refuses.
void SendChange(Kv214Session& session, FakeView& view, int changes = 1) {
    for (int n = 0; n < changes; ++n) {
        session.Send(SentFrame{0xEFFA, 6, {0xC3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    }
    view.log.clear();
}

TEST_F(Kv214SessionTest, LockedPromptYesUnlocksCancelSilencesFurtherPrompts) {
    const std::vector<std::uint8_t> nak6 = {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00};
    view.answer = MainView::Answer::Yes;
    SendChange(main, view);
    hub.QueueFrame(0xE8F9, nak6);
    main.Pump();
    EXPECT_EQ(view.prompts, 1);
    EXPECT_EQ(view.unlockAttempts, 1);
    ASSERT_EQ(hub.written.size(), 2u);
    EXPECT_EQ(hub.written[1][8], 0xD2);
    EXPECT_EQ(view.log.back(), "Response Rcvd : PGN  EFFA  Code 6 - Security Password Required.");

    view.answer = MainView::Answer::No;
    SendChange(main, view);
    hub.QueueFrame(0xE8F9, nak6);
    main.Pump();
    EXPECT_EQ(view.prompts, 2);
    EXPECT_EQ(hub.written.size(), 3u);
    EXPECT_FALSE(main.noLockPrompt());

    view.answer = MainView::Answer::Cancel;
    SendChange(main, view, 2);
    hub.QueueFrame(0xE8F9, nak6);
    hub.QueueFrame(0xE8F9, nak6);
    main.Pump();
    EXPECT_EQ(view.prompts, 3);
    EXPECT_TRUE(main.noLockPrompt());
    EXPECT_EQ(view.log.size(), 2u);
}

TEST_F(Kv214SessionTest, OnePromptAtATimeWhileThePumpRunsInsideIt) {
    const std::vector<std::uint8_t> nak6 = {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00};
    SendChange(main, view, 4);
    hub.QueueFrame(0xE8F9, nak6);
    // The prompt's modal loop pumps again; the refusal that arrives meanwhile
    // is only logged.
    view.duringPrompt = [&] {
        hub.QueueFrame(0xE8F9, nak6);
        main.Pump();
    };
    main.Pump();
    EXPECT_EQ(view.prompts, 1);
    EXPECT_EQ(view.log.size(), 2u);

    // Refusals that arrive while the message after Yes is shown only log too.
    view.duringPrompt = nullptr;
    view.answer = MainView::Answer::Yes;
    view.duringAttempt = [&] {
        hub.QueueFrame(0xE8F9, nak6);
        main.Pump();
    };
    hub.QueueFrame(0xE8F9, nak6);
    main.Pump();
    EXPECT_EQ(view.prompts, 2);
    EXPECT_EQ(view.unlockAttempts, 1);
    EXPECT_EQ(view.log.size(), 4u);
}

TEST_F(Kv214SessionTest, ProprietaryFramesReevaluateButtonsAndShowAllOverrides) {
    hub.QueueFrame(0xEFF9, {0x55, 1, 2});  // a code the decoder does not know
    hub.QueueFrame(0x1FFFF, {1, 2, 3});
    main.Pump();
    EXPECT_EQ(view.buttonUpdates, 1);

    auto enabledCount = [&] {
        int n = 0;
        for (const auto& info : MainButtons()) {
            n += main.Enabled(info) ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(enabledCount(), 4);  // Features, Clock, VIN, Digital Outputs
    main.ToggleShowAll();
    EXPECT_EQ(enabledCount(), 20);
    EXPECT_EQ(view.buttonUpdates, 2);
    main.ToggleShowAll();
    EXPECT_EQ(enabledCount(), 4);
}

TEST(MainButtons, EachConditionFollowsItsFlags) {
    using F = FeatureFlags;
    struct Case {
        MainButton button;
        std::vector<Byte F::*> flags;
    } cases[] = {
        {MainButton::Generator, {&F::NonRvcGen, &F::Onan}},
        {MainButton::GenStart, {&F::GenStart}},
        {MainButton::AnalogTanks, {&F::AnalogSensors}},
        {MainButton::TqbTanks, {&F::TqbTanks}},
        {MainButton::LpgTank, {&F::LpgTank}},
        {MainButton::PumpFill, {&F::SecondWaterPump, &F::WaterPump, &F::Autofill}},
        {MainButton::DcSource, {&F::Outback, &F::Xanbus, &F::DcMonitor}},
        {MainButton::ChargeBridge, {&F::ChargeBridge}},
        {MainButton::TempSensors,
         {&F::ValenceBms, &F::RecBattery, &F::EliteBattery, &F::HeatControl, &F::Thermometer}},
        {MainButton::TileHeat, {&F::FloorHeat}},
        {MainButton::EntryDoorLock, {&F::DoorLockOutput}},
        {MainButton::DcDisconnect, {&F::DcDisconnect}},
        {MainButton::J1939, {&F::ChassisStatus, &F::J1939Bridge}},
        {MainButton::WaterHeater, {&F::WaterHeater}},
        {MainButton::SlideRooms, {&F::SlideRoom}},
        {MainButton::Awning, {&F::AwningControl}},
    };
    ASSERT_EQ(MainButtons().size(), 20u);
    for (const auto& c : cases) {
        const auto& info = *std::find_if(MainButtons().begin(), MainButtons().end(),
                                         [&](const auto& i) { return i.button == c.button; });
        SCOPED_TRACE(info.text);
        FeatureFlags none;
        EXPECT_FALSE(ButtonEnabled(info, none, false));
        EXPECT_TRUE(ButtonEnabled(info, none, true));
        for (auto flag : c.flags) {
            FeatureFlags one;
            (one.*flag).Set(1);
            EXPECT_TRUE(ButtonEnabled(info, one, false));
        }
        // Every other switch on leaves it disabled.
        FeatureFlags others;
        for (const auto& place : FlagPlaces()) {
            if (std::find(c.flags.begin(), c.flags.end(), place.field) == c.flags.end()) {
                (others.*place.field).Set(1);
            }
        }
        EXPECT_FALSE(ButtonEnabled(info, others, false));
    }
}

TEST_F(Kv214SessionTest, DoneLocksUnregistersAndWaitsForTheAnswer) {
    main.Start();
    Register(0x0A0B0C0D);
    const auto told = mailslot::EncodeHubState({.epoch = 2});
    hub.Queue({told.begin(), told.end()});
    main.Pump();
    hub.written.clear();
    EXPECT_FALSE(main.BeginDone());
    ASSERT_EQ(hub.written.size(), 2u);
    // Stamped with the token and the epoch it was asked in.
    EXPECT_EQ(hub.written[0],
              Bytes({0x04, 0x0D, 0x0C, 0x0B, 0x0A, 2,   0,   0,   0,   0x00, 0xFA, 0xEF, 0,
                     0,    6,    8,    0,    0xD3, 'B', 'O', 'L', 'T', 'U',  'P',  '!'}));
    EXPECT_EQ(hub.written[1], Bytes({0xFE, 0x0D, 0x0C, 0x0B, 0x0A}));
    // Frames still arriving are dropped while waiting.
    hub.QueueFrame(0x1FFD9, {4});
    EXPECT_FALSE(main.DonePoll());
    EXPECT_FALSE(main.state.GeneratorStartConfig.GensetType.received());
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(main.DonePoll());
    EXPECT_EQ(main.token(), 0u);
    EXPECT_TRUE(view.log.empty());
}

// However often the window looks, the wait ends when its time on the clock
// has passed, not sooner.
TEST_F(Kv214SessionTest, DoneGivesUpOnASilentHub) {
    Register(5);
    main.BeginDone();
    for (int look = 0; look < 50; ++look) {
        EXPECT_FALSE(main.DonePoll());
    }
    clock.AdvanceMs(qx::toolkit::HubClient::kCloseWaitMs - 1);
    EXPECT_FALSE(main.DonePoll());
    EXPECT_TRUE(view.log.empty());
    clock.AdvanceMs(1);
    EXPECT_TRUE(main.DonePoll());
    EXPECT_EQ(view.log, std::vector<std::string>{"Hub did not answer"});
}

TEST_F(Kv214SessionTest, DoneBeforeAnyUnlockSendsNothing) {
    EXPECT_TRUE(main.BeginDone());
    EXPECT_TRUE(main.DonePoll());
    EXPECT_TRUE(hub.written.empty());
    // After Done the pump reads nothing more.
    hub.QueueFrame(0x1FFD9, {4});
    EXPECT_EQ(main.Pump(), 0u);
}

TEST_F(Kv214SessionTest, AnUnlockIsAlwaysFollowedByTheLockAndNothingAfterIt) {
    // The registration refused or lost: the start's unlock went out all
    // the same, so the exit locks; there is nobody to unregister from.
    main.Start();
    hub.written.clear();
    EXPECT_TRUE(main.BeginDone());
    ASSERT_EQ(hub.written.size(), 1u);
    EXPECT_EQ(hub.written[0][8], 0xD3);
    EXPECT_TRUE(main.lockSent());
    // Whatever a dialog's timer sends after the lock is dropped; a second
    // exit sends nothing again.
    main.SendUnlock();
    main.Send(Command(0xC3));
    main.SendLong(SentMessage{});
    EXPECT_TRUE(main.BeginDone());
    EXPECT_EQ(hub.written.size(), 1u);
}

TEST_F(Kv214SessionTest, NoTargetListensToTheModuleAndSaysSo) {
    for (int target : {255, 0x42, 0xFA}) {
        FakeHub h;
        FakeView v;
        Kv214Session m(h, v,
                       MainConfig{{static_cast<std::uint8_t>(target), 255}, "KV2712", LockCodes{}});
        m.Start();
        h.QueueRegistered(3);
        m.Pump();
        ASSERT_EQ(h.written.size(), 6u);
        EXPECT_EQ(h.written[3], Bytes({0x80, 3, 0, 0, 0, 0xFA})) << target;
        // The unlock and DD still go to the module's address.
        EXPECT_EQ(h.written[1][1], 0xFA);
        EXPECT_EQ(h.written[2][1], 0xFA);
        if (target == 0xFA) {
            EXPECT_TRUE(v.log.empty());
        } else {
            ASSERT_EQ(v.log.size(), 1u);
            EXPECT_EQ(v.log[0], "Target " + std::to_string(target) +
                                    " is not a KV214: listening to the KV214 at its fixed "
                                    "address 250");
        }
    }
}

TEST_F(Kv214SessionTest, TheFirstFailedWriteIsLoggedAndNoted) {
    main.Start();
    hub.gone = true;
    main.SendFeatureRequests();
    main.SendUnlock();
    EXPECT_EQ(view.log,
              std::vector<std::string>{"Hub not reachable: changes are not reaching the KV-214"});
    EXPECT_EQ(view.status, "Hub not reachable");
}

TEST_F(Kv214SessionTest, CriterionAndDemandFramesReachTheirObjects) {
    hub.QueueFrame(0x1FEFE, {5, 0xF5, 0xFF, 1, 2, 0, 30, 0xFF});
    hub.QueueFrame(0x1FF80, {0xFD, 0xFF, 22});
    main.Pump();
    EXPECT_EQ(main.criteria.topoff.ArmStatus.value, 1);
    EXPECT_EQ(main.criteria.topoff.Time.value, 30);
    EXPECT_EQ(main.demand.Demand.value, 1);
    EXPECT_EQ(main.demand.QuietTimeBeginHour.value, 22);
    EXPECT_EQ(view.log, std::vector<std::string>{"05 - 1E"});
}

TEST(ClientName, MinuteAndSecondWithoutLeadingZeros) {
    EXPECT_EQ(MakeClientName(7, 12), "KV2712");
    EXPECT_EQ(MakeClientName(0, 5), "KV205");
}

}  // namespace
}  // namespace qx::brisel
