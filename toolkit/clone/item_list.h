// The item list: rows of data items with their cached value texts, the
// pending writes and their round-robin resending, the children a row opens,
// click zones and the edit flow. It also owns the clone engine that works
// on its items (the staged clone, the save, the compare and the definition
// dump, each in its own class) and hands its entry points on to it. The
// windows reach it only through the small interfaces below, so all of it
// runs headless in tests.
//
// Threads: every operation runs on the window thread. Each one takes the
// model lock for its own work and lets it go around dialogs and questions,
// so frames keep flowing meanwhile. The clone, the save and the compare are
// machines the window's refresh steps with its clock: nothing here waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "toolkit/clone/clone_compare.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_run.h"
#include "toolkit/clone/clone_save.h"
#include "toolkit/clone/definition_dump.h"
#include "toolkit/clone/write_refusals.h"
#include "toolkit/link/paced_resend.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

class TargetRecord;

// The two input dialogs of the edit flow. `choices` empty: the string
// dialog; otherwise the list dialog with the choices in value order.
struct EditAnswer {
    enum Button { kCancel, kOk, kAbandon };
    Button button = kCancel;
    std::string text;  // the edit's (combo box's) text on OK
    // What of the typed text has no Windows-1252 byte ("the character
    // U+4E2D"): the text is refused, not sent with another character.
    std::string unheld{};
};
class EditDialogs {
  public:
    virtual ~EditDialogs() = default;
    virtual EditAnswer AskValue(const std::string& caption, const std::string& current,
                                const std::vector<std::string>& choices) = 0;
    // Shows the child-data dialog of `item` (modal).
    virtual void ShowChildList(Datum* item) = 0;
};

// Everything else the list needs of its host window.
class ItemListHost {
  public:
    virtual ~ItemListHost() = default;
    virtual std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() = 0;
    // Enables or disables a control of the parent window (the busy control).
    virtual void EnableControl(int id, bool enable) = 0;
    // Empties the program log (posted in order with the log lines).
    virtual void ClearLog() = 0;
    // A line the technician must see is about to be logged: a program whose
    // log window may be closed opens it.
    virtual void ShowLog() {}
    // A write was refused or not taken: the line is also said where the
    // technician edits (a group's window in front of the log).
    virtual void ShowWriteWarning(const std::string& /*line*/) {}
};

// What a view shows of one row.
struct RowView {
    std::string description;
    std::string value;
    std::string text;  // the multi-column form's row text
    bool children = false;
    bool pending = false;
    Datum::Writability writable = Datum::kReadOnly;
};

class ItemList {
  public:
    enum class Form { kMultiColumn, kReport };
    // Where a click lands.
    enum class Zone { kNone, kChildren, kEdit };

    struct Windows {
        qx::platform::FileChooser* files = nullptr;
        qx::platform::Prompter* prompter = nullptr;  // the compare's OK/Cancel warnings
        EditDialogs* edit = nullptr;
        ItemListHost* host = nullptr;
    };

