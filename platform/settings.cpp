#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/replace_file.h"
#include "platform/text.h"
#include "platform/text_lines.h"
#include "platform/unique_fd.h"

namespace qx::platform {

using detail::UniqueFd;

namespace {

// One value line of the file, as read.
struct ValueLine {
    std::string name;
    bool isDword = false;
    std::uint32_t dword = 0;
    std::string text;
};

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
    std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

// A quoted text starting at `pos` ('"'), with \\ and \" as the only escapes.
// Advances `pos` past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') {
        return std::nullopt;
    }
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (pos + 1 >= line.size() || (line[pos + 1] != '\\' && line[pos + 1] != '"')) {
                return std::nullopt;
            }
            c = line[++pos];
        }
        out += c;
    }
    return std::nullopt;
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::optional<std::string> ParseSection(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
        return std::nullopt;
    }
    return std::string(line.substr(1, line.size() - 2));
}

// "Name"=dword:0000000a or "Name"="text"; anything else is not a value line
// (and is kept as it is).
std::optional<ValueLine> ParseValue(std::string_view line) {
    line = Trim(line);
    std::size_t pos = 0;
    auto name = ParseQuoted(line, pos);
    // Blanks and tabs around "=" separate as nothing does.
    const auto skipBlanks = [&] {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
    };
    skipBlanks();
    if (!name || pos >= line.size() || line[pos] != '=') {
        return std::nullopt;
    }
    ++pos;
    skipBlanks();
    ValueLine value;
    value.name = std::move(*name);
    constexpr std::string_view kDword = "dword:";
    if (EqualsIgnoreCase(line.substr(pos, kDword.size()), kDword)) {
        std::string_view digits = line.substr(pos + kDword.size());
        if (digits.size() != 8) {
            return std::nullopt;
        }
        for (char c : digits) {
            int d = HexDigitValue(c);
            if (d < 0) {
                return std::nullopt;
            }
            value.dword = (value.dword << 4) | static_cast<std::uint32_t>(d);
        }
        value.isDword = true;
        return value;
    }
    auto text = ParseQuoted(line, pos);
    if (!text || pos != line.size()) {
        return std::nullopt;
    }
    value.text = std::move(*text);
    return value;
}

// The file as lines, kept whole so that whatever we do not understand is
// written back unchanged.
struct Document {
    std::vector<std::string> lines;

    // Index of the first value line named `name` in a section named
    // `section` (several sections of one name count as one).
    std::optional<std::size_t> Find(std::string_view section, std::string_view name,
                                    ValueLine* out) const {
        bool inSection = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto header = ParseSection(lines[i])) {
                inSection = EqualsIgnoreCase(*header, section);
                continue;
            }
            if (!inSection) {
                continue;
            }
            auto value = ParseValue(lines[i]);
            if (value && EqualsIgnoreCase(value->name, name)) {
                if (out) {
                    *out = std::move(*value);
                }
                return i;
            }
        }
        return std::nullopt;
    }

    void Set(std::string_view section, std::string_view name, const std::string& valueText) {
        ValueLine existing;
        if (auto at = Find(section, name, &existing)) {
            // Keep the name as first written; only the value changes.
            lines[*at] = Quote(existing.name) + "=" + valueText;
            return;
        }
        std::string line = Quote(name) + "=" + valueText;
        bool inSection = false;
        std::optional<std::size_t> lastOfSection;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto header = ParseSection(lines[i])) {
                if (lastOfSection) {
                    break;
                }
                inSection = EqualsIgnoreCase(*header, section);
                if (inSection) {
                    lastOfSection = i;
                }
            } else if (inSection && !Trim(lines[i]).empty()) {
                lastOfSection = i;
            }
        }
        if (lastOfSection) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastOfSection) + 1, line);
            return;
        }
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::move(line));
    }

    std::string Text() const {
        std::string out;
        for (const std::string& line : lines) {
            out += line;
            out += "\r\n";
        }
        return out;
    }
};

// Reads the whole file through the one line reader, without changing a
// byte of any line (values are paths in the system's own bytes), so that
// every line written back is the line found. A missing file is an empty
// one; nullopt, with `why`, when the file exists but cannot be read or is
// no 8-bit text: such a file is never replaced.
std::optional<Document> Load(const std::string& path, std::string* why = nullptr) {
    const auto refuse = [&](std::string text) -> std::optional<Document> {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return std::nullopt;
    };
    std::string content;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return Document{};
        }
        return refuse(std::string("it cannot be opened (") + std::strerror(errno) + ")");
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno == EISDIR) {
            return refuse("it is a folder, not a file");
        } else if (errno != EINTR) {
            return refuse(std::string("it could not be read (") + std::strerror(errno) + ")");
        }
    }
    if (std::string not_text = NotEightBitText(content); !not_text.empty()) {
        return refuse(std::move(not_text));
    }
    Document doc;
    LineSplitter lines([&](TextLine&& line) { doc.lines.push_back(std::move(line.text)); });
    lines.Feed(content);
    lines.End();
    return doc;
}

