#include "toolkit/clone/item_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/clock.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/link/target_record.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/values/definition_stream.h"
#include "toolkit/values/value_text.h"

namespace {

constexpr const char* kQcfFilter = "QCF Files (*.qcf)|*.qcf||";
constexpr int kWaitStepMs = 100;
constexpr int kWaitSteps = 200;
// The recent activity windows span about 4 to 4.5 s: a stage is only
// called stuck once all of them were counted after its writes began.
constexpr std::uint64_t kStuckAfterMs = 4500;
constexpr const char* kStaleLine =
    "No data is coming from the target: its values count as not available.";

void Log(std::string line) {
    Globals().Log(std::move(line));
}

std::time_t Now() {
    return static_cast<std::time_t>(Globals().clock->WallSeconds());
}

// Writes `content` to a file beside `path` and renames it over `path`, so
// the target is either the old file or the whole new one.
bool ReplaceFile(const std::string& path, const std::string& content) {
    const std::string temp = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << content;
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = errno;  // kept for the caller's message
        std::remove(temp.c_str());
        errno = why;
        return false;
    }
    return true;
}

// A file to write: a save dialog, which asks before an existing file is
// replaced.
qx::platform::FileRequest WriteFileRequest(const char* extension, const char* filter) {
    qx::platform::FileRequest request;
    request.mode = qx::platform::FileRequest::Mode::Save;
    request.defaultExtension = extension;
    request.filter = filter;
    request.mustExist = false;
    request.promptOverwrite = true;
    return request;
}

// An existing clone file to read, offering `initial`.
qx::platform::FileRequest ReadCloneFileRequest(const std::string& initial) {
    qx::platform::FileRequest request;
    request.defaultExtension = "qcf";
    request.initial = initial;
    request.filter = kQcfFilter;
    request.mustExist = true;
    return request;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    return ReplaceFile(path, content);
}

ItemList::ItemList(Form form, Windows windows)
    : form_(form), windows_(windows), reboot_device_(Globals().broadcast_record) {}

ItemList::~ItemList() {
    OnClosing();
}

void ItemList::SetProgram(const std::string& tag, const std::string& version) {
    program_tag_ = tag;
    program_version_ = version;
}

// ---------------------------------------------------------------- display

int ItemList::AddItem(Datum* item) {
    auto lock = LockModel();
    rows_.push_back(Row{std::string(), item});
    rows_.back().cached = item->FormatValue();
    return static_cast<int>(rows_.size()) - 1;
}

Datum* ItemList::RowItem(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].item : nullptr;
}

std::string ItemList::RowText(Datum* item) const {
    std::string description = item->GetDescription();
    std::string value = item->FormatValue();
    qx::values::PadText(description, 24, false);
    qx::values::PadText(value, 16, true);
    return "  " + description + value +
           std::string(static_cast<std::size_t>(std::max(trailing_blanks_, 0)), ' ');
}

RowView ItemList::ViewOf(int row) const {
    RowView view;
    Datum* item = RowItem(row);
    if (item == nullptr) {
        return view;
    }
    auto lock = LockModel();
    view.description = item->GetDescription();
    view.value = item->FormatValue();
    view.text = RowText(item);
    view.children = HasChildRows(item);
    view.pending = item->IsWritePending();
    view.writable = item->IsWritable();
    return view;
}

int ItemList::FindItem(const std::string& title) const {
    auto lock = LockModel();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].item->GetTitle() == title) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ItemList::ForgetRowText(int row) {
    if (row >= 0 && row < RowCount()) {
        rows_[static_cast<std::size_t>(row)].cached.clear();
    }
}

std::vector<int> ItemList::RefreshRows() {
    auto lock = LockModel();
    std::vector<int> changed;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        std::string text = rows_[i].item->FormatValue();
        if (text != rows_[i].cached) {
            rows_[i].cached = std::move(text);
            changed.push_back(static_cast<int>(i));
        }
    }
    return changed;
}

std::vector<Datum*> ItemList::ChildrenOf(Datum* item) const {
    if (!all_children_) {
        return item->GetSelectedChildren();
    }
    // A child linked for several values has a link for each.
    std::vector<Datum*> children;
    for (Datum* child : item->GetChildren()) {
        if (std::find(children.begin(), children.end(), child) == children.end()) {
            children.push_back(child);
        }
    }
    return children;
}

bool ItemList::HasChildRows(Datum* item) const {
    return all_children_ ? item->HasChildren() : item->HasSelectedChildren();
}

void ItemList::Collect(Datum* item) {
    // Every child is walked, so an item placed twice is met twice.
    const bool listed =
        all_children_ && std::find(pending_.begin(), pending_.end(), item) != pending_.end();
    if (item->IsWritePending() && !listed) {
        pending_.push_back(item);
    }
    if (HasChildRows(item)) {
        for (Datum* child : ChildrenOf(item)) {
            Collect(child);
        }
    }
}