    ItemList(Form form, Windows windows);
    ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // ---- display ----
    // Appends a row for `item` and caches its value text; returns the row.
    int AddItem(Datum* item);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    Datum* RowItem(int row) const;
    // What the view draws for a row (reads the item under the model lock).
    RowView ViewOf(int row) const;
    // The first row whose item's title is `title` (byte-wise); -1 when none.
    int FindItem(const std::string& title) const;
    void SetTrailingBlanks(int count) { trailing_blanks_ = count; }
    // Which children a row opens and whose pending writes it resends: by
    // default those its value selects; with `all` every child whatever the
    // parent's value, each once, in link order (a program whose technician
    // prepares a feature before switching it on).
    void SetAllChildren(bool all) { all_children_ = all; }
    // The children a row of this list shows for `item`; call with the
    // model lock held.
    std::vector<Datum*> ChildrenOf(Datum* item) const;
    bool HasChildRows(Datum* item) const;
    // The window's refresh at `now` (its clock): rewrites changed rows and
    // rebuilds the pending list, steps the clone and (report form) the
    // compare and the save. Returns the rows whose value text changed since
    // they were last shown.
    std::vector<int> RefreshAll(std::uint64_t now);
    // The same at the program's clock.
    std::vector<int> RefreshAll();
    // Only the rows: the changed rows (the child-data dialog's refresh).
    std::vector<int> RefreshRows();
    // Sends the next pending write that is due (round robin); the 50 ms
    // timer's call. A write goes out at once, then again as kItemListResend
    // paces it while the module has not taken it; once named
    // (NotTakenWarning) it is dropped outside a clone (a clone keeps
    // sending, and its stuck dialog names it). A refusal counts within
    // ModuleSession::kAnswerMs of the send. Both bounds are read on the
    // program's clock in ms, as the clone's phases are, so a timer late or
    // early neither stretches nor shortens them. A loss of the link (the
    // adapter, the relay or the hub) ends every write under way, each named
    // as not sent, and the clone, a save and a compare waiting; while it
    // lasts a write asked for ends the same way.
    void RequestNext();
    static constexpr int kSendsBeforeNaming = kItemListResend.name_after;
    // Forgets a row's cached text so the next refresh rewrites it.
    void ForgetRowText(int row);
    // The highest clone stage of the rows' items.
    int HighestStage() const;

    // ---- clicks and editing ----
    // The zone of a click at `x` on a row drawn from `left`, `width` wide.
    static Zone ZoneOfClick(int x, int left, int width);
    // Multi-column form: a click and a double click at `x`.
    void Click(int row, int x, int left, int width);
    void DoubleClick(int row, int x, int left, int width);
    // Report form: a click on `column` (0 children, 3 or 4 edit), a double click on the row.
    void ClickColumn(int row, int column);
    void DoubleClickRow(int row);
    // Edits the row's item: a command sends at once, others get an input dialog.
    void EditItem(int row);
    // What became of a text typed for an item.
    struct Typed {
        bool taken = false;   // the write is pending
        std::string refusal;  // why nothing was sent, when the check refused it (logged)
    };
    // The input dialog's OK with `text`, for `item` of any list (a row's or
    // a child's): checked as typed (Datum::TypedRefusal), then sent exactly
    // as typed, or not at all. A read-only item, which no click edits, is
    // refused too. The edit flow's one way in; takes the model lock.
    static Typed TakeTyped(Datum* item, const std::string& text);
    // TakeTyped where no box can follow (a window script's "set"): empty
    // when taken, otherwise why not.
    static std::string TakeTypedOrSayWhyNot(Datum* item, const std::string& text);
    void OpenChildList(int row);

    // ---- clone configuration ----
    void SetBusyControl(int id) { clone_.SetBusyControl(id); }
    void SetRebootDevice(const TargetRecord* device) { run_.SetRebootDevice(device); }
    void SetRebootBehavior(std::uint8_t behaviour) { run_.SetRebootBehavior(behaviour); }
    void AddNameAlias(const std::string& name_in_files, const std::string& title) {
        clone_.AddNameAlias(name_in_files, title);
    }
    void SetCloneNameItem(Datum* item) { run_.SetCloneNameItem(item); }
    void SetCloneDateItem(Datum* item) { run_.SetCloneDateItem(item); }
    void SetCloneTimeItem(Datum* item) { run_.SetCloneTimeItem(item); }
    // The program tag and version written to and checked in clone headers.
    void SetProgram(const std::string& tag, const std::string& version) {
        clone_.SetProgram(tag, version);
    }

