#include "hub/script/quick_script_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::hub {
namespace {

// The editor's text after a load, and the bytes a save of an edited text
// writes: the line ends the file had come back.
TEST(QuickScriptFile, KeepsTheFilesLineEnds) {
    struct Case {
        const char* name;
        std::string file;   // the file as it stands
        std::string text;   // what the editor shows
        std::string saved;  // what saving text + "X\n" writes
    };
    const Case cases[] = {
        {"CR LF", "SEND 1\r\n\tTAB \xB0\r\n", "SEND 1\n\tTAB \xB0\n",
         "SEND 1\r\n\tTAB \xB0\r\nX\r\n"},
        {"bare LF", "a\nb\n", "a\nb\n", "a\nb\nX\n"},
        {"no line end", "one", "one", "oneX\r\n"},
        {"a lone CR stays", "a\rb\r\n", "a\rb\n", "a\rb\r\nX\r\n"},
        {"empty", "", "", "X\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ScratchDir dir;
        const std::string path = dir / "QuickScript.scp";
        ASSERT_TRUE(kit::WriteFile(path, c.file));
        QuickScriptFile file(path);
        EXPECT_EQ(file.Load(), c.text);
        ASSERT_TRUE(file.Save(c.text + "X\n"));
        EXPECT_EQ(kit::ReadFile(path), c.saved);
    }

    // A file not there yet opens empty and is made with CR LF.
    kit::ScratchDir dir;
    QuickScriptFile file(dir / "new.scp");
    EXPECT_EQ(file.Load(), "");
    ASSERT_TRUE(file.Save("A\nB"));
    EXPECT_EQ(kit::ReadFile(dir / "new.scp"), "A\r\nB");
}

// A save that fails half way leaves the technician's script whole and says
// why in the editor's box.
TEST(QuickScriptFile, FailedSaveKeepsTheScriptAndSaysWhy) {
    kit::ScratchDir dir;
    const std::string path = dir / "QuickScript.scp";
    const std::string script = "SEND 1FEDB 01\r\nIDLE\r\n";
    ASSERT_TRUE(kit::WriteFile(path, script));
    const int child = kit::WithFileSizeLimit(script.size(), [&] {
        QuickScriptFile file(path);
        const qx::platform::FileWrite saved = file.Save(file.Load() + std::string(100, 'x'));
        const bool says =
            file.SaveFailedText(saved) ==
            "The script could not be saved to " + path + ": File too large\r\nIt has not been run.";
        return !saved && says ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(kit::ReadFile(path), script);
}

}  // namespace
}  // namespace qx::hub
