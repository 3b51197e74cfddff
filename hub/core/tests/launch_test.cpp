// Module launch: the exact command lines of every kind, checked through a
// real started helper program that records its arguments and
// QX_COMMAND_LINE; what is recorded for stopping; where program names are
// looked for; scripts, comparisons, command frames and the messages.
#include "hub/core/module_launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hub/bus/tests/bus_fixture.h"
#include "hub/modules/app_killer.h"
#include "hub/modules/module_manager.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;
using qx::kit::ScopedEnv;
using qx::kit::ScratchDir;

// Caption and text of one box or yes/no question the launcher showed; the defaulted == lets tests
// compare whole vectors of them with EXPECT_EQ.
struct Message {
    std::string caption;
    std::string text;
    bool operator==(const Message&) const = default;
};

// One OpenScript call as received; target is widened to int so a failing expectation prints it as
// a number rather than as a raw character.
struct Script {
    std::string path;
    std::string parameters;
    int target;
    bool operator==(const Script&) const = default;
};

// Google Test finds these PrintTo overloads by argument-dependent lookup and uses them to show
// failing Message and Script values as readable text instead of bytes.
void PrintTo(const Message& m, std::ostream* out) {
    *out << "{" << m.caption << ": " << m.text << "}";
}
void PrintTo(const Script& s, std::ostream* out) {
    *out << "{" << s.path << " [" << s.parameters << "] " << s.target << "}";
}

// Records each window call the launcher makes into public vectors and answers from fields the test
// sets beforehand, so dialogs, boxes and script openings are checked without any real window.
class RecordingWindows : public LaunchWindows {
  public:
    void ShowMessage(const qx::platform::OkBox& box) override {
        messages.push_back({box.caption, box.text});
    }
    // Every call gets the same `chosen` value; leaving it nullopt makes the dialog behave as if
    // the technician pressed Cancel.
    std::optional<std::string> ChooseModuleFile(const std::string& filter) override {
        filters.push_back(filter);
        return chosen;
    }
    // A script counts as running only after OpenScript has been called and while scriptOpen stays
    // true; tests set scriptOpen back to false to close the script window while `scripts` keeps
    // its history.
    bool ScriptRunning() override { return !scripts.empty() && scriptOpen; }
    void OpenScript(const std::string& path, const std::string& parameters,
                    std::uint8_t target) override {
        scripts.push_back({path, parameters, target});
        scriptOpen = true;
    }
    void CompareDeviceListFile(const std::string& path) override { compared.push_back(path); }
    // Each question is recorded, and the answer is whatever `yes` holds; it starts true, so a
    // second start goes ahead unless a test sets it false.
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        questions.push_back({caption, text});
        return yes;
    }

    std::optional<std::string> chosen;
    bool yes = true;
    std::vector<Message> questions;
    bool scriptOpen = false;
    std::vector<std::string> filters;
    std::vector<Message> messages;
    std::vector<Script> scripts;
    std::vector<std::string> compared;
};

// What a started helper wrote about itself.
struct Started {
    std::string program;  // argv[0]: the path that was started
    std::vector<std::string> arguments;
    std::string commandLine;  // QX_COMMAND_LINE
    pid_t pid = -1;
    pid_t child = -1;
};

// Builds an identified device with a current and a default source address; for example,
// Device(137, 64) makes a program's command line end in "137 64".
RVCDevice Device(std::uint8_t current, std::uint8_t defaultAddress) {
    RVCDevice device;
    device.sourceAddress = current;
    device.defaultSourceAddress = defaultAddress;
    device.identified = 1;
    return device;
}

// Setting every bit of addresses and defaultAddresses makes the entry apply to any device, so the
// device passed in never filters it out.
Module Entry(ModuleKind kind, std::string file, std::string folder, std::string params = {}) {
    Module entry;
    entry.kind = kind;
    entry.file = std::move(file);
    entry.folder = std::move(folder);
    entry.params = std::move(params);
    entry.addresses.set();
    entry.defaultAddresses.set();
    return entry;
}