std::vector<int> ItemList::RefreshAll() {
    if (comparing_) {
        // A window that keeps its events flowing during the compare's
        // waits may refresh meanwhile: rows only, no clone steps.
        return RefreshRows();
    }
    std::vector<int> changed;
    {
        auto lock = LockModel();
        changed = RefreshRows();
        pending_.clear();
        for (const Row& row : rows_) {
            Collect(row.item);
        }
        UpdateCloneProgress();
    }
    UpdateCloneLockedControls();
    if (form_ == Form::kReport) {
        ServeCompareRequest();
        ServeSaveRequest();
        if (pending_.empty() && current_stage_ < 0) {
            EnableBusy(save_request_ != 0 || compare_request_ != 0);
        }
    }
    return changed;
}

void ItemList::RequestNext() {
    auto lock = LockModel();
    if (pending_.empty()) {
        return;
    }
    if (round_robin_ >= pending_.size()) {
        round_robin_ = 0;
    }
    Datum* item = pending_[round_robin_];
    if (item->IsWritePending()) {
        item->Send();
    }
    ++round_robin_;
}

// ------------------------------------------------------- clicks and editing

ItemList::Zone ItemList::ZoneOfClick(int x, int left, int width) {
    if (width <= 0 || x < left) {
        return Zone::kNone;
    }
    const long p = static_cast<long>(x - left) * 40 / width;
    if (p == 0 || p == 1) {
        return Zone::kChildren;
    }
    if (p == 37 || p == 38) {
        return Zone::kEdit;
    }
    return Zone::kNone;
}

void ItemList::Click(int row, int x, int left, int width) {
    Datum* item = RowItem(row);
    if (item == nullptr) {
        return;
    }
    switch (ZoneOfClick(x, left, width)) {
        case Zone::kChildren:
            Log("");
            OpenChildList(row);
            break;
        case Zone::kEdit: {
            int writable;
            {
                auto lock = LockModel();
                writable = item->IsWritable();
            }
            if (writable != 0) {
                EditItem(row);
            }
            break;
        }
        case Zone::kNone:
            break;
    }
}

void ItemList::DoubleClick(int row, int x, int left, int width) {
    if (width <= 0 || x < left || static_cast<long>(x - left) * 40 / width <= 1) {
        return;
    }
    DoubleClickRow(row);
}

void ItemList::ClickColumn(int row, int column) {
    if (RowItem(row) == nullptr) {
        return;
    }
    if (column == 0) {
        Log("");
        OpenChildList(row);
    } else if (column == 3 || column == 4) {
        DoubleClickRow(row);
    }
}

void ItemList::DoubleClickRow(int row) {
    Datum* item = RowItem(row);
    if (item == nullptr) {
        return;
    }
    int writable;
    {
        auto lock = LockModel();
        writable = item->IsWritable();
    }
    if (writable != 0) {
        EditItem(row);
    }
}

void ItemList::EditItem(int row) {
    Datum* item = RowItem(row);
    if (item == nullptr) {
        return;
    }
    std::string caption;
    std::string current;
    std::vector<std::string> choices;
    {
        auto lock = LockModel();
        if (item->Trigger()) {
            return;
        }
        ChoiceMap map;
        if (item->GetValueMaker()->CopyChoices(map)) {
            for (const auto& [value, text] : map) {
                choices.push_back(text);
            }
        }
        caption = item->GetDescription();
        current = item->FormatValue();
    }
    if (windows_.edit == nullptr) {
        return;
    }
    // The dialog is modal: the model stays unlocked while it is open.
    const EditAnswer answer = windows_.edit->AskValue(caption, current, choices);
    {
        auto lock = LockModel();
        if (answer.button == EditAnswer::kAbandon) {
            item->ClearPending();
        } else if (answer.button == EditAnswer::kOk) {
            item->SetFromText(answer.text);
        }
    }
    ForgetRowText(row);
}

void ItemList::OpenChildList(int row) {
    Datum* item = RowItem(row);
    if (item == nullptr) {
        return;
    }
    bool has_children;
    {
        auto lock = LockModel();
        has_children = HasChildRows(item);
    }
    if (has_children && windows_.edit != nullptr) {
        windows_.edit->ShowChildList(item);
        ForgetRowText(row);
    }
}

// --------------------------------------------------------- clone helpers

void ItemList::AddNameAlias(const std::string& name_in_files, const std::string& title) {
    alias_map_.emplace(name_in_files, title);
}

std::string ItemList::Translate(const std::string& name) const {
    auto it = alias_map_.find(name);
    return it == alias_map_.end() ? name : it->second;
}

int ItemList::HighestStage() const {
    auto lock = LockModel();
    int highest = 0;
    for (const Row& row : rows_) {
        highest = std::max(highest, static_cast<int>(row.item->GetStage()));
    }
    return highest;
}

