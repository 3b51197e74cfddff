#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "quexkit2/core/command_line.h"
#include "tests/kit/scratch.h"

namespace quexkit2 {
namespace {

TEST(QuexkitCommandLine, NumbersThenTheRestAsThePath) {
    struct Case {
        const char* text;
        int target;
        int fallback;
        const char* path;
    } cases[] = {
        {"17 64 C:\\Module Files\\My Unit.def", 17, 64, "C:\\Module Files\\My Unit.def"},
        {"5 5 C:\\Defs\\Two Words.def", 5, 5, "C:\\Defs\\Two Words.def"},
        {"   5    6    C:\\x.def", 5, 6, "C:\\x.def"},
        {"5 6 /defs/unit.def  ", 5, 6, "/defs/unit.def  "},
        {"", 0, 0, ""},
        {"300 1 a.def", 44, 1, "a.def"},
        {"x y a.def", 0, 0, "a.def"},
        {"17", 17, 0, ""},
        {"-1 +2 \"quoted.def\"", 255, 2, "\"quoted.def\""},
        {"17\t64 a.def", 17, 0, ""},  // only blanks separate words
    };
    for (const Case& c : cases) {
        const QuexkitCommandLine line = ReadQuexkitCommandLine(c.text);
        EXPECT_EQ(line.target_address, c.target) << c.text;
        EXPECT_EQ(line.default_address, c.fallback) << c.text;
        EXPECT_EQ(line.path, c.path) << c.text;
    }
}

TEST(QuexkitCommandLine, AReadOnlyFileIsReadableAndFailuresGiveThePathAndTheReason) {
    const qx::kit::ScratchDir scratch;
    const std::filesystem::path folder = scratch.path();
    const std::string file = (folder / "read only.def").string();
    std::ofstream(file) << "KEY \"x\"\n";
    ::chmod(file.c_str(), 0444);

    EXPECT_EQ(DefinitionFileProblem(file), "");
    EXPECT_EQ(DefinitionFileProblem(file + "  "), file + "  : No such file or directory");
    EXPECT_EQ(DefinitionFileProblem(folder.string()), folder.string() + ": Is a directory");
    // Neither a named pipe nor a device holds the start or is read.
    const std::string fifo = (folder / "pipe.def").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(DefinitionFileProblem(fifo), fifo + ": not a regular file");
    EXPECT_EQ(DefinitionFileProblem("/dev/zero"), "/dev/zero: not a regular file");
}

}  // namespace
}  // namespace quexkit2
