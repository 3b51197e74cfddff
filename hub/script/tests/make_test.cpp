// MAKE ... BYSENDING with a node in the loop, on the engine's fake clock:
// its frame goes out again only on evidence, rides only on its own value,
// a node's restart is evidence that its values are gone, and a MAKE whose
// value cannot be had yet does not hold the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hub/script/tests/engine_fixture.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

namespace {

using engine_fixture::Bytes;
using engine_fixture::EngineTest;

const std::string kToggle = "1FEDB 01 FF C8 05 FF 00 FF FF";

// What the script sent at `index` of the host's record, or nothing.
std::optional<rvc::TransmitRequest> SentAt(const FakeScriptHost& host, std::size_t index) {
    return mailslot::DecodeSendFrame(host.sent[index]);
}

// The test of a MAKE line.
std::string ExtractTest(const std::string& line) {
    const std::size_t open = line.find('[');
    return line.substr(open + 1, line.find(']') - open - 1);
}

bool IsRequestFor(const rvc::TransmitRequest& frame, std::uint32_t dgn) {
    return (frame.dgn & 0x1FF00u) == 0xEA00u && frame.data.size() >= 3 &&
           (frame.data[0] | frame.data[1] << 8 | frame.data[2] << 16) == static_cast<int>(dgn);
}

// Channel 1 of a DC dimmer at 83 in the loop with the engine: it takes the
// script's toggles and REQUESTs `delayMs` late and in order, reports its
// level every `periodMs` (the first half a second in, once the script
// follows it) and after each toggle, and loses the reports and toggles its
// case names (numbered from 1).
struct LoopDimmer {
    LoopDimmer(std::uint64_t delay, std::uint64_t period, std::function<bool(int)> reportLost,
               std::function<bool(int)> toggleLost)
        : delayMs(delay),
          periodMs(period),
          loseReport(std::move(reportLost)),
          loseToggle(std::move(toggleLost)) {}

    std::uint64_t delayMs;
    std::uint64_t periodMs;
    std::function<bool(int)> loseReport;
    std::function<bool(int)> loseToggle;

    std::uint8_t level = 0;
    int togglesSent = 0;
    int togglesTaken = 0;

    void Step(std::uint64_t now, const FakeScriptHost& host, ScriptEngine& engine) {
        if (!started_) {
            started_ = true;
            nextReportMs_ = now + 500;
        }
        for (; seen_ < host.sent.size(); ++seen_) {
            const std::optional<rvc::TransmitRequest> frame = SentAt(host, seen_);
            if (!frame) {
                continue;
            }
            if (frame->dgn == 0x1FEDB && frame->data.size() >= 4 && frame->data[3] == 0x05) {
                if (!loseToggle(++togglesSent)) {
                    due_.push_back({now + delayMs, true});
                }
            } else if (IsRequestFor(*frame, 0x1FEDA)) {
                due_.push_back({now + delayMs, false});
            }
        }
        while (!due_.empty() && due_.front().first <= now) {
            if (due_.front().second) {
                level = level > 0 ? 0 : 200;
                ++togglesTaken;
            }
            due_.pop_front();
            Report(engine);
        }
        if (now >= nextReportMs_) {
            nextReportMs_ = now + periodMs;
            Report(engine);
        }
    }

    void Report(ScriptEngine& engine) {
        if (loseReport(++reports_)) {
            return;
        }
        char line[64];
        std::snprintf(line, sizeof line, "SIMRX 83 1FEDA 01 FF %02X 00 FF 05 F4 FF", level);
        engine.ExecuteLine(line);
    }

