/*
 * Tests ReplaceFile, which writes a whole byte string to a path and returns a FileWrite holding an
 * errno-style error and a Reason text. The table-driven test runs each case in a fresh scratch
 * folder. A setup lambda puts something at the path, ReplaceFile writes, and the test checks the
 * error, errno, the bytes and mode left at the path, and that no extra name remains in the folder.
 * Two more tests force failures the table cannot make, a file size limit and a folder without
 * write permission, and both must leave the old contents and no temporary.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/kit/files.h"

namespace qx::platform {
namespace {

namespace fs = std::filesystem;

// Gives the permission bits, including setuid, setgid and sticky, of what the path names after
// following links. Gives 0 when stat fails, so a missing path never matches a nonzero expected
// mode.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The umask can only be read by setting it, so it is set to 0 and restored at once. The mask gives
// the mode of a new file: a mask of 022 turns 0666 into 0644.
unsigned Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The names in the folder other than `keep`: a failed or finished write
// leaves no temporary file behind.
std::vector<std::string> Others(const std::string& folder, const std::string& keep) {
    std::vector<std::string> names;
    // The throwing iterator is used, so a folder that cannot be listed ends the test with an
    // exception instead of giving an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != keep) {
            names.push_back(entry.path().filename());
        }
    }
    return names;
}

TEST(ReplaceFile, WritesWholeOrLeavesThePathAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> before;  // what stands at the path
        const char* relative = "file.txt";                    // the path in the scratch folder
        int error = 0;                                        // 0: replaced
        std::optional<std::string> after;                     // the path's bytes afterwards
        unsigned mode = 0;                                    // and its mode (0: not checked)
    };
    // Builds a setup that writes the bytes and then chmods them, so the mode is exact and not
    // reduced by the umask. A failed assertion returns only from this lambda, not from the loop.
    auto file = [](const char* bytes, unsigned mode) {
        return [bytes, mode](const std::string& path) {
            ASSERT_TRUE(kit::WriteFile(path, bytes));
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    // Cases without a mode keep 0 and skip the mode check. The folder case and the missing-folder
    // case have no `after`, so the path must not end up as a regular file.
    const Case cases[] = {
        {"new file", [](const std::string&) {}, "file.txt", 0, "new\r\n", 0666 & ~Umask()},
        {"replace keeps 0640", file("old", 0640), "file.txt", 0, "new\r\n", 0640},
        {"replace keeps 0600", file("old", 0600), "file.txt", 0, "new\r\n", 0600},
        {"empty file", file("old", 0644), "file.txt", 0, "", 0644},
        // Refused even for root, who could open it for writing.
        {"write-protected file", file("old", 0444), "file.txt", EACCES, "old", 0444},
        {"path is a folder",
         [](const std::string& path) { ASSERT_TRUE(fs::create_directory(path)); }, "file.txt",
         EISDIR, std::nullopt},
        {"missing folder", [](const std::string&) {}, "none/file.txt", ENOENT, std::nullopt},
        // A link stays a link; the file it names is replaced (checked below).
        {"link to a file",
         [](const std::string& path) {
             ASSERT_TRUE(kit::WriteFile(path + ".real", "old"));
             fs::create_symlink("file.txt.real", path);
         },
         "file.txt", 0, "new\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so nothing one case leaves behind can affect the next.
        kit::ScratchDir dir;
        const std::string path = dir / c.relative;
        c.before(path);
        // A successful case writes exactly its expected bytes, so "empty file" writes "". A
        // failing case writes "new\r\n", which must then not appear.
        const std::string bytes = c.after && c.error == 0 ? *c.after : "new\r\n";
        const FileWrite result = ReplaceFile(path, bytes);
        EXPECT_EQ(result.error, c.error) << result.Reason();
        EXPECT_EQ(static_cast<bool>(result), c.error == 0);
        if (c.error != 0) {
            // errno must still hold the error after the call, and Reason() must be strerror's text
            // for it.
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(result.Reason(), std::strerror(c.error));
        }
        // Only the link case leaves a second name, and for it the loop checks that the link
        // survived and its target got the new bytes. In any other case, an extra name such as a
        // leftover temporary fails the first expectation.
        for (const std::string& other : Others(dir.path(), "file.txt")) {
            EXPECT_EQ(other, "file.txt.real");
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(kit::ReadFile(path + ".real"), "new\r\n");
        }
        if (c.after) {
            EXPECT_EQ(kit::ReadFile(path), *c.after);
        } else {
            // is_regular_file follows links and is false both for a folder and for nothing at all.
            EXPECT_FALSE(fs::is_regular_file(path));
        }
        if (c.mode != 0) {
            EXPECT_EQ(ModeOf(path), c.mode);
        }
    }
}

// A write that fails half way (the disk full, a size limit) leaves the old
// file and no temporary beside it.
TEST(ReplaceFile, FailedWriteKeepsTheOldFile) {
    kit::ScratchDir dir;
    const std::string path = dir / "file.txt";
    ASSERT_TRUE(kit::WriteFile(path, "old"));
    // The body reports only through its return value: 0 when ReplaceFile failed with EFBIG and
    // strerror's text for it. The 64 bytes exceed the 16-byte limit.
    const int child = kit::WithFileSizeLimit(16, [&] {
        const FileWrite result = ReplaceFile(path, std::string(64, 'x'));
        return result.error == EFBIG && result.Reason() == std::strerror(EFBIG) ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(kit::ReadFile(path), "old");
    EXPECT_TRUE(Others(dir.path(), "file.txt").empty());
}

TEST(ReplaceFile, ReadOnlyFolderKeepsItsFile) {
    // Root ignores the folder's permission bits, so the write would succeed and the case could not
    // be made.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes in every folder";
    }
    kit::ScratchDir dir;
    const std::string path = dir / "file.txt";
    ASSERT_TRUE(kit::WriteFile(path, "old"));
    // 0500 leaves the folder listable but allows no new name in it. The file itself stays
    // writable.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    const FileWrite result = ReplaceFile(path, "new");
    ::chmod(dir.path().c_str(), 0700);
    // EACCES is expected even though the file itself could be opened for writing.
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(kit::ReadFile(path), "old");
    EXPECT_TRUE(Others(dir.path(), "file.txt").empty());
}

}  // namespace
}  // namespace qx::platform
