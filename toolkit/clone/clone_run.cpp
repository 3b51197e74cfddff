#include "toolkit/clone/clone_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/clock.h"
#include "toolkit/clone/clone_compare.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_save.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

namespace {

// Whether `item` selects its children by its value (a link for one value
// rather than for every value).
bool SelectsByValue(const Datum* item) {
    for (const auto& link : item->child_links()) {
        if (link->key != 0xFF) {
            return true;
        }
    }
    return false;
}

// Up to ten names, then "...": a log line that says what was waited for.
std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return names.size() > 10 ? text + " ..." : text;
}

// Why a file's value (`value`, of the line `rest`) is not written into
// `item`, as a log line; empty when it goes out as the file gives it.
std::string Refusal(Datum& item, const std::string& value, const std::string& rest) {
    if (!item.IsValidText(value)) {
        return "Unrecognized Value in Setting: " + rest;
    }
    if (item.GetValueMaker()->IsText()) {
        return {};  // any text, an empty one too
    }
    const std::string why = item.TypedRefusal(value);
    return why.empty() ? why : "Not cloned: " + rest + " (" + why + ")";
}
}  // namespace

using clone_engine::Log;

CloneRun::CloneRun(CloneContext& context, CloneSave& save, CloneCompare& compare)
    : context_(context),
      save_(save),
      compare_(compare),
      reboot_device_(Globals().broadcast_record) {}

bool CloneRun::RefusedWhileCloning(const char* action) const {
    if (phase_ == Phase::kIdle) {
        return false;
    }
    Log(std::string(action) + " refused: a clone is loading (Stop Cloning ends it).");
    return true;
}

void CloneRun::UpdateLockedControls() {
    const bool locked = phase_ != Phase::kIdle;
    ItemListHost* host = context_.host();
    if (host == nullptr || locked_ == locked) {
        return;
    }
    locked_ = locked;
    for (int id : locked_controls_) {
        host->EnableControl(id, !locked && !compare_.comparing());
    }
}

bool CloneRun::Reboot() const {
    if (reboot_device_ == nullptr || reboot_device_->address == 0xFF) {
        return false;
    }
    reboot_device_->SendTargetRequest();
    return true;
}

bool CloneRun::RebootForClone() {
    if (!Reboot()) {
        return false;
    }
    // What the module said before it restarts is not what it says after:
    // its values count as not available until it sends them again.
    if (QXMasterParser* master = Globals().master_parser) {
        master->InvalidateAll();
    }
    return true;
}

void CloneRun::AwaitReturn(std::uint64_t now) {
    Enter(Phase::kRebooted);
    if (const QXMasterParser* master = Globals().master_parser) {
        heard_at_reboot_ = master->heard();
    }
    // The silent clock waits for it to be back.
    silence_wait_.Start(now);
}

void CloneRun::Enter(Phase phase, When when) {
    if (phase == Phase::kRebooted) {
        if (phase_ != Phase::kRebooted) {
            after_reboot_ = phase_;
            phase_ = phase;
        }
    } else if (phase_ == Phase::kRebooted && phase != Phase::kIdle && when == When::kOnceHeard) {
        after_reboot_ = phase;
    } else {
        phase_ = phase;
    }
}

void CloneRun::RestartStuckClocks(std::uint64_t now) {
    progress_wait_.Start(now);
    silence_wait_.Start(now);
}

bool CloneRun::HeardSinceStageStart() const {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr || master->heard() > heard_at_stage_;
}

// ------------------------------------------------------------- loading

void CloneRun::Start(bool check_header) {
    if (compare_.RefusedWhileComparing("Load Settings From Clone File")) {
        return;
    }
    // A clone writes every setting: without a target it is refused whole,
    // before a file is asked for.
    qx::platform::FileChooser* files = context_.files();
    if (files == nullptr || RefuseWithoutTarget(Globals(), "Loading a clone file was")) {
        return;
    }
    const auto path = files->Choose(clone_engine::ReadCloneFileRequest(context_.input_path()));
    if (!path) {
        return;
    }
    Load(*path, check_header);
}

void CloneRun::Start(const std::string& path, bool check_header) {
    if (compare_.RefusedWhileComparing("Load Settings From Clone File") ||
        RefuseWithoutTarget(Globals(), "Loading a clone file was")) {
        return;
    }
    Load(path, check_header);
}

