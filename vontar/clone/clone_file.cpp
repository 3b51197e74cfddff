#include "vontar/clone/clone_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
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

// A float as a plain decimal number, shortest form that reads back the same
// value; never an exponent.
std::string PlainNumber(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// The monitor spec with the item's scale and offset in the bracket, in the
// hub's own notation, so that a replayed file compares scaled values.
std::string DefineSpec(const ReportItem& item) {
    std::string spec = item.MonitorSpec();
    std::string extra;
    if (item.Scale() != 1.0f && item.Scale() > 0.0f) {
        extra += " *" + PlainNumber(item.Scale());
    }
    if (item.Offset() > 0.0f) {
        extra += " +" + PlainNumber(item.Offset());
    } else if (item.Offset() < 0.0f) {
        extra += " -" + PlainNumber(-item.Offset());
    }
    std::size_t open = spec.find('[');
    std::size_t close = open == std::string::npos ? open : spec.find(']', open);
    if (!extra.empty() && close != std::string::npos) {
        spec.insert(close, extra);
    }
    return spec;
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
    // the clone ends with the same raw value; the MAKE line tests the value
    // as the hub shows it through the same format, and sends that raw value.
    const std::string exact = item.ExactValueText();
    const std::string v = SafeValue(exact);
    std::string out;
    out += ":" + std::string(modelName) + "SET [" + n + "] TO <" + v + ">\r\n";
    out += "\"Setting " + n + " TO " + v + "\r\n";
    out += "DEFINE " + n + "  " + DefineSpec(item) + "\r\n";
    out += "FORMAT " + n + " \"" + item.CloneFormat() + "\"\r\n";
    out += "MAKE [" + n + " == " + SafeValue(shown) + "] BYSENDING " +
           FrameText(item.FrameFor(exact)) + "\r\n";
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

void ApplyCloneText(VontarContext& context, std::string_view content,
                    const std::function<void(ReportItem&)>& applied) {
    const std::string key = context.modelName + "SET";
    for (const std::string& line : ReadCloneLines(content)) {
        if (line.find(key) == std::string::npos) {
            continue;
        }
        const std::string name = TrimBlanks(BracketText(line, '[', ']'));
        const std::string value = TrimBlanks(BracketText(line, '<', '>'));
        if (value == "255" || value == "N/A") {
            continue;
        }
        for (const auto& item : context.items) {
            if (item->Name() != name) {
                continue;
            }
            // "Err", a missing value or a word is no value: it must not reach
            // the module as 0, or as a flag's off state.
            if (item->IsWritable() && !item->NamesValue(value)) {
                SkipSetting(context, "Not cloned, no value: " + name + " <" + value + ">");
                continue;
            }
            switch (item->RequestChange(value)) {
                case ChangeResult::kNotWritable:
                    SkipSetting(context, "Not cloned, the module takes no setting for " + name);
                    continue;
                case ChangeResult::kOutOfRange:
                    SkipSetting(context,
                                "Not cloned, value out of range: " + name + " <" + value + ">");
                    continue;
                default:
                    break;
            }
            if (context.channelItemsByName.count(item->PaddedName()) != 0) {
                context.rebootPending = true;
                context.channelsChanged = true;
            }
            if (applied) {
                applied(*item);
            }
        }
    }
    context.cloning = true;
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
