// The module manager: its settings, the scan of the module folder tree, the
// console's "mods" and "folder", and the file dates of entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/bus/tests/text_sink.h"
#include "hub/modules/module_manager.h"
#include "hub/modules/tests/module_fixtures.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"

namespace qx::hub {

namespace {

using qx::kit::ScratchDir;
using qx::platform::SettingsStore;

class ModuleManagerTest : public ::testing::Test {
  protected:
    std::vector<std::string> Paths(const ModuleManager& manager) {
        std::vector<std::string> paths;
        auto entries = manager.Entries();
        for (const Module& entry : *entries) {
            std::string name = std::filesystem::path(entry.rvcPath).filename();
            EXPECT_EQ(entry.rvcPath, entry.folder + "/" + name);
            paths.push_back(entry.rvcPath.substr(root.size() + 1));
        }
        return paths;
    }

    ScratchDir dir;
    std::string root = dir / "mods";
    SettingsStore store{dir / "registry.txt"};
};

TEST_F(ModuleManagerTest, SettingsAndTheirDefaults) {
    {
        ModuleManager manager(store);
        EXPECT_EQ(manager.moduleFolder().Value(), qx::platform::OwnExecutableDir());
        EXPECT_EQ(manager.autoUpdate().Value(), 1);
        EXPECT_EQ(manager.lastUpdate().Value(), 0);
        manager.autoUpdate().Set(0);
        manager.lastUpdate().Set(20240312);
        manager.SetFolderCommand(root);
    }
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), root);
    EXPECT_EQ(store.ReadDword("Quexarion", "AutoUpdate"), 0u);
    EXPECT_EQ(store.ReadDword("Quexarion", "LastUpdate"), 20240312u);
    ModuleManager again(store);
    EXPECT_EQ(again.moduleFolder().Value(), root);
    EXPECT_EQ(again.autoUpdate().Value(), 0);
    EXPECT_EQ(again.lastUpdate().Value(), 20240312);
}

TEST_F(ModuleManagerTest, ScanOrderAndDepth) {
    const char* const files[] = {
        "b.RVC",
        "A.rvc",
        "c.Rvc",
        "notes.txt",
        "RVC",  // no extension, just the name
        "sub1/m.RVC",
        "sub1/deep2/deep3/deep4/d4.RVC",
        "sub1/deep2/deep3/deep4/deep5/d5.RVC",  // five levels down: not searched
        "Sub0/z.RVC",
        "folder.RVC/x.RVC",  // a folder with the extension is searched as a folder
        "sub1/deep2/d2.rvc",
    };
    for (const char* file : files) {
        WriteModuleFolderFile(root + "/" + file, "description=" + std::string(file) + "\n");
    }
    ASSERT_TRUE(store.WriteString("Quexarion", "ModuleFolder", root));
    ModuleManager manager(store);
    // Each folder's module files (in name order, whatever their case) before
    // its subfolders', depth first.
    EXPECT_EQ(Paths(manager), (std::vector<std::string>{
                                  "A.rvc",
                                  "b.RVC",
                                  "c.Rvc",
                                  "folder.RVC/x.RVC",
                                  "Sub0/z.RVC",
                                  "sub1/m.RVC",
                                  "sub1/deep2/d2.rvc",
                                  "sub1/deep2/deep3/deep4/d4.RVC",
                              }));
    EXPECT_EQ(manager.Entries()->at(4).folder, root + "/Sub0");
    EXPECT_EQ(manager.Entries()->at(4).description, "Sub0/z.RVC");
}