void CloneRun::Load(const std::string& path, bool check_header) {
    // A compare still waiting to begin (the one closing the last clone
    // waits seconds for the rebooted module's values) would read, and
    // close, the file this clone loads from: it gives way, and says so.
    compare_.Cancel();
    context_.set_input_path(path);
    context_.ForgetNamedByClone();
    unused_lines_.clear();
    loaded_.clear();
    armed_.clear();
    named_.clear();
    named_stems_.clear();
    names_known_ = false;
    unchanged_.clear();
    unread_lines_ = false;
    stamped_ = false;
    stamp_.clear();
    stage_wrote_ = false;
    clone_wrote_ = false;
    if (phase_ == Phase::kRebooted) {
        Enter(after_reboot_, When::kNow);  // a new file: the reboot is no longer waited for
    }
    dependency_wait_.Reset();
    hold_wait_.Reset();
    if (!context_.OpenInput() || !ScanFile()) {
        // Nothing was loaded: no stamp, and the verdict says so.
        context_.CloseInput();
        Log("Done: FAIL\n\n");
        return;
    }
    const int usable = context_.OtherFormat()
                           ? context_.other_format()->SettingLines(context_.input())
                           : usable_lines_;
    if (usable == 0) {
        // A clone of nothing would still stamp the clone name and reboot
        // the module: nothing is sent at all. A header naming another
        // program says why.
        if (check_header) {
            context_.CheckCloneHeader(context_.input());
        }
        NameUnusedLines();
        Log("Error: The clone file " + clone_text::ShownPath(path) +
            " gives no setting this module can take. Nothing was sent.");
        context_.CloseInput();
        Log("Done: FAIL\n\n");
        return;
    }
    if (ItemListHost* host = context_.host()) {
        Globals().Post([host] { host->ClearLog(); });
        // A save that still waits says so again in the emptied log.
        save_.RearmWaitLine();
    }
    {
        auto lock = LockModel();
        if (check_header) {
            context_.CheckCloneHeader(context_.input());
        }
        LoadStage(context_.list().HighestStage());
    }
    UpdateLockedControls();
    if (save_.request() != 0) {
        save_.LogWait();
    }
}

void CloneRun::StampClone(const std::string& path) {
    stamp_.clear();
    if (clone_name_item_ == nullptr) {
        return;
    }
    // The file name is the system's UTF-8; the module takes Windows-1252,
    // so the name is converted before it is cut.
    std::string name = clone_text::ShownPath(std::filesystem::path(path).stem().string());
    const std::size_t kv = name.find("KV");
    if (kv != std::string::npos) {
        name = kv + 7 <= name.size() ? name.substr(kv + 7) : std::string();
    }
    if (name.size() > 34) {
        name.resize(34);
    }
    Log("Clone File Name Saved as \"" + name + "\"");
    // The file's own date (when it was written), said as such: the module
    // is stamped with the time of this load, which is said apart.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        Log("Clone File Saved on: the file's date cannot be read (" + error.message() + ")");
    } else {
        const std::time_t when = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written)));
        Log("Clone File Saved on " + qx::platform::FormatLocalTime("%D %H:%M", when) +
            " (the file's date)");
    }
    const std::string date = qx::platform::FormatLocalTime("%D", clone_engine::Now());
    const std::string time = qx::platform::FormatLocalTime("%H:%M", clone_engine::Now());
    const bool stamps_date = clone_date_item_ != nullptr && clone_date_item_->IsSetting();
    const bool stamps_time = clone_time_item_ != nullptr && clone_time_item_->IsSetting();
    if (stamps_date || stamps_time) {
        Log("Clone Date Stamped as " + date + " " + time + " (the time of this load)");
    }
    const std::pair<Datum*, std::string> parts[] = {
        {clone_name_item_, name}, {clone_date_item_, date}, {clone_time_item_, time}};
    for (const auto& [item, text] : parts) {
        if (item == nullptr || !item->IsSetting()) {
            continue;
        }
        // Held like the file's settings: waited for, sent again when the
        // module loses it, and judged by the compare that ends the clone.
        stamp_.emplace_back(item, text);
        if (!HoldsStamp(*item, text) && item->SetFromText(text)) {
            Remember(item, text, true);
            stage_wrote_ = true;
        } else {
            Remember(item, text, false);
        }
    }
}

bool CloneRun::HoldsStamp(Datum& item, const std::string& text) {
    // Judged by the value the text loads as: the module shows " 9:05" for
    // the time written as "09:05".
    const std::vector<std::uint8_t> raw = item.ParsedValue(text);
    return item.HasValidValue() && !item.IsWritePending() && !raw.empty() &&
           item.GetValueMaker()->Format(raw) == item.FormatValue();
}

