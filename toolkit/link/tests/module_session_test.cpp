#include "toolkit/link/module_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::toolkit {

namespace {

using Change = ModuleSession::Change;

SessionTexts Texts() {
    return {"module quiet", "adapter gone", "restarted", "back", "hub gone"};
}

// One step: the clock, the running counts, and what the session says (each
// change as its line, "lost: " for a loss whose cause is not known yet).
struct SessionStep {
    std::uint64_t ms;
    std::uint64_t module;
    std::uint64_t others;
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

// A module and the bus at their pace: each second a frame of the module
// and one of another node, from `from` to `to` (exclusive).
void Healthy(std::vector<SessionStep>& steps, std::uint64_t from, std::uint64_t to,
             std::uint64_t& module, std::uint64_t& others) {
    for (std::uint64_t ms = from; ms < to; ms += 1000) {
        steps.push_back({ms, ++module, ++others});
    }
}

// Each cause of a silence is named once, as far as the counts can tell it,
// and the module's return is said once.
TEST(ModuleSessionTest, NamesTheCauseOfASilenceOnceAndItsEnd) {
    struct Case {
        const char* what;
        std::vector<SessionStep> steps;
        LinkLoss at_end;
    };
    const Case cases[] = {
        {"the module silent, other nodes heard: the module, at once",
         {{0, 0, 0},
          {1000, 1, 1},
          {2000, 1, 2},
          {5999, 1, 6},
          {6000, 1, 7, 0, false, {"module quiet"}},
          {9000, 1, 10},
          {9500, 2, 10, 0, false, {"back"}}},
         LinkLoss::kNone},
        {"every node silent at once: the adapter, once the bus is silent twice as long",
         {{0, 0, 0},
          {1000, 1, 1},
          {5999, 1, 1},
          {6000, 1, 1, 0, false, {"lost: "}},
          {10999, 1, 1},
          {11000, 1, 1, 0, false, {"named: adapter gone"}},
          {20000, 1, 1},
          {20100, 2, 2, 0, false, {"back"}}},
         LinkLoss::kNone},
        {"another node heard after the module's last frame: named when the bus is silent",
         {{0, 0, 0},
          {1000, 1, 1},
          {2000, 1, 2},
          {6000, 1, 2, 0, false, {"lost: "}},
          {11999, 1, 2},
          {12000, 1, 2, 0, false, {"named: adapter gone"}},
          {13000, 1, 2}},
         LinkLoss::kAdapter},
        {"another node heard after the module fell silent: the module",
         {{0, 0, 0},
          {1000, 1, 1},
          {2000, 1, 2},
          {6000, 1, 2, 0, false, {"lost: "}},
          {6400, 1, 3, 0, false, {"named: module quiet"}},
          {9000, 1, 4}},
         LinkLoss::kModule},
        {"the bus back while the module stays silent: now the module",
         {{0, 0, 0},
          {1000, 1, 1},
          {6000, 1, 1, 0, false, {"lost: "}},
          {11000, 1, 1, 0, false, {"named: adapter gone"}},
          {14000, 1, 2, 0, false, {"named: module quiet"}},
          {16000, 1, 3}},
         LinkLoss::kModule},
        {"no other node ever heard: the module, as far as can be known",
         {{0, 0, 0}, {1000, 1, 0}, {6000, 1, 0, 0, false, {"module quiet"}}},
         LinkLoss::kModule},
        {"a restart is said, and values come back as it reports them",
         {{0, 0, 0}, {1000, 1, 1}, {1500, 2, 1, 1, false, {"restarted"}}, {2500, 3, 2, 1}},
         LinkLoss::kNone},
        {"a restart after a silence: both said",
         {{0, 0, 0},
          {1000, 1, 1},
          {5000, 1, 5},
          {6000, 1, 6, 0, false, {"module quiet"}},
          {8000, 2, 8, 1, false, {"restarted", "back"}}},
         LinkLoss::kNone},
        {"the hub gone: said once, the silence after it is not",
         {{0, 0, 0},
          {1000, 1, 1},
          {1500, 1, 1, 0, true, {"hub gone"}},
          {7000, 1, 1, 0, true},
          {8000, 2, 2, 0, true}},
         LinkLoss::kHub},
        {"the hub gone during a silence: said",
         {{0, 0, 0},
          {1000, 1, 1},
          {6000, 1, 1, 0, false, {"lost: "}},
          {6500, 1, 1, 0, true, {"hub gone"}}},
         LinkLoss::kHub},
    };
    for (const Case& c : cases) {
        ModuleSession session(Texts());
        for (const SessionStep& step : c.steps) {
            std::vector<std::string> said;
            for (const ModuleSession::Said& s :
                 session.Step(step.ms, {step.module, step.others, step.restarts, step.hub_gone})) {
                said.push_back(Text(s));
            }
            EXPECT_EQ(said, step.said) << c.what << " at " << step.ms;
        }
        EXPECT_EQ(session.loss(), c.at_end) << c.what;
        EXPECT_EQ(session.live(), c.at_end == LinkLoss::kNone) << c.what;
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
        EXPECT_TRUE(session.Step(step.ms, {step.module, step.others}).empty()) << step.ms;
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
        EXPECT_TRUE(session.Step(step.ms, {step.module, step.others}).empty());
    }
    EXPECT_TRUE(session.Step(11999, {module, others + 2}).empty());
    const auto said = session.Step(12000, {module, others + 3});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].line, "module quiet");
    EXPECT_EQ(said[0].why, NotCurrent::kSilence);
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
    session.Step(6000, {1, 1});  // every node silent: not yet known
    ASSERT_EQ(session.loss(), LinkLoss::kUnknown);
    session.Step(11000, {1, 1});  // the adapter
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

}  // namespace

}  // namespace qx::toolkit