// Turns every '/' into '\\', so tests can hand the launcher backslash paths and check that they
// still resolve to the scratch directories.
std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Gives each test a scratch module folder, hub folder and third folder, plus a launcher wired to
// an AppKiller and the recording windows.
class LaunchTest : public HubTest {
  protected:
    // The folders must exist and ModuleFolder must be stored before the ModuleManager is built
    // from the store; the launcher comes last because it takes references to modules, killer and
    // windows.
    LaunchTest() {
        std::filesystem::create_directories(moduleDir);
        std::filesystem::create_directories(hubDir);
        std::filesystem::create_directories(otherDir);
        settings.store().WriteString("Quexarion", "ModuleFolder", moduleDir);
        modules = std::make_unique<ModuleManager>(settings.store());
        launcher = std::make_unique<ModuleLauncher>(
            ModuleLauncher::Parts{*modules, killer, *transmitter, console, hubDir}, windows);
    }
    // Stops the process group of each helper this test saw start, so neither helpers nor their
    // children outlive the test.
    ~LaunchTest() override {
        for (pid_t pid : started_) {
            qx::platform::StopProcessGroup(pid, 0);
        }
    }

    // The helper program under another name.
    static std::string Install(const std::string& dir, const std::string& name) {
        // Copies the helper program under the given name and makes it executable by its owner, so
        // the launcher can start it under that name.
        const std::string path = dir + "/" + name;
        std::filesystem::copy_file(QX_PROCESS_HELPER, path);
        ::chmod(path.c_str(), 0700);
        return path;
    }

    // Runs `launch`; the program it starts (if any) writes its record.
    // Waits up to `limit` for the record.
    std::optional<Started> Launch(const std::function<void()>& launch, bool withChild = false,
                                  std::chrono::milliseconds limit = 5s) {
        // Each call gets its own record file from the records_ counter, so a helper from an
        // earlier launch cannot be read as this one.
        const std::string record = scratch / ("record" + std::to_string(records_++));
        {
            // These variables exist only while launch() runs; a started helper inherits them,
            // writes its record to QX_HELPER_OUT and spawns a child of its own when
            // QX_HELPER_CHILD is "1".
            ScopedEnv out("QX_HELPER_OUT", record);
            ScopedEnv child("QX_HELPER_CHILD", withChild ? "1" : "0");
            launch();
        }
        // Waits until the record appears or `limit` runs out; when no file exists afterwards,
        // nothing was started and nullopt is returned, which tests that expect no start rely on.
        qx::kit::WaitUntil([&] { return std::filesystem::exists(record); }, limit);
        std::ifstream in(record);
        if (!in) {
            return std::nullopt;
        }
        Started started;
        std::string line;
        bool first = true;
        // Each line is key=value; the first argv line is the started path, later ones are
        // arguments in order, "env" holds QX_COMMAND_LINE, and each pid is kept for the destructor
        // to stop.
        while (std::getline(in, line)) {
            const std::size_t equals = line.find('=');
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            if (key == "argv") {
                (first ? started.program : started.arguments.emplace_back()) = value;
                first = false;
            } else if (key == "env") {
                started.commandLine = value;
            } else if (key == "pid") {
                started.pid = std::stoi(value);
                started_.push_back(started.pid);
            } else if (key == "child") {
                started.child = std::stoi(value);
            }
        }
        return started;
    }

    // The killer's report: a header followed by one name per recorded start, each line ending in
    // "\n\r".
    std::string Recorded() { return killer.ReportText(); }

    ScratchDir scratch;
    const std::string moduleDir = scratch / "modules";
    const std::string hubDir = scratch / "hub";
    const std::string otherDir = scratch / "other";
    // The callback reads `manager` only when the killer asks, so a module registered later in a
    // test changes what KillAll does.
    AppKiller killer{[this] { return manager->HasClients(); }};
    std::unique_ptr<ModuleManager> modules;
    RecordingWindows windows;
    std::unique_ptr<ModuleLauncher> launcher;

  private:
    int records_ = 0;
    std::vector<pid_t> started_;
};