bool CloneRun::ScanFile() {
    if (context_.OtherFormat() || !clone_text::IsCloneFilePath(context_.input_path())) {
        return true;
    }
    // Against every item of the list, whichever parent selects it: a line
    // is unusable only when no stage of any configuration could use it.
    auto lock = LockModel();
    context_.BuildFullNameMap();
    names_known_ = true;
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    std::map<std::string, std::string> met;  // each title's first value
    const std::vector<std::string> titles = context_.Titles();
    int number = 0;
    int unusable = 0;
    usable_lines_ = 0;
    bool read_all = true;
    for (const qx::platform::TextLine& text_line : context_.input().lines) {
        number = text_line.number;
        // ":set", ":SETx=1", " :SET" or a character the program cannot
        // hold: meant as a setting and sets nothing, so said and failed.
        std::string named = clone_text::UnreadableLine(text_line);
        const CloneLine read = clone_text::QcfLineReader().Read(text_line);
        if (!named.empty()) {
            context_.NoteNamedByClone(named);
            unread_lines_ = true;
        } else if (read.kind == CloneLine::Kind::kSetting) {
            const std::string& rest = read.body;
            CloneContext::Setting setting;
            const bool cut = context_.CutLine(text_line);
            std::string near;
            if (!context_.ReadSetting(rest, setting, false)) {
                named = "Invalid Setting: " + rest;
                unread_lines_ = true;
            } else if (cut) {
                // The value may be cut short: loading it would write a wrong
                // value under a passing verdict.
                named = "Skipped Clone File Setting: " + rest +
                        " (the file ends inside this line: it is cut, and is not loaded)";
                context_.NoteRefusedByClone(rest);
            } else if (name_map.count(setting.name) == 0 &&
                       !context_.FollowingTitle(setting.name)) {
                near = clone_text::NearTitle(setting.name, titles);
                named = "Skipped Clone File Setting: " + rest +
                        (near.empty() ? " (no setting has this title)"
                                      : " (no setting has this title; the setting " + near +
                                            " is not loaded from it)");
                if (!near.empty()) {
                    context_.NoteRefusedByClone(rest);
                }
            } else if (const auto [earlier, added] = met.try_emplace(setting.name, setting.value);
                       !added) {
                // The first line is the one loaded: a later one that differs
                // (a changed line appended by hand) is not, and the module
                // cannot hold the file.
                const auto [item, none] = name_map.equal_range(setting.name);
                const bool differs = item == none
                                         ? earlier->second != setting.value
                                         : !clone_engine::SameFileValues(
                                               *item->second, earlier->second, setting.value);
                named = "Skipped Clone File Setting: " + rest + " (an earlier line set it" +
                        (differs ? " to " + earlier->second + ", which is the value loaded)" : ")");
                if (differs) {
                    context_.NoteRefusedByClone(rest);
                }
            } else if (clone_text::IsNoDataMark(setting.value)) {
                // A saved file holds such lines for values the module did not
                // have: they are said, but are no sign of a foreign file.
                unused_lines_.push_back("Skipped Clone File Setting: " + rest +
                                        " (the file holds no value)");
                context_.NoteNamedByClone(rest);
                continue;
            } else {
                ++usable_lines_;
                // What the module holds now decides what is written: a
                // setting that holds the file's value is left alone.
                named_.insert(setting.name);
                named_stems_.insert(clone_text::WithoutInstance(setting.name));
                auto [first, last] = name_map.equal_range(setting.name);
                for (; first != last; ++first) {
                    Datum* item = first->second;
                    const std::string value = clone_engine::FileValue(*item, setting.value);
                    if (item->IsSetting() && item->HasValidValue() && item->TitleKnown() &&
                        !item->IsWritePending() &&
                        clone_engine::SameAsFile(*item, value, item->FormatValue())) {
                        unchanged_.insert(item);
                    }
                }
                continue;
            }
            context_.NoteNamedByClone(rest);
        } else {
            continue;
        }
        if (++unusable > clone_engine::kMaxUnusableLines) {
            read_all = false;
            break;
        }
        unused_lines_.push_back(std::move(named));
    }
    name_map.clear();
    if (!read_all) {
        unused_lines_.clear();
        Log("Error: Stopped reading " + clone_text::ShownPath(context_.input_path()) + " at line " +
            std::to_string(number) + ": more than " +
            std::to_string(clone_engine::kMaxUnusableLines) +
            " of its lines cannot be used, so it is no clone file of this program. Nothing was "
            "loaded.");
        return false;
    }
    return true;
}

void CloneRun::NameUnusedLines() {
    for (const std::string& line : unused_lines_) {
        Log(line);
    }
    unused_lines_.clear();
}

bool CloneRun::LoadStage(int stage) {
    return LoadStage(stage, Globals().clock->MonotonicMs());
}

