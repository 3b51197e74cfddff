/*
 * Reads module files of key=value lines into Module entries and decides whether an entry applies
 * to a device. ReadModuleFile passes each line to ApplyLine, which fills the address sets, the
 * plain fields and a list of ModuleTest objects, then infers the kind from params and file when no
 * key set it. AppliesTo checks both address sets, runs every test and combines the per-category
 * result words. The helpers parse address lists into 256-bit sets, compare with '?' wildcards or
 * POSIX regular expressions, and turn Windows-style paths into '/' paths.
 */
#include "hub/modules/module.h"

#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "hub/bus/console_output.h"
#include "platform/c_numbers.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/text_lines.h"
#include "rvc/numbers.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

namespace {

// Only the space character is trimmed, not tabs; a text of spaces alone gives an empty view.
std::string_view TrimSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// True when `part` occurs in `text` and its first occurrence is not at the
// very start.
bool ContainsAfterStart(const std::string& text, std::string_view part) {
    std::size_t at = text.find(part);
    return at != std::string::npos && at > 0;
}

// A range such as "10-15" marks 10 through 15 inclusive; an item without '-' marks one address.
void MarkAddressItem(std::bitset<256>& flags, const std::string& item) {
    if (item.find('-') != std::string::npos) {
        std::string low;
        std::string high;
        SplitAt(item, '-', low, high);
        unsigned lo = ParseAddressNumber(low);
        unsigned hi = ParseAddressNumber(high);
        // A range needs low < high; "7-7" and "9-3" mark nothing.
        if (lo < hi) {
            for (unsigned address = lo; address <= hi; ++address) {
                flags.set(address);
            }
        }
        return;
    }
    flags.set(ParseAddressNumber(item));
}

// Comma-separated numbers and low-high ranges. Every empty item (an empty
// list, a doubled or trailing comma) marks address 0, as it always has.
void MarkAddressList(std::bitset<256>& flags, const std::string& value) {
    // The added comma makes the last item end like the others: "10,20" becomes "10,20,", so
    // splitting gives "10", then "20", and leaves an empty rest that ends the loop.
    std::string rest = value + ",";
    std::string item;
    std::string remainder;
    do {
        SplitAt(rest, ',', item, remainder);
        MarkAddressItem(flags, item);
        rest = std::move(remainder);
    } while (!rest.empty());
}

// The default addresses as the report writes them: runs as "lo-hi", single
// addresses followed by ",", so 10-15 and 20 give "10-15,20,".
std::string CompressedAddresses(const std::bitset<256>& flags) {
    std::string text;
    bool inRun = false;
    // Traced for 10-15 and 20: at 10, "10-" is written because 11 is set; at 16 the run closes
    // with "15,"; at 20, "20," follows because 21 is clear. The loop stops at 254 so that flags[i
    // + 1] stays inside the set.
    for (unsigned i = 0; i < 255; ++i) {
        if (flags[i] && !inRun) {
            text += std::to_string(i);
            inRun = flags[i + 1];
            text += inRun ? "-" : ",";
        } else if (!flags[i] && inRun) {
            text += std::to_string(i - 1) + ",";
            inRun = false;
        }
    }
    // A run still open after the loop is closed without a trailing comma.
    if (inRun) {
        text += flags[255] ? "255" : "254";
    }
    return text;
}

}  // namespace