// The helper is installed as "tool" both in the module folder and in otherDir; the backslash-path
// case starts the otherDir copy, which shows that an absolute file wins over the entry's folder.
TEST_F(LaunchTest, ModuleEntryCommandLines) {
    Install(moduleDir, "tool");
    Install(moduleDir, "runner");
    Install(hubDir, "hubrunner");
    Install(otherDir, "tool");
    // Current address 137 and default address 64; each program case expects these two numbers
    // appended after the entry's parameters.
    const RVCDevice device = Device(137, 64);
    struct Case {
        const char* name;
        ModuleKind kind;
        std::string file;
        std::string folder;
        std::string params;
        const RVCDevice* device;
        std::string program;
        std::vector<std::string> arguments;
        std::string commandLine;
    };
    // A program's command line is the parameters, the two addresses, then a trailing blank ("-X"
    // gives "-X 137 64 "; empty parameters give " 255 255 "), and with no device both addresses
    // are 255. A definition entry puts the addresses first and the definition file last, with no
    // trailing blank. In the last case hubrunner exists only in hubDir, and the absolute backslash
    // definition path is used with '/' separators instead of being joined to the folder.
    const std::vector<Case> cases = {
        {"a program in the entry's folder",
         ModuleKindProgram,
         "tool.exe",
         moduleDir,
         "-X",
         &device,
         moduleDir + "/tool",
         {"-X", "137", "64"},
         "-X 137 64 "},
        {"a program named by a Windows path",
         ModuleKindProgram,
         WindowsPath(otherDir + "/tool.exe"),
         moduleDir,
         "-X",
         &device,
         otherDir + "/tool",
         {"-X", "137", "64"},
         "-X 137 64 "},
        {"no device",
         ModuleKindProgram,
         "tool.exe",
         moduleDir,
         "",
         nullptr,
         moduleDir + "/tool",
         {"255", "255"},
         " 255 255 "},
        {"a definition file",
         ModuleKindDefinition,
         "runner.exe",
         moduleDir,
         "pump.def",
         &device,
         moduleDir + "/runner",
         {"137", "64", moduleDir + "/pump.def"},
         " 137 64 " + moduleDir + "/pump.def"},
        {"a definition file with its own path and a runner beside the hub",
         ModuleKindDefinition,
         "hubrunner.exe",
         otherDir,
         WindowsPath(moduleDir + "/p.def"),
         &device,
         hubDir + "/hubrunner",
         {"137", "64", moduleDir + "/p.def"},
         " 137 64 " + moduleDir + "/p.def"},
    };
    // Each case launches separately with its own record file; SCOPED_TRACE names the failing case
    // in any report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Module entry = Entry(c.kind, c.file, c.folder, c.params);
        std::optional<Started> started = Launch([&] { launcher->RunModuleEntry(entry, c.device); });
        ASSERT_TRUE(started);
        EXPECT_EQ(started->program, c.program);
        EXPECT_EQ(started->arguments, c.arguments);
        EXPECT_EQ(started->commandLine, c.commandLine);
    }
    // The file as the entry wrote it, once per start.
    EXPECT_EQ(Recorded(), "AppKiller Report\n\rtool.exe\n\r" + WindowsPath(otherDir + "/tool.exe") +
                              "\n\rtool.exe\n\rrunner.exe\n\rhubrunner.exe\n\r");
    // No error box is shown for any of the successful starts.
    EXPECT_TRUE(windows.messages.empty());
}

