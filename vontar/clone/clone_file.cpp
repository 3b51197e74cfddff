#include "vontar/clone/clone_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "platform/text_lines.h"
#include "rvc/text_helpers.h"
#include "toolkit/clone/clone_lines.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

constexpr const char* kHeaderFormat = ":Created: %A, %B %d, %Y  at %H:%M:%S \r\n";
// How the header starts, whatever the time.
constexpr std::string_view kHeaderStart = ":Created: ";
constexpr std::size_t kMaxCloneFileSize = 16 * 1024 * 1024;

// Device text must not end a line early or carry bracket and angle marks
// into the setting line or the script lines around it. Every other byte is
// kept, so a text reads back as it was.
std::string SafeValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || c == '<' || c == '>' || c == '[' || c == ']') {
            c = '?';
        }
    }
    return out;
}

bool IsText(const ReportItem& item) {
    const ItemKind kind = item.Kind();
    return kind == ItemKind::kString || kind == ItemKind::kPassword ||
           kind == ItemKind::kSixCharString;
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

// Whether a line is written as a setting line: "SET [", "] TO <" and ">" in
// that order, in any case, whatever its key and its name.
bool LooksLikeSettingLine(std::string_view line) {
    const std::string upper = qx::platform::ToUpperAscii(line);
    std::size_t at = 0;
    for (std::string_view part : {"SET", "[", "]", "TO", "<", ">"}) {
        at = upper.find(part, at);
        if (at == std::string::npos) {
            return false;
        }
        at += part.size();
    }
    return true;
}

}  // namespace

std::string CloneHeader(std::time_t when) {
    return qx::platform::FormatLocalTime(kHeaderFormat, when);
}

