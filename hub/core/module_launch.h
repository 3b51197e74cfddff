// Starting modules for a device: module programs, the definition-file
// runner, hub scripts, device-list comparisons and single command frames.
// A program gets the device's current and default source address on its
// command line; every program started is recorded in AppKiller with its
// process group, so that the hub can stop exactly what it started.
//
// Programs are started directly, never through a shell: the command line is
// split into arguments and also passed whole in QX_COMMAND_LINE. Names in
// module files may be written the Windows way ('\' reads as '/').
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/bus/device_list.h"
#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_node.h"
#include "hub/modules/module.h"
#include "platform/message_notifier.h"
#include "platform/process.h"
#include "rvc/module_command_line.h"

namespace qx::hub {

class AppKiller;
class ConsoleOutput;
class ModuleManager;

// The device's addresses; 255 and 255 without a device.
rvc::LaunchAddresses AddressesOf(const RVCDevice* device);

// The device as the module entries test it: its addresses and the node at
// its current address (left out when the list has none).
ModuleDevice ModuleDeviceOf(const RVCDevice& device, const DeviceList::Snapshot& snapshot);

// The first filter of both module file dialogs lists the programs, and
// programs here carry no ".exe": no name pattern can say which files they
// are, so the filter passes every name ("*") and the dialog keeps the files
// for which IsListedAsProgram holds. It opens with this label.
inline constexpr std::string_view kProgramFilterLabel = "Modules (programs, *.exe)";
// The file dialog of "Run Module Not Listed Here".
inline constexpr const char* kModuleFileFilter =
    "Modules (programs, *.exe)|*|Quexkit Modules (*.def)|*.def|Scripts (*.scr,*.scp)|*.scr;*.scp|"
    "Devist Lists (*.qxdl)|*.qxdl|All Files (*.*)|*.*||";
// The network status window's "Run Module", which compares no device lists
// and so offers none.
inline constexpr const char* kNetworkStatusFileFilter =
    "Modules (programs, *.exe)|*|Quexkit Modules (*.def)|*.def|Scripts (*.scr,*.scp)|*.scr;*.scp|"
    "All Files (*.*)|*.*||";

// The filter opens with the program filter.
bool ListsProgramsFirst(std::string_view filter);

// The name under which the definition-file runner lies in the module folder.
inline constexpr const char* kDefinitionRunnerName = "Quexkit.exe";

enum class ChosenFileKind { Program, Definition, DeviceList, Script };

// What a file chosen in the file dialog is. The path is lower-cased only to
// decide; a name counts when it occurs after the path's first character.
// ".exe", then ".def", then ".qxdl" (only where device lists are compared);
// programs here carry no ".exe", so a file that is not a script (".scr",
// ".scp") and that the system can run (an executable ELF binary or "#!"
// script) is a program too; anything else runs as a script.
ChosenFileKind ClassifyChosenFile(const std::string& path, bool compareDeviceLists);
// The files the program filter lists: those that start as a program when
// chosen, save the hub, its updater and the suite's tools beside it.
bool IsListedAsProgram(const std::string& path);

// What a launch needs of the windows; the main window implements it and
// tests record what would have been shown.
class LaunchWindows : public qx::platform::MessageNotifier {
  public:
    // The open-file dialog (the file must exist); nullopt on Cancel.
    virtual std::optional<std::string> ChooseModuleFile(const std::string& filter) = 0;
    // The script window is open.
    virtual bool ScriptRunning() = 0;
    // Makes and shows the script window for `path` (leading '*' removed).
    virtual void OpenScript(const std::string& path, const std::string& parameters,
                            std::uint8_t target) = 0;
    // The device compare window for a device-list file.
    virtual void CompareDeviceListFile(const std::string& path) = 0;
    // A question with Yes and No (No the default); true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};

// A recorded program's name as the windows show it: a Windows name's
// ".exe" is left out, as the program here has none ("Tellmar.exe" is
// Tellmar).
std::string ShownProgramName(const std::string& recordedName);

// The question before a module program is started a second time for the
// same device while the first is open, however either was started (a
// module entry, a chosen file): two would take each other's answers, and
// the second would cover the first.
inline constexpr const char* kLaunchCaption = "Module Launch";
std::string AlreadyOpenQuestion(const std::string& program, std::uint8_t address);

class ModuleLauncher {
  public:
    struct Parts {
        ModuleManager& modules;
        AppKiller& appKiller;
        HubTransmit& transmit;
        ConsoleOutput& console;
        // Where bare program names are looked for after the module folder.
        std::string hubFolder;
    };

    ModuleLauncher(Parts parts, LaunchWindows& windows);

    // "Run Selected Module".
    void RunSelectedModule(const RVCDevice* device, const Module* module);
    // A double-click on a device: every default entry that applies to it,
    // in module-list order; a box says so when there is none.
    void RunDefaultModules(const RVCDevice& device, const DeviceList::Snapshot& snapshot);
    // The device of a run request: wParam 0xFFFF is the selected device, or
    // the hub's own entry (249/249) without a selection; any other value
    // names the current address (high byte) and the default one (low byte).
    static std::optional<RVCDevice> DeviceForRunRequest(unsigned wParam, const RVCDevice* selected,
                                                        const std::vector<RVCDevice>& devices);
    // One module entry for the device (255 and 255 without one).
    void RunModuleEntry(const Module& module, const RVCDevice* device);
    // "Run Module Not Listed Here": the file dialog, then the chosen file.
    void RunUnlistedModule(const RVCDevice* device);
    // The chosen file of either dialog, for these addresses.
    void RunChosenFile(const std::string& path, rvc::LaunchAddresses addresses,
                       bool compareDeviceLists);
    // One script window at a time.
    void RunScript(const std::string& path, const std::string& parameters, std::uint8_t target);

  private:
    // Starts `program` (resolved from `wanted`; empty when it was not found)
    // and records the start under `recordedName`. A program that could not
    // be found or started is recorded all the same (with nothing to stop)
    // and written to the console.
    // The same program already open for the same device (`target`, not
    // 255) is started again only when the technician says so.
    void StartAndRecord(const std::string& program, const std::string& wanted,
                        const std::string& commandLine, const std::string& recordedName,
                        std::uint8_t target);
    std::string ModuleFolder() const;

    Parts parts_;
    LaunchWindows& windows_;
};

}  // namespace qx::hub
