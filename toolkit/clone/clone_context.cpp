/*
 * Shared clone helpers and the CloneContext methods behind them. Log cuts long lines; the activity
 * checks read the master parser, treating a missing parser as silence; the value checks decide
 * when a file's value equals an item's. CloneContext checks a file's header, keeps the alias and
 * name maps that turn a file's names into items, drops pending writes, and reads the input file
 * whole. The name maps are filled under the model lock and must be built before lines are matched
 * or Titles is asked.
 */
#include "toolkit/clone/clone_context.h"

#include <algorithm>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "toolkit/clone/clone_lines.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

namespace clone_engine {

// The length is taken before the resize so the note gives the real size: a 1500-character line
// keeps its first 1000 characters and ends with "the line holds 1500 characters".
void Log(std::string line) {
    if (line.size() > kLoggedLineMax) {
        const std::size_t length = line.size();
        line.resize(kLoggedLineMax);
        line += " ... (cut: the line holds " + std::to_string(length) + " characters)";
    }
    Globals().Log(std::move(line));
}

std::time_t Now() {
    return static_cast<std::time_t>(Globals().clock->WallSeconds());
}

qx::platform::FileRequest WriteFileRequest(const char* extension, const char* filter) {
    qx::platform::FileRequest request;
    request.mode = qx::platform::FileRequest::Mode::Save;
    request.defaultExtension = extension;
    request.filter = filter;
    request.mustExist = false;
    request.promptOverwrite = true;
    return request;
}

qx::platform::FileRequest ReadCloneFileRequest(const std::string& initial) {
    qx::platform::FileRequest request;
    request.defaultExtension = "qcf";
    request.initial = initial;
    request.filter = kQcfFilter;
    request.mustExist = true;
    return request;
}

// With no master parser this answers true, so Settled can never hold without one.
bool NoUpdates() {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr || master->RecentUpdates() == 0;
}

// With no parser nothing counts as changing; one recent setting change is enough to answer true.
bool Changes() {
    const QXMasterParser* master = Globals().master_parser;
    return master != nullptr && master->RecentSettingChanges() >= 1;
}

// Both halves must hold: something was heard and nothing is changing. Silence alone is not
// settled.
bool Settled() {
    return !Changes() && !NoUpdates();
}

bool SameAsFile(const Datum& item, const std::string& value, const std::string& shown) {
    // A text goes back into the module byte for byte, so only the same
    // bytes are the same text.
    if (item.GetValueMaker()->IsText()) {
        return value == shown;
    }
    // List entries and numbers first match as text in any letter case; only then is the number
    // compared.
    if (clone_text::EqualIgnoringCase(value, shown)) {
        return true;
    }
    // An empty optional, meaning the value is no number of this item, counts as a difference.
    const std::optional<bool> same_number = item.SameNumber(value);
    return same_number.value_or(false);
}

// A value is trimmed only when it is not a text, not empty, ends in a blank, and is not itself a
// valid entry. For example "High  " becomes "High" unless "High  " is one of the item's entries.
std::string FileValue(const Datum& item, const std::string& value) {
    // A list entry that itself ends in a blank is taken as it stands.
    if (item.GetValueMaker()->IsText() || value.empty() || value.back() != ' ' ||
        item.IsValidText(value)) {
        return value;
    }
    // A value of blanks only gives npos here; npos + 1 wraps to 0, so the result is an empty
    // string.
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

bool SameFileValues(const Datum& item, const std::string& a, const std::string& b) {
    const std::string first = FileValue(item, a);
    const std::string second = FileValue(item, b);
    if (first == second) {
        return true;
    }
    if (item.GetValueMaker()->IsText()) {
        return false;
    }
    // Two differently written numbers match when they parse to the same raw bytes. An empty parse
    // never matches, so two unreadable values that differ as text stay different.
    const std::vector<std::uint8_t> raw = item.ParsedValue(first);
    return !raw.empty() && raw == item.ParsedValue(second);
}

// With no parser a default mark is given, which FreshSince never consults.
QXMasterParser::Mark MarkNow() {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr ? QXMasterParser::Mark{} : master->Now();
}

// With no parser every value counts as fresh. Otherwise the values must be fresh since both the
// caller's mark and the last invalidation, whichever is later.
bool FreshSince(const QXMasterParser::Mark& mark) {
    const QXMasterParser* master = Globals().master_parser;
    return master == nullptr ||
           (master->FreshSince(mark) && master->FreshSince(master->last_invalidation()));
}

}  // namespace clone_engine

using clone_engine::Log;

void CloneContext::SetProgram(const std::string& tag, const std::string& version) {
    program_tag_ = tag;
    program_version_ = version;
}

void CloneContext::CheckCloneHeader(const qx::platform::TextFile& in) const {
    // Only the part of the version before a dash is compared, through VersionUpToDash.
    const std::string program = ":Program " + program_tag_;
    const std::string version = ":Version " + clone_text::VersionUpToDash(program_version_);
    // A file without a header (Quexkit2 writes none) claims no program:
    // there is nothing to doubt.
    for (const qx::platform::TextLine& text_line : in.lines) {
        // Blanks an editor left at the end of a header line change nothing.
        const std::string line = text_line.text.substr(0, text_line.text.find_last_not_of(' ') + 1);
        // Lines shorter than the 8-character keywords are skipped. A line of blanks trims to
        // nothing here, because npos + 1 is 0.
        if (line.size() < 8) {
            continue;
        }
        if (line.compare(0, 8, ":Program") == 0) {
            if (line == program) {
                Log("The clone file was made by this program.");
            } else {
                // A foreign program ends the scan: later :Version and :Created lines go
                // unreported, though the closing blank log line is still written.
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
    Log("");
}

void CloneContext::EnableBusy(bool enable) const {
    // An id below 1, such as the default -1, means no busy control is set.
    if (busy_control_ >= 1 && host_ != nullptr) {
        host_->EnableControl(busy_control_, enable);
    }
}

// ------------------------------------------------------------ name map

void CloneContext::AddNameAlias(const std::string& name_in_files, const std::string& title) {
    // A map's emplace keeps the first alias given for a name; a later one for the same name is
    // ignored.
    alias_map_.emplace(name_in_files, title);
}

std::string CloneContext::Translate(const std::string& name) const {
    auto it = alias_map_.find(name);
    return it == alias_map_.end() ? name : it->second;
}

// Only the first "=" splits the line, so "Mode=a=b" gives the value "a=b". On failure the setting
// is left untouched.
bool CloneContext::ReadSetting(const std::string& rest, Setting& setting, bool say) const {
    const std::size_t eq = rest.find('=');
    if (eq == std::string::npos) {
        if (say) {
            Log("Invalid Setting: " + rest);
        }
        return false;
    }
    setting.name = Translate(rest.substr(0, eq));
    setting.value = rest.substr(eq + 1);
    return true;
}

void CloneContext::AddToNameMap(Datum* item, bool all_children) {
    if (item->IsEditable() || item->IsCompareOnly()) {
        // The map is a multimap, so several items with one title are all kept.
        name_map_.emplace(item->GetTitle(), item);
    }
    // Children are walked only when some are selected, even when all_children asks for every
    // child.
    if (item->HasSelectedChildren()) {
        for (Datum* child : all_children ? item->GetChildren() : item->GetSelectedChildren()) {
            AddToNameMap(child, all_children);
        }
    }
}

void CloneContext::BuildFullNameMap() {
    auto lock = LockModel();
    name_map_.clear();
    following_.clear();
    std::vector<Datum*> walk;
    std::set<Datum*> seen;
    // The walk uses an explicit stack with a seen set, so a child reached through several parents
    // is mapped once.
    for (int row = 0; row < list_.RowCount(); ++row) {
        walk.push_back(list_.RowItem(row));
    }
    while (!walk.empty()) {
        Datum* item = walk.back();
        walk.pop_back();
        if (!seen.insert(item).second) {
            continue;  // a child linked for several values
        }
        if (item->IsEditable() || item->IsCompareOnly()) {
            const std::string title = item->GetTitle();
            name_map_.emplace(title, item);
            if (item->TitleFollowsValue()) {
                // The instance is stripped from the title, so any instance of a value-following
                // title matches later.
                following_.insert(clone_text::WithoutInstance(title));
            }
        }
        for (Datum* child : item->GetChildren()) {
            walk.push_back(child);
        }
    }
}

bool CloneContext::FollowingTitle(const std::string& name) const {
    const std::string stem = clone_text::WithoutInstance(name);
    // An empty stem never matches, even if an empty stem was stored.
    return !stem.empty() && following_.count(stem) != 0;
}

void CloneContext::BuildNameMap(bool all_children) {
    auto lock = LockModel();
    name_map_.clear();
    for (int row = 0; row < list_.RowCount(); ++row) {
        AddToNameMap(list_.RowItem(row), all_children);
    }
}

namespace {

void AbandonItem(Datum* item) {
    // Each pending write is dropped and logged before the item's children are visited.
    if (item->ClearPending()) {
        Log("Abandoning setting of " + item->GetDescription());
    }
    if (item->HasChildren()) {
        for (Datum* child : item->GetChildren()) {
            AbandonItem(child);
        }
    }
}

}  // namespace

void CloneContext::AbandonWrites() const {
    for (int row = 0; row < list_.RowCount(); ++row) {
        AbandonItem(list_.RowItem(row));
    }
}

// ---------------------------------------------------------- input file

bool CloneContext::OtherFormat() const {
    return other_format_ != nullptr && other_format_->Reads(input_path_);
}

bool CloneContext::OpenInput() {
    // The old input is closed first, so a failed open leaves no stale lines behind.
    CloseInput();
    if (!clone_text::IsCloneFilePath(input_path_) && !OtherFormat()) {
        Log("Error: " + clone_text::ShownPath(input_path_) + " is not a clone file (.qcf).");
        return false;
    }
    // Read whole, through the one clone-file reader: a file from any editor
    // gives the same lines, and one that is no text gives none. The first
    // line this program's save writes marks its own Windows-1252 file.
    const std::string own_header =
        program_tag_.empty() ? std::string() : ":Program " + program_tag_ + "\r\n";
    // With no program tag, an empty header line is passed and no file is recognised as this
    // program's own.
    input_ = ReadCloneFile(input_path_, clone_engine::kMaxCloneFileBytes, own_header);
    if (!input_.read()) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(input_path_, error);
        // The size is quoted only when the reader reported the file as too large and the size
        // could be read; any other failure uses the reader's own refusal line.
        if (input_.too_large && !error) {
            Log("Error: The clone file " + clone_text::ShownPath(input_path_) + " is too large (" +
                std::to_string(size) + " bytes; a clone file holds at most " +
                std::to_string(clone_engine::kMaxCloneFileBytes) + " bytes). Nothing was read.");
        } else {
            Log("Error: " +
                input_.RefusalLine("The clone file " + clone_text::ShownPath(input_path_)) +
                " Nothing was read.");
        }
        input_ = {};
        return false;
    }
    input_open_ = true;
    // The encoding marker may be on any line. own_file_ is what makes CutLine treat an unended
    // last line as a cut value.
    own_file_ = std::any_of(input_.lines.begin(), input_.lines.end(),
                            [](const qx::platform::TextLine& line) {
                                return line.text == clone_engine::kEncodingLine;
                            });
    return true;
}

void CloneContext::CloseInput() {
    input_ = {};
    input_open_ = false;
    own_file_ = false;
}

std::vector<std::string> CloneContext::Titles() const {
    std::vector<std::string> titles;
    // upper_bound skips the remaining entries of each key, so each title appears once, in sorted
    // order.
    for (auto it = name_map_.begin(); it != name_map_.end();
         it = name_map_.upper_bound(it->first)) {
        titles.push_back(it->first);
    }
    return titles;
}

}  // namespace qx::toolkit
