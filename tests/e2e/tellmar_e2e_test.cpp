// Tellmar end to end: the real hub on the simulated bus with the simulated
// terminal node at 0x42, and the real Tellmar program, started from the
// hub's module list (its window driven by its window script) or by the
// test with pipes on its standard input and output, for the node or with
// no device selected.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "sim/devices/terminal_node.h"
#include "tellmar/core/node_session.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace tellmar_e2e {
namespace {

using namespace std::chrono_literals;
using sim::TerminalNode;
using Line = TerminalNode::Line;

constexpr std::uint8_t kNode = 0x42;

Bytes TextData(const std::string& text) {
    Bytes data(8, 0);
    std::copy(text.begin(), text.end(), data.begin());
    return data;
}

// The simulated bus with the terminal node, and the real hub, which has
// listed the node.
struct NodeAndHub {
    Bench bench;
    TerminalNode* node = nullptr;
    std::optional<Hub> hub;

    ::testing::AssertionResult Start() {
        if (!bench.ok()) {
            return ::testing::AssertionFailure() << bench.why();
        }
        node = &bench.Add(std::make_unique<TerminalNode>(kNode));
        hub.emplace(bench);
        if (!hub->Start()) {
            return ::testing::AssertionFailure() << hub->why();
        }
        if (!hub->WaitForDevices({kNode}, Patient(30s))) {
            return ::testing::AssertionFailure() << hub->lastReport();
        }
        return ::testing::AssertionSuccess();
    }
};

// Tellmar for the node, started as the hub starts it, its window driven by
// `script`; standard input on a pipe the test writes when `pipeInput`.
Process StartTellmar(const std::string& script, bool pipeInput = false) {
    return StartModule(
        {.program = "Tellmar",
         .target = kNode,
         .targetDefault = kNode,
         .options = {.env = {"QX_TELLMAR_SCRIPT=" + script}, .pipeInput = pipeInput}});
}

TEST(TellmarEndToEnd, FromTheHubsModuleListBothAddressingStyles) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    TerminalNode& node = bench.Add(std::make_unique<TerminalNode>(kNode));
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Tellmar",
                                        .description = "Text Terminal",
                                        .program = Program("Tellmar"),
                                        .defaultAddress = kNode}));
    const std::string shown = bench.Path("shown.txt");
    const std::string log = bench.Path("terminal.log");
    const std::string grab = ArtefactPath("tellmar_main_window.png");
    const std::string script = bench.Path("tellmar.script");
    WriteFile(script, "log-path " + log +
                          "\ncheck 1007\nwait-connected 20000\n"
                          "type ver\nenter\nwait-terminal 20000 ver\\nok\\n\n"
                          "check 1003\n"
                          "type ver\nenter\nwait-terminal 20000 ver\\nok\\nver\\nok\\n\n"
                          "dump-text " +
                          shown + "\ngrab " + grab + "\ndone\n");

    // The node's row and the hub's own.
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(kNode, 2),
                    .env = {"QX_TELLMAR_SCRIPT=" + script}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({kNode}, Patient(30s))) << hub.lastReport();

    ASSERT_TRUE(WaitUntil([&] { return node.lines().size() >= 2; }, Patient(60s))) << hub.output();
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "ver"}, {0xFD, "ver"}}));
    const auto first = bench.recorder().WaitForMessage(
        {.dgn = TerminalNode::kTerminalDgn, .source = 0xF9, .destination = kNode}, 1s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(SameBytes(first->message.data, TextData("ver\r")));
    const auto answer = bench.recorder().WaitForMessage(
        {.dgn = TerminalNode::kTerminalDgn, .source = kNode, .destination = 0xFD}, 1s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(SameBytes(answer->message.data, TextData("ok\n")));

    // OK ends the program, which leaves the hub's client table empty.
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(20s))) << hub.output();
    EXPECT_EQ(ReadFile(shown), "ver\nok\nver\nok\n");
    EXPECT_EQ(ReadFile(log), "ver\nok\r\nver\nok\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !ReadFile(grab).empty(); }, Patient(10s)));
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

TEST(TellmarEndToEnd, StandardInputAndOutputOnPipes) {
    NodeAndHub vehicle;
    ASSERT_TRUE(vehicle.Start());
    Bench& bench = vehicle.bench;
    TerminalNode& node = *vehicle.node;
    Hub& hub = *vehicle.hub;

    const std::string log = bench.Path("pipes.log");
    const std::string script = bench.Path("pipes.script");
    WriteFile(script, "log-path " + log + "\ncheck 1007\n");
    Process tellmar = StartTellmar(script, true);
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    ASSERT_TRUE(hub.WaitForClients(1, Patient(20s)));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log) == ""; }, Patient(10s)));

    // Each input line is one line at the node, however the pipe cuts it.
    const std::string second = "second, a line longer than thirty-two characters";
    ASSERT_TRUE(tellmar.WriteInput("first line\n" + second + "\n"));
    ASSERT_TRUE(WaitUntil([&] { return node.lines().size() >= 2; }, Patient(15s)));
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "first line"}, {0xF9, second}}));
    ASSERT_TRUE(tellmar.ReadUntil("ok\r\nok\r\n", Patient(10s))) << tellmar.output();
    EXPECT_EQ(tellmar.output(), "ok\r\nok\r\n");

    // End of input: the bridge stops, so no empty line is logged (one
    // would come every 1.5 s).
    tellmar.CloseInput();
    const std::string logged = "first line\nok\r\n" + second + "\nok\r\n";
    EXPECT_FALSE(WaitUntil([&] { return ReadFile(log) != logged; }, 2s)) << ReadFile(log);
    EXPECT_EQ(node.lines().size(), 2u);

    EXPECT_EQ(tellmar.Stop(SIGTERM, Patient(10s)), 0);
    EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << hub.Console("slots");

    // Standard input on /dev/null: nothing is ever read or sent.
    const std::size_t mark = bench.recorder().messageCount();
    Process quiet = StartModule({.program = "Tellmar", .target = kNode, .targetDefault = kNode});
    ASSERT_TRUE(hub.WaitForClients(1, Patient(20s)));
    EXPECT_FALSE(bench.recorder().WaitForMessage(
        {.dgn = TerminalNode::kTerminalDgn, .source = 0xF9}, 2s, mark));
    EXPECT_EQ(quiet.Stop(SIGTERM, Patient(10s)), 0);
    ASSERT_TRUE(hub.WaitForClients(0, Patient(10s)));

    // Started as the hub starts it with no device selected (target 255): a
    // piped line goes nowhere, rather than to every node's terminal.
    const std::size_t unaimed = bench.recorder().messageCount();
    Process untargeted = StartModule({.program = "Tellmar", .options = {.pipeInput = true}});
    ASSERT_TRUE(untargeted.started()) << untargeted.error();
    ASSERT_TRUE(hub.WaitForClients(1, Patient(20s)));
    ASSERT_TRUE(untargeted.WriteInput("reset\n"));
    // The line would have gone 0.5 s after it came: no text at all leaves
    // the terminal's address (which is the hub's too, so its own requests
    // are not looked at).
    EXPECT_FALSE(bench.recorder().WaitForMessage(
        {.dgn = TerminalNode::kTerminalDgn, .source = 0xF9}, 4s, unaimed));
    EXPECT_EQ(node.lines().size(), 2u);
    EXPECT_EQ(untargeted.Stop(SIGTERM, Patient(10s)), 0);
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// A line arrives on standard input while the technician has typed part of
// one: the piped line goes out on its own and is shown as sent, and the
// typed part stays, to go out whole on Enter.
TEST(TellmarEndToEnd, PipedLineWhileTypingLeavesTheTypedLine) {
    NodeAndHub vehicle;
    ASSERT_TRUE(vehicle.Start());
    Bench& bench = vehicle.bench;
    TerminalNode& node = *vehicle.node;
    Hub& hub = *vehicle.hub;

    const std::string log = bench.Path("typing.log");
    const std::string typed = bench.Path("typed.txt");
    const std::string shown = bench.Path("shown.txt");
    const std::string script = bench.Path("typing.script");
    WriteFile(script, "log-path " + log +
                          "\ncheck 1007\nwait-connected 20000\n"
                          "type typed-by\n"
                          "dump-text " +
                          typed +
                          "\n"
                          // The piped line and the node's answer go above
                          // the typed part.
                          "wait-terminal 20000 piped line\\nok\\ntyped-by\n"
                          "type -hand\nenter\n"
                          "wait-terminal 20000 -hand\\nok\\n\n"
                          "dump-text " +
                          shown + "\n");
    Process tellmar = StartTellmar(script, true);
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(typed) == "typed-by"; }, Patient(30s)))
        << tellmar.output();
    ASSERT_TRUE(tellmar.WriteInput("piped line\n"));

    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(30s)))
        << tellmar.output();
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "piped line"}, {0xF9, "typed-by-hand"}}));
    EXPECT_EQ(ReadFile(shown), "piped line\nok\ntyped-by-hand\nok\n");
    EXPECT_EQ(ReadFile(log), "piped line\nok\r\ntyped-by-hand\nok\r\n");
    ASSERT_TRUE(tellmar.ReadUntil("ok\r\nok\r\n", Patient(10s))) << tellmar.output();

    EXPECT_EQ(tellmar.Stop(SIGTERM, Patient(10s)), 0);
    EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The node answers two seconds late, so its answer to one line arrives