// The parameters are full of shell punctuation; they must arrive split on blanks only, each word
// as one argument, and the marker file must never be created.
TEST_F(LaunchTest, ParametersReachTheProgramAsArgumentsNeverThroughAShell) {
    Install(moduleDir, "tool");
    const std::string marker = scratch / "marker";
    const std::string parameters = "-f;touch " + marker + " $(touch " + marker + ") `id` |x";
    std::optional<Started> started = Launch([&] {
        launcher->RunModuleEntry(Entry(ModuleKindProgram, "tool", moduleDir, parameters), nullptr);
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(started->arguments,
              (std::vector<std::string>{"-f;touch", marker, "$(touch", marker + ")", "`id`", "|x",
                                        "255", "255"}));
    // QX_COMMAND_LINE keeps the parameter text exactly as written, followed by " 255 255 ".
    EXPECT_EQ(started->commandLine, parameters + " 255 255 ");
    // Gives any shell that might have run the touch commands time to create the marker before its
    // absence is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// PATH holds only otherDir, the one place the programs exist; none of the three starts may find
// them there.
TEST_F(LaunchTest, ProgramsAreNeverLookedForOnTheSearchPath) {
    Install(otherDir, "pathonly");
    Install(otherDir, "Quexkit");  // on the search path only
    ScopedEnv path("PATH", otherDir);
    const std::string definition = scratch / "pump.def";
    // The chosen definition needs its runner, and that runner exists only on PATH, so this third
    // start must fail too.
    windows.chosen = definition;
    std::optional<Started> started = Launch(
        [&] {
            launcher->RunModuleEntry(
                Entry(ModuleKindDefinition, "pathonly.exe", moduleDir, "a.def"), nullptr);
            launcher->RunModuleEntry(Entry(ModuleKindProgram, "pathonly", ""), nullptr);
            launcher->RunUnlistedModule(nullptr);
        },
        false, 300ms);
    // The streamed started->program is evaluated only when the expectation fails, which is exactly
    // when `started` holds a value.
    EXPECT_FALSE(started) << "started " << started->program;
    // Recorded all the same (with nothing to stop), and said on the console.
    EXPECT_EQ(Recorded(), "AppKiller Report\n\rpathonly.exe\n\rpathonly\n\rQuexkit.exe\n\r");
    // The console names a module entry's file as written, but a missing runner by its full path in
    // the module folder, where it was looked for.
    const std::string text = Console();
    EXPECT_NE(text.find("Cannot start pathonly.exe: no such program\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Cannot start " + moduleDir + "/Quexkit.exe: no such program\r\n"),
              std::string::npos)
        << text;
    // The technician sees each reason in a box too.
    EXPECT_EQ(windows.messages,
              (std::vector<Message>{{"Module Error", "Cannot start pathonly.exe: no such program"},
                                    {"Module Error", "Cannot start pathonly: no such program"},
                                    {"Module Error", "Cannot start " + moduleDir +
                                                         "/Quexkit.exe: no such program"}}));
}

// A definition file chosen by hand finds its runner where a module file's
// definition entry does: in the module folder, else beside the hub.
TEST_F(LaunchTest, AChosenDefinitionFileFindsTheRunnerBesideTheHub) {
    // The runner exists only beside the hub, and the definition file itself need not exist, since
    // a .def name alone makes it a definition.
    const std::string runner = Install(hubDir, "Quexkit");
    windows.chosen = otherDir + "/Pump.def";
    std::optional<Started> started = Launch([&] { launcher->RunUnlistedModule(nullptr); });
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, runner);
    EXPECT_TRUE(windows.messages.empty());
}

TEST_F(LaunchTest, ChosenFilesStartAsChosenWithTheirCommandLines) {
    // Mixed-case names check that ".EXE" and ".DEF" are recognised without regard to case, and the
    // report records a program by its chosen file name.
    const std::string tool = Install(otherDir, "Tool.EXE");
    const std::string linuxProgram = Install(otherDir, "Caldrin");
    const std::string runner = Install(moduleDir, "Quexkit");
    const std::string definition = otherDir + "/Pump.DEF";
    const RVCDevice device = Device(137, 64);
    struct Case {
        const char* name;
        std::string chosen;
        const RVCDevice* device;              // main window
        std::optional<std::uint8_t> address;  // network status window instead
        std::string program;
        std::vector<std::string> arguments;
        std::string commandLine;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {"a program, no device",
         tool,
         nullptr,
         std::nullopt,
         tool,
         {"255", "255"},
         "255 255",
         "Tool.EXE"},
        {"a program for a device",
         tool,
         &device,
         std::nullopt,
         tool,
         {"137", "64"},
         "137 64",
         "Tool.EXE"},
        {"a program without .exe",
         linuxProgram,
         &device,
         std::nullopt,
         linuxProgram,
         {"137", "64"},
         "137 64",
         "Caldrin"},
        {"a definition file",
         definition,
         &device,
         std::nullopt,
         runner,
         {"137", "64", definition},
         "137 64 " + definition,
         "Quexkit.exe"},
        {"a program from the network status window",
         tool,
         nullptr,
         137,
         tool,
         {"137", "255"},
         "137 255",
         "Tool.EXE"},
        {"a definition file from the network status window",
         definition,
         nullptr,
         137,
         runner,
         {"137", "255", definition},
         "137 255 " + definition,
         "Quexkit.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.chosen = c.chosen;
        std::optional<Started> started = Launch([&] {
            if (c.address) {
                // As the network status window's "Run Module" starts its
                // chosen file (its dialog is the window's own).
                launcher->RunChosenFile(c.chosen, {*c.address, 255}, false);
            } else {
                launcher->RunUnlistedModule(c.device);
            }
        });
        ASSERT_TRUE(started);
        EXPECT_EQ(started->program, c.program);
        EXPECT_EQ(started->arguments, c.arguments);
        EXPECT_EQ(started->commandLine, c.commandLine);
        const std::string report = Recorded();
        // Takes just the report's last entry plus its "\n\r"; for "Tool.EXE" that is the final 10
        // characters.
        EXPECT_EQ(report.substr(report.size() - c.recorded.size() - 2), c.recorded + "\n\r");
    }
    // The main window's dialog offers device lists too.
    const auto fromMainWindow = static_cast<std::size_t>(
        std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.address; }));
    EXPECT_EQ(windows.filters, std::vector<std::string>(fromMainWindow, kModuleFileFilter));
    EXPECT_TRUE(windows.messages.empty());
}

// A device list chosen in the main window's dialog is handed to the comparison, and nothing is
// started.
TEST_F(LaunchTest, ChosenFilesThatStartNoProgram) {
    const std::string list = otherDir + "/Bus.QXDL";
    windows.chosen = list;
    launcher->RunUnlistedModule(nullptr);
    EXPECT_EQ(windows.compared, std::vector<std::string>{list});

    // The network status window runs anything else as a script.
    launcher->RunChosenFile(list, {0x41, 255}, false);
    // The script gets no parameters, and its target is the first address passed (0x41).
    EXPECT_EQ(windows.scripts, (std::vector<Script>{{list, "", 0x41}}));

    // Closing the script window first keeps the next check about Cancel rather than about a script
    // already being open.
    windows.scriptOpen = false;
    windows.chosen = std::nullopt;  // Cancel
    launcher->RunUnlistedModule(nullptr);
    EXPECT_EQ(windows.scripts.size(), 1u);
    // A report with only its header shows that none of these three calls recorded a start.
    EXPECT_EQ(Recorded(), "AppKiller Report\n\r");
}

// By these cases, ".exe" anywhere after the first character makes a Program, ".def" a Definition,
// and ".qxdl" a DeviceList only when comparing (a Script otherwise). Without such an extension, a
// file the system can run is a Program, and anything else, missing files included, is a Script.
// Letter case is ignored.
TEST(ChosenFile, WhatDecidesItsKind) {
    ScratchDir dir;
    // Every file on a FAT stick has the execute bit: only what the system
    // can run counts as a program.
    auto file = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        // Each file is written with its bytes and given the execute bit, so the execute bit alone
        // can never be what makes a file a Program.
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), 0700);
        return path;
    };
    const std::string executable = file("Caldrin",
                                        "\x7F"
                                        "ELF\x02\x01");
    const std::string shellScript = file("start-tool", "#!/bin/sh\n");
    const std::string executableScript = file("start.scr", "#!/bin/sh\n");
    const std::string manual = file("manual.pdf", "%PDF-1.4");
    const std::string text = file("readme", "x");
    struct Case {
        std::string path;
        bool compare;
        ChosenFileKind kind;
    };
    const std::vector<Case> cases = {
        {"/m/TOOL.EXE", true, ChosenFileKind::Program},
        {"/m/notes.exe.txt", true, ChosenFileKind::Program},
        {".exe", true, ChosenFileKind::Script},  // only at the first character
        {"/m/pump.def.exe", true, ChosenFileKind::Program},
        {"/m/Pump.Def", true, ChosenFileKind::Definition},
        {"/m/bus.qxdl", true, ChosenFileKind::DeviceList},
        {"/m/bus.qxdl", false, ChosenFileKind::Script},
        {"/m/run.scp", true, ChosenFileKind::Script},
        {executable, true, ChosenFileKind::Program},
        {shellScript, true, ChosenFileKind::Program},
        {executableScript, true, ChosenFileKind::Script},  // the extension first
        {manual, true, ChosenFileKind::Script},
        {text, true, ChosenFileKind::Script},
        {dir / "missing", true, ChosenFileKind::Script},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyChosenFile(c.path, c.compare), c.kind) << c.path;
    }
}