    bool started_ = false;
    std::size_t seen_ = 0;
    std::deque<std::pair<std::uint64_t, bool>> due_;  // when, and a toggle (else a REQUEST)
    std::uint64_t nextReportMs_ = 0;
    int reports_ = 0;
};

// A toggle goes once for each change the script asks for, however late the
// dimmer answers and whatever it loses: a report that may have crossed the
// toggle on the bus proves nothing, and only a report after the effect
// bound (or the answer to the REQUEST sent then) that still reads the old
// level sends it again. Each line the script prints after a MAKE finds the
// load as it says.
TEST_F(EngineTest, AToggleGoesOncePerChangeHoweverLateTheNodeAnswers) {
    const auto none = [](int) { return false; };
    const auto everyOther = [](int n) { return n % 2 == 0; };
    struct Case {
        const char* name;
        std::uint64_t delayMs;
        std::uint64_t periodMs;
        std::function<bool(int)> loseReport;
        std::function<bool(int)> loseToggle;
        int togglesSent;
    };
    const Case cases[] = {
        {"answers at once", 0, 5000, none, none, 2},
        {"answers 1.1 s late", 1100, 5000, none, none, 2},
        {"answers 1.5 s late", 1500, 5000, none, none, 2},
        {"answers 3 s late", 3000, 5000, none, none, 2},
        // Its statuses every 0.5 s cross each toggle with the old level.
        {"answers 3 s late, reports crossing each toggle", 3000, 500, none, none, 2},
        {"half its reports lost", 1500, 5000, everyOther, none, 2},
        {"answers 3 s late, half its reports lost", 3000, 5000, everyOther, none, 2},
        // The first toggle never reaches it: the answer to the REQUEST after
        // the bound still reads off, and the toggle goes again, once.
        {"the first toggle lost", 1500, 5000, none, [](int n) { return n == 1; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopDimmer dimmer{c.delayMs, c.periodMs, c.loseReport, c.loseToggle};
        Start("MONITOR level 1FEDA:01 [B3] \"Level\"\nWAIT 1\nMAKE [level == 200] BYSENDING " +
              kToggle + "\n\"on [level]\nMAKE [level == 0] BYSENDING " + kToggle +
              "\n\"off [level]\n");
        host.sent.clear();
        std::vector<std::pair<std::string, int>> printed;  // each line, and the load then
        for (int tick = 0; engine.running() && tick < 1000; ++tick) {
            dimmer.Step(clock.MonotonicMs(), host, engine);
            const std::size_t before = Log().size();
            Tick();
            const std::vector<std::string> log = Log();
            for (std::size_t i = before; i < log.size(); ++i) {
                printed.push_back({log[i], dimmer.level});
            }
        }
        EXPECT_EQ(ui.status, "Script Complete");
        EXPECT_EQ(printed,
                  (std::vector<std::pair<std::string, int>>{{"on 200", 200}, {"off   0", 0}}));
        EXPECT_EQ(dimmer.togglesSent, c.togglesSent);
        EXPECT_EQ(dimmer.togglesTaken, 2);
        EXPECT_EQ(dimmer.level, 0);
    }
}

// A dimmer that takes nothing (its toggles all lost, or refused without a
// word): after the bound its answer still reads off, so the toggle goes
// again, each time on that evidence, until the MAKE gives up sending,
// names it and lets the run go on; the run's end says it was not met.
TEST_F(EngineTest, AMakeWhoseFrameNeverTakesEffectStopsSendingAndSaysSo) {
    LoopDimmer dimmer{0, 5000, [](int) { return false; }, [](int) { return true; }};
    Start("MONITOR level 1FEDA:01 [B3] \"Level\"\nWAIT 1\nMAKE [level == 200] BYSENDING " +
          kToggle + "\n\"next\n");
    for (int tick = 0; engine.running() && tick < 2000; ++tick) {
        dimmer.Step(clock.MonotonicMs(), host, engine);
        Tick();
    }
    EXPECT_EQ(dimmer.togglesSent, MakeJudge::kMaxSends);
    EXPECT_EQ(ui.status, "Script Ended: MAKE Not Met");
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ERROR: MAKE [level == 200]: sent 5 times, LEVEL never changed: not sent "
                         "again; the script goes on",
                         "next", "ERROR: MAKE [level == 200] was not met in this run"}));
}