bool CloneRun::LoadStage(int stage, std::uint64_t now) {
    context_.EnableBusy(true);
    auto lock = LockModel();
    stage_ = stage;
    // Read while the module is awaited after a reboot, the stage's clocks
    // start once it is back.
    if (phase_ != Phase::kRebooted) {
        RestartStuckClocks(now);
    }
    Enter(Phase::kConfirming);
    hold_wait_.Reset();
    if (const QXMasterParser* master = Globals().master_parser) {
        heard_at_stage_ = master->heard();
    }
    if (!context_.input_open()) {
        return false;
    }
    const qx::platform::TextFile& input = context_.input();
    if (context_.OtherFormat()) {
        context_.other_format()->LoadStage(input, stage);
        return true;
    }
    context_.BuildNameMap(false);
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    // Every stage reads the whole file; what no stage can use was found
    // when the clone began and is said when it ends, once.
    if (clone_text::IsCloneFilePath(context_.input_path())) {
        std::vector<LoadedFieldKey> fields;
        for (const qx::platform::TextLine& text_line : input.lines) {
            // A line holding a character the program cannot hold, or cut
            // short, sends nothing; the scan has named it.
            const CloneLine read = clone_text::QcfLineReader().Read(text_line);
            if (read.kind != CloneLine::Kind::kSetting || context_.CutLine(text_line)) {
                continue;
            }
            const std::string& rest = read.body;
            CloneContext::Setting setting;
            if (!context_.ReadSetting(rest, setting, false)) {
                continue;
            }
            auto [first, last] = name_map.equal_range(setting.name);
            while (first != last) {
                Datum* item = first->second;
                first = name_map.erase(first);
                const std::string value = clone_engine::FileValue(*item, setting.value);
                // A title whose instance the module has not reported is
                // one it held before: the write would go to no instance.
                if (item->IsCompareOnly() || !item->IsSetting() || item->GetStage() != stage ||
                    !item->TitleKnown() || clone_text::IsNoDataMark(value)) {
                    continue;
                }
                // A file value passes the check a typed one does: one entry
                // of the list, or one number the field holds as written
                // (not rounded, not read as its leading digits). Anything
                // else is named, sends nothing and fails the clone's verdict.
                if (const std::string why = Refusal(*item, value, rest); !why.empty()) {
                    if (!context_.NamedByClone(rest)) {
                        Log(why);
                    }
                    context_.NoteRefusedByClone(rest);
                    continue;
                }
                // Two titles of one property byte: the first line's value is
                // written; a second that differs is said once, not fought for.
                if (const Loaded* earlier = SameFieldLoaded(item, fields)) {
                    if (earlier->item->ParsedValue(earlier->text) != item->ParsedValue(value) &&
                        !context_.NamedByClone(rest)) {
                        Log("WARNING  Conflict in values for " + setting.name + ": " +
                            earlier->item->GetTitle() +
                            " sets the same byte of the module, and its value " + earlier->text +
                            " is the one written.");
                        context_.NoteNamedByClone(rest);
                    }
                    continue;
                }
                // Only what the file changes is written: a write of a value
                // the module holds would at best round it.
                const bool holds = unchanged_.count(item) != 0 ||
                                   (item->HasValidValue() && !item->IsWritePending() &&
                                    clone_engine::SameAsFile(*item, value, item->FormatValue()));
                if (holds) {
                    Remember(item, value, false, rest);
                } else if (item->SetFromText(value)) {
                    Remember(item, value, true, rest);
                    stage_wrote_ = true;
                }
            }
        }
    }
    name_map.clear();
    return true;
}

void CloneRun::Remember(Datum* item, const std::string& value, bool sent, const std::string& line) {
    for (Loaded& known : loaded_) {
        if (known.item == item) {
            known.text = value;
            known.sent = known.sent || sent;
            known.line = line;
            return;
        }
    }
    loaded_.push_back({item, value, sent, !sent, line});
}

void CloneRun::NoteSeenHeld() {
    if (phase_ != Phase::kIdle && context_.OtherFormat()) {
        // Its loads are its own: what it armed is followed here.
        for (Datum* item : context_.list().pending()) {
            const std::string asked = item->FormatPendingValue();
            const auto known = std::find_if(armed_.begin(), armed_.end(),
                                            [item](const Loaded& a) { return a.item == item; });
            if (known == armed_.end()) {
                armed_.push_back({item, asked, true, false, {}});
            } else {
                known->text = asked;
            }
        }
        for (Loaded& known : armed_) {
            if (known.item->HasValidValue()) {
                known.seen_held =
                    !known.item->IsWritePending() && known.item->FormatValue() == known.text;
            }
        }
    }
    for (Loaded& known : loaded_) {
        Datum* item = known.item;
        if (item->HasValidValue()) {
            known.seen_held = !item->IsWritePending() &&
                              (clone_engine::SameAsFile(*item, known.text, item->FormatValue()) ||
                               HoldsStamp(*item, known.text));
        }
    }
}

void CloneRun::WriteRefused(Datum* item) {
    if (phase_ == Phase::kIdle) {
        return;
    }
    std::erase_if(loaded_, [&](const Loaded& known) {
        if (known.item != item) {
            return false;
        }
        // The refusal named it: the compare that ends the clone fails it
        // without naming it again. A refused stamp is found not held there.
        if (!known.line.empty()) {
            context_.NoteRefusedByClone(known.line);
        }
        return true;
    });
}

