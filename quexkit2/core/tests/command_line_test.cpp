/*
 * Checks DefinitionFileProblem, which answers an empty string for a definition file it can read
 * and otherwise the path, ": " and the reason. Read-only files pass, blanks in a path are kept as
 * given, and directories, named pipes and devices are each refused with their own reason.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "quexkit2/core/command_line.h"
#include "tests/kit/scratch.h"

namespace qx::quexkit2 {
namespace {

TEST(QuexkitCommandLine, AReadOnlyFileIsReadableAndFailuresGiveThePathAndTheReason) {
    const qx::kit::ScratchDir scratch;
    const std::filesystem::path folder = scratch.path();
    const std::string file = (folder / "read only.def").string();
    std::ofstream(file) << "KEY \"x\"\n";
    ::chmod(file.c_str(), 0444);

    EXPECT_EQ(DefinitionFileProblem(file), "");
    // The two trailing blanks are not trimmed: that path does not exist, and the message repeats
    // it blanks and all.
    EXPECT_EQ(DefinitionFileProblem(file + "  "), file + "  : No such file or directory");
    EXPECT_EQ(DefinitionFileProblem(folder.string()), folder.string() + ": Is a directory");
    // Neither a named pipe nor a device holds the start or is read.
    const std::string fifo = (folder / "pipe.def").string();
    // If the pipe cannot be made, the test stops here rather than check a path that is not a pipe.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(DefinitionFileProblem(fifo), fifo + ": not a regular file");
    EXPECT_EQ(DefinitionFileProblem("/dev/zero"), "/dev/zero: not a regular file");
}

}  // namespace
}  // namespace qx::quexkit2