// A value no REQUEST can ask for, never reported (a page the node sends to
// the hub alone), lets only a frame of its own DGN go on its credit: the
// page write, which the node answers with the page. Any other frame waits
// for the value, asks nobody for it and goes nowhere; the run goes on.
TEST_F(EngineTest, OnlyAFrameOfItsOwnDgnGoesOnAValueNobodyCanAskFor) {
    const std::string cannotTell =
        "ERROR: MAKE [pg == 7]: cannot tell whether the test holds, its value was not reported: "
        "frame not sent; the script goes on";
    struct Case {
        const char* define;
        std::string frame;
        bool sent;
    };
    const Case cases[] = {
        {"DEFINE pg 0EFF9:1C [B2]", "0EF92 1D FF 07", true},
        {"DEFINE pg 0EFF9:1C [B2]", kToggle, false},
        {"DEFINE pg 0EFF9:1C [B2]", "0EE92 1D FF 07", false},
        // An acknowledgement or a request is nobody's answer to a write.
        {"DEFINE pg 0E8F9 [B2]", "0E892 1D FF 07", false},
        {"DEFINE pg 0EAF9 [B2]", "0EA92 1D FF 07", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.define) + " / " + c.frame);
        Start(std::string(c.define) + "\nMAKE [pg == 7] BYSENDING " + c.frame + "\n\"next\n");
        host.sent.clear();
        Tick(3);
        EXPECT_EQ(host.sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(Log(), (c.sent ? std::vector<std::string>{}
                                 : std::vector<std::string>{cannotTell, "next"}));
    }
}

