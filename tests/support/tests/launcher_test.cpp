// Programs started by the rig: as the hub starts a module, with pipes, in a
// group of their own that the rig ends; and a module started through the
// hub's module list.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
namespace {

using namespace std::chrono_literals;

// The value of "name=" lines the helper program wrote, in order.
std::vector<std::string> Values(const std::string& record, const std::string& name) {
    std::vector<std::string> out;
    std::size_t at = 0;
    const std::string key = name + "=";
    while ((at = record.find(key, at)) != std::string::npos) {
        if (at == 0 || record[at - 1] == '\n') {
            const std::size_t end = record.find('\n', at);
            out.push_back(record.substr(at + key.size(), end - at - key.size()));
        }
        at += key.size();
    }
    return out;
}

// Running or sleeping; a zombie waiting for its new parent counts as gone.
bool Alive(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

TEST(Launcher, StartsAModuleAsTheHubDoes) {
    kit::ScratchDir scratch;
    const std::string out = scratch / "module.out";
    struct Row {
        ModuleStart start;
        std::string commandLine;
        std::vector<std::string> argv;
    } rows[] = {
        {{.program = QX_PROCESS_HELPER, .params = "params", .target = 0x41, .targetDefault = 0x41},
         "params 65 65 ",
         {"params", "65", "65"}},
        {{.program = QX_PROCESS_HELPER},  // no device selected
         " 255 255 ",
         {"255", "255"}},
        {{.program = QX_PROCESS_HELPER,
          .target = 0x60,
          .targetDefault = 0x61,
          .definitionFile = "/tmp/a b.def"},
         " 96 97 /tmp/a b.def",
         {"96", "97", "/tmp/a", "b.def"}},
    };
    for (Row& row : rows) {
        row.start.options.env = {"QX_HELPER_OUT=" + out, "QX_HELPER_EXIT=1"};
        Process module = StartModule(row.start);
        ASSERT_TRUE(module.started()) << module.error();
        EXPECT_EQ(module.Wait(Patient(10s)), 0);
        const std::string record = ReadFile(out);
        EXPECT_EQ(Values(record, "env"), std::vector<std::string>{row.commandLine});
        std::vector<std::string> argv = Values(record, "argv");
        ASSERT_FALSE(argv.empty());
        argv.erase(argv.begin());
        EXPECT_EQ(argv, row.argv) << row.commandLine;
        EXPECT_EQ(Values(record, "pgid"), Values(record, "pid")) << "a group of its own";
        EXPECT_GT(module.runTime().count(), 0);
    }
}

TEST(Launcher, PipesAndTheWholeGroupEndsWithTheProcess) {
    kit::ScratchDir scratch;
    // cat echoes its standard input: both pipes at work.
    {
        Process cat("/bin/cat", {}, {.pipeInput = true});
        ASSERT_TRUE(cat.started());
        ASSERT_TRUE(cat.WriteInput("one\ntwo\n"));
        EXPECT_EQ(cat.ReadLine(Patient(5s)), "one");
        EXPECT_EQ(cat.ReadLine(Patient(5s)), "two");
        EXPECT_FALSE(cat.ReadLine(20ms)) << "nothing more yet";
        cat.CloseInput();
        EXPECT_EQ(cat.Wait(Patient(5s)), 0);
    }
    // A program that leaves a child behind and ignores SIGTERM: the
    // destructor ends both, as after a failed assertion.
    const std::string out = scratch / "helper.out";
    pid_t child = 0;
    {
        Process helper(
            QX_PROCESS_HELPER, {},
            {.env = {"QX_HELPER_OUT=" + out, "QX_HELPER_CHILD=1", "QX_HELPER_IGNORE_TERM=1"}});
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(WaitUntil([&] { return !Values(ReadFile(out), "dir").empty(); }, Patient(10s)));
        child = std::stoi(Values(ReadFile(out), "child").at(0));
        EXPECT_TRUE(Alive(child));
        EXPECT_FALSE(helper.Stop(SIGTERM, 100ms)) << "it ignores SIGTERM";
    }
    // The child was reparented; it is gone once nothing is left in the group.
    EXPECT_TRUE(WaitUntil([&] { return !Alive(child); }, Patient(5s)));
    Process missing("/nonexistent/program", {});
    EXPECT_FALSE(missing.started());
    EXPECT_NE(missing.error().find("/nonexistent/program"), std::string::npos);
}

// A program that started one of its own in a group (and session) of its
// own, as the hub starts a module, and then was killed hard, as a test
// kills the hub, or ended by itself: what it started outlives it, and ends
// with the Process.
TEST(Launcher, WhatAProgramStartedInAGroupOfItsOwnEndsWithTheProcess) {
    kit::ScratchDir scratch;
    const std::string pidFile = scratch / "started.pid";
    for (const bool killed : {true, false}) {
        const std::string what = killed ? "killed" : "ended";
        std::filesystem::remove(pidFile);
        pid_t started = 0;
        {
            // The program writes its pid once it is in its own session, and
            // the parent ends only then: before, it is still in the parent's
            // group and would end with it.
            Process parent(
                "/bin/sh",
                {"-c",
                 std::string("setsid sh -c 'echo $$ > \"$1\"; exec sleep 300' x \"$0\" & "
                             "while [ ! -s \"$0\" ]; do sleep 0.05; done; ") +
                     (killed ? "wait" : "exit 0"),
                 pidFile});
            ASSERT_TRUE(parent.started()) << parent.error();
            ASSERT_TRUE(WaitUntil([&] { return !ReadFile(pidFile).empty(); }, Patient(10s)))
                << what;
            started = std::stoi(ReadFile(pidFile));
            if (killed) {
                EXPECT_EQ(parent.Stop(SIGKILL), 128 + SIGKILL);
            } else {
                EXPECT_EQ(parent.Wait(Patient(10s)), 0);
            }
            EXPECT_TRUE(Alive(started)) << what << ": it outlives its parent";
        }
        // Killed, it is gone once the kernel has ended it, a moment later.
        EXPECT_TRUE(WaitUntil([&] { return !Alive(started); }, Patient(5s)))
            << what << ": it ends with the Process";
        if (Alive(started)) {
            ::kill(started, SIGKILL);  // not left behind by a failure
        }
    }
}

}  // namespace
}  // namespace qx::rig