    // Controls of the host window that start a clone, a save or a compare
    // (Load, Save, Compare): disabled while a compare waits for the module.
    void SetCommandControls(std::vector<int> ids) { compare_.SetCommandControls(std::move(ids)); }
    // Controls that are off while a clone loads (Save, Compare): their
    // entry points refuse it as well.
    void SetCloneLockedControls(std::vector<int> ids) { run_.SetLockedControls(std::move(ids)); }
    // Controls of the host window that act on the module's values (Load,
    // Save, Compare): off while those values are not current (the module
    // silent, restarted, the adapter or the hub gone), whatever the list
    // itself would enable; back as the list wants them once they are.
    void SetLinkControls(std::vector<int> ids) { gate_.SetGated(std::move(ids)); }
    // The module session's word on the values (true: current).
    void SetModuleLive(bool live) { gate_.SetLive(live); }
    // Numbers in a clone file are judged by the raw value they load back
    // (the default: "13.8V" is 13.80 Vdc); off, by their text.
    void SetCompareNumbersByValue(bool on) { compare_.SetNumbersByValue(on); }

    // ---- cloning ----
    // Each entry point is refused, with a log line, while a compare runs; a
    // compare is also refused while a clone loads, for it would read the
    // clone's file.
    void OnSaveRequested() { save_.OnSaveRequested(); }
    // A save to a chosen path that the program writes in its own way
    // (CloneSave::RequestOwnSave).
    void RequestOwnSave(const std::string& path, CloneSave::OwnWrite own, std::uint64_t bound_ms) {
        save_.RequestOwnSave(path, std::move(own), bound_ms);
    }
    // Settings the last written clone body had no value for.
    const std::vector<std::string>& unsaved_values() const { return save_.unvalued(); }
    // Asks for a clone file, or takes the one at `path`, and loads it.
    void StartClone(bool check_header) { run_.Start(check_header); }
    void StartClone(const std::string& path, bool check_header) { run_.Start(path, check_header); }
    // Files that `format` reads are cloned and compared by it; not owned.
    void SetCloneFormat(CloneFormat* format) { clone_.SetCloneFormat(format); }
    // Stop Cloning: ends a clone, drops every pending write, and cancels a
    // waiting save or compare request and a compare that waits for data.
    void AbandonCloning();
    void OnCompareRequested(bool ask) { compare_.OnRequested(ask); }
    // A compare of the file at `path`, refused as a compare asked for is.
    void RequestCompare(const std::string& path) { compare_.RequestCompare(path); }
    // The program is closing: a compare's waits end, and a save still
    // waiting for the module is reported as not saved. Idempotent; the
    // destructor calls it.
    void OnClosing();
    // Asked before the window closes: a clone still loading ends only once
    // the technician agrees (false: the window stays); on a stop signal it
    // ends at once, and `program` says on standard error in which stage.
    bool MayClose(const std::string& program) { return run_.MayClose(program); }
    bool comparing() const { return compare_.comparing(); }
    std::uint8_t GetCompareRequest() const { return compare_.request(); }
    int current_stage() const { return run_.current_stage(); }
    // The clone machine's phase, which no window shows (its tests walk it).
    CloneRun::Phase clone_phase() const { return run_.phase(); }
    void set_clone_input_path(const std::string& path) { clone_.set_input_path(path); }
    bool stuck_dialog_shown() const { return run_.stuck_dialog_shown(); }

    // The pieces, for hosts and tests that drive them one by one.
    // False when the file could not be read (nothing was loaded).
    bool LoadCloneStage(int stage) { return run_.LoadStage(stage); }
    // Runs one compare of the open input file at once, asking at once
    // whether to go on where it would wait; false when it was aborted.
    bool CompareCloneFile() { return compare_.CompareCloneFile(); }
    // Writes a clone file now (temporary file beside it, then renamed).
    // Without `header` (Quexkit2's files), no ":Program" header.
    qx::platform::FileWrite WriteCloneFile(const std::string& path, bool header = true) {
        return save_.WriteFile(path, header);
    }
    // Steps the compare and the save at `now`, whatever the form (the
    // report form does so at every refresh).
    void ServeRequests(std::uint64_t now) {
        compare_.Serve(now);
        save_.Serve(now);
    }
    // The same at the program's clock.
    void ServeRequests();

