#include "toolkit/link/module_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::toolkit {

namespace {

using Change = ModuleSession::Change;

SessionTexts Texts() {
    return {"module quiet", "adapter gone", "restarted", "back", "hub gone"};
}

// One step: the clock, the running counts (the module's frames, the other
// nodes', the program's polls and the module's restarts), and what the
// session says (each change as its line, "lost: " for a loss whose cause is
// not known yet).
struct SessionStep {
    std::uint64_t ms;
    std::uint64_t module;
    std::uint64_t others;
    std::uint64_t polls = 0;
    std::uint64_t restarts = 0;
    bool hub_gone = false;
    std::vector<std::string> said = {};
};

std::string Text(const ModuleSession::Said& said) {
    switch (said.change) {
        case Change::kLost:
            return said.line.empty() ? "lost: " : said.line;
        case Change::kNamed:
            return "named: " + said.line;
        default:
            return said.line;
    }
}

ModuleSession::Heard HeardAt(const SessionStep& step) {
    ModuleSession::Heard heard;
    heard.module = step.module;
    heard.others = step.others;
    heard.polls = step.polls;
    heard.restarts = step.restarts;
    heard.hub_gone = step.hub_gone;
    return heard;
}

// A module and the bus at their pace: each second a frame of the module
// and one of another node, from `from` to `to` (exclusive).
void Healthy(std::vector<SessionStep>& steps, std::uint64_t from, std::uint64_t to,
             std::uint64_t& module, std::uint64_t& others) {
    for (std::uint64_t ms = from; ms < to; ms += 1000) {
        steps.push_back({ms, ++module, ++others});
    }
}

// Each cause of a silence is named once, as far as the counts can tell it,
// and the module's return is said once. The program polls its module: a
// poll left unanswered makes a silence of the quiet period enough.
TEST(ModuleSessionTest, NamesTheCauseOfASilenceOnceAndItsEnd) {
    struct Case {
        const char* what;
        std::vector<SessionStep> steps;
        LinkLoss at_end;
    };
    const Case cases[] = {
        {"the module silent, other nodes heard: the module, at once",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 2, 2},
          {5999, 1, 6, 6},
          {6000, 1, 7, 7, 0, false, {"module quiet"}},
          {9000, 1, 10, 10},
          {9500, 2, 10, 10, 0, false, {"back"}}},
         LinkLoss::kNone},
        {"every node silent at once: the adapter, once the bus is silent for two slowest periods",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 1, 2},
          {5999, 1, 1, 2},
          {6000, 1, 1, 2, 0, false, {"lost: "}},
          {10999, 1, 1, 2},
          {11000, 1, 1, 2, 0, false, {"named: adapter gone"}},
          {20000, 1, 1, 2},
          {20100, 2, 2, 2, 0, false, {"back"}}},
         LinkLoss::kNone},
        {"another node heard after the module's last frame: named when the bus is silent",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 2, 2},
          {6000, 1, 2, 2, 0, false, {"lost: "}},
          {11999, 1, 2, 2},
          {12000, 1, 2, 2, 0, false, {"named: adapter gone"}},
          {13000, 1, 2, 2}},
         LinkLoss::kAdapter},
        {"another node heard after the module fell silent: the module",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 2, 2},
          {6000, 1, 2, 2, 0, false, {"lost: "}},
          {6400, 1, 3, 2, 0, false, {"named: module quiet"}},
          {9000, 1, 4, 2}},
         LinkLoss::kModule},
        {"the bus back while the module stays silent: now the module",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 1, 2},
          {6000, 1, 1, 2, 0, false, {"lost: "}},
          {11000, 1, 1, 2, 0, false, {"named: adapter gone"}},
          {14000, 1, 2, 2, 0, false, {"named: module quiet"}},
          {16000, 1, 3, 2}},
         LinkLoss::kModule},
        {"no other node ever heard: the module, as far as can be known",
         {{0, 0, 0}, {1000, 1, 0, 1}, {2000, 1, 0, 2}, {6000, 1, 0, 2, 0, false, {"module quiet"}}},
         LinkLoss::kModule},
        {"a restart is said, and values come back as it reports them",
         {{0, 0, 0}, {1000, 1, 1, 1}, {1500, 2, 1, 1, 1, false, {"restarted"}}, {2500, 3, 2, 2, 1}},
         LinkLoss::kNone},
        {"a restart after a silence: both said",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 2, 2},
          {5000, 1, 5, 5},
          {6000, 1, 6, 6, 0, false, {"module quiet"}},
          {8000, 2, 8, 8, 1, false, {"restarted", "back"}}},
         LinkLoss::kNone},
        {"the hub gone: said once, the silence after it is not",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {1500, 1, 1, 1, 0, true, {"hub gone"}},
          {7000, 1, 1, 1, 0, true},
          {20000, 2, 2, 1, 0, true}},
         LinkLoss::kHub},
        {"the hub gone during a silence: said",
         {{0, 0, 0},
          {1000, 1, 1, 1},
          {2000, 1, 1, 2},
          {6000, 1, 1, 2, 0, false, {"lost: "}},
          {6500, 1, 1, 2, 0, true, {"hub gone"}}},
         LinkLoss::kHub},
    };
    for (const Case& c : cases) {
        ModuleSession session(Texts());
        for (const SessionStep& step : c.steps) {
            std::vector<std::string> said;
            for (const ModuleSession::Said& s : session.Step(step.ms, HeardAt(step))) {
                said.push_back(Text(s));
            }
            EXPECT_EQ(said, step.said) << c.what << " at " << step.ms;
        }
        EXPECT_EQ(session.loss(), c.at_end) << c.what;
        EXPECT_EQ(session.live(), c.at_end == LinkLoss::kNone) << c.what;
    }
}