void ItemList::AddToNameMap(Datum* item, bool all_children) {
    if (item->IsEditable() || item->IsCompareOnly()) {
        name_map_.emplace(item->GetTitle(), item);
    }
    if (item->HasSelectedChildren()) {
        for (Datum* child : all_children ? item->GetChildren() : item->GetSelectedChildren()) {
            AddToNameMap(child, all_children);
        }
    }
}

void ItemList::BuildNameMap(bool all_children) {
    auto lock = LockModel();
    name_map_.clear();
    for (const Row& row : rows_) {
        AddToNameMap(row.item, all_children);
    }
}

bool ItemList::NoUpdates() const {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr || master->RecentUpdates() == 0;
}

bool ItemList::Changes() const {
    const QXMasterParser* master = Globals().master_parser;
    return master != nullptr && master->RecentSettingChanges() >= 1;
}

bool ItemList::HeardSinceStageStart() const {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr || master->heard() > heard_at_stage_;
}

bool ItemList::Settled() const {
    return !Changes() && !NoUpdates();
}

namespace {

QXMasterParser::Mark MarkNow() {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr ? QXMasterParser::Mark{} : master->Now();
}

// Values heard since `mark` and since the last invalidation, judged on
// activity windows that all began after both: what the module says now.
bool FreshSince(const QXMasterParser::Mark& mark) {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr ||
           (master->FreshSince(mark) && master->FreshSince(master->last_invalidation()));
}

}  // namespace

bool ItemList::NoDataSinceRequest() const {
    const QXMasterParser* master = Globals().master_parser;
    return master != nullptr && master->heard() <= compare_mark_.heard;
}

bool ItemList::NoData() const {
    return NoUpdates() || NoDataSinceRequest();
}

void ItemList::EnableBusy(bool enable) {
    if (busy_control_ >= 1 && windows_.host != nullptr) {
        windows_.host->EnableControl(busy_control_, enable);
    }
}

void ItemList::Reboot() const {
    if (reboot_device_ != nullptr && reboot_device_->address != 0xFF) {
        reboot_device_->SendTargetRequest();
    }
}

bool ItemList::OtherFormat() const {
    return other_format_ != nullptr && other_format_->Reads(input_path_);
}

bool ItemList::OpenInput() {
    CloseInput();
    if (!clone_text::IsCloneFilePath(input_path_) && !OtherFormat()) {
        Log("Error: " + clone_text::ShownPath(input_path_) + " is not a clone file (.qcf).");
        return false;
    }
    input_.open(input_path_, std::ios::binary);
    if (!input_.is_open()) {
        Log("Error: The clone file " + clone_text::ShownPath(input_path_) + " cannot be read.");
        return false;
    }
    return true;
}

void ItemList::CloseInput() {
    if (input_.is_open()) {
        input_.close();
    }
    input_.clear();
}

// ------------------------------------------------------------- writing

void ItemList::WriteCloneHeader(std::ostream& out) const {
    out << ":Program " << program_tag_ << "\r\n";
    out << ":Version " << clone_text::VersionUpToDash(program_version_) << "\r\n";
    out << qx::platform::FormatLocalTime(":Created %A, %B %d, %Y  at %H:%M:%S", Now()) << "\r\n";
}

void ItemList::RecordItem(Datum* item, std::ostream& out) {
    if (item->ParentsAllow() &&
        ((item->IsEditable() && item->IsCloned()) || item->IsCompareOnly())) {
        const std::string value = item->FormatValue();
        if (!item->HasValidValue()) {
            Log("Note: " + item->GetDescription() + " = " + value);
            ++unvalued_;
        }
        const std::string title = item->GetTitle();
        auto it = written_.find(title);
        if (title.find('=') != std::string::npos) {
            // A line ":SET title=value" ends the title at its first "=":
            // such a line would load into nothing.
            Log("Error: " + title + " was not saved: its title holds \"=\".");
        } else if (it == written_.end()) {
            out << (item->IsCompareOnly() ? ":COMPARE " : ":SET ") << title << '='
                << clone_text::SafeValue(value) << "\r\n";
            written_.emplace(title, value);
        } else if (it->second != value) {
            Log("WARNING  Conflict in values for " + title);
        }
    }
    if (item->HasChildren()) {
        for (Datum* child : item->GetChildren()) {
            RecordItem(child, out);
        }
    }
}

void ItemList::WriteCloneBody(std::ostream& out) {
    auto lock = LockModel();
    written_.clear();
    unvalued_ = 0;
    for (const Row& row : rows_) {
        RecordItem(row.item, out);
    }
    written_.clear();
}

void ItemList::LogSaved() {
    // A file holding "not available" for a setting cannot bring it back:
    // the save says so beside its usual line.
    if (unvalued_ > 0) {
        Log("WARNING  The clone file is incomplete: " + std::to_string(unvalued_) +
            " setting(s) had no value from the module.");
    }
    Log("CloneFile Saved");
}

void ItemList::WriteCloneSettings(std::ostream& out) {
    WriteCloneBody(out);
    LogSaved();
}

