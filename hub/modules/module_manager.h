// The module manager: the entries of every module file in the module folder
// tree, and the hub's settings "ModuleFolder", "AutoUpdate" and
// "LastUpdate".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hub/bus/debug_console.h"
#include "hub/modules/module.h"
#include "platform/settings.h"

namespace qx::hub {

// One scan's entries, in scan order. A list is never changed once made: a
// rescan makes a new one, so a reader holding a list keeps valid entries.
using ModuleList = std::vector<Module>;

class ModuleManager {
  public:
    // Registers "mods" and "folder" with `console` when one is given, reads
    // the three settings from `store` (the default module folder is the
    // hub's own executable folder), then scans.
    explicit ModuleManager(qx::platform::SettingsStore& store, DebugConsole* console = nullptr);
    ModuleManager(const ModuleManager&) = delete;
    ModuleManager& operator=(const ModuleManager&) = delete;

    // Replaces the entries by those of the folder named by "ModuleFolder":
    // its module files, then those of four levels of subfolders, depth
    // first, each folder's files before its subfolders'.
    void Rescan();

    // The entries of the last scan. Safe from any thread; keep the pointer
    // for as long as the entries are used (not `*Entries()` in a for loop).
    std::shared_ptr<const ModuleList> Entries() const;

    qx::platform::RegistryString& moduleFolder() { return moduleFolder_; }
    qx::platform::RegistryDword& autoUpdate() { return autoUpdate_; }
    qx::platform::RegistryDword& lastUpdate() { return lastUpdate_; }

    // Developer console: "mods" writes the report of every entry; "folder"
    // stores its parameter as the module folder (used from the next scan).
    void ReportCommand(ConsoleOutput& console) const;
    void SetFolderCommand(std::string_view parameter);

  private:
    void ScanFolder(const std::string& folder, int depth, ModuleList& list) const;
    void ScanRvcFiles(const std::string& folder, ModuleList& list) const;

    qx::platform::RegistryString moduleFolder_;
    qx::platform::RegistryDword autoUpdate_;
    qx::platform::RegistryDword lastUpdate_;

    mutable std::mutex mutex_;  // guards entries_ (the pointer, not the list)
    std::shared_ptr<const ModuleList> entries_;

    // Last, so they leave the console (waiting for a running one) before
    // what they read is freed.
    std::unique_ptr<Command> reportCommand_;
    std::unique_ptr<Command> folderCommand_;
};

// The names of a folder's files whose extension is `extension` (".RVC"),
// compared without regard to case, and of its subfolders. Both in the order
// the scans take them: case-insensitive name order, then byte order, so the
// order does not depend on the file system.
std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view extension);
std::vector<std::string> ListSubfolders(const std::string& folder);

}  // namespace qx::hub