// A script entry's file is joined to its folder and targets the device's current address, 0x89.
TEST_F(LaunchTest, ScriptsComparisonsAndCommandFrames) {
    const RVCDevice device = Device(0x89, 0x40);
    launcher->RunModuleEntry(Entry(ModuleKindScript, "setup.scr", moduleDir, "P1"), &device);
    EXPECT_EQ(windows.scripts, (std::vector<Script>{{moduleDir + "/setup.scr", "P1", 0x89}}));
    // A second script while the first is still open is refused with a box and never reaches
    // OpenScript.
    launcher->RunModuleEntry(Entry(ModuleKindScript, "other.scr", moduleDir), &device);
    EXPECT_EQ(
        windows.messages,
        (std::vector<Message>{{"Script Error", "Only one Script can be running at a time."}}));
    EXPECT_EQ(windows.scripts.size(), 1u);

    windows.scriptOpen = false;
    // The leading "**" is removed from the path before the script is opened, and 255 is passed
    // through as the target.
    launcher->RunScript("**quick.scp", "", 255);
    EXPECT_EQ(windows.scripts.back(), (Script{"quick.scp", "", 255}));

    // A backslash path in a comparison entry stays relative, with '/' separators, and is not
    // joined to the entry's folder.
    launcher->RunModuleEntry(Entry(ModuleKindDeviceListCompare, "lists\\bus.qxdl", moduleDir),
                             nullptr);
    EXPECT_EQ(windows.compared, std::vector<std::string>{"lists/bus.qxdl"});

    windows.messages.clear();
    // "XX" in the DGN is replaced by the device's current address, so "EAXX" becomes 0xEA89, and
    // the remaining hex words become the data bytes; without a device, "EAFF EB" is sent as
    // written.
    launcher->RunModuleEntry(Entry(ModuleKindMessage, "", moduleDir, "EAXX EB FE 00"), &device);
    launcher->RunModuleEntry(Entry(ModuleKindMessage, "", moduleDir, "EAFF EB"), nullptr);
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0xEA89, 0xF9, 6, {0xEB, 0xFE, 0x00}},
                                              {0xEAFF, 0xF9, 6, {0xEB}}}));
    // With only a DGN and no data bytes the message is refused, even though a device supplies XX.
    launcher->RunModuleEntry(Entry(ModuleKindMessage, "", moduleDir, "EAXX"), &device);
    // Without a device "XX" names no node: it would reach every node.
    launcher->RunModuleEntry(Entry(ModuleKindMessage, "", moduleDir, "17FXX FD"), nullptr);
    EXPECT_EQ(windows.messages,
              (std::vector<Message>{{"Module Error", "Failed to tranmit message\r\nEAXX"},
                                    {"Module Error", "Failed to tranmit message\r\n17FXX FD"}}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(Console().find("Message 17FXX FD not sent"), std::string::npos);
    EXPECT_EQ(Recorded(), "AppKiller Report\n\r") << "nothing here starts a program";

    // A DGN with trailing junk is refused and named, never sent on its
    // leading digits.
    windows.messages.clear();
    // A DGN that is not wholly hexadecimal is refused as a whole, and the console names the
    // offending text.
    launcher->RunModuleEntry(Entry(ModuleKindMessage, "", moduleDir, "1FEDBQ 0B FF 00 03"),
                             &device);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(windows.messages,
              (std::vector<Message>{
                  {"Module Error", "Failed to tranmit message\r\n1FEDBQ 0B FF 00 03"}}));
    EXPECT_NE(Console().find("Message 1FEDBQ 0B FF 00 03 not sent: DGN \"1FEDBQ\" is no "
                             "hexadecimal number"),
              std::string::npos);
}

// Running the selection needs both a device and an entry; each missing one has its own box, and
// only the complete pair opens the script.
TEST_F(LaunchTest, SelectionsAndRunRequests) {
    const Module entry = Entry(ModuleKindScript, "a.scr", moduleDir);
    const RVCDevice device = Device(0x89, 0x40);
    launcher->RunSelectedModule(nullptr, &entry);
    launcher->RunSelectedModule(&device, nullptr);
    EXPECT_EQ(windows.messages,
              (std::vector<Message>{{"Module Selection Error", "No Device Selected"},
                                    {"Module Selection Error", "No Diagnostic Module Selected"}}));
    launcher->RunSelectedModule(&device, &entry);
    EXPECT_EQ(windows.scripts.size(), 1u);

    const std::vector<RVCDevice> devices = {Device(0x89, 0x40), Device(0xF9, 0xF9),
                                            Device(0x89, 0x41)};
    // A run request packs the current address in the high byte and the default address in the low
    // byte; find packs the result the same way so it compares straight with wParam.
    auto find = [&](unsigned wParam, const RVCDevice* selected) {
        std::optional<RVCDevice> found =
            ModuleLauncher::DeviceForRunRequest(wParam, selected, devices);
        return found ? std::optional<int>(found->sourceAddress * 256 + found->defaultSourceAddress)
                     : std::nullopt;
    };
    const RVCDevice selected = Device(0x50, 0x50);
    // 0x8941 matches the third device (0x89/0x41), not the first, which shares only the current
    // address.
    EXPECT_EQ(find(0x8941, nullptr), 0x8941);
    EXPECT_EQ(find(0x8942, nullptr), std::nullopt);
    // 0xFFFF means no particular device: the selected device is used if there is one, otherwise
    // the device at 0xF9/0xF9, and nothing at all from an empty list.
    EXPECT_EQ(find(0xFFFF, &selected), 0x5050);
    EXPECT_EQ(find(0xFFFF, nullptr), 0xF9F9) << "the hub's own entry";
    EXPECT_EQ(ModuleLauncher::DeviceForRunRequest(0xFFFF, nullptr, {}), std::nullopt);
}

TEST_F(LaunchTest, ADoubleClickRunsTheDefaultEntriesThatApplyInListOrder) {
    // Every module file applies to all addresses; default=1 marks an entry the double-click runs,
    // and d also needs a node of the given make at the device's address.
    auto write = [&](const std::string& name, const std::string& lines) {
        std::ofstream(moduleDir + "/" + name) << "address=0-255\ndefaddress=0-255\n" << lines;
    };
    write("a.RVC", "description=A\nscript=a.scr\ndefault=1\n");
    write("b.RVC", "description=B\nscript=b.scr\ndefault=1\n");
    write("c.RVC", "description=C\nscript=c.scr\n");
    write("d.RVC", "description=D\nscript=d.scr\ndefault=1\nmake=SIMCO\n");
    modules->Rescan();

    DeviceList::Snapshot snapshot;
    RVCNode node;
    node.address = 0x41;
    node.make = "SIMCO";
    snapshot.nodes.push_back(node);
    // At 0x42 there is no node, so d fails; a opens its script, and b, in list order, finds the
    // script window open and gets a box.
    launcher->RunDefaultModules(Device(0x42, 0x42), snapshot);  // no node: "SIMCO" fails
    EXPECT_EQ(windows.scripts, (std::vector<Script>{{moduleDir + "/a.scr", "", 0x42}}));
    EXPECT_EQ(
        windows.messages,
        (std::vector<Message>{{"Script Error", "Only one Script can be running at a time."}}));

    windows.scripts.clear();
    windows.messages.clear();
    windows.scriptOpen = false;
    // At 0x41 the node's make matches, so a, b and d all apply; a opens, and the other two each
    // get a box.
    launcher->RunDefaultModules(Device(0x41, 0x41), snapshot);
    ASSERT_EQ(windows.scripts.size(), 1u);
    EXPECT_EQ(windows.messages.size(), 2u) << "b and d found the script window open";

    // None applies: the double-click says so instead of nothing.
    write("a.RVC", "description=A\nscript=a.scr\n");
    write("b.RVC", "description=B\nscript=b.scr\n");
    modules->Rescan();
    windows.scripts.clear();
    windows.messages.clear();
    windows.scriptOpen = false;
    // When no entry applies, a box explains this, giving the device's source address in decimal
    // (0x42 shows as 66).
    launcher->RunDefaultModules(Device(0x42, 0x42), snapshot);
    EXPECT_TRUE(windows.scripts.empty());
    EXPECT_EQ(windows.messages,
              (std::vector<Message>{
                  {"Module Selection Error",
                   "No module starts on a double-click for the device at source address 66.\r\n"
                   "Choose one in the module list and press Run Selected Module."}}));
}

// All six names are runnable copies of the same helper, so only the name decides whether one is
// listed; a plain text file is not listed.
TEST_F(LaunchTest, TheProgramFilterListsModulesOnly) {
    for (const auto& [name, listed] : std::vector<std::pair<std::string, bool>>{
             {"Tellmar", true},
             {"Quexkit", true},
             {"Quexarion", false},
             {"QuexarionUpdater", false},
             {"qxsim", false},
             {"dict_dump", false},
         }) {
        EXPECT_EQ(IsListedAsProgram(Install(otherDir, name)), listed) << name;
    }
    std::ofstream(otherDir + "/notes.txt") << "text";
    EXPECT_FALSE(IsListedAsProgram(otherDir + "/notes.txt"));
}

TEST_F(LaunchTest, StoppingStartedProgramsStopsTheirChildren) {
    Install(moduleDir, "tool");
    // The helper is asked to spawn a child so the test can check that stopping reaches the whole
    // process group.
    std::optional<Started> started = Launch(
        [&] { launcher->RunModuleEntry(Entry(ModuleKindProgram, "tool", moduleDir), nullptr); },
        true);
    ASSERT_TRUE(started);
    ASSERT_GT(started->child, 0);
    killer.KillAll();  // no module registered: nothing is stopped
    // kill with signal 0 only checks that the process exists; 0 means it is still running.
    EXPECT_EQ(::kill(started->pid, 0), 0);

    // Registering a module makes the killer's callback report clients, so the next KillAll does
    // stop the programs.
    auto module = Register("LAUNCHMOD");
    killer.KillAll();
    // Reads the state letter that follows the ") " after the process name in /proc/<pid>/stat,
    // searching with rfind because the name itself may contain ')'. A missing or short file, or a
    // 'Z' state, counts as gone; for "1234 (tool) Z ..." the letter at close+2 is 'Z'.
    auto gone = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        return !in || close == std::string::npos || line.size() <= close + 2 ||
               line[close + 2] == 'Z';
    };
    EXPECT_TRUE(gone(started->pid));
    EXPECT_TRUE(gone(started->child));
}

