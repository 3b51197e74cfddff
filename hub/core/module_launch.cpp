/*
 * Turns a technician's choice into a running module: a listed module entry, a file picked in a
 * dialog, or a run request that names a device by its two addresses. Entries and chosen files are
 * sorted into programs, definition files handed to a runner program, device lists to compare,
 * scripts, and bus messages. Every program start goes through StartAndRecord, which keys the
 * launch by the program's canonical path and the target address, asks before a second copy for one
 * device, and records each attempt in the app killer. Messages, questions, the file dialog and
 * scripts all go through the LaunchWindows interface.
 */
#include "hub/core/module_launch.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hub/bus/console_output.h"
#include "hub/bus/dgn_text.h"
#include "hub/modules/app_killer.h"
#include "hub/modules/module_manager.h"
#include "platform/text.h"
#include "rvc/j1939.h"

namespace qx::hub {

namespace {

constexpr const char* kSelectionCaption = "Module Selection Error";
constexpr const char* kScriptCaption = "Script Error";
constexpr const char* kModuleCaption = "Module Error";

// The text occurs in the path, and not at its first character.
bool ContainsAfterFirst(const std::string& lowerPath, const char* text) {
    // The text may sit anywhere, so "a.exe.bak" or a folder named "x.def/" also matches; only a
    // path that starts with the text, such as ".exe" alone, is refused.
    const std::size_t at = lowerPath.find(text);
    return at != std::string::npos && at != 0;
}

// An executable regular file that the system can run: an ELF binary or a
// script with "#!". The execute bit alone says nothing on a FAT or exFAT
// stick, where every file has it.
bool IsProgramFile(const std::string& path) {
    struct stat info {};
    // A missing file, a folder or a file this process may not execute is refused before any byte
    // is read.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.c_str(), X_OK) != 0) {
        return false;
    }
    char magic[4] = {};
    // A file shorter than four bytes leaves the rest of magic zero, so it can never match the ELF
    // header, while a two-byte "#!" file still counts.
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return std::string_view(magic, 4) ==
               "\x7F"
               "ELF" ||
           std::string_view(magic, 2) == "#!";
}

std::string BaseName(const std::string& path) {
    // Only '/' separates here, so a path written with backslashes is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasFolder(const std::string& name) {
    // Either slash counts as a folder, unlike BaseName.
    return name.find_first_of("\\/") != std::string::npos;
}

}  // namespace

rvc::LaunchAddresses AddressesOf(const RVCDevice* device) {
    if (device == nullptr) {
        // Without a device the launch gets a default LaunchAddresses, passed on unchanged to
        // command lines and scripts.
        return {};
    }
    // Current address first, then the default one.
    return {device->sourceAddress, device->defaultSourceAddress};
}

ModuleDevice ModuleDeviceOf(const RVCDevice& device, const DeviceList::Snapshot& snapshot) {
    ModuleDevice tested;
    tested.defaultAddress = device.defaultSourceAddress;
    tested.currentAddress = device.sourceAddress;
    // The node is found by the device's current source address; with none found, tested.node stays
    // as default-constructed.
    const auto node =
        std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                     [&](const RVCNode& n) { return n.address == device.sourceAddress; });
    if (node != snapshot.nodes.end()) {
        tested.node = ModuleNode{node->make, node->model, node->serialNumber, node->unitNumber};
    }
    return tested;
}

ChosenFileKind ClassifyChosenFile(const std::string& path, bool compareDeviceLists) {
    const std::string lower = qx::platform::ToLowerAscii(path);
    // Order decides: ".exe" wins over ".def", so "x.def.exe" is a Program; ".qxdl" counts only
    // when device lists may be compared.
    if (ContainsAfterFirst(lower, ".exe")) {
        return ChosenFileKind::Program;
    }
    if (ContainsAfterFirst(lower, ".def")) {
        return ChosenFileKind::Definition;
    }
    if (compareDeviceLists && ContainsAfterFirst(lower, ".qxdl")) {
        return ChosenFileKind::DeviceList;
    }
    // Last resort: a name with ".scr" or ".scp" stays a script even when executable; another ELF
    // or "#!" file is a program; anything else, a missing file included, is a script.
    if (!ContainsAfterFirst(lower, ".scr") && !ContainsAfterFirst(lower, ".scp") &&
        IsProgramFile(path)) {
        return ChosenFileKind::Program;
    }
    return ChosenFileKind::Script;
}