// A hub that has said it hears nothing (a Disconnect the technician chose)
// is the cause of the silence, named in the notice in place of an
// unplugged adapter, even where no other node was ever heard; and never
// before the bus has been silent as long as the notice says.
TEST(ModuleSessionTest, NamesTheHubsWordAsTheCauseOfASilentBus) {
    const std::string adapter =
        std::string("No node has sent anything for 10 s: ") + kAdapterCause + ".";
    const std::string cause = "Quexarion is not connected to the bus";
    struct Case {
        const char* what;
        std::uint64_t others;  // other nodes' frames up to the disconnect
    };
    for (const Case& c : {Case{"other nodes heard before", 1}, Case{"no other node ever", 0}}) {
        ModuleSession session({"module quiet", adapter, "restarted", "back", "hub gone"});
        std::vector<std::string> said;
        const auto step = [&](std::uint64_t ms, std::uint64_t module, std::uint64_t polls,
                              const std::string& hub) {
            ModuleSession::Heard heard;
            heard.module = module;
            heard.others = c.others;
            heard.polls = polls;
            session.SetHubCause(hub);
            for (const ModuleSession::Said& s : session.Step(ms, heard)) {
                said.push_back(Text(s));
            }
        };
        step(0, 0, 0, {});
        step(1000, 1, 1, {});
        // Disconnected: nothing more comes; the program's poll goes unanswered.
        step(1100, 1, 2, cause);
        step(6100, 1, 2, cause);
        EXPECT_EQ(said, std::vector<std::string>{"lost: "}) << c.what;
        step(10999, 1, 2, cause);
        EXPECT_EQ(said.size(), 1u) << c.what;
        step(11100, 1, 2, cause);
        EXPECT_EQ(said, (std::vector<std::string>{
                            "lost: ", "named: No node has sent anything for 10 s: " + cause + "."}))
            << c.what;
        EXPECT_EQ(session.loss(), LinkLoss::kAdapter) << c.what;
        EXPECT_FALSE(session.blames_module()) << c.what;
    }
}

// A module and bus at their real pace, and a program with no target, never
// raise an alarm.
TEST(ModuleSessionTest, SaysNothingOfAHealthyModuleOrWithoutATarget) {
    std::vector<SessionStep> steps;
    std::uint64_t module = 0;
    std::uint64_t others = 0;
    // Its slowest statuses every 5 s, answers 1-2 s late: one frame just
    // inside every quiet period.
    for (std::uint64_t ms = 0; ms < 300000; ms += 4900) {
        steps.push_back({ms, ++module, ++others});
    }
    ModuleSession session(Texts());
    for (const SessionStep& step : steps) {
        EXPECT_TRUE(session.Step(step.ms, HeardAt(step)).empty()) << step.ms;
    }
    ModuleSession no_target(Texts());
    for (std::uint64_t ms = 0; ms < 60000; ms += 500) {
        ModuleSession::Heard heard;
        heard.listening = false;
        EXPECT_TRUE(no_target.Step(ms, heard).empty()) << ms;
    }
    EXPECT_TRUE(no_target.live());
}