std::string ModulePath(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

std::string JoinModulePath(const std::string& folder, const std::string& name) {
    std::string path = ModulePath(folder);
    // Example: folder "C:\m" and name "a\b.rvc" give "C:/m/a/b.rvc"; a folder that already ends in
    // a slash gets no second one.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + ModulePath(name);
}

bool SplitAt(std::string_view text, char separator, std::string& left, std::string& right) {
    left.clear();
    right.clear();
    std::size_t at = text.find(separator);
    // Both outputs are cleared first, so a failed split always leaves them empty.
    if (text.empty() || at == std::string_view::npos) {
        return false;
    }
    left = TrimSpaces(text.substr(0, at));
    right = TrimSpaces(text.substr(at + 1));
    return true;
}

std::uint8_t ParseAddressNumber(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    // An address list keeps a number's low 8 bits: "-1" is 255.
    const char last = text.back();
    const std::int64_t number =
        last == 'h' || last == 'H'
            ? rvc::ReadClamped(std::string_view(text).substr(0, text.size() - 1), rvc::kLeadingHex)
            : rvc::ReadClamped(text, rvc::kLeadingDecimal);
    // The cast through unsigned keeps the two's-complement low byte: -1 gives 255, and a read
    // value of 300 gives 44.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(number) & 0xFF);
}

bool WildcardEquals(const std::string& pattern, const std::string& text) {
    if (pattern.size() != text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // '?' matches any one character and there is no '*', so "AB?" matches "ABC" but not "AB".
        if (pattern[i] != '?' && pattern[i] != text[i]) {
            return false;
        }
    }
    return true;
}

bool RegexFind(const std::string& pattern, const std::string& text) {
    // Node texts are Windows-1252 bytes: the expression is compiled and run
    // in the C locale, whatever locale the program set for its windows.
    const platform::CLocaleScope cLocale;
    regex_t expression;
    // cflags 0 selects the basic grammar, case-sensitive; a failed compile returns before regfree,
    // which runs only for a compiled expression.
    if (::regcomp(&expression, pattern.c_str(), 0) != 0) {
        return false;
    }
    // No match offsets are requested, only whether a match exists somewhere in the text.
    bool found = ::regexec(&expression, text.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&expression);
    return found;
}

const ModuleNode& ModuleNode::NotFound() {
    // A function-local static is built once, on first use, and shared by every caller.
    static const ModuleNode notFound{"Not Found", "Not Found", "Not Found", "Not Found"};
    return notFound;
}

ModuleTest::ModuleTest(std::string pattern, ModuleCompare compare)
    : ModuleTest(std::move(pattern), compare, ModuleCategory::Make) {}

ModuleTest::ModuleTest(std::string pattern, ModuleCompare compare, ModuleCategory category)
    : pattern_(std::move(pattern)),
      compare_(compare ? compare : WildcardEquals),
      category_(category) {}

bool ModuleTest::Run(const ModuleNode& node, ModuleResults& results) const {
    bool passed = Test(node);
    // OR-ing lets the tests of one category accumulate: one failing test and one passing test make
    // 3, which AppliesTo accepts, while 1 alone means every test of that category failed.
    results[static_cast<std::size_t>(category_)] |= passed ? 2 : 1;
    return passed;
}

bool ModuleTest::Test(const ModuleNode& node) const {
    return Compare(node.make);
}

ModuleTestModel::ModuleTestModel(std::string pattern, ModuleCompare compare)
    : ModuleTest(std::move(pattern), compare, ModuleCategory::Model) {}

bool ModuleTestModel::Test(const ModuleNode& node) const {
    return Compare(node.model);
}

ModuleTestSerialNumber::ModuleTestSerialNumber(std::string pattern, ModuleCompare compare)
    : ModuleTest(std::move(pattern), compare, ModuleCategory::SerialNumber) {}

bool ModuleTestSerialNumber::Test(const ModuleNode& node) const {
    return Compare(node.serialNumber);
}

ModuleTestIDNumber::ModuleTestIDNumber(std::string pattern, ModuleCompare compare)
    : ModuleTest(std::move(pattern), compare, ModuleCategory::Id) {}

bool ModuleTestIDNumber::Test(const ModuleNode& node) const {
    return Compare(node.id);
}

ModuleTestMakeGrep::ModuleTestMakeGrep(std::string pattern)
    : ModuleTest(std::move(pattern), RegexFind) {}
ModuleTestModelGrep::ModuleTestModelGrep(std::string pattern)
    : ModuleTestModel(std::move(pattern), RegexFind) {}
ModuleTestSerialNumberGrep::ModuleTestSerialNumberGrep(std::string pattern)
    : ModuleTestSerialNumber(std::move(pattern), RegexFind) {}
ModuleTestIDNumberGrep::ModuleTestIDNumberGrep(std::string pattern)
    : ModuleTestIDNumber(std::move(pattern), RegexFind) {}

bool Module::ReadModuleFile(const std::string& path, std::vector<std::string>* notes) {
    // Until a "file" or "script" line sets it, `file` holds the module file's own path, and the
    // kind inference below sees that path.
    file = path;
    const auto note = [&](const std::string& text) {
        if (notes != nullptr) {
            notes->push_back("Module file " + path + text);
        }
    };
    // Real module files hold a few lines.
    constexpr std::uintmax_t kMaxModuleFileBytes = 1024 * 1024;
    const qx::platform::TextFile text = qx::platform::ReadTextFile(path, kMaxModuleFileBytes);
    if (!text.read()) {
        note(" was not read: " + text.refusal + ".");
        return false;
    }
    bool keyed = false;
    for (const qx::platform::TextLine& line : text.lines) {
        // A line with lost bytes is skipped whole; the remaining lines are still applied.
        if (line.lost != 0) {
            note(": " + line.LostNote() + ", so the line is not read.");
            continue;
        }
        // ApplyLine comes first in the expression so that it runs for every line, even after keyed
        // is already true.
        keyed = ApplyLine(line.text) || keyed;
    }
    // An entry with no data would list an empty name that starts nothing.
    if (!keyed) {
        note(" was not read: it gives no key of a module file.");
        return false;
    }
    // rvcPath is set only for a file that was accepted.
    rvcPath = path;

    // This runs only when no script, command or message key chose the kind. A ".def" in params
    // wins over a ".qxdl" in file; both are found case-sensitively and must not start the text, so
    // "x.def" counts and ".def" alone does not.
    if (kind == ModuleKindNone) {
        if (ContainsAfterStart(params, ".def")) {
            kind = ModuleKindDefinition;
        } else if (ContainsAfterStart(file, ".qxdl")) {
            kind = ModuleKindDeviceListCompare;
        } else if (!file.empty()) {
            kind = ModuleKindProgram;
        }
    }
    return true;
}

bool Module::ApplyLine(const std::string& line) {
    std::string key;
    std::string value;
    // A line without '=' leaves an empty key, which matches no key and returns false; keys are
    // compared in lower case, while values keep their case.
    SplitAt(line, '=', key, value);
    key = qx::platform::ToLowerAscii(key);

    // Address lines add to the bitsets and test lines add tests, so repeated keys accumulate; for
    // the other keys, the last value given is kept.
    if (key == "address") {
        MarkAddressList(addresses, value);
    } else if (key == "defaddress") {
        MarkAddressList(defaultAddresses, value);
    } else if (key == "make") {
        tests.push_back(std::make_unique<ModuleTest>(value));
    } else if (key == "model") {
        tests.push_back(std::make_unique<ModuleTestModel>(value));
    } else if (key == "sn") {
        tests.push_back(std::make_unique<ModuleTestSerialNumber>(value));
    } else if (key == "id") {
        tests.push_back(std::make_unique<ModuleTestIDNumber>(value));
    } else if (key == "makegrep") {
        tests.push_back(std::make_unique<ModuleTestMakeGrep>(value));
    } else if (key == "modelgrep") {
        tests.push_back(std::make_unique<ModuleTestModelGrep>(value));
    } else if (key == "sngrep") {
        tests.push_back(std::make_unique<ModuleTestSerialNumberGrep>(value));
    } else if (key == "idgrep") {
        tests.push_back(std::make_unique<ModuleTestIDNumberGrep>(value));
    } else if (key == "description") {
        description = value;
    } else if (key == "file") {
        file = value;
    } else if (key == "script") {
        kind = ModuleKindScript;
        file = value;
    } else if (key == "command" || key == "message") {
        kind = ModuleKindMessage;
        params = value;
    } else if (key == "params") {
        params = value;
    } else if (key == "default") {
        // Only exactly "1" sets the flag; any other value, even "true", clears it.
        isDefault = value == "1";
    } else if (key == "rightclick") {
        onRightClick = value == "1";
    } else {
        return false;
    }
    return true;
}

bool Module::AppliesTo(const ModuleDevice& device, ModuleResults* results) const {
    // The words are reset before the address check, so a device refused on its addresses reports
    // four zeros.
    ModuleResults words{};
    if (results) {
        *results = words;
    }
    // Both addresses are 8-bit, so they always index inside the 256-bit sets; an entry with no
    // address or defaddress line marks nothing there and applies to no device.
    if (!addresses[device.currentAddress] || !defaultAddresses[device.defaultAddress]) {
        return false;
    }
    const ModuleNode& node = device.node ? *device.node : ModuleNode::NotFound();
    for (const auto& test : tests) {
        test->Run(node, words);
    }
    if (results) {
        *results = words;
    }
    // Tests of one category are alternatives; every category with tests
    // needs one that passed.
    for (std::uint32_t word : words) {
        if (word == 1) {
            return false;
        }
    }
    return true;
}

std::string Module::FullName(const std::string& name) const {
    // Example: "tool.exe" with folder "/m" becomes "/m/tool.exe", while "bin\tool.exe" becomes
    // "bin/tool.exe" without the folder.
    if (name.find_first_of("\\/") != std::string::npos) {
        return ModulePath(name);
    }
    return JoinModulePath(folder, name);
}

std::string Module::GetFileDateText() const {
    std::string name;
    switch (kind) {
        case ModuleKindScript:
        case ModuleKindProgram:
        case ModuleKindDeviceListCompare:
            name = file;
            break;
        case ModuleKindDefinition:
            name = params;
            break;
        case ModuleKindMessage:
            // A message entry has no file of its own, so the date of its module file is shown.
            name = rvcPath;
            break;
        default:
            return {};
    }
    std::string path = FullName(name);
    if (kind == ModuleKindProgram) {
        // "tool.exe" is started as "tool" when only that is there.
        std::string program = qx::platform::ResolveProgram(path, {});
        if (!program.empty()) {
            path = program;
        }
    }

    // The file is opened and then fstat'ed: a file that cannot be opened gives an empty text, as
    // does one that opens but is not a regular file, while a failed fstat gives "Error".
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (statted && !S_ISREG(info.st_mode)) {
        return {};
    }
    std::tm local{};
    if (!statted || ::localtime_r(&info.st_mtime, &local) == nullptr) {
        return "Error";
    }
    // Month, day and hour are padded with spaces to two places, the year is its last two digits,
    // and the minute is zero-padded.
    return qx::platform::StrPrintf("%2d/%2d/%02d  %2d:%02d", local.tm_mon + 1, local.tm_mday,
                                   (local.tm_year + 1900) % 100, local.tm_hour, local.tm_min);
}

std::string Module::ReportText() const {
    // Lines end in "\n\r"; only the default addresses are reported, not the current-address set.
    std::string text = file + "  " + description + "\n\r";
    for (const auto& test : tests) {
        text += "  " + test->pattern() + "\n\r";
    }
    text += CompressedAddresses(defaultAddresses) + "\n\r";
    return text;
}

void Module::Report(ConsoleOutput& console) const {
    console.Write(ReportText());
}

}  // namespace qx::hub