bool ListsProgramsFirst(std::string_view filter) {
    // True only when the filter starts with the program label followed at once by "|*|".
    return filter.starts_with(kProgramFilterLabel) &&
           filter.substr(kProgramFilterLabel.size()).starts_with("|*|");
}

bool IsListedAsProgram(const std::string& path) {
    // The suite's programs that serve no module lie in the same folder.
    static constexpr const char* kNotModules[] = {"quexarion", "quexarionupdater", "qxsim",
                                                  "dict_dump"};
    // Compared without folder and without a final ".exe", in lower case, so "/m/QxSim.exe" is left
    // out as "qxsim".
    const std::string name = qx::platform::ToLowerAscii(ShownProgramName(path));
    return std::none_of(std::begin(kNotModules), std::end(kNotModules),
                        [&](const char* other) { return name == other; }) &&
           ClassifyChosenFile(path, true) == ChosenFileKind::Program;
}

ModuleLauncher::ModuleLauncher(Parts parts, LaunchWindows& windows)
    : parts_(std::move(parts)), windows_(windows) {}

std::string ModuleLauncher::ModuleFolder() const {
    return ModulePath(parts_.modules.moduleFolder().Value());
}

void ModuleLauncher::RunSelectedModule(const RVCDevice* device, const Module* module) {
    if (device == nullptr) {
        windows_.ShowMessage({.caption = kSelectionCaption, .text = "No Device Selected"});
        return;
    }
    if (module == nullptr) {
        windows_.ShowMessage(
            {.caption = kSelectionCaption, .text = "No Diagnostic Module Selected"});
        return;
    }
    RunModuleEntry(*module, device);
}

void ModuleLauncher::RunDefaultModules(const RVCDevice& device,
                                       const DeviceList::Snapshot& snapshot) {
    const ModuleDevice tested = ModuleDeviceOf(device, snapshot);
    // Held for the whole walk: a rescan meanwhile replaces the list, not this one.
    const std::shared_ptr<const ModuleList> entries = parts_.modules.Entries();
    bool any = false;
    // Every default entry that applies is started, so one double-click can start several modules.
    for (const Module& entry : *entries) {
        if (entry.isDefault && entry.AppliesTo(tested)) {
            RunModuleEntry(entry, &device);
            any = true;
        }
    }
    // A double-click that starts nothing says why, not nothing at all.
    if (!any) {
        windows_.ShowMessage(
            {.caption = kSelectionCaption,
             .text = qx::platform::StrPrintf(
                 "No module starts on a double-click for the device at source address %d.\r\n"
                 "Choose one in the module list and press Run Selected Module.",
                 device.sourceAddress)});
    }
}

std::optional<RVCDevice> ModuleLauncher::DeviceForRunRequest(
    unsigned wParam, const RVCDevice* selected, const std::vector<RVCDevice>& devices) {
    std::uint8_t current = 0;
    std::uint8_t defaultAddress = 0;
    // 0xFFFF asks for the selected device, or for the hub's own address when nothing is selected;
    // any other value packs the current address in bits 8-15 and the default in bits 0-7, so
    // 0x8F90 gives current 143 and default 144.
    if (wParam == 0xFFFF) {
        if (selected != nullptr) {
            return *selected;
        }
        current = defaultAddress = j1939::kHubAddress;
    } else {
        current = static_cast<std::uint8_t>(wParam >> 8);
        defaultAddress = static_cast<std::uint8_t>(wParam);
    }
    for (const RVCDevice& device : devices) {
        // The first device matching both addresses wins; with none, nullopt, also for the hub's
        // address when no device has it.
        if (device.sourceAddress == current && device.defaultSourceAddress == defaultAddress) {
            return device;
        }
    }
    return std::nullopt;
}