// The program's own period (Brisel watches its KV214 for 3 s).
TEST(ModuleSessionTest, KeepsTheProgramsPeriod) {
    ModuleSession session(Texts(), 3000);
    std::vector<SessionStep> steps;
    std::uint64_t module = 0;
    std::uint64_t others = 0;
    Healthy(steps, 0, 10000, module, others);
    for (const SessionStep& step : steps) {
        EXPECT_TRUE(session.Step(step.ms, HeardAt(step)).empty());
    }
    // Its last frame at 9 s; the program's poll at 9.2 s goes unanswered:
    // quiet once both the period and the answer's bound have passed.
    EXPECT_TRUE(session.Step(9200, {module, others + 1, 0, false, true, 1}).empty());
    EXPECT_TRUE(session.Step(12199, {module, others + 2, 0, false, true, 1}).empty());
    const auto said = session.Step(12200, {module, others + 3, 0, false, true, 1});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].line, "module quiet");
    EXPECT_EQ(said[0].why, NotCurrent::kSilence);
}

// A program's view of a module and the bus on a fake clock stepped every
// 25 ms, as the programs step their sessions: the module's and the other
// nodes' frames at given moments, the program's polls every `poll_ms` (0:
// none), and the silence that follows the module's last frame.
struct Pace {
    std::vector<std::uint64_t> module_ms;  // when a frame of the module arrives
    std::vector<std::uint64_t> others_ms;  // when another node's frame arrives
    std::uint64_t poll_ms = 0;
};

struct Spoken {
    std::uint64_t ms;
    std::vector<std::string> said;
};

// What the session says from 0 to `end_ms`.
std::vector<Spoken> Listen(ModuleSession& session, const Pace& pace, std::uint64_t end_ms) {
    std::vector<Spoken> out;
    ModuleSession::Heard heard;
    std::size_t next_module = 0;
    std::size_t next_other = 0;
    for (std::uint64_t ms = 0; ms <= end_ms; ms += 25) {
        while (next_module < pace.module_ms.size() && pace.module_ms[next_module] <= ms) {
            ++next_module;
            ++heard.module;
        }
        while (next_other < pace.others_ms.size() && pace.others_ms[next_other] <= ms) {
            ++next_other;
            ++heard.others;
        }
        heard.polls = pace.poll_ms == 0 ? 0 : ms / pace.poll_ms;
        std::vector<std::string> said;
        for (const ModuleSession::Said& s : session.Step(ms, heard)) {
            said.push_back(Text(s));
        }
        if (!said.empty()) {
            out.push_back({ms, said});
        }
    }
    return out;
}