qx::toolkit::CloneLineReader SettingLineReader(const std::string& modelName) {
    const std::string key = modelName + "SET";
    return qx::toolkit::CloneLineReader(
        {.form =
             [key](std::string_view text) {
                 using Form = qx::toolkit::CloneLineForm;
                 if (const std::size_t at = text.find(key); at != std::string_view::npos) {
                     return Form{.kind = Form::Kind::kSetting,
                                 .body = std::string(text.substr(at + key.size()))};
                 }
                 if (LooksLikeSettingLine(text)) {
                     return Form{.kind = Form::Kind::kMeant, .body = {}};
                 }
                 return Form{};
             },
         .reads_other_lines = false});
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
    if (const auto* field = dynamic_cast<const ReportField*>(&item);
        field != nullptr && !item.Format().empty() && !IsOptionList(item.Format())) {
        if (const rvc::FieldParse parsed = field->Parse(exact)) {
            tested = std::to_string(*parsed.raw);
        }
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
    std::string text = CloneHeader(when) + std::string(rvc::kEncodingLineWritten);
    for (const auto& item : context.items) {
        if (IsCloneEligible(*item)) {
            text += CloneBlock(*item, context.modelName);
        }
    }
    return text;
}

std::vector<std::string> NotHeardForClone(const VontarContext& context) {
    // Only the module's own pages (0EFF9) are owed: an RV-C device behind an
    // instance (a tenth thermostat) may not be on the bus at all.
    std::vector<std::string> names;
    for (const auto& item : context.items) {
        if (IsCloneEligible(*item) && item->MonitorSpec().starts_with("0EFF9:") &&
            !item->HasValue()) {
            names.push_back(item->Name());
        }
    }
    return names;
}

bool SaveCloneFile(VontarContext& context, const std::string& path) {
    context.holdStatus = false;
    context.Status("Saving Clone File");
    const auto now = static_cast<std::time_t>(context.clock->WallSeconds());
    const qx::platform::FileWrite saved =
        qx::platform::ReplaceFile(path, CloneFileText(context, now));
    // The status line ends either way, naming the file; it stays until the
    // technician acts again.
    context.holdStatus = true;
    if (!saved) {
        const std::string why = "Could not save " + path + ": " + saved.Reason();
        context.Status("Clone File Not Saved: " + why);
        context.Log("Clone File Not Saved: " + why);
        context.Box({.caption = "Save For Cloning",
                     .text = why,
                     .icon = qx::platform::BoxIcon::Information});
        return false;
    }
    // Settings the module gave no value for are in the file only as
    // ":No Value Available" comments: they would not clone.
    std::vector<std::string> unvalued;
    for (const auto& item : context.items) {
        if (IsCloneEligible(*item) &&
            CloneBlock(*item, context.modelName).starts_with(":No Value Available")) {
            unvalued.push_back(item->Name());
        }
    }
    std::string status = "Clone File Saved: " + path;
    if (unvalued.empty()) {
        context.Status(status);
        context.Log(status);
        return true;
    }
    // The status line has room for a count; the names go to the log.
    status += "; " + std::to_string(unvalued.size()) +
              (unvalued.size() == 1 ? " setting" : " settings") + " saved as No Value Available";
    std::string names;
    for (std::size_t i = 0; i < unvalued.size(); ++i) {
        names += (i == 0 ? "" : ", ") + unvalued[i];
    }
    context.Status(status + " (named in the log)");
    context.Log(status + ": " + names);
    return true;
}

namespace {

// A setting line that sets nothing: said where the technician looks, kept in
// the log, and counted for the clone's outcome.
void NotCloned(VontarContext& context, const std::string& why, const std::string& name,
               const std::string& value) {
    SkipSetting(context, why + name + " <" + value + ">");
    context.notCloned.push_back(name + " <" + value + ">");
}

// The same, with the reason beside the line in the outcome.
void NotClonedBecause(VontarContext& context, const std::string& reason, const std::string& line) {
    SkipSetting(context, "Not cloned, " + reason + ": " + line);
    context.notCloned.push_back(line + " (" + reason + ")");
}

// The setting whose name differs from `name` only in letter case or blanks.
const ReportItem* NearName(const VontarContext& context, std::string_view name) {
    const auto folded = [](std::string_view text) {
        std::string out = qx::platform::ToUpperAscii(text);
        std::erase(out, ' ');
        return out;
    };
    const std::string wanted = folded(name);
    for (const auto& item : context.items) {
        if (!wanted.empty() && folded(item->Name()) == wanted) {
            return item.get();
        }
    }
    return nullptr;
}

SettingBasis BasisOf(const VontarContext& context, const ReportItem& item) {
    auto it = context.basis.find(&item);
    return it == context.basis.end() ? SettingBasis{} : it->second;
}

bool IsChannelType(const VontarContext& context, const ReportItem* item) {
    return item != nullptr && context.channelItemsByName.count(item->PaddedName()) != 0;
}

// Whether the command for a value goes to the instance the file sets
// (`instance`; -1: any); if not, the line is not cloned.
bool GoesToInstance(VontarContext& context, const ReportItem& item, const std::string& value,
                    int instance) {
    if (instance >= 0 && item.FrameFor(value).data.at(0) != instance) {
        NotClonedBecause(context, "its command does not go to the instance the file sets",
                         item.Name() + " <" + value + ">");
        return false;
    }
    return true;
}

// Requests the setting of an item whose value is a field: the one check of
// the file's value, and the raw value it gives is what goes.
bool RequestFieldSetting(VontarContext& context, ReportField& item, const std::string& value,
                         int instance) {
    const std::string name = item.Name();
    // A list text is written as the list has it: one in another letter
    // case is named with the entry, and not guessed at.
    if (const std::string near = item.NearEntry(value); !near.empty()) {
        NotClonedBecause(context, "the list writes it " + near, name + " <" + value + ">");
        return false;
    }
    // Nor is a beginning that two entries share.
    if (IsOptionList(item.Format())) {
        if (const OptionMatch match = OptionValue(item.Format(), value);
            match.kind == OptionMatch::Kind::kAmbiguous) {
            NotClonedBecause(context, "the value " + AmbiguousText(match),
                             name + " <" + value + ">");
            return false;
        }
    }
    const rvc::FieldParse parsed = item.Parse(value);
    switch (parsed.why) {
        case rvc::FieldRefusal::kNone:
            break;
        case rvc::FieldRefusal::kNotHeld: {
            // A value the field would round (17.9 s into whole seconds) is
            // another value: the module would hold what the file does not
            // say. Named with the nearest values it holds, as a typed value
            // is.
            std::string reason = "the setting does not hold this value exactly";
            const std::string& why = parsed.refusal;
            if (const std::size_t at = why.find("the nearest are "); at != std::string::npos) {
                reason += "; " + why.substr(at, why.find(';', at) - at);
            }
            NotClonedBecause(context, reason, name + " <" + value + ">");
            return false;
        }
        case rvc::FieldRefusal::kBelow:
        case rvc::FieldRefusal::kAbove:
        case rvc::FieldRefusal::kNotListed:
            NotCloned(context, "Not cloned, value out of range: ", name, value);
            return false;
        default:
            // "Err", a missing value, a word or a number with other text is
            // no value: it must not reach the module as 0, or as its leading
            // digits.
            NotCloned(context, "Not cloned, no value: ", name, value);
            return false;
    }
    const std::uint32_t raw = *parsed.raw;
    // An item whose option list follows a type (a channel's type, the LIN
    // device type) takes it from the type's profile, which names meanings,
    // not the module's range: any raw value the module held clones (a
    // furnace's heat source 1 under a profile that names only 0). Other
    // lists are the module's own choices.
    const bool listBound = BasisOf(context, item).profile == nullptr;
    if (listBound && !item.Lists(raw)) {
        NotCloned(context, "Not cloned, value out of range: ", name, value);
        return false;
    }
    if (!GoesToInstance(context, item, value, instance)) {
        return false;
    }
    if (item.RequestValue(value, raw) == ChangeResult::kOutOfRange) {
        NotCloned(context, "Not cloned, value out of range: ", name, value);
        return false;
    }
    return true;
}

// Requests a loaded setting with the profile in force now; false (and the
// line counted as not cloned) when the item cannot take it. `instance`: the
// instance its command must carry (-1: any).
bool RequestSetting(VontarContext& context, ReportItem& item, const std::string& value,
                    int instance) {
    const std::string name = item.Name();
    if (!item.IsWritable()) {
        SkipSetting(context, "Not cloned, the module takes no setting for " + name);
        context.notCloned.push_back(name + " <" + value + ">");
        return false;
    }
    auto* field = dynamic_cast<ReportField*>(&item);
    if (field == nullptr) {
        // A text, or an address: taken as the file gives it.
        if (!GoesToInstance(context, item, value, instance)) {
            return false;
        }
        if (item.RequestChange(value) == ChangeResult::kOutOfRange) {
            NotCloned(context, "Not cloned, value out of range: ", name, value);
            return false;
        }
    } else if (!RequestFieldSetting(context, *field, value, instance)) {
        return false;
    }
    if (context.channelItemsByName.count(item.PaddedName()) != 0) {
        context.rebootPending = true;
        context.channelsChanged = true;
    }
    return true;
}

const CloneSetting* SettingOf(const VontarContext& context, const ReportItem* item) {
    for (const CloneSetting& s : context.cloneSettings) {
        if (s.item == item) {
            return &s;
        }
    }
    return nullptr;
}

enum class WaitState { kInForce, kWaiting, kNotCloned };

// Whether the module reports, since it last started up, every value the
// setting rests on as the file sets it; `failed` names one that was not
// cloned at all.
WaitState Waits(const VontarContext& context, const CloneSetting& s, const CloneWait** failed) {
    for (const CloneWait& w : s.waits) {
        const CloneSetting* own = SettingOf(context, w.item);
        if (own == nullptr || own->refused) {
            *failed = &w;
            return WaitState::kNotCloned;
        }
    }
    for (const CloneWait& w : s.waits) {
        if (!w.item->HasValue() || w.item->HeardFrame() <= context.cloneFreshFrom ||
            !w.item->Reports(w.text)) {
            return WaitState::kWaiting;
        }
    }
    return WaitState::kInForce;
}

}  // namespace

void ApplyCloneText(VontarContext& context, std::string_view content,
                    const std::function<void(ReportItem&)>& applied) {
    struct Line {
        std::string name;
        std::string value;
    };
    context.cloneSettings.clear();
    context.notCloned.clear();
    context.cloneTaken = 0;
    context.holdStatus = false;
    context.cloneFreshFrom = context.frames;
    // A refusal still open from earlier writes is not this clone's to
    // settle: a write of this file taken would lay it on another's line.
    context.writeAnswers.ForgetRefusals();
    std::vector<Line> lines;
    // Read as every program reads its clone file; the file this program
    // saved starts with its header.
    const qx::platform::TextFile file = qx::toolkit::ReadCloneText(content, kHeaderStart);
    if (!file.read()) {
        SkipSetting(context, "Nothing cloned: the clone file was not read: " + file.refusal);
        return;
    }
    const qx::toolkit::CloneLineReader reader = SettingLineReader(context.modelName);
    for (const qx::platform::TextLine& text_line : file.lines) {
        const qx::toolkit::CloneLine read = reader.Read(text_line);
        const std::string named =
            "line " + std::to_string(text_line.number) + " " + TrimBlanks(text_line.text);
        if (read.kind == qx::toolkit::CloneLine::Kind::kUnreadable && !read.note.empty()) {
            NotClonedBecause(context, read.note.substr(read.note.find("holds")), named);
            continue;
        }
        if (read.kind != qx::toolkit::CloneLine::Kind::kSetting &&
            read.kind != qx::toolkit::CloneLine::Kind::kUnreadable) {
            continue;
        }
        const bool setting = read.kind == qx::toolkit::CloneLine::Kind::kSetting;
        std::string name = TrimBlanks(BracketText(setting ? read.body : text_line.text, '[', ']'));
        if (!setting || context.Find(name) == nullptr) {
            // Written as a setting, but with a key or a name typed otherwise:
            // the technician meant something to be set. A name that differs
            // from a setting's only in letter case or blanks was meant for
            // it: it is named, and nothing is guessed.
            const ReportItem* near =
                context.Find(name) == nullptr ? NearName(context, name) : nullptr;
            NotClonedBecause(context,
                             near == nullptr ? "unknown setting"
                                             : "unknown setting; the setting " + near->Name() +
                                                   " is not loaded from it",
                             named);
            continue;
        }
        // A text keeps its blanks as the file holds them; other values lose
        // those around them.
        const std::string between = BracketText(read.body, '<', '>');
        std::string value = TrimBlanks(between);
        // A saved file's mark for a value the module did not report.
        if (value == "N/A") {
            continue;
        }
        // 255 is RV-C's "not available", no value to set: the technician
        // meant something, so the line is named.
        if (value == "255") {
            NotClonedBecause(context, "255 is no value (not available)", named);
            continue;
        }
        if (IsText(*context.Find(name))) {
            value = between;
        }
        lines.push_back({std::move(name), std::move(value)});
    }

    // A name given twice: the last line wins, and only it is ever sent, so
    // that no clone alternates two values (each a reboot for a channel).
    std::unordered_map<std::string, std::size_t> last;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        last[lines[i].name] = i;
    }
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (last[lines[i].name] != i) {
            NotClonedBecause(context, "set again by a later line",
                             lines[i].name + " <" + lines[i].value + ">");
        } else {
            kept.push_back(lines[i]);
        }
    }
    auto fileValue = [&kept](const ReportItem* item) -> const std::string* {
        for (const Line& line : kept) {
            if (line.name == item->Name()) {
                return &line.value;
            }
        }
        return nullptr;
    };

    for (const Line& line : kept) {
        for (const auto& item : context.items) {
            if (item->Name() != line.name) {
                continue;
            }
            CloneSetting setting;
            setting.item = item.get();
            setting.text = line.value;
            const SettingBasis basis = BasisOf(context, *item);
            // Its meaning follows the type the file sets: it waits for it.
            // Without one it is read with the module's own, if exactly.
            if (basis.profile != nullptr) {
                if (const std::string* type = fileValue(basis.profile)) {
                    setting.waits.push_back({basis.profile, *type});
                }
            }
            // An RV-C command is taken by whatever device has its instance:
            // it goes only to the instance the file sets, once the module
            // reports having it.
            if (basis.instance != nullptr) {
                const std::string* instance = fileValue(basis.instance);
                if (instance == nullptr) {
                    NotClonedBecause(context, "its instance is not in the file",
                                     line.name + " <" + line.value + ">");
                    continue;
                }
                // Read as the instance's own line is: "2x" is no instance 2.
                const auto* instanceField = dynamic_cast<const ReportField*>(basis.instance);
                const rvc::FieldParse number =
                    instanceField != nullptr ? instanceField->Parse(*instance) : rvc::FieldParse{};
                if (!number) {
                    NotClonedBecause(
                        context,
                        "its instance <" + *instance + "> is no value of " + basis.instance->Name(),
                        line.name + " <" + line.value + ">");
                    continue;
                }
                setting.waits.push_back({basis.instance, *instance});
                setting.instance = static_cast<int>(*number.raw);
            }
            if (setting.waits.empty()) {
                if (!RequestSetting(context, *item, line.value, -1)) {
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
    context.cloneTaken = context.cloneSettings.size();
    context.cloning = true;
}

void CloneHold(VontarContext& context) {
    for (CloneSetting& s : context.cloneSettings) {
        const CloneWait* failed = nullptr;
        if (!s.refused && s.sent && !s.waits.empty() &&
            Waits(context, s, &failed) != WaitState::kInForce) {
            s.item->CancelPending();
            s.sent = false;
        }
    }
}

bool CloneSettled(VontarContext& context) {
    CloneHold(context);
    bool settled = true;
    for (CloneSetting& s : context.cloneSettings) {
        if (s.refused) {
            continue;
        }
        ReportItem& item = *s.item;
        if (!s.waits.empty()) {
            const CloneWait* failed = nullptr;
            const WaitState state = Waits(context, s, &failed);
            if (state == WaitState::kNotCloned) {
                s.refused = true;
                const std::string what = failed->item == BasisOf(context, item).instance
                                             ? "its instance"
                                         : IsChannelType(context, failed->item) ? "its channel type"
                                                                                : "its device type";
                NotClonedBecause(context, what + " was not cloned",
                                 item.Name() + " <" + s.text + ">");
                continue;
            }
            if (state == WaitState::kWaiting) {
                settled = false;
                continue;
            }
            if (!s.sent) {
                s.sent = true;
                s.refused = !RequestSetting(context, item, s.text, s.instance);
                settled = settled && s.refused;
                continue;
            }
        }
        // Only what the module reported since it last started counts.
        const bool fresh = item.HasValue() && item.HeardFrame() > context.cloneFreshFrom;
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
            s.refused = !RequestSetting(context, item, s.text, s.instance);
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

namespace {

std::string Listed(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i == 0 ? "" : "; ") + entries[i];
    }
    return text;
}

std::string Lines(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

}  // namespace

std::string CloneOutcome(const VontarContext& context) {
    // A file that gave nothing this module took is no finished clone.
    if (context.cloneTaken == 0) {
        return context.notCloned.empty()
                   ? "Nothing cloned: the file gives no setting this module can take"
                   : "Nothing cloned, " + Lines(context.notCloned.size()) +
                         " not cloned: " + Listed(context.notCloned);
    }
    if (context.notCloned.empty()) {
        return "Finished Cloning";
    }
    return "Finished Cloning, " + Lines(context.notCloned.size()) +
           " not cloned: " + Listed(context.notCloned);
}

std::string CloneUnfinished(VontarContext& context) {
    std::vector<std::string> open;
    for (CloneSetting& s : context.cloneSettings) {
        const bool fresh = s.item->HasValue() && s.item->HeardFrame() > context.cloneFreshFrom;
        if (!s.refused && !(fresh && s.item->Reports(s.text))) {
            open.push_back(s.item->Name() + " <" + s.text + ">");
        }
    }
    std::string text = "Cloning did not finish: " + Lines(open.size()) +
                       " not yet reported by the module as the file sets them";
    if (!open.empty()) {
        text += ": " + Listed(open);
    }
    if (!context.notCloned.empty()) {
        text +=
            "; " + Lines(context.notCloned.size()) + " not cloned: " + Listed(context.notCloned);
    }
    return text;
}

bool LoadCloneFile(VontarContext& context, const std::string& path,
                   const std::function<void(ReportItem&)>& applied) {
    const qx::platform::FileBytes file = qx::platform::ReadFileBytes(path, kMaxCloneFileSize);
    if (!file.read()) {
        // The system's words where it has them, as this box has always said.
        context.Box({.caption = "Clone From File",
                     .text = "Could not read " + path + ": " +
                             (file.error != 0 ? ErrorText(file.error) : file.refusal),
                     .icon = qx::platform::BoxIcon::Information});
        return false;
    }
    context.Status("Reading Clone File");
    ApplyCloneText(context, file.bytes, applied);
    return true;
}

}  // namespace qx::vontar