bool ItemList::WriteCloneFile(const std::string& path) {
    if (!clone_text::IsCloneFilePath(path)) {
        Log("Error: " + clone_text::ShownPath(path) +
            " is not a clone file (.qcf); nothing was saved.");
        return false;
    }
    std::ostringstream content;
    WriteCloneHeader(content);
    WriteCloneBody(content);
    if (!ReplaceFile(path, content.str())) {
        Log("Error: The clone file " + clone_text::ShownPath(path) + " cannot be written.");
        return false;
    }
    LogSaved();
    return true;
}

void ItemList::OnSaveRequested() {
    if (RefusedWhileComparing("Save Settings to Clone File") ||
        RefusedWhileCloning("Save Settings to Clone File")) {
        return;
    }
    Log("Save Requested");
    if (windows_.files == nullptr) {
        return;
    }
    qx::platform::FileRequest request = WriteFileRequest("qcf", kQcfFilter);
    request.initial = output_path_;
    const auto path = windows_.files->Choose(request);
    if (!path) {
        return;
    }
    // The chosen file stays as it is until the values have settled and the
    // whole new content is ready.
    output_path_ = *path;
    save_request_ = 2;
    save_wait_logged_ = false;
    save_mark_ = MarkNow();
    EnableBusy(true);  // Stop Cloning cancels it
}

void ItemList::LogSaveWait() {
    // Said once (and again after a clone empties the log), so the
    // technician knows the save waits and how to end it.
    if (!save_wait_logged_) {
        save_wait_logged_ = true;
        Log("Waiting for the module's values to settle before saving . . . (Stop Cloning "
            "cancels the save)");
    }
}

void ItemList::ServeSaveRequest() {
    if (save_request_ == 0) {
        return;
    }
    // Only values the module sent since the save was asked for and since
    // they were last invalidated are written, and never a clone's
    // half-loaded state: a silent, changing or cloning module holds it back.
    if (current_stage_ >= 0 || !Settled() || !FreshSince(save_mark_)) {
        LogSaveWait();
        return;
    }
    save_request_ = 0;
    WriteCloneFile(output_path_);
}

// ------------------------------------------------------------- loading

void ItemList::CheckCloneHeader(std::istream& in) const {
    const std::string program = ":Program " + program_tag_;
    const std::string version = ":Version " + clone_text::VersionUpToDash(program_version_);
    std::string line;
    bool named = false;
    while (clone_text::ReadLine(in, line)) {
        if (line.size() < 8) {
            continue;
        }
        if (line.compare(0, 8, ":Program") == 0) {
            named = true;
            if (line == program) {
                Log("The clone file was made by this program.");
            } else {
                Log("Error:  The clone file was not made by this program.");
                Log("");
                return;
            }
        } else if (line.compare(0, 8, ":Version") == 0) {
            if (line == version) {
                Log("The clone file was made by this version of the program.");
            } else {
                Log("WARNING: The clone file was made by a different version of this program.");
                Log("From File: " + line);
                Log("This Program: " + version);
                Log("There may be settings missed as a result.");
            }
        } else if (line.compare(0, 8, ":Created") == 0) {
            Log(line);
        }
    }
    // Another program's file (Quexkit2 writes none) must not pass as ours.
    if (!named) {
        Log("WARNING: The clone file does not name the program that made it.");
    }
    Log("");
}

void ItemList::StartClone(bool check_header) {
    if (RefusedWhileComparing("Load Settings From Clone File")) {
        return;
    }
    // A clone writes every setting: without a target it is refused whole,
    // before a file is asked for.
    if (windows_.files == nullptr || RefuseWithoutTarget(Globals(), "Loading a clone file was")) {
        return;
    }
    const auto path = windows_.files->Choose(ReadCloneFileRequest(input_path_));
    if (!path) {
        return;
    }
    input_path_ = *path;
    if (!OpenInput()) {
        // Nothing was loaded: no stamp, and the verdict says so.
        Log("Done: FAIL\n\n");
        return;
    }
    if (windows_.host != nullptr) {
        ItemListHost* host = windows_.host;
        Globals().Post([host] { host->ClearLog(); });
        // A save that still waits says so again in the emptied log.
        save_wait_logged_ = false;
    }
    {
        auto lock = LockModel();
        if (check_header) {
            CheckCloneHeader(input_);
        }
        LoadCloneStage(HighestStage());
        StampClone(input_path_);
    }
    UpdateCloneLockedControls();
    if (save_request_ != 0) {
        LogSaveWait();
    }
}

void ItemList::StampClone(const std::string& path) {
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
    if (clone_name_item_->IsSetting()) {
        clone_name_item_->SetFromText(name);
    }
    const std::string date = qx::platform::FormatLocalTime("%D", Now());
    const std::string time = qx::platform::FormatLocalTime("%H:%M", Now());
    Log("Clone File Saved on " + date + " " + time);
    if (clone_date_item_ != nullptr && clone_date_item_->IsSetting()) {
        clone_date_item_->SetFromText(date);
    }
    if (clone_time_item_ != nullptr && clone_time_item_->IsSetting()) {
        clone_time_item_->SetFromText(time);
    }
}