const CloneRun::Loaded* CloneRun::SameFieldLoaded(const Datum* item,
                                                  std::vector<LoadedFieldKey>& fields) const {
    // The title the clone holds already is the one written, read again.
    if (std::any_of(loaded_.begin(), loaded_.end(),
                    [&](const Loaded& known) { return known.item == item; })) {
        return nullptr;
    }
    // A file of a few hundred settings would otherwise build each key some
    // hundred thousand times; an entry read for another item is read again.
    fields.resize(loaded_.size());
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        if (fields[i].first != loaded_[i].item) {
            fields[i] = {loaded_[i].item, loaded_[i].item->setter()->FieldKey()};
        }
    }
    const std::string field = item->setter()->FieldKey();
    if (field.empty()) {
        return nullptr;
    }
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        if (fields[i].second == field) {
            return &loaded_[i];
        }
    }
    return nullptr;
}

int CloneRun::RearmLost() {
    int lost = 0;
    for (Loaded& known : loaded_) {
        Datum* item = known.item;
        // Not heard since its value was forgotten, or still on its way:
        // nothing to judge yet.
        if (!item->HasValidValue() || item->IsWritePending()) {
            continue;
        }
        // A value the module holds as the file shows it is no loss, though
        // the text loads a raw value one off.
        if (clone_engine::SameAsFile(*item, known.text, item->FormatValue()) ||
            HoldsStamp(*item, known.text)) {
            continue;
        }
        if (item->SetFromText(known.text) && item->IsWritePending()) {
            stage_wrote_ = true;
            known.sent = true;
            ++lost;
        }
    }
    return lost;
}

std::vector<Datum*> CloneRun::NotHeld() {
    // A write under a parent that reads "N/D" is not in the pending list,
    // yet it is not through.
    // A setting the clone did not write is not waited for.
    std::vector<Datum*> items;
    for (const Loaded& known : loaded_) {
        if (known.sent && (!known.item->HasValidValue() || known.item->IsWritePending())) {
            items.push_back(known.item);
        }
    }
    return items;
}

bool CloneRun::WaitForHeld(std::uint64_t now) {
    const std::vector<Datum*> items = NotHeld();
    if (items.empty()) {
        hold_wait_.Reset();
        return false;
    }
    if (hold_wait_.Waiting(now)) {
        return true;
    }
    // Bounded: what the module never says again is named, and the compare
    // that ends the clone judges it.
    std::vector<std::string> names;
    for (Datum* item : items) {
        names.push_back(item->GetDescription());
    }
    Log("WARNING  Not heard back from the module: " + std::to_string(items.size()) +
        " setting(s): " + NameList(names));
    std::erase_if(loaded_, [&](const Loaded& entry) {
        return std::find(items.begin(), items.end(), entry.item) != items.end();
    });
    return false;
}

bool CloneRun::Named(Datum* item) const {
    if (!names_known_) {
        return true;
    }
    const std::string title = item->GetTitle();
    return named_.count(title) != 0 ||
           (item->TitleFollowsValue() &&
            named_stems_.count(clone_text::WithoutInstance(title)) != 0);
}

std::vector<std::string> CloneRun::MissingDependencies(int stage) {
    // Every item of the stage the file names, whatever its parents select
    // now: what decides whether it exists and which title it has. One that
    // held the file's value when the clone began is not written, so
    // nothing is waited for on its account.
    context_.BuildFullNameMap();
    std::set<Datum*> seen;
    std::vector<std::string> missing;
    std::vector<Datum*> walk;
    for (const auto& [title, item] : context_.name_map()) {
        if (item->GetStage() == stage && item->IsSetting() && Named(item) &&
            unchanged_.count(item) == 0) {
            walk.push_back(item);
            // Its title is the one the file names only once the module has
            // reported the instance it follows.
            if (item->ParentsAllow() && !item->TitleKnown() && seen.insert(item).second) {
                missing.push_back("the instance of " + title);
            }
        }
    }
    // A heading or group selects by a value the module never sends: only
    // the items that take the module's frames are waited for.
    std::set<const Datum*> receivers;
    if (const QXMasterParser* master = Globals().master_parser) {
        receivers.insert(master->receivers().begin(), master->receivers().end());
    }
    const auto heard_from_module = [&](const Datum* parent) {
        return receivers.empty() || receivers.count(parent) != 0;
    };
    while (!walk.empty()) {
        Datum* item = walk.back();
        walk.pop_back();
        for (Datum* parent : item->GetParents()) {
            if (!seen.insert(parent).second) {
                continue;
            }
            if (SelectsByValue(parent) && heard_from_module(parent) && !parent->HasValidValue()) {
                missing.push_back(parent->GetTitle());
            }
            walk.push_back(parent);
        }
    }
    context_.name_map().clear();
    return missing;
}

// ----------------------------------------------------------- progress

