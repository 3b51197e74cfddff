#include "platform/ui/window_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/ui/qt_rig.h"
#include "tests/kit/env.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::platform {
namespace {

class ScriptRunnerTest : public qx::rig::QtTest {
  protected:
    // Runs `lines` to their end with a few test commands:
    //   run X       records X
    //   wait N MS   holds once N ms have gone by; fails after MS
    //   fail WHY    fails twice over (one report is wanted)
    void RunScript(std::vector<std::string> lines) {
        ScriptRunner* runner = nullptr;
        runner = new ScriptRunner(
            &parent_, std::move(lines),
            [&](const std::string& line, qint64 waitedMs) {
                const std::size_t blank = line.find(' ');
                const std::string command = line.substr(0, blank);
                const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
                if (command == "run") {
                    ran.push_back(rest);
                    return true;
                }
                if (command == "wait") {
                    if (waitedMs >= std::atoi(rest.c_str())) {
                        ran.push_back("waited");
                        return true;
                    }
                    if (waitedMs > std::atoi(rest.c_str() + rest.find(' '))) {
                        runner->Fail("timed out");
                    }
                    return false;
                }
                runner->Fail(command == "fail" ? rest : "unknown: " + line);
                runner->Fail("again");
                return false;
            },
            [&](const std::string& why) { failures.push_back(why); });
        runner->Start();
        ASSERT_TRUE(qx::rig::WaitFor([&] { return runner->done(); }));
    }

    std::vector<std::string> ran;
    std::vector<std::string> failures;

  private:
    QObject parent_;
};

TEST_F(ScriptRunnerTest, RunsCommandsInOrderSkipsBlanksAndCommentsAndStopsAtTheFirstFailure) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> ran;
        std::vector<std::string> failures;
    };
    const Case cases[] = {
        {{"run a", "", "   ", "# note", " \t# indented note", "run b"}, {"a", "b"}, {}},
        {{"wait 60 5000", "run after"}, {"waited", "after"}, {}},
        {{"run a", "fail broken", "run b", "fail later"}, {"a"}, {"broken"}},
        {{"wait 999999 0", "run b"}, {}, {"timed out"}},
        {{"frobnicate", "run b"}, {}, {"unknown: frobnicate"}},
    };
    for (const Case& c : cases) {
        ran.clear();
        failures.clear();
        RunScript(c.lines);
        EXPECT_EQ(ran, c.ran) << c.lines.front();
        EXPECT_EQ(failures, c.failures) << c.lines.front();
    }
}

TEST(ScriptRunnerLines, ComeFromTheFileTheVariableNamesAndAnUnreadableFileFails) {
    const char* variable = "QX_SCRIPT_RUNNER_TEST_SCRIPT";
    qx::kit::ScopedEnv script(variable, std::nullopt);
    EXPECT_FALSE(ScriptRunner::LinesFrom(variable).has_value());
    script.Set("");
    EXPECT_FALSE(ScriptRunner::LinesFrom(variable).has_value());

    const qx::kit::ScratchDir dir;
    const std::string file = dir / "runner.script";
    qx::kit::WriteFile(file, "wait-log 100 a b\r\n\r\n# c\nquit");
    script.Set(file);
    EXPECT_EQ(ScriptRunner::LinesFrom(variable),
              (std::vector<std::string>{"wait-log 100 a b", "", "# c", "quit"}));

    std::filesystem::remove(file);
    EXPECT_EQ(ScriptRunner::LinesFrom(variable),
              (std::vector<std::string>{"fail cannot read " + file}));
}

}  // namespace
}  // namespace qx::platform