bool ItemList::LoadCloneStage(int stage) {
    EnableBusy(true);
    auto lock = LockModel();
    current_stage_ = stage;
    stage_started_ms_ = Globals().clock->MonotonicMs();
    if (const QXMasterParser* master = Globals().master_parser) {
        heard_at_stage_ = master->heard();
    }
    input_.clear();
    input_.seekg(0);
    if (!input_.is_open() || !input_.good()) {
        return false;
    }
    if (OtherFormat()) {
        other_format_->LoadStage(input_, stage);
        return true;
    }
    BuildNameMap(false);
    // Every stage reads the whole file: the lines it skips are said once,
    // at the first stage.
    const bool first_pass = stage == HighestStage();
    if (input_.is_open() && clone_text::IsCloneFilePath(input_path_)) {
        std::set<std::string> met;
        std::string line;
        while (clone_text::ReadLine(input_, line)) {
            if (clone_text::Keyword(line) != ":SET") {
                continue;
            }
            const std::string rest = clone_text::AfterKeyword(line, 4);
            const std::size_t eq = rest.find('=');
            if (eq == std::string::npos) {
                Log("Invalid Setting: " + rest);
                continue;
            }
            const std::string name = Translate(rest.substr(0, eq));
            const std::string value = clone_text::WithoutC2(rest.substr(eq + 1));
            auto [first, last] = name_map_.equal_range(name);
            const bool again = !met.insert(name).second;
            if (first_pass && first == last) {
                Log(std::string("Skipped Clone File Setting: ") + rest +
                    (again ? " (an earlier line set it)" : " (no setting has this title)"));
            } else if (first_pass && clone_text::IsNoDataMark(value)) {
                Log("Skipped Clone File Setting: " + rest + " (the file holds no value)");
            }
            while (first != last) {
                Datum* item = first->second;
                first = name_map_.erase(first);
                if (item->IsCompareOnly() || !item->IsSetting() || item->GetStage() != stage ||
                    clone_text::IsNoDataMark(value)) {
                    continue;
                }
                if (!item->IsValidText(value)) {
                    Log("Unrecognized Value in Setting: " + rest);
                }
                item->SetFromText(value);
            }
        }
    }
    name_map_.clear();
    return !input_.bad();
}

// ----------------------------------------------------------- progress

void ItemList::UpdateCloneProgress() {
    round_robin_ = 0;
    if (QXMasterParser* master = Globals().master_parser) {
        master->set_pending_writes(static_cast<std::int32_t>(pending_.size()));
    }
    const bool stuck_for_long = Globals().clock->MonotonicMs() - stage_started_ms_ >= kStuckAfterMs;
    if (pending_.empty()) {
        const bool cloning = current_stage_ >= 0 && current_stage_ <= HighestStage();
        if (cloning && !HeardSinceStageStart()) {
            // Nothing confirms a stage of a module that went silent: it
            // waits for the module, and is stuck once it has waited long.
            EnableBusy(true);
            if (stuck_for_long) {
                HandleCloneStuck();
            }
            return;
        }
        // Stop Cloning stays usable while a save or compare request waits.
        EnableBusy(save_request_ != 0 || compare_request_ != 0);
        stuck_dialog_.reset();
        if (cloning) {
            NextStage(false);
        } else {
            CloseInput();
        }
        return;
    }
    if (current_stage_ >= 0 && !Changes() && stuck_for_long) {
        HandleCloneStuck();
    }
}

void ItemList::NextStage(bool bypassed) {
    const int stage = current_stage_;
    if (stage >= 1) {
        Log("Stage " + std::to_string(stage) + (bypassed ? " Bypassed" : " Complete"));
        if (bypassed) {
            LogPendingDescriptions();
        }
        if ((reboot_behaviour_ & 1) != 0) {
            Reboot();
        }
        current_stage_ = stage - 1;
        if (!LoadCloneStage(stage - 1)) {
            FailClone("the clone file " + clone_text::ShownPath(input_path_) +
                      " could not be read for stage " + std::to_string(stage - 1) + ".");
        }
        return;
    }
    if (bypassed) {
        Log("Final Stage Bypassed");
        LogPendingDescriptions();
    } else {
        Log("\n");
    }
    current_stage_ = -1;
    if ((reboot_behaviour_ & 2) != 0) {
        Reboot();
    }
    if (!bypassed) {
        Log("Cloning Complete\n\n");
    }
    OnCompareRequested(false);
    CloseInput();
}

void ItemList::FailClone(const std::string& why) {
    Log("ERROR  Cloning stopped: " + why);
    current_stage_ = -1;
    CloseInput();
    for (const Row& row : rows_) {
        AbandonItem(row.item);
    }
    Log("Cloning Failed\n\n");
}