// A node that starts again (its address claim that answers no request,
// however short its quiet, or after a quiet spell; or its identification
// and DM-RV together after one) has lost what it reported: its values read
// N/D until it reports them again, with one line, and a MAKE on them asks
// before it sends. A claim that answers a request for claims (the hub's or
// a node's, to it or to all) while it talks, and a DM-RV alone after a
// pause, or with its identification after no more than its own pace, is
// no restart.
TEST_F(EngineTest, ANodeThatStartsAgainMakesItsValuesNotCurrent) {
    const std::string claim = "SIMRX 83 0EEFF 83 00 00 0E 00 00 00 00";
    const std::string identification = "SIMRX 83 0FEEB 53 49 4D 2A 44 2A 31 2A";
    const std::string dmRv = "SIMRX 83 1FECA 05 83 FF FF FF FF FF FF";
    // `first`, then the node's level report on each of `ticks` ticks, then
    // `last`.
    const auto Talking = [](const std::string& first, int ticks, const std::string& last) {
        std::vector<std::string> lines{first};
        lines.insert(lines.end(), static_cast<std::size_t>(ticks),
                     "SIMRX 83 1FEDA 01 FF C8 00 FF 05 F4 FF");
        lines.push_back(last);
        return lines;
    };
    struct Case {
        const char* name;
        int paceTicks;  // between its two reports before the quiet (0: one report)
        int quietTicks;
        std::vector<std::string> announcement;
        std::string line;  // empty: not taken for a restart
    };
    const Case cases[] = {
        {"its claim after 3 s quiet", 0, 30, {claim}, "address claim after 3 s quiet"},
        {"all three after 3 s",
         0,
         30,
         {claim, identification, dmRv},
         "address claim after 3 s quiet"},
        {"its identification and DM-RV after 3 s, the claim lost",
         10,
         30,
         {identification + "\n" + dmRv},
         "power-up announcement after 3 s quiet"},
        // Off for a second, back at level 0: its claim asked by nobody.
        {"its claim 1 s after it went quiet",
         0,
         10,
         {claim},
         "address claim that answers no request"},
        {"its claim while it talks, unasked",
         0,
         1,
         {claim},
         "address claim that answers no request"},
        {"its claim answering the hub's request to all", 0, 5, {"REQUEST EE00", claim}, ""},
        {"its claim answering the hub's request to it", 0, 5, {"SEND EA83 00 EE 00", claim}, ""},
        {"its claim 2 s after the hub's request", 0, 5, Talking("REQUEST EE00", 20, claim), ""},
        {"its claim answering a node's request", 0, 5, {"SIMRX 45 0EAFF 00 EE 00", claim}, ""},
        {"its claim after a request to another node",
         0,
         5,
         {"SEND EA84 00 EE 00", claim},
         "address claim that answers no request"},
        {"its claim 5 s after the hub's request", 0, 5, Talking("REQUEST EE00", 50, claim),
         "address claim that answers no request"},
        // After a long quiet, an answer to a request is a restart all the same.
        {"its claim answering the hub's request after 3 s quiet",
         0,
         30,
         {"REQUEST EE00", claim},
         "address claim after 3 s quiet"},
        {"its DM-RV alone after 3 s", 0, 30, {dmRv}, ""},
        {"its identification and DM-RV after 3 s, at its 5-s pace",
         50,
         30,
         {identification + "\n" + dmRv},
         ""},
    };
    const Bytes askNode =
        mailslot::EncodeSendFrame(0xEA83, 6, Bytes{0xDA, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(
            "MONITOR level 1FEDA:01 [B3] \"Level\"\nMONITOR two 1FEDA:02 [B3] \"Two\"\n"
            "MONITOR porch 1FEDA:06 [B3] \"Porch\"\nIDLE\n");
        Tick(4);
        for (int report = c.paceTicks > 0 ? 0 : 1; report < 2; ++report) {
            engine.ExecuteLine("SIMRX 83 1FEDA 01 FF C8 00 FF 05 F4 FF");
            engine.ExecuteLine("SIMRX 83 1FEDA 02 FF 64 00 FF 05 F4 FF");
            engine.ExecuteLine("SIMRX 84 1FEDA 06 FF 6B 00 FF 05 F4 FF");
            Tick(report == 0 ? c.paceTicks : 1);
        }
        Tick(c.quietTicks);
        for (const std::string& lines : c.announcement) {
            for (std::size_t at = 0; at < lines.size();) {
                const std::size_t end = std::min(lines.find('\n', at), lines.size());
                engine.ExecuteLine(lines.substr(at, end - at));
                at = end + 1;
            }
            Tick();
        }
        EXPECT_EQ(Value("LEVEL"), c.line.empty() ? "200" : "N/D");
        EXPECT_EQ(Value("TWO"), c.line.empty() ? "100" : "N/D");
        EXPECT_EQ(Value("PORCH"), "107");
        EXPECT_EQ(Log(), c.line.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{
                                              "WARNING: Node 83 started again (" + c.line +
                                              "): LEVEL and 1 more read N/D until it "
                                              "reports again"});
        // It came back at 0: the MAKE asks, and the answer says no toggle
        // is needed. A node that did not restart keeps its 200: toggled.
        host.sent.clear();
        engine.ExecuteLine("MAKE [level == 0] BYSENDING " + kToggle);
        if (c.line.empty()) {
            EXPECT_EQ(host.sent.size(), 1u);
            engine.Continue();
            continue;
        }
        EXPECT_EQ(host.sent, std::vector<Bytes>{askNode});
        engine.ExecuteLine("SIMRX 83 1FEDA 01 FF 00 00 FF 05 F0 FF");
        Tick();
        EXPECT_FALSE(engine.waiting());
        EXPECT_EQ(host.sent, std::vector<Bytes>{askNode});
        EXPECT_EQ(Log().size(), 1u);
    }
}

// A PX300 in the loop, as a clone file finds it: thermostats reported at
// 06 and 11 (each second, no REQUEST answered), channel 1 a dimmer at
// instance 0B until a page write makes it a thermostat, which then reports
// at 0B. It takes thermostat commands for the instances it has and answers
// page writes with the page.
struct LoopPx300 {
    std::map<std::uint8_t, std::uint8_t> modes = {{0x06, 2}, {0x11, 0}};
    std::uint8_t channel1Type = 1;
    bool takesTypes = true;

    void Step(std::uint64_t now, const FakeScriptHost& host, ScriptEngine& engine) {
        for (; seen_ < host.sent.size(); ++seen_) {
            const std::optional<rvc::TransmitRequest> frame = SentAt(host, seen_);
            if (!frame || frame->data.empty()) {
                continue;
            }
            const std::uint8_t first = frame->data[0];
            if (frame->dgn == 0xEF92 && takesTypes && frame->data.size() >= 3 && first == 0x1F &&
                frame->data[1] == 1) {
                channel1Type = frame->data[2];
                if (channel1Type == 14) {
                    modes.try_emplace(0x0B, 0);
                }
                Say(engine, "SIMRX 92 0EFF9 1E 01 %02X 0B 15 03 21 FF", channel1Type);
            } else if (frame->dgn == 0x1FEF9 && frame->data.size() >= 2 && modes.contains(first)) {
                modes[first] = frame->data[1] & 0x0F;
                Report(engine, first);
            }
        }
        if (now >= nextMs_) {
            nextMs_ = now + 1000;
            for (const auto& [instance, mode] : modes) {
                Report(engine, instance);
            }
        }
    }

  private:
    static void Say(ScriptEngine& engine, const char* format, unsigned value) {
        char line[80];
        std::snprintf(line, sizeof line, format, value);
        engine.ExecuteLine(line);
    }
    void Report(ScriptEngine& engine, std::uint8_t instance) {
        char line[80];
        std::snprintf(line, sizeof line, "SIMRX 92 1FFE2 %02X F%X 00 E9 24 FF FF FF", instance,
                      modes[instance]);
        engine.ExecuteLine(line);
    }
    std::size_t seen_ = 0;
    std::uint64_t nextMs_ = 0;
};

// A clone file's thermostat block comes before the line that makes its
// instance a thermostat. The MAKE cannot be judged when it runs: no node
// answers for instance 0B (the DGN is heard for others), so it is named and
// the run goes on; the page line makes channel 1 a thermostat, the MAKE's
// value is reported, its frame goes and it is met; the run ends complete
// with the module holding the file. When the instance never comes, the
// run's end waits within its bound, says so on the status line, and ends
// naming the MAKE; Continue ends that wait at once.
TEST_F(EngineTest, AMakeThatCannotBeJudgedYetDoesNotHoldTheRun) {
    const std::string file =
        ":Created: Tuesday, November 14, 2023  at 22:13:20 \n"
        ":PX300SET [thermostat_01_opmode  ] TO <2>\n"
        "\"Setting thermostat_01_opmode   TO 2\n"
        "DEFINE thermostat_01_opmode    1FFE2:0B [N21]\n"
        "FORMAT thermostat_01_opmode   \"#0=Off#1=Cool#2=Heat#3=Auto#4=Fan\"\n"
        "MAKE [thermostat_01_opmode   == 2] BYSENDING 1FEF9 0B F2 FF FF FF FF FF FF \n"
        ":PX300SET [channel_01_type  ] TO <14>\n"
        "\"Setting channel_01_type   TO 14\n"
        "DEFINE channel_01_type    0EFF9:1E:01 [B3]\n"
        "FORMAT channel_01_type   \"#0=None#1=Dimmer#14=Generic Tstat\"\n"
        "MAKE [channel_01_type   == 14] BYSENDING  EF92 1F 01 0E FF FF FF FF FF \n";
    const std::string unjudged =
        "ERROR: MAKE [thermostat_01_opmode   == 2]: cannot tell whether the test holds, its "
        "value was not reported: frame not sent; the script goes on";
    const std::string noNode =
        "ERROR: No node answers DGN 1FFE2 (no answer to REQUEST within 4 s for instance 0B; the "
        "DGN is heard for instances 06 11): THERMOSTAT_01_OPMODE reads N/D";
    const std::string pageUnanswered =
        "ERROR: MAKE [channel_01_type   == 14]: no answer to its frame: not sent again until "
        "CHANNEL_01_TYPE is reported; the script goes on";
    const std::string thermostatUnmet =
        "ERROR: MAKE [thermostat_01_opmode   == 2] was not met in this run";
    const std::string pageUnmet = "ERROR: MAKE [channel_01_type   == 14] was not met in this run";
    struct Case {
        const char* name;
        bool takesTypes;
        bool pressContinue;  // at the end's wait
        const char* status;
        std::vector<std::string> log;
        std::uint8_t mode0B;
    };
    const Case cases[] = {
        {"the file's page line makes the thermostat",
         true,
         false,
         "Script Complete",
         {"Setting thermostat_01_opmode   TO 2", noNode, unjudged,
          "Setting channel_01_type   TO 14",
          "MAKE [thermostat_01_opmode   == 2] met after the script went on"},
         2},
        {"the instance never comes",
         false,
         false,
         "Script Ended: MAKE Not Met",
         {"Setting thermostat_01_opmode   TO 2", noNode, unjudged,
          "Setting channel_01_type   TO 14", pageUnanswered, thermostatUnmet, pageUnmet},
         0xFF},
        {"Continue at the end's wait",
         false,
         true,
         "Script Ended: MAKE Not Met",
         {"Setting thermostat_01_opmode   TO 2", noNode, unjudged,
          "Setting channel_01_type   TO 14", pageUnanswered, thermostatUnmet, pageUnmet},
         0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopPx300 module;
        module.takesTypes = c.takesTypes;
        Start(file, "", 0x92);
        std::set<std::string> statuses;
        int ticks = 0;
        for (; engine.running() && ticks < 1000; ++ticks) {
            module.Step(clock.MonotonicMs(), host, engine);
            Tick();
            statuses.insert(ui.status);
            if (c.pressContinue && ui.status.rfind("Script End: waiting", 0) == 0) {
                engine.Continue();
            }
        }
        EXPECT_FALSE(engine.running());
        EXPECT_EQ(ui.status, c.status);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(module.modes.contains(0x0B) ? module.modes[0x0B] : 0xFF, c.mode0B);
        EXPECT_TRUE(statuses.contains("Running Script: 1 MAKE command waits for its value"));
        if (!c.takesTypes) {
            // The wait at the end names what it waits for, and lasts its
            // bound at most (the page write unanswered, the thermostat never
            // reported).
            EXPECT_TRUE(statuses.contains(
                "Script End: waiting for 2 MAKE commands, first [thermostat_01_opmode   == 2]"));
            EXPECT_LT(
                ticks,
                static_cast<int>(
                    (ScriptEngine::kEndWaitQuietMs + 3 * ScriptEngine::kRequestWaitMs) / 100 + 40));
        }
    }
}

// Lines the engine cannot run as written are named with the line and do
// nothing; a nested IF runs as written, in a line and in an event.
TEST_F(EngineTest, LinesThatCannotRunAsWrittenAreNamed) {
    struct Case {
        std::string line;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"IF [PARAMS == C] {IF [PARAMS == A] {\"nested}}", {"nested"}},
        {"IF [PARAMS == C] {IF [PARAMS == Z] {\"not this}\"nor this}", {}},
        {"IF [PARAMS == C] {\"cut",
         {"ERROR: No closing brace for the command of IF [PARAMS == C] "
          "{\"cut: not run"}},
        {"IF [PARAMS == Z] {IF [PARAMS == A] {\"x}",
         {"ERROR: No closing brace for the command of IF [PARAMS == Z] {IF [PARAMS == A] "
          "{\"x}: not run"}},
        {"WAIT abc",
         {"ERROR: WAIT takes a whole number of seconds (0 to 86400): not waiting in WAIT abc"}},
        {"WAIT -5",
         {"ERROR: WAIT takes a whole number of seconds (0 to 86400): not waiting in WAIT -5"}},
        {"WAIT 1.5",
         {"ERROR: WAIT takes a whole number of seconds (0 to 86400): not waiting in WAIT 1.5"}},
        {"WAIT", {"ERROR: WAIT takes a whole number of seconds (0 to 86400): not waiting in WAIT"}},
        {"REQUEST", {"ERROR: DGN is no number in REQUEST"}},
        {"REQUEST ZZZ", {"ERROR: DGN is no number in REQUEST ZZZ"}},
        {"ONEVENT e [PARAMS == C] {\"cut",
         {"ERROR: No closing brace for the command of ONEVENT e [PARAMS == C] {\"cut: it runs "
          "nothing"}},
        {"BUTTON \"B\" {\"cut",
         {"ERROR: No closing brace for the command of BUTTON \"B\" {\"cut: it runs nothing"}},
        {"ONEVENT n [PARAMS == C] {IF [PARAMS == A] {\"event nested}}", {"event nested"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start("IDLE\n", "CAB");
        Tick(2);
        host.sent.clear();
        engine.ExecuteLine(c.line);
        Tick(2);
        EXPECT_EQ(Log(), c.log);
        EXPECT_FALSE(engine.waiting());
        EXPECT_TRUE(host.sent.empty());
    }
}

// How many frames of `dgn` the script handed to the hub.
std::size_t FramesOf(const FakeScriptHost& host, std::uint32_t dgn) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < host.sent.size(); ++i) {
        const auto frame = SentAt(host, i);
        count += frame && frame->dgn == dgn ? 1 : 0;
    }
    return count;
}

// A MAKE that cannot be judged or whose frame does not go out ends at once,
// named, and the run goes on: no frame is written to a node the script can
// never judge, and nothing waits without a bound.
TEST_F(EngineTest, AMakeThatCannotBeJudgedOrSentEndsAtOnce) {
    const std::string level = "DEFINE lvl 1FEDA:01 [B3]\nSIMRX 83 1FEDA 01 FF 03\n";
    struct Case {
        std::string make;
        bool connected;
        rvc::HubMute mute;
        std::vector<std::string> log;  // before the run's end lines
    };
    const Case cases[] = {
        {"MAKE [nosuchvar == 5] BYSENDING 1FEDB 0B FF 00 03 FF 00 FF FF",
         true,
         rvc::HubMute::kTransmitNormally,
         {"Invalid Tag in Expression nosuchvar == 5",
          "ERROR: MAKE [nosuchvar == 5]: its test cannot be judged: frame not sent; the script "
          "goes on"}},
        {"MAKE [nosuchvar == 5]",
         true,
         rvc::HubMute::kTransmitNormally,
         {"Invalid Tag in Expression nosuchvar == 5",
          "ERROR: MAKE [nosuchvar == 5]: its test cannot be judged; the script goes on"}},
        {"MAKE [lvl == 5] BYSENDING 3FFFFF 01 FF 05 00 FF 00 FF FF",
         true,
         rvc::HubMute::kTransmitNormally,
         {"Send Tx Error: DGN above 3FFFF in  3FFFFF 01 FF 05 00 FF 00 FF FF",
          "ERROR: MAKE [lvl == 5]: its frame was not sent; the script goes on"}},
        {"MAKE [lvl == 5] BYSENDING 1FEDBQ 01 FF 05 00 FF 00 FF FF",
         true,
         rvc::HubMute::kTransmitNormally,
         {"ERROR: DGN \"1FEDBQ\" is no hexadecimal number in  1FEDBQ 01 FF 05 00 FF 00 FF FF: "
          "not sent",
          "ERROR: MAKE [lvl == 5]: its frame was not sent; the script goes on"}},
        {"MAKE [lvl == 5] BYSENDING 1FEDB 01 FF 05 00 FF 00 FF FF",
         false,
         rvc::HubMute::kTransmitNormally,
         {"ERROR: No adapter connected: frame of DGN 1FEDB not sent",
          "ERROR: MAKE [lvl == 5]: its frame was not sent; the script goes on"}},
        {"MAKE [lvl == 5] BYSENDING 1FEDB 01 FF 05 00 FF 00 FF FF",
         true,
         rvc::HubMute::kTransmitNothing,
         {"ERROR: Mute Mode is \"Transmit Nothing\": frame of DGN 1FEDB not sent",
          "ERROR: MAKE [lvl == 5]: its frame was not sent; the script goes on"}},
        {"MAKE [lvl == 5] BYSENDING 1FEDB 01 FF 05 00 FF 00 FF FF",
         true,
         rvc::HubMute::kHousekeepingOnly,
         {"ERROR: Mute Mode is \"Transmit Housekeeping Messages Only\": frame of DGN 1FEDB not "
          "sent",
          "ERROR: MAKE [lvl == 5]: its frame was not sent; the script goes on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        host.sent.clear();
        host.connected = c.connected;
        host.mute = c.mute;
        Start(level + c.make + "\n\"after\n");
        EXPECT_LT(RunToEnd(100), 30);
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), c.log.size() + 1);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + c.log.size()), c.log);
        EXPECT_EQ(log[c.log.size()], "after");
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "ERROR: MAKE [" + ExtractTest(c.make) + "] was not met in this run"),
                  log.end());
        EXPECT_EQ(FramesOf(host, 0x1FEDB), 0u);
        EXPECT_TRUE(ui.status == "Script Ended: MAKE Not Met" ||
                    ui.status == "Script Ended: Frames Not Sent")
            << ui.status;
    }
}

