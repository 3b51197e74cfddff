/*
 * Finds module files below the configured module folder and keeps the parsed entries as an
 * immutable shared list. Rescan reads the folder setting and scans the top folder, then its
 * subfolders four levels deep, each folder in sorted name order. It then swaps the new list in
 * under the mutex. Entries hands out the current list, which stays alive for any reader still
 * holding it. The console commands "mods" and "folder" report the entries and change the folder
 * setting.
 */
#include "hub/modules/module_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "hub/bus/console_output.h"
#include "hub/bus/hub_interfaces.h"
#include "platform/process.h"
#include "platform/text.h"

namespace qx::hub {

namespace {

// Searched below the module folder: it and four levels of subfolders.
constexpr int kScanDepth = 3;

enum class EntryType { File, Folder, Other };

// stat follows symbolic links, so a link to a folder is scanned as a folder.
EntryType TypeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return EntryType::Other;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryType::File;
    }
    return S_ISDIR(info.st_mode) ? EntryType::Folder : EntryType::Other;
}

// An empty extension matches every name.
bool EndsWithNoCase(std::string_view name, std::string_view extension) {
    return name.size() >= extension.size() &&
           qx::platform::ToLowerAscii(name.substr(name.size() - extension.size())) ==
               qx::platform::ToLowerAscii(extension);
}

std::vector<std::string> ListNames(const std::string& folder, EntryType type,
                                   std::string_view extension) {
    std::vector<std::string> names;
    if (folder.empty()) {
        return names;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    // readdir returns names in no fixed order; the sort below gives them one.
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !EndsWithNoCase(name, extension)) {
            continue;
        }
        if (TypeOf(JoinModulePath(folder, name)) == type) {
            names.push_back(std::move(name));
        }
    }
    ::closedir(dir);
    // Names are sorted case-insensitively with a byte-order tie-break: "A.RVC" comes before
    // "a.rvc", and "b.rvc" comes after both.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string lowerA = qx::platform::ToLowerAscii(a);
        std::string lowerB = qx::platform::ToLowerAscii(b);
        return lowerA != lowerB ? lowerA < lowerB : a < b;
    });
    return names;
}

}  // namespace

std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view extension) {
    return ListNames(ModulePath(folder), EntryType::File, extension);
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
    return ListNames(ModulePath(folder), EntryType::Folder, {});
}

ModuleManager::ModuleManager(qx::platform::SettingsStore& store, DebugConsole* console)
    : moduleFolder_(kHubSettingsSection, "ModuleFolder", qx::platform::OwnExecutableDir(), store),
      autoUpdate_(kHubSettingsSection, "AutoUpdate", 1, store),
      lastUpdate_(kHubSettingsSection, "LastUpdate", 0, store),
      entries_(std::make_shared<const ModuleList>()) {
    if (console) {
        reportCommand_ = std::make_unique<Command>(
            *console, "mods",
            [this, console](const std::string&) { ReportCommand(console->output()); });
        folderCommand_ = std::make_unique<Command>(
            *console, "folder",
            [this](const std::string& parameter) { SetFolderCommand(parameter); });
    }
    Rescan();
}

void ModuleManager::Rescan() {
    // An empty folder setting scans nothing: it would otherwise mean the
    // root of the file system, four levels deep.
    std::string folder = ModulePath(moduleFolder_.Value());
    // The new list is built without the lock, and readers keep using the old one in the meantime.
    auto list = std::make_shared<ModuleList>();
    if (!folder.empty()) {
        ScanRvcFiles(folder, *list);
        ScanFolder(folder, kScanDepth, *list);
    }
    std::shared_ptr<const ModuleList> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::exchange(entries_, std::move(list));
    }
    // `old` is freed here, outside the lock, unless a reader still holds it.
}

// With kScanDepth 3, the first-level subfolders are scanned and recursed with depth 2, 1 and 0, so
// the fourth level is scanned but not entered.
void ModuleManager::ScanFolder(const std::string& folder, int depth, ModuleList& list) const {
    for (const std::string& name : ListSubfolders(folder)) {
        std::string subfolder = JoinModulePath(folder, name);
        ScanRvcFiles(subfolder, list);
        if (depth > 0) {
            ScanFolder(subfolder, depth - 1, list);
        }
    }
}

void ModuleManager::ScanRvcFiles(const std::string& folder, ModuleList& list) const {
    for (const std::string& name : ListFolderFiles(folder, ".RVC")) {
        Module entry;
        std::vector<std::string> notes;
        if (entry.ReadModuleFile(JoinModulePath(folder, name), &notes)) {
            // The folder is stored after reading; FullName later joins the entry's bare names to
            // it.
            entry.folder = folder;
            list.push_back(std::move(entry));
        }
        // Said where the hub's start is watched: a module file that lists
        // nothing, or less than it holds, is no silent gap in the list.
        for (const std::string& note : notes) {
            std::fprintf(stderr, "Quexarion: %s\n", note.c_str());
        }
    }
}

std::shared_ptr<const ModuleList> ModuleManager::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is copied under the lock; the list itself never changes after the swap.
    return entries_;
}

void ModuleManager::ReportCommand(ConsoleOutput& console) const {
    std::string text = "Module Report     Folder=" + moduleFolder_.Value() + "\r\n";
    // Held here: a rescan meanwhile frees only its own reference.
    std::shared_ptr<const ModuleList> entries = Entries();
    for (const Module& entry : *entries) {
        text += entry.ReportText();
    }
    console.Write(text);
}

void ModuleManager::SetFolderCommand(std::string_view parameter) {
    // Only the setting is stored; the entries change at the next Rescan.
    moduleFolder_.Set(std::string(parameter));
}

}  // namespace qx::hub