void CloneRun::UpdateProgress(std::uint64_t now) {
    const std::vector<Datum*>& pending = context_.list().pending();
    QXMasterParser* master = Globals().master_parser;
    if (master != nullptr) {
        master->set_pending_writes(static_cast<std::int32_t>(pending.size()));
    }
    const bool cloning = phase_ != Phase::kIdle && stage_ <= context_.list().HighestStage();
    NoteSeenHeld();
    if (cloning && !Globals().module_blamable.load()) {
        // Nothing reaches the module while the hub or its adapter is gone:
        // the clone waits, and is judged afresh once the link is back.
        RestartStuckClocks(now);
        last_pending_ = pending.size();
        return;
    }
    if (phase_ == Phase::kRebooted && (master == nullptr || master->heard() > heard_at_reboot_)) {
        // Back after the reboot: the phase it left resumes, and the stage's
        // clocks start now.
        Enter(after_reboot_, When::kNow);
        RestartStuckClocks(now);
    }
    // Answers count as progress: a write confirmed, a setting changed.
    if (pending.size() < last_pending_ || clone_engine::Changes()) {
        progress_wait_.Start(now);
    }
    last_pending_ = pending.size();
    const bool silent = phase_ == Phase::kRebooted || !HeardSinceStageStart();
    const bool silent_for_long = silent && silence_wait_.RanOut(now);
    if (cloning && phase_ != Phase::kRebooted && RearmedLost()) {
        context_.EnableBusy(true);
        return;  // they join the pending list at the next refresh
    }
    if (cloning && pending.empty()) {
        if (silent) {
            // Nothing confirms a stage of a module that went silent: it
            // waits for the module, and is stuck once it has waited long.
            context_.EnableBusy(true);
            if (silent_for_long) {
                HandleCloneStuck(now);
            }
            return;
        }
        if (phase_ != Phase::kConfirming) {
            ReadWhenDecided(now);
            return;  // its writes are collected at the next refresh
        }
        if (WaitForHeld(now)) {
            // A stage is complete only once the module has said, since its
            // values were last forgotten, that it holds what was sent.
            context_.EnableBusy(true);
            return;
        }
    }
    if (pending.empty()) {
        // Stop Cloning stays usable while a save or compare request waits,
        // and while a compare runs (its file stays open).
        context_.EnableBusy(save_.request() != 0 || compare_.request() != 0 ||
                            compare_.comparing());
        stuck_dialog_.reset();
        if (cloning) {
            NextStage(false, now);
        } else if (!compare_.comparing()) {
            context_.CloseInput();
        }
        return;
    }
    if (phase_ == Phase::kIdle) {
        return;
    }
    // Once shown, the warning takes its buttons at every refresh until the
    // stage's writes are through.
    if (stuck_dialog_ || silent_for_long ||
        (phase_ != Phase::kRebooted && !clone_engine::Changes() && progress_wait_.RanOut(now))) {
        HandleCloneStuck(now);
    }
}

bool CloneRun::RearmedLost() {
    // A module that restarted or reset its values no longer holds what the
    // clone sent: sent again, and the stage is read again once they are
    // back (the settings under a parent it lost did not exist when the
    // stage was read).
    const int lost = RearmLost();
    if (lost == 0) {
        return false;
    }
    if (phase_ != Phase::kReadingAgain) {
        Log("WARNING  The module no longer holds " + std::to_string(lost) +
            " setting(s) the clone sent: sending them again.");
    }
    Enter(Phase::kReadingAgain);
    return true;
}

void CloneRun::ReadWhenDecided(std::uint64_t now) {
    // The stage is read once the values that decide which of its settings
    // exist have been heard since they were forgotten.
    context_.EnableBusy(true);
    if (const std::vector<std::string> missing = MissingDependencies(stage_); !missing.empty()) {
        if (dependency_wait_.Waiting(now)) {
            return;
        }
        Log("WARNING  Stage " + std::to_string(stage_) + " is loaded without " + NameList(missing) +
            ": not heard from the module within " + std::to_string(dependency_wait_.bound_s()) +
            " s.");
    }
    dependency_wait_.Reset();
    if (!LoadStage(stage_, now)) {
        FailClone("the clone file " + clone_text::ShownPath(context_.input_path()) +
                  " could not be read for stage " + std::to_string(stage_) + ".");
    }
}