void ItemList::LogPendingDescriptions() {
    for (Datum* item : pending_) {
        Log("  " + item->GetDescription());
    }
}

void ItemList::FillStuckList() {
    if (stuck_dialog_->ItemCount() == static_cast<int>(pending_.size())) {
        return;
    }
    std::vector<std::string> descriptions;
    for (Datum* item : pending_) {
        descriptions.push_back(item->GetDescription());
    }
    stuck_dialog_->SetItems(descriptions);
}

void ItemList::HandleCloneStuck() {
    if (!stuck_dialog_) {
        if (windows_.host == nullptr) {
            return;
        }
        stuck_dialog_ = windows_.host->CreateStuckStageDialog();
        if (!stuck_dialog_) {
            return;
        }
        stuck_dialog_->SetText("Cloning is stuck");
        FillStuckList();
        // The log tells what the dialog shows, so it still reads true once
        // the dialog is gone. A stage with nothing left to confirm is stuck
        // only because the module has not been heard since it loaded.
        Log(NoUpdates() || pending_.empty()
                ? "WARNING  Cloning is stuck: no data is being received from the target "
                  "device."
                : "WARNING  Cloning is stuck: the module has not confirmed " +
                      std::to_string(pending_.size()) + " setting(s) of stage " +
                      std::to_string(current_stage_) + ".");
        return;
    }
    const StuckStageDialog::Buttons pressed = stuck_dialog_->TakeButtons();
    if (pressed.abort) {
        AbandonCloning();
    } else if (pressed.reboot) {
        Reboot();
    } else if (pressed.bypass) {
        for (const Row& row : rows_) {
            AbandonItem(row.item);
        }
        NextStage(true);
    } else {
        FillStuckList();
    }
}

void ItemList::AbandonItem(Datum* item) {
    if (item->ClearPending()) {
        Log("Abandoning setting of " + item->GetDescription());
    }
    if (item->HasChildren()) {
        for (Datum* child : item->GetChildren()) {
            AbandonItem(child);
        }
    }
}

void ItemList::AbandonCloning() {
    auto lock = LockModel();
    if (current_stage_ >= 0) {
        Log("WARNING  Abandoning Cloning");
        current_stage_ = -1;
        CloseInput();
    }
    if (comparing_) {
        cancel_compare_ = true;  // its wait ends at the next step
    }
    if (compare_request_ != 0) {
        compare_request_ = 0;
        Log("Compare cancelled.");
        if (!comparing_) {
            CloseInput();
        }
    }
    if (save_request_ != 0) {
        save_request_ = 0;
        Log("Save cancelled: " + clone_text::ShownPath(output_path_) + " was not saved.");
    }
    for (const Row& row : rows_) {
        AbandonItem(row.item);
    }
    if (QXMasterParser* master = Globals().master_parser) {
        master->set_pending_writes(0);
    }
    UpdateCloneLockedControls();
}

// ------------------------------------------------------------- compare

bool ItemList::RefusedWhileComparing(const char* action) {
    if (!comparing_) {
        return false;
    }
    Log(std::string(action) + " refused: a compare is running.");
    return true;
}

bool ItemList::RefusedWhileCloning(const char* action) {
    if (current_stage_ < 0) {
        return false;
    }
    Log(std::string(action) + " refused: a clone is loading (Stop Cloning ends it).");
    return true;
}

void ItemList::UpdateCloneLockedControls() {
    const bool locked = current_stage_ >= 0;
    if (windows_.host == nullptr || clone_locked_ == locked) {
        return;
    }
    clone_locked_ = locked;
    for (int id : clone_locked_controls_) {
        windows_.host->EnableControl(id, !locked && !comparing_);
    }
}

void ItemList::EnableCommands(bool enable) {
    if (windows_.host == nullptr) {
        return;
    }
    for (int id : command_controls_) {
        windows_.host->EnableControl(id, enable);
    }
}

bool ItemList::WaitCancelled() const {
    return cancel_compare_ || closing_ || Globals().stopping.load();
}

void ItemList::OnClosing() {
    if (closing_) {
        return;
    }
    closing_ = true;
    if (save_request_ != 0) {
        save_request_ = 0;
        std::error_code ignored;
        const bool exists = std::filesystem::exists(output_path_, ignored);
        const std::string why = " was not saved: the module's values never settled." +
                                std::string(exists ? " The file keeps its old content." : "");
        Log("WARNING  " + clone_text::ShownPath(output_path_) + why);
        // The window may be gone before the log shows it.
        std::fprintf(stderr, "WARNING  %s%s\n", output_path_.c_str(), why.c_str());
    }
}

void ItemList::OnCompareRequested(bool ask) {
    if (ask && RefusedWhileComparing("Compare Clone File")) {
        return;
    }
    // The compare would read (and close) the file the clone loads from.
    if (ask && RefusedWhileCloning("Compare Clone File")) {
        return;
    }
    Log("Compare Requested");
    compare_mark_ = MarkNow();
    if (!ask) {
        compare_request_ = 2;
        return;
    }
    if (windows_.files == nullptr) {
        return;
    }
    const auto path = windows_.files->Choose(ReadCloneFileRequest(input_path_));
    if (!path) {
        return;
    }
    input_path_ = *path;
    compare_request_ = 3;
    CloseInput();  // the chosen file is opened when the request is served
}