// while the next is typed: it goes above the typed line, Backspace takes
// characters of the typed line alone, and the line the window shows as sent
// is the one the node takes.
TEST(TellmarEndToEnd, ALateAnswerLeavesTheTypedLineAsTyped) {
    NodeAndHub vehicle;
    ASSERT_TRUE(vehicle.Start());
    Bench& bench = vehicle.bench;
    TerminalNode& node = *vehicle.node;
    Hub& hub = *vehicle.hub;
    node.SetAnswerDelayMs(2000);

    const std::string shown = bench.Path("shown.txt");
    const std::string script = bench.Path("late.script");
    WriteFile(script,
              "wait-connected 20000\n"
              "type set fan 3\nenter\ntype set heat\n"
              "wait-terminal 20000 set fan 3\\nok\\nset heat\n"
              // Six presses, as if to take back "heatok".
              "backspace 6\ntype heat 1\nenter\n"
              "wait-terminal 20000 seheat 1\\nok\\n\n"
              "dump-text " +
                  shown + "\ndone\n");
    Process tellmar = StartTellmar(script);
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(40s)))
        << tellmar.output();
    EXPECT_EQ(ReadFile(shown), "set fan 3\nok\nseheat 1\nok\n");
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "set fan 3"}, {0xF9, "seheat 1"}}));
    EXPECT_EQ(tellmar.Wait(Patient(10s)), 0);
    EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// A healthy node at RV-C's slowest pace, which the terminal never asks
