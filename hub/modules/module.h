// Module entries: what the hub offers to run for a device (programs, hub
// scripts, definition files, device-list files, bus messages), each read
// from a module file (.RVC) of key=value lines, with the device tests that
// decide which devices it applies to.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::hub {

class ConsoleOutput;

// Splits at the first `separator`; both parts lose leading and trailing
// spaces. False (and both parts empty) for an empty text or one without the
// separator.
bool SplitAt(std::string_view text, char separator, std::string& left, std::string& right);

// A decimal number, or hexadecimal with a trailing 'h'/'H'; only the low 8
// bits count and what cannot be read counts as 0.
std::uint8_t ParseAddressNumber(const std::string& text);

// Same length, and every character equal or '?' in the pattern.
bool WildcardEquals(const std::string& pattern, const std::string& text);

// A search with a POSIX basic regular expression (the grep grammar),
// case-sensitive. A pattern that does not compile matches nothing.
bool RegexFind(const std::string& pattern, const std::string& text);

// Paths in module files and settings may be written the Windows way: '\'
// counts as '/'. Joins a folder and a name with one '/' between them (an
// empty folder leaves the name alone).
std::string ModulePath(std::string path);
std::string JoinModulePath(const std::string& folder, const std::string& name);

enum ModuleKind : std::int32_t {
    ModuleKindNone = 0,
    ModuleKindScript = 1,
    ModuleKindProgram = 2,
    ModuleKindDefinition = 3,
    ModuleKindDeviceListCompare = 4,
    ModuleKindMessage = 5,
};

// The product identification of a node, as the device tests read it. The
// main window fills it from the device list's node.
struct ModuleNode {
    std::string make;
    std::string model;
    std::string serialNumber;
    std::string id;

    // Stands for a node that is not in the node list.
    static const ModuleNode& NotFound();
};

// A device of the device list, as a module entry tests it.
struct ModuleDevice {
    std::uint8_t defaultAddress = 255;
    std::uint8_t currentAddress = 255;
    // The first node whose address is the current address; absent when the
    // node list has none (the tests then see ModuleNode::NotFound()).
    std::optional<ModuleNode> node;
};

// The four test categories, and their result words in this order: bit 1 a
// test of the category failed, bit 2 one passed, 0 none ran.
enum class ModuleCategory : std::size_t { Make, Model, SerialNumber, Id };
using ModuleResults = std::array<std::uint32_t, 4>;

using ModuleCompare = bool (*)(const std::string& pattern, const std::string& text);

// One device test of an entry ("make" and the classes below).
class ModuleTest {
  public:
    explicit ModuleTest(std::string pattern, ModuleCompare compare = WildcardEquals);
    virtual ~ModuleTest() = default;

    // Test, then marks the category's word: 2 when it passed, 1 when not.
    virtual bool Run(const ModuleNode& node, ModuleResults& results) const;
    virtual bool Test(const ModuleNode& node) const;

    const std::string& pattern() const { return pattern_; }
    ModuleCategory category() const { return category_; }

  protected:
    ModuleTest(std::string pattern, ModuleCompare compare, ModuleCategory category);
    bool Compare(const std::string& text) const { return compare_(pattern_, text); }

  private:
    std::string pattern_;
    ModuleCompare compare_;
    ModuleCategory category_;
};

class ModuleTestModel : public ModuleTest {
  public:
    explicit ModuleTestModel(std::string pattern, ModuleCompare compare = WildcardEquals);
    bool Test(const ModuleNode& node) const override;
};

class ModuleTestSerialNumber : public ModuleTest {
  public:
    explicit ModuleTestSerialNumber(std::string pattern, ModuleCompare compare = WildcardEquals);
    bool Test(const ModuleNode& node) const override;
};

class ModuleTestIDNumber : public ModuleTest {
  public:
    explicit ModuleTestIDNumber(std::string pattern, ModuleCompare compare = WildcardEquals);
    bool Test(const ModuleNode& node) const override;
};

// The grep tests search with a regular expression instead.
class ModuleTestMakeGrep : public ModuleTest {
  public:
    explicit ModuleTestMakeGrep(std::string pattern);
};
class ModuleTestModelGrep : public ModuleTestModel {
  public:
    explicit ModuleTestModelGrep(std::string pattern);
};
class ModuleTestSerialNumberGrep : public ModuleTestSerialNumber {
  public:
    explicit ModuleTestSerialNumberGrep(std::string pattern);
};
class ModuleTestIDNumberGrep : public ModuleTestIDNumber {
  public:
    explicit ModuleTestIDNumberGrep(std::string pattern);
};

class Module {
  public:
    Module() = default;
    Module(Module&&) = default;
    Module& operator=(Module&&) = default;

    // Fills this (new) entry from a module file; false when it cannot be
    // read or gives no key at all. `notes` receives a line for the file
    // refused, and for each of its lines it could not read.
    bool ReadModuleFile(const std::string& path, std::vector<std::string>* notes = nullptr);

    // Whether the entry applies to the device: both of its addresses are
    // marked, and every test category that has tests has one that passes.
    // `results`, when given, receives the four result words.
    bool AppliesTo(const ModuleDevice& device, ModuleResults* results = nullptr) const;

    // The last-write time of the entry's file as "%2d/%2d/%02d  %2d:%02d"
    // (month, day, year, hour, minute), "Error" when it cannot be read, empty
    // when there is no such file.
    std::string GetFileDateText() const;

    // A path for a name in the entry: a name with a folder in it stands for
    // itself ('\' read as '/'), a bare name lies in `folder`.
    std::string FullName(const std::string& name) const;

    // The entry's lines of the "mods" report.
    std::string ReportText() const;
    void Report(ConsoleOutput& console) const;

    ModuleKind kind = ModuleKindNone;
    std::string rvcPath;
    std::string file;
    std::string folder;
    std::string description;
    std::string params;
    std::bitset<256> addresses;
    std::bitset<256> defaultAddresses;
    bool isDefault = false;
    bool onRightClick = false;
    std::vector<std::unique_ptr<ModuleTest>> tests;

  private:
    // Whether the line gave a key of a module file.
    bool ApplyLine(const std::string& line);
};

}  // namespace qx::hub