void CloneRun::NextStage(bool bypassed, std::uint64_t now) {
    const int stage = stage_;
    // A stage that wrote nothing changed nothing a restart would take up.
    // (Another format's stages arm their writes themselves: taken as
    // written.)
    const bool wrote = stage_wrote_ || context_.OtherFormat();
    clone_wrote_ = clone_wrote_ || wrote;
    stage_wrote_ = false;
    if (stage >= 1) {
        Log("Stage " + std::to_string(stage) + (bypassed ? " Bypassed" : " Complete"));
        if (bypassed) {
            LogPendingDescriptions();
        }
        stage_ = stage - 1;
        Enter(Phase::kReading);
        dependency_wait_.Reset();
        if (wrote && (reboot_behaviour_ & 1) != 0 && RebootForClone()) {
            AwaitReturn(now);
        }
        last_pending_ = 0;
        // Read at once unless the module must first be heard again.
        if (phase_ == Phase::kReading && MissingDependencies(stage - 1).empty() &&
            !LoadStage(stage - 1, now)) {
            FailClone("the clone file " + clone_text::ShownPath(context_.input_path()) +
                      " could not be read for stage " + std::to_string(stage - 1) + ".");
        }
        return;
    }
    if (!bypassed && !stamped_ && clone_name_item_ != nullptr) {
        stamped_ = true;
        // Only a module that holds every line of the file carries its name;
        // the clone ends once it holds that too.
        if (!context_.AnyRefusedByClone() && !unread_lines_ && NotHeld().empty()) {
            StampClone(context_.input_path());
            return;
        }
        Log("Clone File Name not stamped: the module does not hold every line of the file.");
    }
    if (bypassed) {
        Log("Final Stage Bypassed");
        LogPendingDescriptions();
    } else {
        Log("\n");
    }
    NameUnusedLines();
    Enter(Phase::kIdle);
    loaded_.clear();
    armed_.clear();
    if (clone_wrote_ && (reboot_behaviour_ & 2) != 0) {
        RebootForClone();  // the clone has ended: nothing waits for the module
    }
    if (!bypassed) {
        Log("Cloning Complete\n\n");
    }
    compare_.OnRequested(false);
    compare_.ExpectStamp(std::move(stamp_));
    stamp_.clear();
    context_.CloseInput();
}

void CloneRun::FailClone(const std::string& why) {
    Log("ERROR  Cloning stopped: " + why);
    NameUnusedLines();
    Enter(Phase::kIdle);
    loaded_.clear();
    armed_.clear();
    context_.CloseInput();
    context_.AbandonWrites();
    Log("Cloning Failed\n\n");
}

void CloneRun::LogPendingDescriptions() const {
    for (Datum* item : context_.list().pending()) {
        Log("  " + item->GetDescription());
    }
}

void CloneRun::FillStuckList() {
    const std::vector<Datum*>& pending = context_.list().pending();
    if (stuck_dialog_->ItemCount() == static_cast<int>(pending.size())) {
        return;
    }
    std::vector<std::string> descriptions;
    for (Datum* item : pending) {
        descriptions.push_back(item->GetDescription());
    }
    stuck_dialog_->SetItems(descriptions);
}

void CloneRun::HandleCloneStuck(std::uint64_t now) {
    if (!stuck_dialog_) {
        if (context_.host() == nullptr) {
            return;
        }
        stuck_dialog_ = context_.host()->CreateStuckStageDialog();
        if (!stuck_dialog_) {
            return;
        }
        stuck_dialog_->SetText("Cloning is stuck");
        FillStuckList();
        // The log tells what the dialog shows, so it still reads true once
        // the dialog is gone. A stage with nothing left to confirm is stuck
        // only because the module has not been heard since it loaded.
        const std::vector<Datum*>& pending = context_.list().pending();
        Log(clone_engine::NoUpdates() || pending.empty()
                ? "WARNING  Cloning is stuck: no data is being received from the target "
                  "device."
                : "WARNING  Cloning is stuck: the module has not confirmed " +
                      std::to_string(pending.size()) + " setting(s) of stage " +
                      std::to_string(stage_) + ".");
        return;
    }
    const StuckStageDialog::Buttons pressed = stuck_dialog_->TakeButtons();
    if (pressed.abort) {
        context_.list().AbandonCloning();
    } else if (pressed.reboot) {
        // A click that sends nothing says so rather than look ignored.
        if (!Reboot()) {
            Log("Reboot Target: nothing was sent: no single target device is set to reboot.");
        } else {
            // The restart its values may not survive is found as any other.
            AwaitReturn(now);
        }
    } else if (pressed.bypass) {
        // Bypassed settings are no longer the clone's to hold.
        const std::vector<Datum*>& stuck = context_.list().pending();
        std::erase_if(loaded_, [&](const Loaded& entry) {
            return std::find(stuck.begin(), stuck.end(), entry.item) != stuck.end();
        });
        context_.AbandonWrites();
        NextStage(true, now);
    } else {
        FillStuckList();
    }
}