void ModuleLauncher::RunModuleEntry(const Module& module, const RVCDevice* device) {
    const rvc::LaunchAddresses addresses = AddressesOf(device);
    switch (module.kind) {
        case ModuleKindScript:
            // A script gets only the current address, not the default one.
            RunScript(module.FullName(module.file), module.params, addresses.current);
            break;
        case ModuleKindProgram: {
            const std::string wanted = module.FullName(module.file);
            // Resolved with no extra folders; the wanted name is kept for the error text when
            // resolution gives an empty path.
            StartAndRecord(qx::platform::ResolveProgram(wanted, {}), wanted,
                           rvc::ProgramEntryCommandLine(module.params, addresses), module.file,
                           addresses.current);
            break;
        }
        case ModuleKindDefinition: {
            // The runner is started as written: a bare name lies in the module
            // folder or beside the hub, never on the search path.
            const std::string wanted = ModulePath(module.file);
            const std::string program =
                HasFolder(module.file)
                    ? qx::platform::ResolveProgram(wanted, {})
                    : qx::platform::ResolveProgram(wanted, {ModuleFolder(), parts_.hubFolder});
            StartAndRecord(
                program, wanted,
                rvc::DefinitionEntryCommandLine(addresses, module.FullName(module.params)),
                module.file, addresses.current);
            break;
        }
        case ModuleKindDeviceListCompare:
            windows_.CompareDeviceListFile(module.FullName(module.file));
            break;
        case ModuleKindMessage:
            // Without a device, "XX" would stand for 0xFF and send the
            // message to every node (a reset of all of them, say).
            if (device == nullptr && module.params.find("XX") != std::string::npos) {
                parts_.console.Printf(
                    "Message %s not sent: it names the device and no device is "
                    "selected\r\n",
                    module.params.c_str());
                windows_.ShowMessage({.caption = kModuleCaption,
                                      .text = "Failed to tranmit message\r\n" + module.params});
                break;
            }
            if (std::string refusal;
                !ParseDgnText(module.params, addresses.current, parts_.transmit, &refusal)) {
                if (!refusal.empty()) {
                    parts_.console.Printf("Message %s not sent: %s\r\n", module.params.c_str(),
                                          refusal.c_str());
                }
                windows_.ShowMessage({.caption = kModuleCaption,
                                      .text = "Failed to tranmit message\r\n" + module.params});
            }
            break;
        // Any other kind starts nothing and says nothing.
        default:
            break;
    }
}

void ModuleLauncher::RunUnlistedModule(const RVCDevice* device) {
    const std::optional<std::string> path = windows_.ChooseModuleFile(kModuleFileFilter);
    if (path) {
        // A file chosen here may also be a device list to compare.
        RunChosenFile(*path, AddressesOf(device), true);
    }
}

void ModuleLauncher::RunChosenFile(const std::string& path, rvc::LaunchAddresses addresses,
                                   bool compareDeviceLists) {
    // Classified in lower case, started as chosen: file names here are
    // case-sensitive.
    switch (ClassifyChosenFile(path, compareDeviceLists)) {
        case ChosenFileKind::Program: {
            // A bare name without a folder is not resolved at all, so program stays empty and
            // StartAndRecord reports "no such program"; the record keeps only the base name.
            const std::string program =
                HasFolder(path) ? qx::platform::ResolveProgram(path, {}) : std::string();
            StartAndRecord(program, path, rvc::ChosenProgramCommandLine(addresses), BaseName(path),
                           addresses.current);
            break;
        }
        case ChosenFileKind::Definition: {
            // The runner lies in the module folder or beside the hub, as for
            // a module file's definition entries.
            StartAndRecord(qx::platform::ResolveProgram(kDefinitionRunnerName,
                                                        {ModuleFolder(), parts_.hubFolder}),
                           JoinModulePath(ModuleFolder(), kDefinitionRunnerName),
                           rvc::ChosenDefinitionCommandLine(addresses, path), kDefinitionRunnerName,
                           addresses.current);
            break;
        }
        case ChosenFileKind::DeviceList:
            windows_.CompareDeviceListFile(path);
            break;
        case ChosenFileKind::Script:
            // A chosen script gets no parameters.
            RunScript(path, std::string(), addresses.current);
            break;
    }
}