// anything: its DM-RV every 5 s (the only thing it sends unasked) and its
// answers 1.5 s late. For over half a minute the terminal says nothing of
// its silence or of the bus, and a line typed then is answered.
TEST(TellmarEndToEnd, ANodeAtItsSlowestPaceIsNeverCalledSilent) {
    NodeAndHub vehicle;
    ASSERT_TRUE(vehicle.Start());
    Bench& bench = vehicle.bench;
    TerminalNode& node = *vehicle.node;
    Hub& hub = *vehicle.hub;
    node.SetDmRvPeriodMs(5000);
    node.SetAnswerDelayMs(1500);

    const std::string shown = bench.Path("shown.txt");
    const std::string script = bench.Path("slow.script");
    WriteFile(script,
              "wait-connected 20000\nwait 32000\ntype still there\nenter\n"
              "wait-terminal 20000 still there\\nok\\n\ndump-text " +
                  shown + "\ndone\n");
    Process tellmar = StartTellmar(script);
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(90s)))
        << tellmar.output();
    EXPECT_EQ(ReadFile(shown), "still there\nok\n") << tellmar.output();
    for (const char* line :
         {tellmar::kNodeQuietLine, tellmar::kNodeBackLine, tellmar::kBusQuietLine}) {
        EXPECT_EQ(ReadFile(shown).find(line), std::string::npos) << line;
        EXPECT_EQ(tellmar.output().find(line), std::string::npos) << line;
    }
    EXPECT_EQ(tellmar.Wait(Patient(10s)), 0);
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The hub is killed with the terminal open: within a few seconds the
// window says that the hub is not running, in its title, its text and its
// log, and a line typed then shows as not sent.
TEST(TellmarEndToEnd, AKilledHubIsSaidWithinSecondsAndLinesShowAsNotSent) {
    NodeAndHub vehicle;
    ASSERT_TRUE(vehicle.Start());
    Bench& bench = vehicle.bench;
    TerminalNode& node = *vehicle.node;
    Hub& hub = *vehicle.hub;

    const std::string notice =
        "Quexarion is not running: close this window and start it again from Quexarion";
    const std::string killed = bench.Path("killed");
    const std::string answered = bench.Path("answered.txt");
    const std::string shown = bench.Path("shown.txt");
    const std::string log = bench.Path("terminal.log");
    const std::string script = bench.Path("killed.script");
    WriteFile(script, "log-path " + log +
                          "\ncheck 1007\nwait-connected 20000\n"
                          "type before\nenter\nwait-terminal 20000 before\\nok\\n\n"
                          "dump-text " +
                          answered + "\nwait-file 60000 " + killed +
                          "\n"
                          // The bound is what "within a few seconds" means.
                          "wait-title 5000 " +
                          notice + "\nwait-terminal 1000 " + notice +
                          "\n"
                          "type after hub\nenter\n"
                          "dump-text " +
                          shown + "\ndone\n");
    Process tellmar = StartTellmar(script);
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    // The node's answer must be on screen before the hub goes, or it is lost
    // with the hub.
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(answered).empty(); }, Patient(30s)))
        << tellmar.output();
    ASSERT_TRUE(hub.process()->Stop(SIGKILL).has_value());
    WriteFile(killed, "");

    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(20s)))
        << tellmar.output();
    const std::string notSent = "(Quexarion is not running: the line was not sent)";
    EXPECT_EQ(ReadFile(shown), "before\nok\n" + notice + "\nafter hub\n" + notSent + "\n");
    EXPECT_EQ(ReadFile(log), "before\nok\r\n" + notice + "\nafter hub\n" + notSent + "\n");
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "before"}}));
    // Its close does not wait for a hub that is not there past its bound.
    EXPECT_EQ(tellmar.Wait(Patient(10s)), 0);
}