bool CloneRun::MayClose(const std::string& program) {
    if (phase_ == Phase::kIdle) {
        return true;
    }
    const std::string stage = std::to_string(stage_);
    qx::platform::Prompter* prompter = context_.prompter();
    if (Globals().stopping.load() || prompter == nullptr) {
        // Stopped from outside: nobody to ask, so the terminal is told what
        // the module was left with.
        std::fprintf(stderr,
                     "%s: stopped while cloning %s: stage %s was loading, so the module holds "
                     "only part of the file's settings.\n",
                     program.c_str(), context_.input_path().c_str(), stage.c_str());
        Log("WARNING  Cloning stopped in stage " + stage + ": the program was asked to stop.");
        context_.list().AbandonCloning();
        return true;
    }
    const bool stop = prompter->AskWithDefault(
                          {"Warning",
                           "A clone file is still loading into the module (stage " + stage +
                               "). Closing now leaves the module with only part of the "
                               "file's settings.\n\nOK stops cloning and closes; Cancel "
                               "goes on cloning.",
                           qx::platform::BoxButtons::OkCancel, qx::platform::BoxIcon::Warning},
                          qx::platform::BoxAnswer::Cancel) == qx::platform::BoxAnswer::Ok;
    if (!stop || phase_ == Phase::kIdle) {
        return phase_ == Phase::kIdle;  // ended while the question was open: nothing to stop
    }
    context_.list().AbandonCloning();
    return true;
}

void CloneRun::NameNotHeld() {
    if (!context_.input_open()) {
        return;
    }
    if (context_.OtherFormat()) {
        context_.other_format()->NameNotHeld(context_.input());
        return;
    }
    if (!clone_text::IsCloneFilePath(context_.input_path())) {
        return;
    }
    auto lock = LockModel();
    context_.BuildFullNameMap();
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    std::set<std::string> met;
    for (const qx::platform::TextLine& text_line : context_.input().lines) {
        const CloneLine read = clone_text::QcfLineReader().Read(text_line);
        if (read.kind != CloneLine::Kind::kSetting) {
            continue;
        }
        const std::string& rest = read.body;
        CloneContext::Setting setting;
        // Lines refused or not usable were named when the clone met them.
        if (!context_.ReadSetting(rest, setting, false) || context_.RefusedByClone(rest) ||
            !met.insert(setting.name).second) {
            continue;
        }
        // A write still on its way is named as it is dropped ("Abandoning
        // setting of"); what was never sent is named here.
        auto [first, last] = name_map.equal_range(setting.name);
        bool held = true;
        for (; first != last; ++first) {
            Datum* item = first->second;
            const std::string value = clone_engine::FileValue(*item, setting.value);
            if (item->IsWritePending()) {
                held = true;
                break;
            }
            if (!item->IsSetting() || item->IsCompareOnly() || clone_text::IsNoDataMark(value)) {
                continue;
            }
            // A value not heard since it was forgotten (the clone's reboot)
            // is judged by what the module was last seen to hold: a setting
            // it held is no line the clone left out.
            const bool holds = item->HasValidValue()
                                   ? clone_engine::SameAsFile(*item, value, item->FormatValue())
                                   : LastSeenHolding(item);
            held = held && holds;
        }
        if (!held) {
            Log("Not cloned (cloning stopped): " + rest);
        }
    }
    name_map.clear();
}

bool CloneRun::LastSeenHolding(Datum* item) const {
    const auto known = std::find_if(loaded_.begin(), loaded_.end(),
                                    [item](const Loaded& entry) { return entry.item == item; });
    if (known != loaded_.end()) {
        return known->seen_held;
    }
    return unchanged_.count(item) != 0;
}

void CloneRun::EndOnLinkLoss(LinkLoss loss) {
    EndCut("the link to the module was lost: " + LinkLossCause(loss), "the link is back");
}

void CloneRun::EndWhileHeld(const std::string& why) {
    EndCut(why, "Quexarion sends again");
}

void CloneRun::EndCut(const std::string& why, const std::string& until) {
    if (phase_ == Phase::kIdle) {
        return;
    }
    Log("WARNING  Cloning stopped in stage " + std::to_string(stage_) + ": " + why +
        ". The clone is not complete, and it does not go on when " + until + ".");
    std::vector<std::string> held;
    for (const std::vector<Loaded>* list : {&loaded_, &armed_}) {
        for (const Loaded& known : *list) {
            if (known.seen_held) {
                held.push_back(known.item->GetTitle() + "=" + known.text);
            }
        }
    }
    if (held.empty()) {
        Log("The module was not seen to hold any setting of the file.");
    } else {
        Log("The module was seen to hold " + std::to_string(held.size()) +
            " setting(s) of the file:");
        for (const std::string& line : held) {
            Log("  " + line);
        }
    }
    if (context_.OtherFormat()) {
        Log("Settings the module held already when the clone began are not listed.");
    }
    NameUnusedLines();
    Enter(Phase::kIdle);
    loaded_.clear();
    armed_.clear();
    stamp_.clear();
    stuck_dialog_.reset();
    context_.CloseInput();
    Log("Cloning Not Complete\n\n");
}

void CloneRun::Abandon() {
    if (phase_ != Phase::kIdle) {
        Log("WARNING  Abandoning Cloning");
        // What the module was left without is said before its pending
        // writes are dropped.
        NameNotHeld();
        NameUnusedLines();
        Enter(Phase::kIdle);
        loaded_.clear();
        armed_.clear();
        context_.CloseInput();
    }
}

}  // namespace qx::toolkit