void ModuleLauncher::RunScript(const std::string& path, const std::string& parameters,
                               std::uint8_t target) {
    // A second script is refused with a box, not queued.
    if (windows_.ScriptRunning()) {
        windows_.ShowMessage(
            {.caption = kScriptCaption, .text = "Only one Script can be running at a time."});
        return;
    }
    // Leading '*' characters are dropped; a path of only '*' opens an empty name.
    const std::size_t start = path.find_first_not_of('*');
    windows_.OpenScript(start == std::string::npos ? std::string() : path.substr(start), parameters,
                        target);
}

std::string ShownProgramName(const std::string& recordedName) {
    const std::string name = BaseName(recordedName);
    // A final ".exe" in any case is cut unless it is the whole name: "Tool.EXE" becomes "Tool",
    // ".exe" stays, and names under four characters stay whole.
    const std::size_t dot = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (dot != std::string::npos && dot > 0 &&
        qx::platform::ToLowerAscii(name.substr(dot)) == ".exe") {
        return name.substr(0, dot);
    }
    return name;
}

std::string AlreadyOpenQuestion(const std::string& program, std::uint8_t address) {
    return qx::platform::StrPrintf(
        "%s is already open for source address %d.\r\nTwo would both answer that device and "
        "show each other's answers.\r\nStart a second one?",
        ShownProgramName(program).c_str(), address);
}

void ModuleLauncher::StartAndRecord(const std::string& program, const std::string& wanted,
                                    const std::string& commandLine, const std::string& recordedName,
                                    std::uint8_t target) {
    // The program and the device it serves, however the command line was
    // written (a module entry's " 143 143 ", a chosen file's "143 143") and
    // whatever path led to the program.
    std::error_code error;
    // weakly_canonical normalizes the path even where its tail does not exist; on error the path
    // is used as given, so the key then depends on how it was written.
    const std::filesystem::path same = std::filesystem::weakly_canonical(program, error);
    const std::string launch =
        (error ? program : same.string()) + "\n" + std::to_string(static_cast<int>(target));
    // The question comes only for a found program aimed at one device (the global address is
    // exempt) whose key the app killer already reports running, as in "/m/tool\n143"; answering no
    // starts and records nothing.
    if (!program.empty() && target != j1939::kGlobalAddress && parts_.appKiller.Running(launch) &&
        !windows_.AskYesNo(kLaunchCaption, AlreadyOpenQuestion(recordedName, target))) {
        return;
    }
    qx::platform::StartedProgram started;
    if (program.empty()) {
        // An empty program path fails here without any start being tried.
        started.error = "Cannot start " + wanted + ": no such program";
    } else {
        started = qx::platform::StartProgram(program, commandLine);
    }
    if (!started.ok) {
        // The technician sees why nothing started, not only the console.
        parts_.console.Printf("%s\r\n", started.error.c_str());
        windows_.ShowMessage({.caption = kModuleCaption, .text = started.error});
    }
    // Each attempt that got past the question is recorded under the same key used for the running
    // check, a failed one with pid -1.
    parts_.appKiller.Add(recordedName, started.ok ? started.pid : -1, launch);
}

}  // namespace qx::hub
