#include "toolkit/clone/item_list.h"

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/link/module_session.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/setter.h"
#include "toolkit/values/value_text.h"

using namespace qx::values;

namespace qx::toolkit {

using clone_engine::Log;

ItemList::ItemList(Form form, Windows windows) : form_(form), windows_(windows) {}

ItemList::~ItemList() {
    OnClosing();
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
    if (item->IsWritePending()) {
        pending_.push_back(item);
    }
    if (HasChildRows(item)) {
        for (Datum* child : ChildrenOf(item)) {
            Collect(child);
        }
    }
}

void ItemList::WalkAllChildren(Datum* item, std::uint64_t walk) {
    // An item placed several times is met once, where the walk first meets
    // it, and what lies below it was met then too.
    if (!item->MarkWalked(walk)) {
        return;
    }
    walk_order_.push_back(item);
    for (const auto& link : item->child_links()) {
        WalkAllChildren(link->child, walk);
    }
}

void ItemList::CollectPending() {
    pending_.clear();
    if (!all_children_) {
        for (const Row& row : rows_) {
            Collect(row.item);
        }
        return;
    }
    // Every child whatever its parent's value, each once: the items met
    // change only with the rows and the links, which are only ever added,
    // so the walk over them (thousands of links, twice a second) is made
    // again only when either count has moved.
    if (walk_rows_ != rows_.size() || walk_links_ != Datum::LinksMade()) {
        walk_rows_ = rows_.size();
        walk_links_ = Datum::LinksMade();
        walk_order_.clear();
        // Each walk has its own number, apart from every other list's.
        static std::uint64_t walks = 0;
        const std::uint64_t walk = ++walks;
        for (const Row& row : rows_) {
            WalkAllChildren(row.item, walk);
        }
    }
    for (Datum* item : walk_order_) {
        if (item->IsWritePending()) {
            pending_.push_back(item);
        }
    }
}

std::vector<int> ItemList::RefreshAll() {
    return RefreshAll(Globals().clock->MonotonicMs());
}

void ItemList::ServeRequests() {
    ServeRequests(Globals().clock->MonotonicMs());
}

std::vector<int> ItemList::RefreshAll(std::uint64_t now) {
    std::vector<int> changed;
    {
        auto lock = LockModel();
        changed = RefreshRows();
        CollectPending();
        round_robin_ = 0;
        std::erase_if(waiting_named_, [this](const Datum* item) {
            return std::find(pending_.begin(), pending_.end(), item) == pending_.end();
        });
        // Writes the module has taken (or that were dropped) start afresh;
        // one named as not taken that the module takes after all says so.
        resends_.ForgetIf([this](const void* key, const std::string& asked, bool named) {
            const auto found = std::find(pending_.begin(), pending_.end(), key);
            if (found != pending_.end()) {
                return false;
            }
            // The keys are the list's own items.
            Datum* item = static_cast<Datum*>(const_cast<void*>(key));
            const bool taken = item->FormatValue() == asked;
            if (named && taken) {
                Log("The module has taken " + item->GetDescription() + " = " + asked + ".");
            }
            refusals_.Answered(item, taken);
            return true;
        });
        run_.UpdateProgress(now);
    }
    run_.UpdateLockedControls();
    if (form_ == Form::kReport) {
        ServeRequests(now);
        if (pending_.empty() && run_.current_stage() < 0) {
            clone_.EnableBusy(save_.request() != 0 || compare_.request() != 0 ||
                              compare_.comparing());
        }
    }
    return changed;
}

bool ItemList::DueToSend(Datum* item, std::uint64_t now, std::vector<std::string>& named) {
    const ResendRule& rule = run_.current_stage() >= 0 ? kItemListCloneResend : kItemListResend;
    const std::string asked = item->FormatPendingValue();
    const PacedResend::Due due = resends_.Next(item, asked, now, rule);
    if (due.name) {
        named.push_back(NotTakenWarning(item->GetDescription(), asked, due.sends,
                                        item->FormatValue(), rule.then));
    }
    if (due.drop) {
        item->ClearPending();
    }
    return due.send;
}

void ItemList::EndWrites(
    const std::function<std::string(const std::string&, const std::string&)>& line,
    std::vector<std::string>& named) {
    // Every write under way, in row order, children after their parent.
    std::set<Datum*> seen;
    const auto end = [&](const auto& self, Datum* item) -> void {
        if (!seen.insert(item).second) {
            return;
        }
        if (item->IsWritePending()) {
            const std::string asked = item->FormatPendingValue();
            if (item->ClearPending()) {
                named.push_back(line(item->GetDescription(), asked));
            }
        }
        if (item->HasChildren()) {
            for (Datum* child : item->GetChildren()) {
                self(self, child);
            }
        }
    };
    for (const Row& row : rows_) {
        end(end, row.item);
    }
    pending_.clear();
    round_robin_ = 0;
    waiting_named_.clear();
    resends_.Clear();
    refusals_.Clear();
    if (QXMasterParser* master = Globals().master_parser) {
        master->set_pending_writes(0);
    }
    run_.UpdateLockedControls();
}

void ItemList::EndOnLinkLoss(LinkLoss loss, std::vector<std::string>& named) {
    run_.EndOnLinkLoss(loss);
    // What waited for the module's values would be judged on another
    // link's (or another vehicle's).
    compare_.Cancel();
    save_.Cancel();
    EndWrites([loss](const std::string& name,
                     const std::string& asked) { return NotSentOnLinkLoss(name, asked, loss); },
              named);
}

void ItemList::EndWhileHeld(const std::string& why, std::vector<std::string>& named) {
    run_.EndWhileHeld(why);
    EndWrites([&why](const std::string& name,
                     const std::string& asked) { return NotSentWhileHeld(name, asked, why); },
              named);
}

void ItemList::RequestNext() {
    std::vector<std::string> named;
    {
        auto lock = LockModel();
        const std::uint64_t now = Globals().clock->MonotonicMs();
        // Nothing asked before a loss of the link goes out after it, nor
        // anything asked while it lasts.
        const std::uint64_t losses = Globals().link_losses.load();
        const LinkLoss lost = Globals().link_loss.load();
        // Nor anything asked while the hub holds the program's frames back:
        // it would drop them.
        const std::string held =
            Globals().hub != nullptr ? HubHoldsFrames(Globals().hub->hub_state()) : std::string();
        if (!held.empty() && lost == LinkLoss::kNone) {
            link_losses_ = losses;
            EndWhileHeld(held, named);
        } else if (losses != link_losses_ || lost != LinkLoss::kNone) {
            link_losses_ = losses;
            // A loss already over since the last call was the adapter's or
            // the relay's: the hub does not come back.
            EndOnLinkLoss(lost == LinkLoss::kNone ? LinkLoss::kAdapter : lost, named);
        }
        // A refusal is said at once, and the write it settles is not sent
        // again unless the technician asks anew; a clone goes on without it
        // and fails. One that may be about several writes names them all
        // and settles none.
        for (const WriteRefusals::Refused& refused : refusals_.Take(now)) {
            named.push_back(RefusalLine(refused));
            Datum* item = refused.items.front();
            if (!refused.settled() || !item->IsWritePending() ||
                item->FormatPendingValue() != refused.values.front()) {
                continue;
            }
            item->ClearPending();
            resends_.Forget(item);
            refusals_.Answered(item, false);
            run_.WriteRefused(item);
        }
        // While the hub or its adapter is gone nothing reaches the module:
        // nothing goes out, nothing is counted and no write is named; the
        // writes wait for the link.
        const bool reachable = Globals().module_blamable.load();
        if (reachable && !reachable_) {
            // What went out before the link was lost says nothing of whether
            // the module takes a write: the count starts afresh.
            resends_.Clear();
        }
        reachable_ = reachable;
        // One send a call, the first pending write from the position on
        // that is due; writes taken since the refresh are passed over.
        for (std::size_t tried = 0; reachable && tried < pending_.size(); ++tried) {
            if (round_robin_ >= pending_.size()) {
                round_robin_ = 0;
            }
            Datum* item = pending_[round_robin_++];
            if (!item->IsWritePending()) {
                continue;
            }
            // A write that takes a byte from a value the module has not
            // reported since it was forgotten waits for it (named once).
            if (const auto forgotten = item->setter()->ForgottenSource()) {
                if (std::find(waiting_named_.begin(), waiting_named_.end(), item) ==
                    waiting_named_.end()) {
                    waiting_named_.push_back(item);
                    named.push_back(NotSentLine(item->GetDescription(), *forgotten));
                }
                continue;
            }
            std::erase(waiting_named_, item);
            // While a refusal could answer several writes, they go one at a
            // time, so the next refusal names one.
            if (!refusals_.MayGo(item, now)) {
                continue;
            }
            if (DueToSend(item, now, named)) {
                // The framework's one place a set value goes onto the bus:
                // the edit dialogs, a clone and a window script only make
                // the write pending (Datum::SetFromText), and this sends its
                // frame through the hub.
                const std::string asked = item->FormatPendingValue();
                item->Send();
                refusals_.Sent(item, item->setter()->BuildFrame().View(), now);
                resends_.Sent(item, asked, now);
                break;
            }
        }
    }
    // Said without the model lock: the log window may have to open first.
    if (!named.empty() && windows_.host != nullptr) {
        windows_.host->ShowLog();
    }
    for (std::string& line : named) {
        if (windows_.host != nullptr) {
            windows_.host->ShowWriteWarning(line);
        }
        Log(std::move(line));
    }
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
            Datum::Writability writable;
            {
                auto lock = LockModel();
                writable = item->IsWritable();
            }
            if (writable != Datum::kReadOnly) {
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
    Datum::Writability writable;
    {
        auto lock = LockModel();
        writable = item->IsWritable();
    }
    if (writable != Datum::kReadOnly) {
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
    std::string refusal;
    if (answer.button == EditAnswer::kAbandon) {
        auto lock = LockModel();
        item->ClearPending();
    } else if (answer.button == EditAnswer::kOk && !answer.unheld.empty()) {
        refusal = qx::platform::UnheldRefusal(answer.unheld);
        Globals().Log(refusal);
    } else if (answer.button == EditAnswer::kOk) {
        refusal = TakeTyped(item, answer.text).refusal;
    }
    ForgetRowText(row);
    if (!refusal.empty() && windows_.prompter != nullptr) {
        // Also in a box, with the model unlocked: the box is modal.
        windows_.prompter->ShowMessage({caption, refusal, qx::platform::BoxIcon::Warning});
    }
}

std::string ItemList::TakeTypedOrSayWhyNot(Datum* item, const std::string& text) {
    const Typed typed = TakeTyped(item, text);
    if (typed.taken || !typed.refusal.empty()) {
        return typed.refusal;
    }
    std::string title;
    {
        auto lock = LockModel();
        title = item->GetTitle();
    }
    // The item has logged its own reason (no target, another write of the
    // same setting under way, a text its value maker refuses).
    return title + " did not take \"" + text + "\" (the log says why): nothing was sent";
}

ItemList::Typed ItemList::TakeTyped(Datum* item, const std::string& text) {
    Typed typed;
    {
        auto lock = LockModel();
        if (item->IsWritable() == Datum::kReadOnly) {
            typed.refusal = item->GetTitle() + " takes no typed value: nothing was sent";
        } else {
            // Sent exactly as typed, or not at all.
            typed.refusal = item->TypedRefusal(text);
            typed.taken = typed.refusal.empty() && item->SetFromText(text);
        }
    }
    if (!typed.refusal.empty()) {
        // Said where the technician looks.
        Globals().Log(typed.refusal);
    }
    return typed;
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

// ------------------------------------------------------------- clone

void ItemList::GatedHost::EnableControl(int id, bool enable) {
    wanted_[id] = enable;
    host_->EnableControl(id, enable && (live_ || !Gated(id)));
}

bool ItemList::GatedHost::Gated(int id) const {
    return std::find(gated_.begin(), gated_.end(), id) != gated_.end();
}

void ItemList::GatedHost::SetGated(std::vector<int> ids) {
    gated_ = std::move(ids);
    SetLive(live_);
}

void ItemList::GatedHost::SetLive(bool live) {
    live_ = live;
    if (host_ == nullptr) {
        return;
    }
    for (const int id : gated_) {
        const auto wanted = wanted_.find(id);
        host_->EnableControl(id, live_ && (wanted == wanted_.end() || wanted->second));
    }
}

int ItemList::HighestStage() const {
    auto lock = LockModel();
    int highest = 0;
    for (const Row& row : rows_) {
        highest = std::max(highest, static_cast<int>(row.item->GetStage()));
    }
    return highest;
}

void ItemList::AbandonCloning() {
    auto lock = LockModel();
    run_.Abandon();
    compare_.Cancel();
    save_.Cancel();
    clone_.AbandonWrites();
    if (QXMasterParser* master = Globals().master_parser) {
        master->set_pending_writes(0);
    }
    run_.UpdateLockedControls();
}

void ItemList::OnClosing() {
    if (clone_.closing()) {
        return;
    }
    clone_.set_closing();
    compare_.OnClosing();
    save_.OnClosing();
}

}  // namespace qx::toolkit