    // ---- definition dump and stage summary ----
    void WriteTdefFile(std::ostream& out) { dump_.WriteTdefFile(out); }
    void WriteStageSummary(std::ostream& out) { dump_.WriteStageSummary(out); }
    // The pop-up menu's commands 1033 and 1034: choose a file and write.
    void SaveTdefFile() { dump_.SaveTdefFile(); }
    void SaveStageSummaryFile() { dump_.SaveStageSummaryFile(); }

    // Pending writes as of the last refresh (for views, tests and the clone).
    const std::vector<Datum*>& pending() const { return pending_; }

  private:
    struct Row {
        std::string cached;
        Datum* item;
    };
    // The host as the clone engine sees it: the controls that act on the
    // module's values stay off while they are not current.
    class GatedHost final : public ItemListHost {
      public:
        explicit GatedHost(ItemListHost* host) : host_(host) {}
        std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() override {
            return host_->CreateStuckStageDialog();
        }
        void EnableControl(int id, bool enable) override;
        void ClearLog() override { host_->ClearLog(); }
        void ShowLog() override { host_->ShowLog(); }
        void SetGated(std::vector<int> ids);
        void SetLive(bool live);
        ItemListHost* host() { return host_ != nullptr ? this : nullptr; }

      private:
        bool Gated(int id) const;
        ItemListHost* host_;
        std::vector<int> gated_;
        std::map<int, bool> wanted_;  // what the list asked; unasked: on
        bool live_ = true;
    };
    // The pending writes of every row and of the children each shows, in
    // the order a walk over them meets them.
    void CollectPending();
    void Collect(Datum* item);
    // Adds `item` and every item below it not yet met in walk `walk` to walk_order_.
    void WalkAllChildren(Datum* item, std::uint64_t walk);
    // Whether `item` is due a send at `now`; once it has been sent often enough
    // without being taken, adds its line to `named` (once) and outside a
    // clone drops it.
    bool DueToSend(Datum* item, std::uint64_t now, std::vector<std::string>& named);
    // The link was lost (`loss`): ends what is under way (RequestNext).
    void EndOnLinkLoss(LinkLoss loss, std::vector<std::string>& named);
    // The hub holds the program's frames back (`why`): ends every write
    // asked or under way and the clone, each named; what waits for the
    // module's values stays, as they still come.
    void EndWhileHeld(const std::string& why, std::vector<std::string>& named);
    // Drops every pending write, naming each with `line` (name, value).
    void EndWrites(const std::function<std::string(const std::string&, const std::string&)>& line,
                   std::vector<std::string>& named);
    std::string RowText(Datum* item) const;

    Form form_;
    Windows windows_;
    std::vector<Row> rows_;
    std::vector<Datum*> pending_;
    std::size_t round_robin_ = 0;
    // How often each pending write has gone out, and when.
    PacedResend resends_{kItemListResend};
    bool reachable_ = true;          // the module's link, as the last call saw it
    std::uint64_t link_losses_ = 0;  // the losses of the link already met
    WriteRefusals refusals_;
    int trailing_blanks_ = 0;
    bool all_children_ = false;
    // Every-children lists: each item the rows show, once, in walk order,
    // as of these counts of rows and links.
    std::vector<Datum*> walk_order_;
    std::size_t walk_rows_ = 0;
    std::uint64_t walk_links_ = 0;
    std::vector<const Datum*> waiting_named_;  // writes named as waiting for a value
    GatedHost gate_{windows_.host};
    // The clone engine; the parts reach each other and the list through
    // the references they are built with.
    CloneContext clone_{*this, windows_.files, windows_.prompter, gate_.host()};
    CloneRun run_{clone_, save_, compare_};
    CloneCompare compare_{clone_, run_};
    CloneSave save_{clone_, run_, compare_};
    DefinitionDump dump_{clone_, run_};
};

}  // namespace qx::toolkit