void ItemList::ServeCompareRequest() {
    if (compare_request_ == 0) {
        return;
    }
    if (!input_.is_open() && !OpenInput()) {
        // Said once; the request is dropped rather than retried for ever.
        compare_request_ = 0;
        Log("Done: FAIL\n\n");
        return;
    }
    // A silent module never settles: the compare then runs its own wait for
    // data and asks whether to go on.
    if (!(Settled() && FreshSince(compare_mark_)) && !NoUpdates()) {
        return;
    }
    const std::uint8_t request = compare_request_;
    compare_request_ = 0;
    if (request == 3 && !OtherFormat()) {
        input_.clear();
        input_.seekg(0);
        CheckCloneHeader(input_);
    }
    const bool other = OtherFormat();
    CompareCloneFile();
    auto lock = LockModel();
    // The other format's compare leaves the values shown, as it always has.
    if (QXMasterParser* master = Globals().master_parser; master != nullptr && !other) {
        master->InvalidateAll();
    }
}

bool ItemList::WaitWhile(bool (ItemList::*condition)() const) {
    for (int i = 0; i < kWaitSteps && (this->*condition)() && !WaitCancelled(); ++i) {
        if (windows_.host == nullptr) {
            break;
        }
        windows_.host->WaitMs(kWaitStepMs);
    }
    return (this->*condition)();
}

bool ItemList::AskToContinue(const std::string& text) {
    const bool ok =
        !WaitCancelled() && windows_.prompter != nullptr &&
        windows_.prompter->AskWithDefault(
            {"Warning", text, qx::platform::BoxButtons::OkCancel, qx::platform::BoxIcon::Warning},
            qx::platform::BoxAnswer::Cancel) == qx::platform::BoxAnswer::Ok;
    if (!ok) {
        return AbortCompare();
    }
    Log(". . . continuing anyway.");
    return true;
}

bool ItemList::AbortCompare() {
    Log(". . . cancelling compare.");
    Log("Aborting Compare\n\n");
    CloseInput();
    return false;
}

bool ItemList::CompareCloneFile() {
    // While it runs (its waits keep the window working) no clone, save or
    // other compare may start: their controls are off and their entry
    // points refuse.
    struct Guard {
        ItemList& list;
        explicit Guard(ItemList& l) : list(l) {
            list.comparing_ = true;
            list.cancel_compare_ = false;
            list.EnableCommands(false);
        }
        ~Guard() {
            list.comparing_ = false;
            list.cancel_compare_ = false;
            list.EnableCommands(true);
        }
    } guard(*this);

    // The waits hold no lock: frames keep arriving and counting meanwhile.
    if (NoData()) {
        Log("Waiting to receive data from target . . . ");
        if (WaitWhile(&ItemList::NoData)) {
            if (!AskToContinue("No data is being received from the target device.")) {
                return false;
            }
        } else {
            Log(". . . receiving data.");
        }
    }
    if (WaitCancelled()) {
        return AbortCompare();
    }
    if (Changes()) {
        Log("Waiting for all settings to load . . . ");
        if (WaitWhile(&ItemList::Changes)) {
            if (!AskToContinue("Settings have not all been received.")) {
                return false;
            }
        } else {
            Log(". . . settings loaded.");
        }
    }

    if (WaitCancelled()) {
        return AbortCompare();
    }
    auto lock = LockModel();
    std::string result = "PASS";
    // Going on without data: what the list holds is no longer what the
    // module says, so it is judged as not available.
    const bool stale = NoData();
    if (stale) {
        if (QXMasterParser* master = Globals().master_parser) {
            master->InvalidateAll();
        }
        Log(kStaleLine);
    }
    if (!input_.is_open()) {
        OpenInput();
    }
    if (input_.is_open() && OtherFormat()) {
        input_.clear();
        input_.seekg(0);
        other_format_->Compare(input_);
        CloseInput();
        return true;
    }
    BuildNameMap(false);
    input_.clear();
    input_.seekg(0);
    Log("Comparing...");
    int matched_lines = 0;
    if (input_.is_open() && clone_text::IsCloneFilePath(input_path_)) {
        std::set<std::string> met;
        std::string line;
        while (clone_text::ReadLine(input_, line)) {
            const std::string keyword = clone_text::Keyword(line);
            if (keyword != ":SET" && keyword != ":COMPARE") {
                continue;
            }
            const std::string r = clone_text::AfterKeyword(line, keyword.size());
            const std::size_t eq = r.find('=');
            if (eq == std::string::npos) {
                Log("Invalid Setting: " + r);
                continue;
            }
            const std::string name = Translate(r.substr(0, eq));
            const std::string value = clone_text::WithoutC2(r.substr(eq + 1));
            if (!met.insert(name).second) {
                Log("Duplicated Clone File Setting: " + r);
                continue;
            }
            auto [first, last] = name_map_.equal_range(name);
            if (first == last) {
                if (!clone_text::IsNoDataMark(value)) {
                    Log("Invalid Clone File Setting: " + r);
                }
                continue;
            }
            ++matched_lines;
            // Items that share a title are judged alike but said once: the
            // first that differs gives the line.
            bool said = false;
            while (first != last) {
                Datum* item = first->second;
                first = name_map_.erase(first);
                const std::string device = item->FormatValue();
                if (clone_text::IsNoDataMarkIgnoringCase(value)) {
                    continue;
                }
                const std::optional<bool> same_number =
                    numbers_by_value_ ? item->SameNumber(value) : std::nullopt;
                if (same_number ? *same_number : clone_text::EqualIgnoringCase(value, device)) {
                    continue;
                }
                if (item->IsValidText(value)) {
                    if (result == "PASS") {
                        Log("Mismatch Format: Setting=Clone File Value  [Device Value]");
                    }
                    if (!said) {
                        Log("!!! Mismatch " + r + " [" + device + "]");
                    }
                    result = "FAIL";
                } else if (!said) {
                    Log("Unrecognized Value in Setting: " + r + " [" + device + "]");
                }
                said = true;
            }
        }
    }
    for (auto it = name_map_.begin(); it != name_map_.end();
         it = name_map_.upper_bound(it->first)) {
        Log(it->first + " Not Found in Clone File");
    }
    name_map_.clear();
    if (stale) {
        result = "FAIL";
    }
    if (matched_lines == 0) {
        // A wrong file, or one of another program, proves nothing.
        Log("No setting of the clone file matches an item of this list.");
        result = "FAIL";
    }
    Log("Done: " + result + "\n\n");
    CloseInput();
    return true;
}

