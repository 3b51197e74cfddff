/*
 * Tests the process helpers: splitting a command line into arguments, choosing the program's
 * command line, resolving program names against given folders only, and starting, reaping and
 * stopping programs in their own process groups. The StartedHelper fixture runs the helper program
 * with QX_HELPER_OUT naming a scratch record file. It then polls until that file appears and
 * parses its key=value lines into a multimap the tests inspect. TearDown stops the group of every
 * program the fixture started.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/tests/scratch.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using kit::ScopedEnv;
using kit::ScratchDir;

using Args = std::vector<std::string>;

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
    // Blanks are spaces or tabs; quotes are dropped but group what they enclose, so "" yields one
    // empty argument, x"y z"w joins into xy zw, and an unclosed quote runs to the end of the line.
    const std::pair<const char*, Args> cases[] = {
        {"", {}},
        {" \t ", {}},
        {"137 64", {"137", "64"}},
        {"-X 137 64 ", {"-X", "137", "64"}},
        {" 137 64 C:\\Mods\\pump.def", {"137", "64", "C:\\Mods\\pump.def"}},
        {"\"my tool\"  next", {"my tool", "next"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"open end", {"open end"}},
        {"a\tb", {"a", "b"}},
    };
    for (const auto& [line, args] : cases) {
        EXPECT_EQ(SplitCommandLine(line), args) << "[" << line << "]";
    }
}

TEST(ProgramCommandLine, TheVariableWinsOverTheArguments) {
    char program[] = "tool";
    char first[] = "137";
    char second[] = "64";
    char* argv[] = {program, first, second, nullptr};
    {
        // With the variable unset, the arguments after argv[0] are joined by single spaces; argc 1
        // gives an empty line.
        ScopedEnv env("QX_COMMAND_LINE", std::nullopt);
        EXPECT_EQ(ProgramCommandLine(3, argv), "137 64");
        EXPECT_EQ(ProgramCommandLine(1, argv), "");
    }
    {
        // A set variable is returned exactly, outer blanks included.
        ScopedEnv env("QX_COMMAND_LINE", " 137 64 ");
        EXPECT_EQ(ProgramCommandLine(3, argv), " 137 64 ");
    }
    {
        // Even an empty variable wins: the result is empty, not the arguments.
        ScopedEnv env("QX_COMMAND_LINE", "");
        EXPECT_EQ(ProgramCommandLine(3, argv), "");
    }
}

class ResolveProgramTest : public ::testing::Test {
  protected:
    // modules holds an extensionless tool, a non-executable plain and a directory named
    // folder.exe; hub holds tool.exe, only.exe and an executable plain; elsewhere holds probe,
    // which no lookup is given as a folder.
    void SetUp() override {
        std::filesystem::create_directories(modules);
        std::filesystem::create_directories(hub);
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directories(modules + "/folder.exe");
        File(modules + "/tool", 0755);
        File(hub + "/tool.exe", 0755);
        File(hub + "/only.exe", 0755);
        File(modules + "/plain", 0644);
        File(hub + "/plain", 0755);
        File(elsewhere + "/probe", 0755);
    }

    // Mode 0644 leaves the file without any execute bit.
    static void File(const std::string& path, mode_t mode) {
        std::ofstream(path) << "#\n";
        ::chmod(path.c_str(), mode);
    }

    ScratchDir dir;
    // dir is declared first, so it is built before these paths are derived from it.
    std::string modules = dir / "modules";
    std::string hub = dir / "hub";
    std::string elsewhere = dir / "elsewhere";
};

TEST_F(ResolveProgramTest, BareNamesAreFoundOnlyInTheGivenFolders) {
    const Args folders = {modules, hub};
    // A name ending in .exe may also match the same name without it, but "only" shows that .exe is
    // never added.
    const std::pair<std::string, std::string> cases[] = {
        {"tool.exe", modules + "/tool"},  // "X" in the first folder before "X.exe" in the next
        {"tool", modules + "/tool"},
        {"TOOL.EXE", ""},  // names keep their case
        {"only.exe", hub + "/only.exe"},
        {"only", ""},
        {"plain", hub + "/plain"},  // not executable in the first folder
        {"folder.exe", ""},         // a folder is no program
        {"probe", ""},
        {"", ""},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(ResolveProgram(name, folders), path) << name;
    }
}

// probe sits on PATH and in the current folder, yet every bare lookup fails; an empty folder entry
// is not taken as the current folder.
TEST_F(ResolveProgramTest, NeitherTheSearchPathNorTheCurrentFolderIsUsed) {
    ScopedEnv path("PATH", elsewhere + ":/usr/bin:/bin");
    std::string before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    EXPECT_EQ(ResolveProgram("probe", {}), "");
    EXPECT_EQ(ResolveProgram("probe", {"", modules}), "");
    EXPECT_EQ(ResolveProgram("sh", {modules}), "");
    EXPECT_EQ(ResolveProgram("probe.exe", {modules}), "");
    // A name with a '/' is a path, relative or not.
    EXPECT_EQ(ResolveProgram("./probe", {}), "./probe");
    // The original folder is restored before the absolute-path checks, so later tests run where
    // they started.
    std::filesystem::current_path(before);
    EXPECT_EQ(ResolveProgram(hub + "/tool.exe", {}), hub + "/tool.exe");
    // A path ending in .exe that does not exist resolves to the existing file without the
    // extension.
    EXPECT_EQ(ResolveProgram(modules + "/tool.exe", {}), modules + "/tool");
}

// Started copies of the helper program and what they wrote.
class StartedHelper : public ::testing::Test {
  protected:
    using Record = std::multimap<std::string, std::string>;

    // The variable is set only around StartProgram so the child inherits it; a pid is kept only on
    // success, so TearDown touches only groups this fixture started.
    StartedProgram Start(std::string_view commandLine) {
        ScopedEnv out("QX_HELPER_OUT", recordPath);
        StartedProgram started = StartProgram(QX_PLATFORM_TEST_HELPER, commandLine);
        if (started.ok) {
            pids.push_back(started.pid);
        }
        return started;
    }

    // The helper's record, once it has written it.
    Record WaitForRecord() {
        Record record;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline &&
               !std::filesystem::exists(recordPath)) {
            std::this_thread::sleep_for(5ms);
        }
        std::ifstream in(recordPath);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t equals = line.find('=');
            record.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
        return record;
    }

    // For a repeated key, find returns one of its values.
    static std::string One(const Record& record, const std::string& key) {
        auto it = record.find(key);
        return it == record.end() ? "(missing)" : it->second;
    }

    // Alive means neither gone nor a zombie.
    static bool Alive(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(in, line)) {
            return false;
        }
        std::size_t close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
    }

    void TearDown() override {
        for (pid_t pid : pids) {
            StopProcessGroup(pid, 0);
        }
    }

    ScratchDir dir;
    std::string recordPath = dir / "record";
    std::vector<pid_t> pids;
};

TEST_F(StartedHelper, GetsItsArgumentsAndTheWholeCommandLine) {
    ScopedEnv stale("QX_COMMAND_LINE", "from the parent");
    // The descriptor is opened without O_CLOEXEC; the helper reporting "closed" shows StartProgram
    // does not let it through.
    int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 0);
    ScopedEnv probe("QX_HELPER_PROBE_FD", std::to_string(leaked));
    ScopedEnv exits("QX_HELPER_EXIT", "1");

    const std::string line = "-X \"two words\" \"\" 137 64 ";
    StartedProgram started = Start(line);
    ::close(leaked);
    ASSERT_TRUE(started.ok) << started.error;
    Record record = WaitForRecord();

    auto [first, last] = record.equal_range("argv");
    Args argv;
    for (auto it = first; it != last; ++it) {
        argv.push_back(it->second);
    }
    EXPECT_EQ(argv, (Args{QX_PLATFORM_TEST_HELPER, "-X", "two words", "", "137", "64"}));
    // The parent's stale value is replaced: the child sees its own command line in
    // QX_COMMAND_LINE.
    EXPECT_EQ(One(record, "env"), line);
    EXPECT_EQ(One(record, "raw"), line);
    EXPECT_EQ(record.count("env"), 1u);
    // The pgid equals the pid: the program leads a new process group.
    EXPECT_EQ(One(record, "pgid"), std::to_string(started.pid));
    EXPECT_EQ(One(record, "probe"), "closed");
    // The program runs with its own folder as the working directory.
    EXPECT_EQ(One(record, "dir"),
              std::filesystem::path(QX_PLATFORM_TEST_HELPER).parent_path().string());

    // Once it has ended, it is reaped: no zombie is left.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // A zombie keeps its /proc entry, so the entry vanishing shows ReapChildren collected it.
    while (std::filesystem::exists("/proc/" + std::to_string(started.pid)) &&
           std::chrono::steady_clock::now() < deadline) {
        ReapChildren();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(started.pid)));
}

TEST_F(StartedHelper, OnlyPathsAreStarted) {
    // A bare name is not looked up anywhere, and a failed start names the missing path in its
    // error.
    StartedProgram bare = StartProgram("qx_platform_test_helper", "");
    EXPECT_FALSE(bare.ok);
    EXPECT_FALSE(bare.error.empty());
    StartedProgram missing = StartProgram(dir / "missing", "1 2");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find(dir / "missing"), std::string::npos) << missing.error;
}

struct StopCase {
    const char* name;
    bool ignoreTerm;
    int graceMs;
};

TEST_F(StartedHelper, StoppingTheGroupStopsTheProgramAndItsChildren) {
    const StopCase cases[] = {
        {"ends on SIGTERM", false, 5000},
        {"ignores SIGTERM", true, 200},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous record keeps WaitForRecord from reading the last iteration's file.
        std::filesystem::remove(recordPath);
        ScopedEnv child("QX_HELPER_CHILD", "1");
        ScopedEnv ignore("QX_HELPER_IGNORE_TERM", c.ignoreTerm ? "1" : "0");
        StartedProgram started = Start("");
        ASSERT_TRUE(started.ok) << started.error;
        Record record = WaitForRecord();
        pid_t childPid = std::stoi(One(record, "child"));
        ASSERT_GT(childPid, 0);
        ASSERT_TRUE(Alive(started.pid));
        ASSERT_TRUE(Alive(childPid));

        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(StopProcessGroup(started.pid, c.graceMs));
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(Alive(started.pid));
        EXPECT_FALSE(Alive(childPid));
        if (c.ignoreTerm) {
            // When SIGTERM is ignored, the stop must wait out the full grace period before forcing
            // the group down.
            EXPECT_GE(took, std::chrono::milliseconds(c.graceMs));
        } else {
            EXPECT_LT(took, 4s);
        }
        // Stopping it again finds nothing to do.
        EXPECT_TRUE(StopProcessGroup(started.pid, 0));
    }
}

TEST_F(StartedHelper, GroupsThatWereNotStartedHereAreNeverSignalled) {
    // 0, -1, 1 and the caller's own group are all refused.
    EXPECT_FALSE(StopProcessGroup(0));
    EXPECT_FALSE(StopProcessGroup(-1));
    EXPECT_FALSE(StopProcessGroup(1));
    EXPECT_FALSE(StopProcessGroup(::getpgrp()));

    testing::Signal ready;
    // The child makes its own group with setpgid; it was not started through StartProgram, so
    // stopping it must fail and leave it running.
    pid_t other = testing::StartChild([&] {
        ::setpgid(0, 0);
        ready.Post();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(ready.Await());
    EXPECT_FALSE(StopProcessGroup(other, 0));
    EXPECT_TRUE(Alive(other));
    ::kill(other, SIGKILL);
    EXPECT_EQ(testing::WaitChild(other), -1);
}

}  // namespace
}  // namespace qx::platform