// The technician disconnects the hub with the terminal open: the hub's title
// says so, the terminal says that lines no longer go, and a line typed then
// shows as not sent and never reaches the node.
TEST(TellmarEndToEnd, AfterTheHubsDisconnectALineShowsAsNotSent) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    TerminalNode& node = bench.Add(std::make_unique<TerminalNode>(kNode));
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Tellmar",
                                        .description = "Text Terminal",
                                        .program = Program("Tellmar"),
                                        .defaultAddress = kNode}));
    const std::string held = "(Quexarion is not connected to the bus: lines are not sent)";
    const std::string notSent = "(Quexarion is not connected to the bus: the line was not sent)";
    const std::string answered = bench.Path("answered.txt");
    const std::string go = bench.Path("disconnect");
    const std::string shown = bench.Path("shown.txt");
    const std::string script = bench.Path("disconnect.script");
    WriteFile(script,
              "wait-connected 20000\ntype before\nenter\n"
              "wait-terminal 20000 before\\nok\\n\ndump-text " +
                  answered + "\nwait-terminal 20000 " + held + "\ntype disc\nenter\ndump-text " +
                  shown + "\ndone\n");
    std::vector<std::string> hubScript = RunSelectedModuleScript(kNode, 2);
    hubScript.push_back("wait-file 60000 " + go);
    hubScript.push_back("menu 32774");
    hubScript.push_back("wait-title 5000 Not connected");
    Hub hub(bench, {.windowScript = hubScript, .env = {"QX_TELLMAR_SCRIPT=" + script}});
    ASSERT_TRUE(hub.Start()) << hub.why();

    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(answered).empty(); }, Patient(60s)))
        << hub.output();
    WriteFile(go, "");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(shown).empty(); }, Patient(30s))) << hub.output();
    EXPECT_EQ(ReadFile(shown), "before\nok\n" + held + "\ndisc\n" + notSent + "\n");
    EXPECT_EQ(node.lines(), (std::vector<Line>{{0xF9, "before"}}));
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// Started with no hub listening, Tellmar opens its warning box; the hub's
// stop (SIGTERM) closes the box and then the window, instead of leaving the
// program running until it is killed.
TEST(TellmarEndToEnd, StopSignalClosesAnOpenBox) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Process tellmar = StartModule({.program = "Tellmar", .target = kNode, .targetDefault = kNode});
    ASSERT_TRUE(tellmar.started()) << tellmar.error();
    std::this_thread::sleep_for(2s);  // the box opens once the window's loop runs
    EXPECT_EQ(tellmar.Stop(SIGTERM, Patient(10s)), 0);
}

}  // namespace
}  // namespace tellmar_e2e
}  // namespace qx::rig