// --------------------------------------------- definition dump, summary

void ItemList::WriteTdefFile(std::ostream& out) {
    auto lock = LockModel();
    const int highest = HighestStage();
    BuildNameMap(false);
    std::map<std::string, Datum*> dump;
    std::int32_t counter = 0;
    for (const auto& [title, item] : name_map_) {
        *item->parameter_cell() = counter++;
        dump[title] = item;
    }
    DefinitionStream lines(out);
    lines.Line("Tool", program_tag_);
    lines.Line("Stages", std::to_string(highest));
    lines.Line("Settings", std::to_string(dump.size()));
    lines.Line("Version", clone_text::VersionUpToDash(program_version_));
    lines.Line("RebootEachStage", (reboot_behaviour_ & 1) != 0 ? "1" : "0");
    lines.Line("RebootWhenDone", (reboot_behaviour_ & 2) != 0 ? "1" : "0");
    for (DatumSender* sender : Globals().timed_senders) {
        sender->WriteDefinition(lines);
    }
    lines.Line("");
    for (const auto& [title, item] : dump) {
        item->WriteDefinition(lines);
    }
    name_map_.clear();
}

void ItemList::WriteStageSummary(std::ostream& out) {
    auto lock = LockModel();
    const int highest = HighestStage();
    out << "Reboot behavior: " << static_cast<int>(reboot_behaviour_) << "\r\n";
    out << "Total Stages: " << highest << "\r\n";
    BuildNameMap(true);
    std::map<std::string, Datum*> unique;
    for (const auto& [title, item] : name_map_) {
        unique[title] = item;
    }
    for (int stage = highest; stage >= 0; --stage) {
        out << "----------\r\n";
        out << "Stage " << stage << "\r\n";
        for (const auto& [title, item] : unique) {
            if (item->GetStage() != stage) {
                continue;
            }
            out << (stage == 0 && item->HasChildren() ? " * " : "") << title << "\r\n";
        }
    }
    name_map_.clear();
}

void ItemList::SaveDefinitionFile(const char* extension, const char* filter,
                                  void (ItemList::*writer)(std::ostream&), const char* done) {
    if (windows_.files == nullptr) {
        return;
    }
    const auto path = windows_.files->Choose(WriteFileRequest(extension, filter));
    if (!path) {
        return;
    }
    std::ostringstream content;
    (this->*writer)(content);
    if (!ReplaceFile(*path, content.str())) {
        Log("Error: The file " + clone_text::ShownPath(*path) + " cannot be written.");
        return;
    }
    Log(done);
}

void ItemList::SaveTdefFile() {
    SaveDefinitionFile("tdef", "TDEF Files (*.tdef)|*.tdef||", &ItemList::WriteTdefFile,
                       "Saved TDEF File");
}

void ItemList::SaveStageSummaryFile() {
    SaveDefinitionFile("txt", "text Files (*.txt)|*.txt||", &ItemList::WriteStageSummary,
                       "Saved Stage Summary");
}
