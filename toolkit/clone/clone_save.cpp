#include "toolkit/clone/clone_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/replace_file.h"
#include "rvc/text_helpers.h"
#include "toolkit/clone/clone_compare.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_run.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"

namespace qx::toolkit {

using clone_engine::Log;

void CloneSave::WriteHeader(std::ostream& out) const {
    out << ":Program " << context_.program_tag() << "\r\n";
    out << ":Version " << clone_text::VersionUpToDash(context_.program_version()) << "\r\n";
    out << qx::platform::FormatLocalTime(":Created %A, %B %d, %Y  at %H:%M:%S", clone_engine::Now())
        << "\r\n";
}

bool CloneSave::Saved(Datum* item) {
    return item->ParentsAllow() &&
           ((item->IsEditable() && item->IsCloned()) || item->IsCompareOnly());
}

bool CloneSave::AllValued(Datum* item, std::set<std::uint32_t>& lacking) const {
    bool valued = true;
    if (Saved(item) && !item->HasValidValue()) {
        valued = false;
        if (item->specifier() != nullptr) {
            lacking.insert(item->specifier()->GetDGN());
        }
    }
    for (Datum* child : item->HasChildren() ? item->GetChildren() : std::vector<Datum*>{}) {
        valued = AllValued(child, lacking) && valued;
    }
    return valued;
}

void CloneSave::RecordItem(Datum* item, std::ostream& out) {
    if (Saved(item)) {
        const std::string value = item->FormatValue();
        // An item placed twice (a child linked for several values) is met
        // twice, yet it is one setting without a value.
        if (!item->HasValidValue() && unvalued_items_.insert(item).second) {
            Log("Note: " + item->GetDescription() + " = " + value);
            unvalued_.push_back(item->GetDescription());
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

void CloneSave::WriteBody(std::ostream& out) {
    auto lock = LockModel();
    written_.clear();
    unvalued_.clear();
    unvalued_items_.clear();
    const ItemList& list = context_.list();
    for (int row = 0; row < list.RowCount(); ++row) {
        RecordItem(list.RowItem(row), out);
    }
    written_.clear();
}

void CloneSave::LogSaved(const std::string& path) {
    // A file holding "not available" for a setting cannot bring it back:
    // the save says so beside its usual line.
    if (!unvalued_.empty()) {
        Log("WARNING  The clone file is incomplete: " + std::to_string(unvalued_.size()) +
            " setting(s) had no value from the module.");
    }
    Log("CloneFile Saved: " + clone_text::ShownPath(path));
}

qx::platform::FileWrite CloneSave::WriteFile(const std::string& path, bool header) {
    if (!clone_text::IsCloneFilePath(path)) {
        Log("Error: " + clone_text::ShownPath(path) +
            " is not a clone file (.qcf); nothing was saved.");
        return qx::platform::FileWrite{EINVAL};
    }
    std::ostringstream content;
    if (header) {
        WriteHeader(content);
    }
    content << rvc::kEncodingLineWritten;
    WriteBody(content);
    const qx::platform::FileWrite written = qx::platform::ReplaceFile(path, content.str());
    if (!written) {
        // Said only now: until the file is in place nothing was saved.
        Log("Error: The clone file " + clone_text::ShownPath(path) +
            " was not saved: " + written.Reason() + ".");
        return written;
    }
    LogSaved(path);
    return written;
}

void CloneSave::OnSaveRequested() {
    if (compare_.RefusedWhileComparing("Save Settings to Clone File") ||
        run_.RefusedWhileCloning("Save Settings to Clone File")) {
        return;
    }
    Log("Save Requested");
    if (context_.files() == nullptr) {
        return;
    }
    qx::platform::FileRequest request =
        clone_engine::WriteFileRequest("qcf", clone_engine::kQcfFilter);
    request.initial = output_path_;
    const auto path = context_.files()->Choose(request);
    if (!path) {
        return;
    }
    // The chosen file stays as it is until the values have settled and the
    // whole new content is ready.
    output_path_ = *path;
    request_ = 2;
    wait_logged_ = false;
    mark_ = clone_engine::MarkNow();
    own_.reset();
    settle_wait_ = BoundedWait(kSettleBoundMs);
    ask_again_.Reset();
    context_.EnableBusy(true);  // Stop Cloning cancels it
}

void CloneSave::LogWait() {
    // Said once (and again after a clone empties the log), so the
    // technician knows the save waits and how to end it.
    if (!wait_logged_) {
        wait_logged_ = true;
        if (context_.host() != nullptr) {
            context_.host()->ShowLog();
        }
        Log("Waiting for the module's values to settle before saving . . . (Stop Cloning "
            "cancels the save)");
    }
}

void CloneSave::RequestOwnSave(const std::string& path, OwnWrite own, std::uint64_t bound_ms) {
    if (compare_.RefusedWhileComparing("Save Settings to Clone File") ||
        run_.RefusedWhileCloning("Save Settings to Clone File")) {
        return;
    }
    Log("Save Requested");
    output_path_ = path;
    request_ = 2;
    wait_logged_ = false;
    mark_ = clone_engine::MarkNow();
    own_ = std::move(own);
    settle_wait_ = BoundedWait(bound_ms);
    ask_again_.Reset();
    context_.EnableBusy(true);  // Stop Cloning cancels it
}

void CloneSave::Serve(std::uint64_t now) {
    if (request_ == 0) {
        return;
    }
    // Never a clone's half-loaded state: the wait's bound counts once the
    // clone has ended (its own bounds end it).
    if (run_.current_stage() >= 0) {
        settle_wait_.Reset();
        LogWait();
        return;
    }
    // Only values the module sent since the save was asked for and since
    // they were last invalidated are written: a silent or changing module
    // holds it back. A program's own file also waits for every value.
    bool ready = clone_engine::Settled() && clone_engine::FreshSince(mark_);
    bool valued = true;
    bool heard = true;
    std::set<std::uint32_t> lacking;  // the DGNs of the values not yet come
    {
        auto lock = LockModel();
        const ItemList& list = context_.list();
        // A value lost on the way is waited for, within the bound, rather
        // than written as "N/D" for a setting the module has.
        for (int row = 0; row < list.RowCount(); ++row) {
            valued = AllValued(list.RowItem(row), lacking) && valued;
        }
        if (const QXMasterParser* master = Globals().master_parser) {
            heard = master->heard() > mark_.heard;
        }
    }
    ready = ready && valued;
    if (!ready && settle_wait_.Waiting(now)) {
        if (!valued) {
            AskAgain(now, lacking);
        }
        LogWait();
        return;
    }
    request_ = 0;
    settle_wait_.Reset();
    ask_again_.Reset();
    std::optional<OwnWrite> own = std::move(own_);
    own_.reset();
    if (!ready && heard) {
        // The bound ran out: said, so a file of unsettled values is no surprise.
        Log("WARNING  " + clone_text::ShownPath(output_path_) + " is saved after waiting " +
            std::to_string(settle_wait_.bound_s()) +
            " s for every setting's value to come and settle: it holds what the module has "
            "sent.");
    }
    if (own) {
        if (heard) {
            own->write(output_path_);
        } else {
            own->nothing_heard(output_path_);
        }
    } else if (heard) {
        WriteFile(output_path_);
    } else {
        Log("WARNING  " + clone_text::ShownPath(output_path_) +
            " was not saved: nothing came from the module.");
    }
}

void CloneSave::AskAgain(std::uint64_t now, const std::set<std::uint32_t>& lacking) {
    // Once the module's slowest scheduled requests have had their turn,
    // those that ask for a value still lacking go out again, a few at each
    // step, until every value has come. The schedule holds commands too
    // (to every node, or to the target on a DGN nothing answers on): they
    // keep their own period.
    if (!ask_again_.running()) {
        ask_again_.Start(now);
    }
    const ToolGlobals& g = Globals();
    MessageSender* scheduler = g.message_sender;
    if (!ask_again_.RanOut(now) || scheduler == nullptr) {
        return;
    }
    auto lock = LockModel();
    const std::uint8_t target =
        g.target_record != nullptr ? g.target_record->address : g.target_address;
    std::vector<Datum*> asks;
    for (Datum* sender : scheduler->Scheduled()) {
        const Setter* setter = sender->setter();
        const PacketPlan* plan = setter != nullptr ? setter->GetPlan() : nullptr;
        if (plan != nullptr && std::any_of(lacking.begin(), lacking.end(), [&](std::uint32_t dgn) {
                return AsksFor(*plan, target, dgn);
            })) {
            asks.push_back(sender);
        }
    }
    for (std::size_t sent = 0; sent < kAskAgainPerStep && sent < asks.size(); ++sent) {
        ask_cursor_ %= asks.size();
        asks[ask_cursor_++]->Send();
    }
}

void CloneSave::Cancel() {
    if (request_ != 0) {
        request_ = 0;
        own_.reset();
        Log("Save cancelled: " + clone_text::ShownPath(output_path_) + " was not saved.");
    }
}

void CloneSave::OnClosing() {
    if (request_ != 0) {
        request_ = 0;
        own_.reset();
        std::error_code ignored;
        const bool exists = std::filesystem::exists(output_path_, ignored);
        const std::string why = " was not saved: the module's values never settled." +
                                std::string(exists ? " The file keeps its old content." : "");
        Log("WARNING  " + clone_text::ShownPath(output_path_) + why);
        // The window may be gone before the log shows it.
        std::fprintf(stderr, "WARNING  %s%s\n", output_path_.c_str(), why.c_str());
    }
}

}  // namespace qx::toolkit
