#include "vontar/clone/clone_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace vontar {

namespace {

constexpr const char* kHeaderFormat = ":Created: %A, %B %d, %Y  at %H:%M:%S \r\n";
constexpr std::size_t kMaxCloneFileSize = 16 * 1024 * 1024;

// Device text must not end a line early or carry bracket and angle marks
// into the setting line or the script lines around it.
std::string SafeValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '<' || c == '>' || c == '[' || c == ']') {
            c = '?';
        }
    }
    return out;
}

std::string FrameText(const CommandFrame& frame) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%5X ", frame.dgn);
    std::string out(buffer, static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < 8; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X ", i < frame.data.size() ? frame.data[i] : 0xFF);
        out += buffer;
    }
    return out;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// A setting line that sets nothing: said where the technician looks, and
// kept in the log, which the status line's next text does not replace.
void SkipSetting(const VontarContext& context, const std::string& text) {
    context.Status(text);
    context.Log(text);
}

}  // namespace

std::string CloneHeader(std::time_t when) {
    return qx::platform::FormatLocalTime(kHeaderFormat, when);
}

bool IsCloneEligible(const ReportItem& item) {
    const std::string& name = item.PaddedName();
    return item.WritesCloneBlock() && item.IsWritable() &&
           name.find("ambient") == std::string::npos &&
           name.find("load_state") == std::string::npos &&
           name.find("current_level") == std::string::npos;
}

std::string CloneBlock(const ReportItem& item, std::string_view modelName) {
    if (!item.WritesCloneBlock()) {
        return {};
    }
    const std::string& n = item.PaddedName();
    if (!item.IsWritable()) {
        return ":No Configuration Info Available for " + n + "\r\n";
    }
    if (item.MonitorSpec().empty()) {
        return ":No Monitoring Information Available for " + n + "\r\n";
    }
    const std::string shown = item.ValueText();
    const std::string trimmed = TrimBlanks(shown);
    if (trimmed == "N/A" || trimmed == "Err") {
        // Nothing to copy: a setting line would load as nothing, and the MAKE
        // line would have the hub send the frame for 0.
        return ":No Value Available for " + n + " (" + trimmed + ")\r\n";
    }
    // The setting line carries every decimal the raw value needs, so that
    // the clone ends with the same raw value. The hub's variable follows the
    // raw field, and the MAKE line tests the raw value itself: a test at the
    // format's precision would pass on a module holding a value near the
    // file's, and nothing would be sent.
    const std::string exact = item.ExactValueText();
    const std::string v = SafeValue(exact);
    std::string tested = SafeValue(shown);
    double raw = 0;
    if (!item.Format().empty() && !IsOptionList(item.Format()) && item.RawOf(exact, raw)) {
        tested = qx::platform::StrPrintf("%.0f", raw);
    }
    std::string out;
    out += ":" + std::string(modelName) + "SET [" + n + "] TO <" + v + ">\r\n";
    out += "\"Setting " + n + " TO " + v + "\r\n";
    out += "DEFINE " + n + "  " + item.MonitorSpec() + "\r\n";
    out += "FORMAT " + n + " \"" + item.CloneFormat() + "\"\r\n";
    out +=
        "MAKE [" + n + " == " + tested + "] BYSENDING " + FrameText(item.FrameFor(exact)) + "\r\n";
    return out;
}

std::string CloneFileText(const VontarContext& context, std::time_t when) {
    std::string text = CloneHeader(when);
    for (const auto& item : context.items) {
        if (IsCloneEligible(*item)) {
            text += CloneBlock(*item, context.modelName);
        }
    }
    return text;
}

