// The settings store that stands in for the registry key
// "Software\Quillmarsh Electronics" (and for the application profile): one
// text file in the form of a registry export.
//
//   [Quexarion]
//   "DebugPortEnabled"=dword:00000000
//   "ModuleFolder"="/opt/quillmarsh"
//
// Unknown lines are kept. Writes are atomic (temporary file, then rename)
// under a lock that serialises threads and processes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {

class SettingsStore {
  public:
    explicit SettingsStore(std::string path);

    // $QX_REGISTRY_FILE, else ${XDG_CONFIG_HOME:-$HOME/.config}/Quillmarsh Electronics/registry.txt
    static std::string DefaultPath();
    // A store on DefaultPath(), resolved when first used in the process.
    static SettingsStore& User();

    // A missing value, or one of the other kind, gives nullopt.
    std::optional<std::uint32_t> ReadDword(std::string_view section, std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view section, std::string_view name) const;

    // False when the file could not be written (the caller keeps its value).
    bool WriteDword(std::string_view section, std::string_view name, std::uint32_t value);
    bool WriteString(std::string_view section, std::string_view name, std::string_view value);

    const std::string& path() const { return path_; }

    // What the file holds that cannot be read: the file itself (no 8-bit
    // text, a folder), or each line meant as a value that is none. Said
    // once at start; each such setting keeps its default, and the file
    // keeps the line.
    std::vector<std::string> Problems() const;

  private:
    std::string path_;
};

// One number setting: reads its value once when made, keeps it, writes it
// back only on Set. Reads from other threads are safe.
class RegistryDword {
  public:
    RegistryDword(std::string section, std::string name, std::int32_t defaultValue,
                  SettingsStore& store = SettingsStore::User());

    std::int32_t Value() const { return value_.load(std::memory_order_relaxed); }
    operator std::int32_t() const { return Value(); }
    // Writes and keeps the value; the value is kept even when the write fails.
    bool Set(std::int32_t value);

    const std::string& section() const { return section_; }
    const std::string& name() const { return name_; }

  private:
    std::atomic<std::int32_t> value_;
    std::string section_;
    std::string name_;
    SettingsStore& store_;
};

// One text setting, read once when made, written back only on Set.
class RegistryString {
  public:
    RegistryString(std::string section, std::string name, std::string defaultValue,
                   SettingsStore& store = SettingsStore::User());

    static std::string Read(std::string_view section, std::string_view name,
                            std::string defaultValue, SettingsStore& store = SettingsStore::User());

    std::string Value() const;
    bool Set(std::string value);

    const std::string& section() const { return section_; }
    const std::string& name() const { return name_; }

  private:
    std::string section_;
    mutable std::mutex mutex_;
    std::string value_;
    std::string name_;
    SettingsStore& store_;
};

}  // namespace qx::platform