// A module program started again for the same device while the first is
// open asks first (the second would cover the first and take its answers);
// another device, or a first that has ended, starts at once. What Update
// Now would end is the programs still open.
TEST_F(LaunchTest, ASecondStartForTheSameDeviceAsksFirst) {
    Install(moduleDir, "Tellmar");
    const Module entry = Entry(ModuleKindProgram, "Tellmar", moduleDir);
    const RVCDevice node = Device(143, 143);
    auto module = Register("LAUNCHMOD");
    // The first start for address 143 asks nothing, and the killer lists the program as one to
    // stop.
    std::optional<Started> first = Launch([&] { launcher->RunModuleEntry(entry, &node); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(windows.questions.empty());
    EXPECT_EQ(killer.ToStop(), std::vector<std::string>{"Tellmar"});

    windows.yes = false;
    // Answering no starts nothing: the report still holds one line, and the question names the
    // program and address.
    launcher->RunModuleEntry(entry, &node);
    const Message asked = {kLaunchCaption, AlreadyOpenQuestion("Tellmar", 143)};
    EXPECT_EQ(windows.questions, std::vector<Message>{asked});
    EXPECT_EQ(Recorded(), "AppKiller Report\n\rTellmar\n\r");
    EXPECT_EQ(AlreadyOpenQuestion("Tellmar", 143),
              "Tellmar is already open for source address 143.\r\nTwo would both answer that "
              "device and show each other's answers.\r\nStart a second one?");

    windows.yes = true;
    // Answering yes starts a second copy, and the stop list now holds the program twice.
    ASSERT_TRUE(Launch([&] { launcher->RunModuleEntry(entry, &node); }));
    EXPECT_EQ(windows.questions.size(), 2u);
    EXPECT_EQ(killer.ToStop(), (std::vector<std::string>{"Tellmar", "Tellmar"}));

    const RVCDevice other = Device(144, 144);
    // A different device's address (144) starts at once without a question.
    ASSERT_TRUE(Launch([&] { launcher->RunModuleEntry(entry, &other); }));
    EXPECT_EQ(windows.questions.size(), 2u);

    // Once every one for 143 has ended, the next starts without a question.
    killer.KillAll();
    EXPECT_TRUE(killer.ToStop().empty());
    ASSERT_TRUE(Launch([&] { launcher->RunModuleEntry(entry, &node); }));
    EXPECT_EQ(windows.questions.size(), 2u);
}

// The same program for the same device is the same launch whichever way it
// was started and whatever its command line's blanks: a chosen file after a
// module entry asks too, naming the program as the windows do. Without a
// device (255) nothing is served twice.
TEST_F(LaunchTest, TheSameProgramForTheSameDeviceAsksHoweverItWasStarted) {
    Install(moduleDir, "Tellmar");
    const RVCDevice node = Device(143, 143);
    auto module = Register("LAUNCHMOD");
    ASSERT_TRUE(Launch([&] {
        launcher->RunModuleEntry(Entry(ModuleKindProgram, "Tellmar.exe", moduleDir), &node);
    }));

    windows.yes = false;
    // "./" in the path and the missing ".exe" still match the entry started as "Tellmar.exe", so
    // the same question is asked, and its text shows the name without the extension.
    launcher->RunChosenFile(moduleDir + "/./Tellmar", {143, 143}, true);
    EXPECT_EQ(windows.questions,
              (std::vector<Message>{{kLaunchCaption, AlreadyOpenQuestion("Tellmar.exe", 143)}}));
    EXPECT_NE(windows.questions.front().text.find("Tellmar is already open"), std::string::npos);
    // The refused start adds nothing to what the killer would stop.
    EXPECT_EQ(killer.ToStop().size(), 1u) << "No started nothing";

    // With address 255 there is no device to serve twice, so the program starts without a
    // question.
    ASSERT_TRUE(Launch([&] { launcher->RunChosenFile(moduleDir + "/Tellmar", {255, 255}, true); }));
    EXPECT_EQ(windows.questions.size(), 1u);
}

// Only a trailing ".exe", in any letter case, is dropped along with any directory; a bare ".exe"
// or ".exe" in the middle of a name is left as it is.
TEST(ShownProgramName, LeavesOutAWindowsExtensionOnly) {
    for (const auto& [recorded, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Tellmar.exe", "Tellmar"},
             {"CALDRIN.EXE", "CALDRIN"},
             {"/opt/mods/Vontar.exe", "Vontar"},
             {"Brisel", "Brisel"},
             {".exe", ".exe"},
             {"tool.exe.old", "tool.exe.old"},
         }) {
        EXPECT_EQ(ShownProgramName(recorded), shown) << recorded;
    }
}

}  // namespace

}  // namespace qx::hub