// Threads of this process take this before the file lock: flock alone would
// do, but this keeps them from queueing on the kernel.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read, change and replace the file under an exclusive lock held on a side
// file (the settings file itself is replaced, so it cannot carry the lock).
bool Update(const std::string& path, std::string_view section, std::string_view name,
            const std::string& valueText) {
    std::lock_guard<std::mutex> threads(WriteMutex());
    std::string folder = detail::ParentFolder(path);
    if (!detail::MakeFolders(folder, 0700)) {
        return false;
    }
    UniqueFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) {
        return false;
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // A file we cannot read is never replaced: that would lose every value.
    std::optional<Document> doc = Load(path);
    if (!doc) {
        return false;
    }
    doc->Set(section, name, valueText);

    // A new settings file is for its owner alone.
    return static_cast<bool>(ReplaceFile(path, doc->Text(), 0600));
}

bool Storable(std::string_view section, std::string_view name) {
    return !section.empty() && !HasLineBreakOrNul(section) && !HasLineBreakOrNul(name);
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::DefaultPath() {
    if (const char* file = std::getenv("QX_REGISTRY_FILE"); file && *file) {
        return file;
    }
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home && *home ? home : "";
        if (homeDir.empty()) {
            passwd entry{};
            passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
                found && found->pw_dir) {
                homeDir = found->pw_dir;
            }
        }
        config = homeDir + "/.config";
    }
    return config + "/Quillmarsh Electronics/registry.txt";
}

SettingsStore& SettingsStore::User() {
    static SettingsStore store(DefaultPath());
    return store;
}

std::optional<std::uint32_t> SettingsStore::ReadDword(std::string_view section,
                                                      std::string_view name) const {
    auto doc = Load(path_);
    ValueLine value;
    if (!doc || !doc->Find(section, name, &value) || !value.isDword) {
        return std::nullopt;
    }
    return value.dword;
}

std::optional<std::string> SettingsStore::ReadString(std::string_view section,
                                                     std::string_view name) const {
    auto doc = Load(path_);
    ValueLine value;
    if (!doc || !doc->Find(section, name, &value) || value.isDword) {
        return std::nullopt;
    }
    return value.text;
}

std::vector<std::string> SettingsStore::Problems() const {
    std::vector<std::string> problems;
    std::string why;
    const std::optional<Document> doc = Load(path_, &why);
    if (!doc) {
        problems.push_back("Settings file " + path_ + " was not read: " + why +
                           ". Every setting has its default, and the file is left as it is.");
        return problems;
    }
    bool inSection = false;
    for (std::size_t i = 0; i < doc->lines.size(); ++i) {
        const std::string& line = doc->lines[i];
        if (ParseSection(line)) {
            inSection = true;
            continue;
        }
        // A line meant as a value: its setting keeps its default, and the
        // line stays in the file as it is.
        const std::string_view text = Trim(line);
        if (inSection && text.starts_with('"') && !ParseValue(text)) {
            problems.push_back(StrPrintf("Settings file %s, line %zu cannot be read: %s",
                                         path_.c_str(), i + 1, std::string(text).c_str()));
        }
    }
    return problems;
}

bool SettingsStore::WriteDword(std::string_view section, std::string_view name,
                               std::uint32_t value) {
    if (!Storable(section, name)) {
        return false;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    return Update(path_, section, name, std::string("dword:") + digits);
}

bool SettingsStore::WriteString(std::string_view section, std::string_view name,
                                std::string_view value) {
    // One line per value: a line break or NUL cannot be stored.
    if (!Storable(section, name) || HasLineBreakOrNul(value)) {
        return false;
    }
    return Update(path_, section, name, Quote(value));
}

RegistryDword::RegistryDword(std::string section, std::string name, std::int32_t defaultValue,
                             SettingsStore& store)
    : value_(static_cast<std::int32_t>(
          store.ReadDword(section, name).value_or(static_cast<std::uint32_t>(defaultValue)))),
      section_(std::move(section)),
      name_(std::move(name)),
      store_(store) {
    // Text where a number belongs: said, not passed over for the default.
    if (!store.ReadDword(section_, name_) && store.ReadString(section_, name_)) {
        std::fprintf(stderr,
                     "Settings file %s: \"%s\" in [%s] is no number; it keeps its default.\n",
                     store.path().c_str(), name_.c_str(), section_.c_str());
    }
}

bool RegistryDword::Set(std::int32_t value) {
    bool written = store_.WriteDword(section_, name_, static_cast<std::uint32_t>(value));
    value_.store(value, std::memory_order_relaxed);
    return written;
}

RegistryString::RegistryString(std::string section, std::string name, std::string defaultValue,
                               SettingsStore& store)
    : section_(std::move(section)),
      value_(Read(section_, name, std::move(defaultValue), store)),
      name_(std::move(name)),
      store_(store) {}

std::string RegistryString::Read(std::string_view section, std::string_view name,
                                 std::string defaultValue, SettingsStore& store) {
    auto stored = store.ReadString(section, name);
    return stored ? std::move(*stored) : std::move(defaultValue);
}

std::string RegistryString::Value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

bool RegistryString::Set(std::string value) {
    bool written = store_.WriteString(section_, name_, value);
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    return written;
}

}  // namespace qx::platform