bool SaveCloneFile(VontarContext& context, const std::string& path) {
    context.holdStatus = false;
    context.Status("Saving Clone File");
    std::time_t now = context.clock != nullptr
                          ? static_cast<std::time_t>(context.clock->WallSeconds())
                          : std::time(nullptr);
    const std::string text = CloneFileText(context, now);

    auto fail = [&](int error, const std::string& temp) {
        if (!temp.empty()) {
            ::unlink(temp.c_str());
        }
        context.Box("Could not save " + path + ": " + ErrorText(error), "Save For Cloning");
        return false;
    };

    // The rename below would replace a write-protected file that the user
    // meant to keep; it is refused as a write to it would be.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 &&
        ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        return fail(EACCES, {});
    }
    // A temporary file beside the target, renamed over it once complete, so a
    // failed save never leaves half a file where a good one was.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return fail(errno, {});
    }
    mode_t mode;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 0777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            return fail(error, temp);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        return fail(errno, temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return fail(errno, temp);
    }
    return true;
}

std::vector<std::string> ReadCloneLines(std::string_view content) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : content) {
        auto b = static_cast<unsigned char>(c);
        open = true;
        if (b == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        if (b >= 0x10 && b <= 0x7F) {
            line += c;
        }
    }
    if (open) {
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// A setting line that sets nothing: said where the technician looks, kept in
// the log, and counted for the clone's outcome.
void NotCloned(VontarContext& context, const std::string& why, const std::string& name,
               const std::string& value) {
    SkipSetting(context, why + name + " <" + value + ">");
    context.notCloned.push_back(name + " <" + value + ">");
}

// "channel_07_type" for "channel_07_data_2"; empty for any other name.
std::string TypeNameFor(const std::string& name) {
    constexpr std::string_view kPrefix = "channel_";
    if (name.size() < 17 || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(10, 6, "_data_") != 0) {
        return {};
    }
    return name.substr(0, 10) + "_type";
}

// Requests a loaded setting with the profile in force now; false (and the
// line counted as not cloned) when the item cannot take it.
bool RequestSetting(VontarContext& context, ReportItem& item, const std::string& value) {
    const std::string name = item.Name();
    if (!item.IsWritable()) {
        SkipSetting(context, "Not cloned, the module takes no setting for " + name);
        context.notCloned.push_back(name + " <" + value + ">");
        return false;
    }
    // "Err", a missing value, a word or a number with other text is no
    // value: it must not reach the module as 0, or as its leading digits.
    if (!item.NamesOneValue(value)) {
        NotCloned(context, "Not cloned, no value: ", name, value);
        return false;
    }
    // A channel's data item takes its option list from the type's profile,
    // which names meanings, not the module's range: any raw value the module
    // held clones. Other lists are the module's own choices.
    const bool listBound = TypeNameFor(name).empty();
    if ((listBound && !item.IsListed(value)) ||
        item.RequestChange(value) == ChangeResult::kOutOfRange) {
        NotCloned(context, "Not cloned, value out of range: ", name, value);
        return false;
    }
    if (context.channelItemsByName.count(item.PaddedName()) != 0) {
        context.rebootPending = true;
        context.channelsChanged = true;
    }
    return true;
}

}  // namespace

void ApplyCloneText(VontarContext& context, std::string_view content,
                    const std::function<void(ReportItem&)>& applied) {
    const std::string key = context.modelName + "SET";
    struct Line {
        std::string name;
        std::string value;
    };
    std::vector<Line> lines;
    for (const std::string& line : ReadCloneLines(content)) {
        if (line.find(key) == std::string::npos) {
            continue;
        }
        std::string value = TrimBlanks(BracketText(line, '<', '>'));
        if (value == "255" || value == "N/A") {
            continue;
        }
        lines.push_back({TrimBlanks(BracketText(line, '[', ']')), std::move(value)});
    }
    context.cloneSettings.clear();
    context.notCloned.clear();
    context.holdStatus = false;
    context.cloneFreshFrom = context.frames;
    for (const Line& line : lines) {
        for (const auto& item : context.items) {
            if (item->Name() != line.name) {
                continue;
            }
            CloneSetting setting;
            setting.item = item.get();
            setting.text = line.value;
            // A channel's data items mean what the channel's type makes them
            // mean: when the file sets the type, its values wait for it.
            const std::string typeName = TypeNameFor(line.name);
            for (const Line& other : lines) {
                if (!typeName.empty() && other.name == typeName) {
                    setting.typeItem = context.Find(typeName);
                    setting.typeText = other.value;
                }
            }
            if (setting.typeItem == nullptr) {
                if (!RequestSetting(context, *item, line.value)) {
                    continue;
                }
                setting.sent = true;
                if (applied) {
                    applied(*item);
                }
            }
            context.cloneSettings.push_back(std::move(setting));
        }
    }
    context.cloning = true;
}

bool CloneSettled(VontarContext& context) {
    bool settled = true;
    auto typeCloned = [&context](const ReportItem* type) {
        for (const CloneSetting& t : context.cloneSettings) {
            if (t.item == type && !t.refused) {
                return true;
            }
        }
        return false;
    };
    for (CloneSetting& s : context.cloneSettings) {
        if (s.refused) {
            continue;
        }
        ReportItem& item = *s.item;
        if (s.typeItem != nullptr && !typeCloned(s.typeItem)) {
            // Its value means something only under the type the file sets.
            item.CancelPending();
            s.refused = true;
            context.notCloned.push_back(item.Name() + " <" + s.text +
                                        "> (its channel type was not cloned)");
            continue;
        }
        // Only what the module reported since it last started counts.
        const bool fresh = item.HasValue() && item.HeardFrame() > context.cloneFreshFrom;
        if (s.typeItem != nullptr) {
            const bool typeInForce = s.typeItem->HasValue() &&
                                     s.typeItem->HeardFrame() > context.cloneFreshFrom &&
                                     s.typeItem->Reports(s.typeText);
            if (!typeInForce) {
                // Not with another type's profile: the value waits again.
                if (s.sent) {
                    item.CancelPending();
                    s.sent = false;
                }
                settled = false;
                continue;
            }
            if (!s.sent) {
                s.sent = true;
                s.refused = !RequestSetting(context, item, s.text);
                settled = settled && s.refused;
                continue;
            }
        }
        if (fresh && item.Reports(s.text)) {
            s.recheck = false;
            continue;
        }
        settled = false;
        if (!item.PendingText().empty()) {
            continue;  // the re-send pass repeats it
        }
        // Reported otherwise, or not reported since the module started up
        // again (it may have lost its settings, and a device it no longer
        // knows reports nothing): sent again. A channel item goes again only
        // for a report otherwise, since it reboots the module once more.
        const bool channelItem = context.channelItemsByName.count(item.PaddedName()) != 0;
        if (fresh || (s.recheck && !channelItem)) {
            s.recheck = false;
            s.refused = !RequestSetting(context, item, s.text);
        }
    }
    return settled;
}

void CloneModuleRestarted(VontarContext& context) {
    context.cloneFreshFrom = context.frames;
    for (CloneSetting& s : context.cloneSettings) {
        s.recheck = true;
    }
}

void CloneItemRefused(VontarContext& context, ReportItem& item) {
    for (CloneSetting& s : context.cloneSettings) {
        if (s.item == &item && !s.refused) {
            s.refused = true;
            context.notCloned.push_back(item.Name() + " <" + s.text + "> (refused by the module)");
        }
    }
}

std::string CloneOutcome(const VontarContext& context) {
    if (context.notCloned.empty()) {
        return "Finished Cloning";
    }
    const std::size_t n = context.notCloned.size();
    std::string text =
        "Finished Cloning, " + std::to_string(n) + (n == 1 ? " line" : " lines") + " not cloned: ";
    for (std::size_t i = 0; i < n; ++i) {
        text += (i == 0 ? "" : "; ") + context.notCloned[i];
    }
    return text;
}

bool LoadCloneFile(VontarContext& context, const std::string& path,
                   const std::function<void(ReportItem&)>& applied) {
    auto fail = [&](int error) {
        context.Box("Could not read " + path + ": " + ErrorText(error), "Clone From File");
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(errno);
    }
    context.Status("Reading Clone File");
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > kMaxCloneFileSize) {
            ::close(fd);
            return fail(EFBIG);
        }
    }
    ::close(fd);
    ApplyCloneText(context, content, applied);
    return true;
}

}  // namespace vontar