// Frames every `period_ms` from `from_ms` to `to_ms`, each 0 to
// `late_ms` late (a fixed spread, the same each run).
std::vector<std::uint64_t> Every(std::uint64_t from_ms, std::uint64_t to_ms,
                                 std::uint64_t period_ms, std::uint64_t late_ms,
                                 std::uint64_t seed) {
    std::vector<std::uint64_t> out;
    std::uint64_t n = seed;
    for (std::uint64_t ms = from_ms; ms < to_ms; ms += period_ms) {
        n = (n * 7919 + 104729) % 1000003;
        out.push_back(ms + (late_ms == 0 ? 0 : n % (late_ms + 1)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The polls' answers: one `late_ms` after each poll, from `from_ms` to
// `to_ms`.
std::vector<std::uint64_t> Answers(std::uint64_t from_ms, std::uint64_t to_ms,
                                   std::uint64_t poll_ms, std::uint64_t late_ms) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t ms = poll_ms; ms < to_ms; ms += poll_ms) {
        if (ms + late_ms >= from_ms && ms + late_ms < to_ms) {
            out.push_back(ms + late_ms);
        }
    }
    return out;
}

std::vector<std::uint64_t> Merged(std::vector<std::uint64_t> a,
                                  const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// A module and the bus at RV-C's slowest pace (every 5 s, each frame up to
// 1.5 s late, so that two frames may be 6.5 s apart), with or without the
// program's polls answered 1.5 s or 2 s late, for each program's period:
// not one word in five minutes, neither of the module nor of the adapter.
TEST(ModuleSessionTest, NeverCallsAHealthyModuleAtItsSlowestPaceQuiet) {
    struct Case {
        const char* what;
        std::uint64_t quiet_ms;
        std::uint64_t poll_ms;
        std::uint64_t answer_late_ms;
    };
    const Case cases[] = {
        {"no polls (a terminal)", 5000, 0, 0},
        {"no polls, a period of 3 s", 3000, 0, 0},
        {"polls every second, answered 1.5 s late", 5000, 1000, 1500},
        {"polls every 250 ms, answered 2 s late", 5000, 250, 2000},
        {"polls every second, answered 2 s late, a period of 3 s", 3000, 1000, 2000},
    };
    constexpr std::uint64_t kEnd = 300000;
    for (const Case& c : cases) {
        Pace pace;
        pace.module_ms = Every(0, kEnd, 5000, 1500, 1);
        if (c.poll_ms != 0) {
            pace.module_ms = Merged(pace.module_ms, Answers(0, kEnd, c.poll_ms, c.answer_late_ms));
        }
        // Two other nodes at the same pace, their own lateness.
        pace.others_ms = Merged(Every(700, kEnd, 5000, 1500, 2), Every(2900, kEnd, 5000, 1500, 3));
        pace.poll_ms = c.poll_ms;
        ModuleSession session(Texts(), c.quiet_ms);
        const std::vector<Spoken> said = Listen(session, pace, kEnd);
        EXPECT_TRUE(said.empty()) << c.what << ": at " << said.front().ms << " "
                                  << said.front().said.front();
        EXPECT_TRUE(session.live()) << c.what;
    }
}

// The same module falling silent (at 60 s; the bus still heard, or not):
// quiet within the bound the rule states, no sooner than the program's
// period, and the adapter named once the bus has been silent for two
// slowest periods.
TEST(ModuleSessionTest, CallsASilentModuleQuietWithinItsBound) {
    struct Case {
        const char* what;
        std::uint64_t quiet_ms;
        std::uint64_t poll_ms;
        bool bus_silent;
        // After the module's last frame.
        std::uint64_t earliest_ms, latest_ms;
        const char* line;
    };
    const Case cases[] = {
        {"polls every second: its period", 5000, 1000, false, 5000, 5025, "module quiet"},
        {"polls every 250 ms: its period", 5000, 250, false, 5000, 5025, "module quiet"},
        {"polls every second, a period of 3 s: a poll's answer bound", 3000, 1000, false, 3000,
         4025, "module quiet"},
        {"polls every 5 s: at most a poll's spacing and its answer bound", 5000, 5000, false, 5000,
         8025, "module quiet"},
        {"no polls: two slowest periods", 5000, 0, false, 10000, 10025, "module quiet"},
        {"no polls, a period of 3 s: two slowest periods", 3000, 0, false, 10000, 10025,
         "module quiet"},
        {"polls every second, the bus silent too: the adapter", 5000, 1000, true, 5000, 5025,
         "adapter gone"},
        {"no polls, the bus silent too: the adapter", 5000, 0, true, 10000, 10025, "adapter gone"},
    };
    constexpr std::uint64_t kSilentFrom = 60000;
    for (const Case& c : cases) {
        Pace pace;
        pace.module_ms = Merged(Every(0, kSilentFrom, 5000, 1500, 1),
                                c.poll_ms == 0 ? std::vector<std::uint64_t>{}
                                               : Answers(0, kSilentFrom, c.poll_ms, 1500));
        const std::uint64_t last = pace.module_ms.back();
        pace.others_ms = Every(700, c.bus_silent ? last : 200000, 1000, 0, 2);
        pace.poll_ms = c.poll_ms;
        ModuleSession session(Texts(), c.quiet_ms);
        const std::vector<Spoken> said = Listen(session, pace, 200000);
        ASSERT_FALSE(said.empty()) << c.what;
        // The values are not current from the first word on; the cause is
        // named then, or as soon as the counts tell it.
        EXPECT_GE(said.front().ms, last + c.earliest_ms) << c.what;
        EXPECT_LE(said.front().ms, last + c.latest_ms) << c.what;
        ASSERT_FALSE(session.live()) << c.what;
        const Spoken& named = said.back();
        const std::string& line = named.said.back();
        EXPECT_TRUE(line == c.line || line == std::string("named: ") + c.line)
            << c.what << ": " << line;
        if (c.bus_silent) {
            // The adapter, once no node has been heard for two slowest
            // periods (and the module is quiet).
            const std::uint64_t others_last = pace.others_ms.back();
            EXPECT_EQ(session.loss(), LinkLoss::kAdapter) << c.what;
            EXPECT_GE(named.ms, others_last + ModuleSession::kBusQuietMs) << c.what;
            EXPECT_LE(named.ms,
                      std::max(others_last + ModuleSession::kBusQuietMs, said.front().ms) + 25)
                << c.what;
        } else {
            // Another node is heard within a second.
            EXPECT_EQ(session.loss(), LinkLoss::kModule) << c.what;
            EXPECT_LE(named.ms, said.front().ms + 1000) << c.what;
        }
    }
}

// While the adapter or the hub is gone no send is counted, so no write is
// named as not taken; a silent module is still blamed, and a write comes
// back afresh.
TEST(ModuleSessionTest, CountsNoResendWhileTheModuleCannotBeBlamed) {
    const ResendRule rule{1000, 3, AfterNaming::kKeep};
    PacedResend resend(rule);
    int key = 0;
    ModuleSession session(Texts());
    session.Step(0, {0, 0});
    session.Step(1000, {1, 1});
    session.Step(2000, {1, 1, 0, false, true, 1});  // a poll goes unanswered
    session.Step(6000, {1, 1, 0, false, true, 1});  // every node silent: not yet known
    ASSERT_EQ(session.loss(), LinkLoss::kUnknown);
    session.Step(11000, {1, 1, 0, false, true, 1});  // the adapter
    ASSERT_EQ(session.loss(), LinkLoss::kAdapter);
    for (std::uint64_t ms = 6000; ms < 30000; ms += 250) {
        const PacedResend::Due due = session.Resend(resend, &key, "High", ms);
        EXPECT_FALSE(due.send || due.name) << ms;
    }
    EXPECT_FALSE(resend.Follows(&key, "High"));
    session.Step(30000, {2, 2});
    ASSERT_TRUE(session.live());
    int named = 0;
    int sends = 0;
    for (std::uint64_t ms = 30000; ms < 36000; ms += 250) {
        const PacedResend::Due due = session.Resend(resend, &key, "High", ms);
        named += due.name ? 1 : 0;
        if (due.send) {
            resend.Sent(&key, "High", ms);
            ++sends;
        }
    }
    EXPECT_EQ(named, 1);
    EXPECT_GE(sends, 3);

    ModuleSession hub(Texts());
    hub.Step(0, {0, 0, 0, true});
    EXPECT_FALSE(hub.blames_module());
    EXPECT_FALSE(hub.Resend(resend, &key, "Low", 50000).send);
}

// The adapter pulled: the module and every other node fall silent at once.
// Long before the cause is known (the module's quiet period and the bus's
// bound), nothing is blamed on the module; the loss, once named, is counted
// once however it ends, and a bus that falls silent while the module still
// talks, or a module silent on a live bus, raises no doubt.
TEST(ModuleSessionTest, BlamesNothingOnceTheWholeBusFallsSilent) {
    struct Case {
        const char* what;
        std::uint64_t module_every_ms;  // 0: silent from 1 s on
        std::uint64_t others_every_ms;
        bool blames_at_4s;
    };
    for (const Case& c :
         {Case{"adapter pulled", 0, 0, false}, Case{"module silent, bus heard", 0, 200, true},
          Case{"bus silent, module heard", 1000, 0, true}}) {
        ModuleSession session(Texts());
        std::uint64_t module = 0;
        std::uint64_t others = 0;
        session.Step(0, {module, others});
        session.Step(1000, {++module, ++others});
        for (std::uint64_t ms = 1250; ms <= 4000; ms += 250) {
            if (c.module_every_ms != 0 && ms % c.module_every_ms == 0) {
                ++module;
            }
            if (c.others_every_ms != 0 && ms % c.others_every_ms == 0) {
                ++others;
            }
            session.Step(ms, {module, others});
            if (ms <= 3750) {
                EXPECT_TRUE(session.blames_module()) << c.what << " at " << ms;
            }
        }
        EXPECT_EQ(session.blames_module(), c.blames_at_4s) << c.what;
        EXPECT_EQ(session.loss(), LinkLoss::kNone) << c.what << ": not yet named";
        EXPECT_EQ(session.link_losses(), 0u) << c.what;
    }

    ModuleSession session(Texts());
    session.Step(0, {0, 0});
    session.Step(1000, {1, 1});
    session.Step(11000, {1, 1});
    ASSERT_EQ(session.loss(), LinkLoss::kAdapter);
    EXPECT_TRUE(session.link_lost());
    EXPECT_EQ(session.link_losses(), 1u);
    session.Step(12000, {1, 2});  // the bus is back, the module not yet
    EXPECT_FALSE(session.link_lost());
    session.Step(13000, {2, 3});
    EXPECT_TRUE(session.live());
    EXPECT_EQ(session.link_losses(), 1u) << "counted once";
    session.Step(14000, {2, 3, 0, true});
    EXPECT_TRUE(session.link_lost());
    EXPECT_EQ(session.link_losses(), 2u) << "the hub gone is a loss too";

    // The adapter pulled and plugged in again before the loss is named:
    // every node silent longer than the slowest pace, late frames allowed
    // for, is a loss all the same; a healthy quiet bus (every node at its
    // slowest pace, its frame late) is not.
    for (const std::uint64_t silent_ms :
         {ModuleSession::kBrokenLinkMs - 250, ModuleSession::kBrokenLinkMs}) {
        ModuleSession replug(Texts());
        std::uint64_t ms = 0;
        std::uint64_t heard = 0;
        for (; ms <= 2000; ms += 250) {
            ++heard;
            replug.Step(ms, {heard, heard});
        }
        const std::uint64_t last = ms - 250;
        for (; ms < last + silent_ms; ms += 250) {
            replug.Step(ms, {heard, heard});
        }
        EXPECT_FALSE(replug.blames_module()) << silent_ms;
        replug.Step(last + silent_ms, {heard + 1, heard + 1});
        EXPECT_EQ(replug.link_losses(), silent_ms >= ModuleSession::kBrokenLinkMs ? 1u : 0u)
            << silent_ms;
        EXPECT_TRUE(replug.blames_module()) << silent_ms;
    }
}

// The hub's own word that it hears nothing (a Disconnect, its adapter
// pulled) is a boundary at once, long before the bus's silence proves it;
// so is its word that it hears the bus again.
TEST(ModuleSessionTest, TheHubsWordThatItHearsNothingEndsTheLinkAtOnce) {
    ModuleSession session(Texts());
    session.Step(0, {1, 1});
    session.SetHubCause({});
    session.Step(250, {2, 2});
    EXPECT_EQ(session.link_losses(), 0u) << "a hub on the bus says nothing new";
    session.SetHubCause("Quexarion has lost its adapter");
    session.Step(500, {2, 2});
    EXPECT_EQ(session.link_losses(), 1u);
    EXPECT_FALSE(session.blames_module());
    session.SetHubCause("Quexarion has lost its adapter");
    session.Step(750, {2, 2});
    EXPECT_EQ(session.link_losses(), 1u) << "said once, however often repeated";
    session.SetHubCause({});
    session.Step(1000, {3, 3});
    EXPECT_EQ(session.link_losses(), 2u) << "what was asked meanwhile does not go out either";
    EXPECT_TRUE(session.blames_module());
}

// A new epoch of the hub's link ends the link as the program knew it, even
// where every state the hub told between two steps reads as before (a
// loss and a return, a Mute on and off): said once, counted as a loss,
// and the module's silence is timed from the return, not from before the
// loss, so a module that answers within its bound after a return is not
// called quiet.
TEST(ModuleSessionTest, ANewLinkEpochEndsTheLinkAndRestartsTheQuietWatch) {
    ModuleSession session(Texts(), 2000);
    session.SetHubEpoch(4);
    session.Step(0, {1, 1});
    session.SetHubEpoch(4);
    EXPECT_TRUE(session.Step(250, {2, 2}).empty()) << "the first epoch told is no change";
    // The module and the bus silent for 5 s (the adapter gone), the hub's
    // states told back as they were, only the epoch newer.
    session.SetHubEpoch(6);
    const auto said = session.Step(5250, HeardAt({5250, 2, 2, 1}));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].change, Change::kNewLink);
    EXPECT_TRUE(said[0].line.empty());
    EXPECT_EQ(session.link_losses(), 1u);
    // A poll right after the return, answered 1.5 s later: not quiet.
    for (std::uint64_t ms = 5500; ms < 6750; ms += 250) {
        EXPECT_TRUE(session.Step(ms, HeardAt({ms, 2, 2, 2})).empty()) << ms;
    }
    EXPECT_TRUE(session.Step(6750, HeardAt({6750, 3, 3, 2})).empty());
    EXPECT_TRUE(session.live());
    session.SetHubEpoch(6);
    session.Step(7000, {4, 4});
    EXPECT_EQ(session.link_losses(), 1u) << "one epoch, one end";
}

// While the hub holds the program's frames back, what the program asks
// never reaches the module: asks count for nothing, so a module that
// answers only when asked is not called quiet within the answer bound, and
// nothing is blamed on it; the module's frames keep it live. Asks count
// again once the hub sends.
TEST(ModuleSessionTest, AsksTheHubHoldsBackCountForNothingAndNothingIsBlamed) {
    const ResendRule rule{1000, 3, AfterNaming::kKeep};
    PacedResend resend(rule);
    int key = 0;
    for (const bool held : {true, false}) {
        ModuleSession session(Texts());
        session.Step(0, {1, 1});
        session.SetHubHolds(held ? "Quexarion is set to Transmit Nothing (Mute Mode)" : "");
        std::uint64_t others = 1;
        std::vector<std::string> said;
        // The module answers nothing after 0 ms; the program asks each
        // second; other nodes are heard.
        for (std::uint64_t ms = 250, polls = 0; ms < 9000; ms += 250) {
            polls += ms % 1000 == 0 ? 1 : 0;
            for (const auto& s : session.Step(ms, HeardAt({ms, 1, ++others, polls}))) {
                said.push_back(s.line);
            }
        }
        EXPECT_EQ(said.empty(), held) << held << ": " << (said.empty() ? "" : said.front());
        EXPECT_EQ(session.blames_module(), !held) << held;
        EXPECT_EQ(session.link_losses(), 0u) << "the module is heard, the link is whole";
        if (held) {
            EXPECT_FALSE(session.Resend(resend, &key, "High", 9000).send);
        }
    }
}

TEST(ModuleSessionTest, TellsTheBusWatchFromTheModulesFrames) {
    struct Case {
        std::uint8_t source, target;
        std::uint32_t dgn;
        bool only_watch;
    };
    const Case cases[] = {
        {0x42, 0x8E, 0x1FECA, true},  {0x42, 0x8E, 0xFEEB, true},   {0x8E, 0x8E, 0x1FECA, false},
        {0x42, 0x8E, 0x1FFB7, false}, {0x42, 0xFF, 0x1FECA, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlyBusWatch(c.source, c.target, c.dgn), c.only_watch)
            << std::hex << int(c.source) << " " << int(c.target) << " " << c.dgn;
    }
}

// A notice names the bound its rule waited, in whole seconds, and a notice
// of the bus's silence keeps the clause that the hub's own word replaces.
TEST(ModuleSessionTest, NoticesNameTheBoundTheyWaited) {
    struct Case {
        std::string text;
        std::string named;  // what it must say
    };
    const Case cases[] = {
        {SecondsText<0>().chars, "0"},
        {SecondsText<1000>().chars, "1"},
        {SecondsText<ModuleSession::kAnswerMs>().chars, "3"},
        {SecondsText<86400000>().chars, "86400"},
        {NumberText<0>().chars, "0"},
        {NumberText<16>().chars, "16"},
        {NumberText<4294967290>().chars, "4294967290"},
        {kJoinedText<"for ", SecondsText<QuietWatch::kQuietMs>(), " s.">.chars, "for 5 s."},
        {kJoinedText<"", SecondsText<1000>(), "">.chars, "1"},
        {kBusQuietNotice.chars, "No node has sent anything for " +
                                    std::to_string(ModuleSession::kBusQuietMs / 1000) +
                                    " s: " + kAdapterCause + "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.named);
    }
    EXPECT_EQ(std::string(kBusQuietNotice.chars),
              "No node has sent anything for 10 s: the adapter of Quexarion is unplugged, or the "
              "bus is down.");
}

// Every program asks the hub for the same filters, in the same order.
TEST(ModuleSessionTest, AsksForTheBusWatchOnEveryNodesMessages) {
    std::vector<std::uint32_t> asked;
    AskForBusWatch([&asked](std::uint32_t dgn) { asked.push_back(dgn); });
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0x1FECA, 0xFEEB}));
}

}  // namespace

}  // namespace qx::toolkit