// A loss of the link, a new connection or a change of the Mute Mode ends
// the MAKE the run waits on, those it went on without, and a WAIT: what a
// node says after it answers nothing asked before, and the frame is not
// sent again to whatever bus comes next.
TEST_F(EngineTest, ALinkChangeEndsEveryMakeAndWaitNamed) {
    struct Case {
        const char* what;
        std::function<void(FakeScriptHost&)> change;
        std::string why;
    };
    const Case cases[] = {
        {"lost", [](FakeScriptHost& h) { h.connected = false; },
         "the hub's bus connection was lost"},
        {"anew", [](FakeScriptHost& h) { ++h.epoch; }, "the hub's bus connection was made anew"},
        {"muted", [](FakeScriptHost& h) { h.mute = rvc::HubMute::kTransmitNothing; },
         "the hub's Mute Mode changed to \"Transmit Nothing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sent.clear();
        host.connected = true;
        host.mute = rvc::HubMute::kTransmitNormally;
        Start(
            "DEFINE level 1FEDA:01 [B3]\n"
            "SIMRX 83 1FEDA 01 FF 05\n"
            "MAKE [level == 0] BYSENDING 1FEDB 01 FF 00 00 FF 00 FF FF\n"
            "\"after\n");
        Tick(4);
        ASSERT_TRUE(engine.waiting());
        ASSERT_EQ(FramesOf(host, 0x1FEDB), 1u);
        c.change(host);
        Tick();
        EXPECT_FALSE(engine.waiting());
        // Back as it was: nothing of the old MAKE goes to the bus now there.
        host.connected = true;
        host.mute = rvc::HubMute::kTransmitNormally;
        ++host.epoch;
        engine.ExecuteLine("SIMRX 83 1FEDA 01 FF 07");
        RunToEnd(200);
        EXPECT_EQ(FramesOf(host, 0x1FEDB), 1u);
        const std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "ERROR: MAKE [level == 0] ended: " + c.why + "; the script goes on");
        EXPECT_EQ(log[1], "after");
        EXPECT_EQ(ui.status, "Script Ended: MAKE Not Met");

        // A WAIT ends too, and says why.
        host.connected = true;
        host.mute = rvc::HubMute::kTransmitNormally;
        Start("WAIT 600\n\"after\n");
        Tick(3);
        ASSERT_TRUE(engine.waiting());
        c.change(host);
        Tick();
        EXPECT_FALSE(engine.waiting());
        EXPECT_EQ(Log().front(), "ERROR: WAIT ended: " + c.why + "; the script goes on");
    }

    // A MAKE the run went on without ends with it.
    host.connected = true;
    host.mute = rvc::HubMute::kTransmitNormally;
    host.sent.clear();
    Start(
        "DEFINE lvl 1FEDA:01 [B3]\n"
        "MAKE [lvl == 2] BYSENDING 1FEDB 01 FF 04 00 FF 00 FF FF\n"
        "WAIT 600\n"
        "\"after\n");
    Tick(100);
    ASSERT_TRUE(ui.status.find("1 MAKE command waits") != std::string::npos) << ui.status;
    host.mute = rvc::HubMute::kHousekeepingOnly;
    RunToEnd(50);
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "ERROR: MAKE [lvl == 2] ended: the hub's Mute Mode changed to \"Transmit "
                        "Housekeeping Messages Only\""),
              log.end());
    EXPECT_EQ(ui.status, "Script Ended: MAKE Not Met");
}

// A REQUEST whose answer holds no value of a variable blames no node: the
// node answered, and the log says what it sent. The field past one frame's
// 8 bytes is named where it is defined.
TEST_F(EngineTest, AnAnswerWithoutTheFieldIsNotTakenForSilence) {
    Start(
        "DEFINE a 1FEDA:01 [B3]\n"
        "DEFINE c 1FEDA:01 [B9]\n"
        "REQUEST 1FEDA\n"
        "SIMRX 83 1FEDA 01 FF 00 FF FF FF FF FF\n"
        "WAIT 5\n");
    RunToEnd(200);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0],
              "WARNING: Field [B9] ends at data byte 9, past the 8 bytes of one frame: it reads "
              "only from multi-packet messages, in  c 1FEDA:01 [B9]");
    EXPECT_EQ(log[1],
              "ERROR: Node 83 answered DGN 1FEDA in 8 bytes, which do not reach the field of C: C "
              "reads N/D");
    EXPECT_EQ(Value("A"), "  0");
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("No node answers"), std::string::npos) << line;
    }
}

}  // namespace

}  // namespace qx::hub