TEST_F(ModuleManagerTest, RescanAfterAFolderChange) {
    std::string other = dir / "other";
    WriteModuleFolderFile(root + "/one.RVC", "description=one\n");
    WriteModuleFolderFile(other + "/two.RVC", "description=two\n");
    WriteModuleFolderFile(other + "/three.RVC", "description=three\n");
    ASSERT_TRUE(store.WriteString("Quexarion", "ModuleFolder", root));
    ModuleManager manager(store);
    auto before = manager.Entries();
    ASSERT_EQ(before->size(), 1u);

    // "folder" only stores the setting; the next scan uses it.
    manager.SetFolderCommand(other);
    EXPECT_EQ(manager.Entries(), before);
    manager.Rescan();
    auto after = manager.Entries();
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ(after->at(0).description, "three");
    EXPECT_EQ(after->at(1).description, "two");
    // A list taken before the rescan stays whole.
    EXPECT_EQ(before->at(0).description, "one");

    // A folder written the Windows way is read with '/'.
    manager.moduleFolder().Set(dir.path() + "\\other");
    manager.Rescan();
    EXPECT_EQ(manager.Entries()->size(), 2u);
    EXPECT_EQ(manager.Entries()->at(0).folder, other);

    // A missing folder, and an empty one (the console's "folder" without a
    // parameter), give no entries and no error.
    for (const std::string& folder : {dir / "missing", std::string()}) {
        manager.SetFolderCommand(folder);
        manager.Rescan();
        EXPECT_TRUE(manager.Entries()->empty()) << folder;
    }
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), "");
}

TEST_F(ModuleManagerTest, ModsAndFolderCommands) {
    WriteModuleFolderFile(root + "/a.RVC",
                          "file=tool\ndescription=Tool\nmodel=AB?1\ndefaddress=1,2,3\n");
    WriteModuleFolderFile(root + "/b.RVC", "script=go.scr\ndescription=Go\ndefaddress=10-15,20\n");
    ASSERT_TRUE(store.WriteString("Quexarion", "ModuleFolder", root));
    TextSink sink;
    ConsoleOutput output;
    output.Attach(&sink);
    DebugConsole console(store, output);  // not listening: commands only
    {
        ModuleManager manager(store, &console);
        console.Dispatch("mods");
        EXPECT_EQ(sink.Take(), "Module Report     Folder=" + root +
                                   "\r\n"
                                   "tool  Tool\n\r  AB?1\n\r1-3,\n\r"
                                   "go.scr  Go\n\r10-15,20,\n\r");

        // "folder" stores the rest of the line, writes nothing and does not
        // rescan.
        console.Dispatch("folder /opt/other mods");
        EXPECT_EQ(sink.Take(), "");
        EXPECT_EQ(manager.moduleFolder().Value(), "/opt/other mods");
        EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), "/opt/other mods");
        EXPECT_EQ(manager.Entries()->size(), 2u);
    }
    // The commands leave with the manager.
    console.Dispatch("mods");
    EXPECT_EQ(sink.Take(), "Unrecognized command: mods\n\r");
    output.Attach(nullptr);
}

TEST_F(ModuleManagerTest, FileDates) {
    WriteModuleFolderFile(root + "/tool", "");
    WriteModuleFolderFile(root + "/pump.def", "");
    WriteModuleFolderFile(root + "/go.scr", "");
    ::chmod((root + "/tool").c_str(), 0755);
    // 5 March 2009, 7:04 local time.
    std::tm when{};
    when.tm_year = 109;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 4;
    when.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&when);
    for (const char* name : {"tool", "pump.def", "go.scr"}) {
        timespec times[2] = {{stamp, 0}, {stamp, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/" + name).c_str(), times, 0), 0);
    }
    const std::string expected = " 3/ 5/09   7:04";

    struct Case {
        ModuleKind kind;
        const char* file;
        const char* params;
        std::string date;
    };
    const Case cases[] = {
        {ModuleKindProgram, "tool", "", expected},
        {ModuleKindProgram, "tool.exe", "", expected},  // started as "tool"
        {ModuleKindScript, "go.scr", "", expected},
        {ModuleKindScript, "missing.scr", "", ""},
        {ModuleKindDefinition, "Quexkit.exe", "pump.def", expected},  // the definition file
        {ModuleKindDeviceListCompare, "pump.def", "", expected},
        {ModuleKindMessage, "", "1FEEBXX", expected},  // the module file itself
        {ModuleKindNone, "tool", "", ""},
        {ModuleKindScript, ".", "", ""},  // a folder is no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(c.kind));
        Module entry;
        entry.kind = c.kind;
        entry.file = c.file;
        entry.params = c.params;
        entry.folder = root;
        entry.rvcPath = root + "/go.scr";
        EXPECT_EQ(entry.GetFileDateText(), c.date);
    }
}

}  // namespace

}  // namespace qx::hub
