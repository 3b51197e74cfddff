#include "hub/script/quick_script_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::hub {
namespace {

// A file from each editor a technician may write a script with: the
// editor's text after a load is what the script engine reads, and a save of
// an edited text keeps the file's line ends and encoding. A file that is no
// 8-bit text is named and kept as it is.
TEST(QuickScriptFile, ReadsEveryEditorsFileAndSavesItAsItWas) {
    const std::string refusedTail = ".\r\nRun keeps it as it is.";
    struct Case {
        const char* name;
        std::string file;  // the file as it stands
        std::string text;  // what the editor shows
        std::string
            saved;  // what saving text + "X\n" writes; empty: the save fails, the file stays
        std::string note{};  // what the editor says, after the file's path
    };
    const Case cases[] = {
        {"CR LF", "SEND 1\r\n\tTAB \xB0\r\n", "SEND 1\n\tTAB \xB0\n",
         "SEND 1\r\n\tTAB \xB0\r\nX\r\n"},
        {"bare LF", "a\nb\n", "a\nb\n", "a\nb\nX\n"},
        {"no line end", "one", "one", "oneX\r\n"},
        {"a lone CR ends a line", "a\rb\r\n", "a\nb\n", "a\r\nb\r\nX\r\n"},
        {"an old Mac editor, CR alone", "a\rb\r", "a\nb\n", "a\r\nb\r\nX\r\n"},
        {"empty", "", "", "X\r\n"},
        {"Notepad, UTF-8 with its mark",
         "\xEF\xBB\xBF\"Temp \xC2\xB0"
         "F\r\nIDLE\r\n",
         "\"Temp \xB0"
         "F\nIDLE\n",
         "\xEF\xBB\xBF\"Temp \xC2\xB0"
         "F\r\nIDLE\r\nX\r\n"},
        {"a Linux editor, UTF-8",
         "\"Temp \xC2\xB0"
         "F\nIDLE\n",
         "\"Temp \xB0"
         "F\nIDLE\n",
         "\"Temp \xC2\xB0"
         "F\nIDLE\nX\n"},
        {"a mark and nothing else", "\xEF\xBB\xBF", "", "\xEF\xBB\xBFX\r\n"},
        {"tabs kept", "IF [a == 1] {\n\tSEND 1FEDB 01\n}", "IF [a == 1] {\n\tSEND 1FEDB 01\n}",
         "IF [a == 1] {\n\tSEND 1FEDB 01\n}X\n"},
        {"a character the hub cannot hold", "\"\xE4\xB8\xAD\t\xC2\xB0\nIDLE\n", "\"?\t\xB0\nIDLE\n",
         "\"?\t\xC2\xB0\nIDLE\nX\n",
         ": line 1 holds the character U+4E2D, which this program cannot hold: it shows, and is "
         "saved, as \"?\"."},
        {"Notepad, Unicode",
         std::string("\xFF\xFE"
                     "I\0D\0\r\0\n\0",
                     10),
         "", "", " was not read: it is UTF-16 text, not 8-bit text" + refusedTail},
        {"UTF-16, big end first", std::string("\xFE\xFF\0I\0\n", 6), "", "",
         " was not read: it is UTF-16 text, not 8-bit text" + refusedTail},
        {"a NUL byte", std::string("I\0\n", 3), "", "",
         " was not read: it holds a NUL byte (at byte 2), so it is no 8-bit text" + refusedTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ScratchDir dir;
        const std::string path = dir / "QuickScript.scp";
        ASSERT_TRUE(kit::WriteFile(path, c.file));
        QuickScriptFile file(path);
        EXPECT_EQ(file.Load(), c.text);
        EXPECT_EQ(file.note(), c.note.empty() ? "" : path + c.note);
        const qx::platform::FileWrite saved = file.Save(c.text + "X\n");
        EXPECT_EQ(static_cast<bool>(saved), !c.saved.empty());
        EXPECT_EQ(kit::ReadFile(path), c.saved.empty() ? c.file : c.saved);
        if (c.saved.empty()) {
            EXPECT_EQ(file.SaveFailedText(saved),
                      "The script could not be saved to " + path + ": it was not read (" +
                          c.note.substr(15, c.note.size() - 15 - refusedTail.size()) +
                          ")\r\nIt has not been run.");
        }
    }

    // A file not there yet opens empty and is made with CR LF.
    kit::ScratchDir dir;
    QuickScriptFile file(dir / "new.scp");
    EXPECT_EQ(file.Load(), "");
    EXPECT_EQ(file.note(), "");
    ASSERT_TRUE(file.Save("A\nB"));
    EXPECT_EQ(kit::ReadFile(dir / "new.scp"), "A\r\nB");

    // A folder where the file should be is named, and stays.
    QuickScriptFile folder(dir.path());
    EXPECT_EQ(folder.Load(), "");
    EXPECT_EQ(folder.note(), dir.path() + " was not read: it is no plain file" + refusedTail);
    EXPECT_FALSE(folder.Save("IDLE"));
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
