// The item list: rows of data items with their cached value texts, the
// pending writes and their round-robin resending, the name and alias maps,
// click zones and the edit flow, and the clone engine that saves, loads by
// stages and compares clone files. The windows reach it only through the
// small interfaces below, so all of it runs headless in tests.
//
// Threads: every operation runs on the window thread. Each one takes the
// model lock for its own work and lets it go around dialogs, questions and
// the compare's waits, so frames keep flowing meanwhile.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "toolkit/model/master_parser.h"

class Datum;
class TargetRecord;

// The two input dialogs of the edit flow. `choices` empty: the string
// dialog; otherwise the list dialog with the choices in value order.
struct EditAnswer {
    enum Button { kCancel, kOk, kAbandon };
    Button button = kCancel;
    std::string text;  // the edit's (combo box's) text on OK
};
class EditDialogs {
  public:
    virtual ~EditDialogs() = default;
    virtual EditAnswer AskValue(const std::string& caption, const std::string& current,
                                const std::vector<std::string>& choices) = 0;
    // Shows the child-data dialog of `item` (modal).
    virtual void ShowChildList(Datum* item) = 0;
};

// The clone warning dialog ("Clone Process Warning"). The window layer
// makes it shown and modeless; its buttons only set flags, which the list
// takes at its next refresh. Destroyed by the list when the stage moves.
class StuckStageDialog {
  public:
    virtual ~StuckStageDialog() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual int ItemCount() const = 0;
    virtual void SetItems(const std::vector<std::string>& descriptions) = 0;
    struct Buttons {
        bool reboot = false;
        bool bypass = false;
        bool abort = false;
    };
    // The buttons pressed since the last call; clears them.
    virtual Buttons TakeButtons() = 0;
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
    // Waits `ms` milliseconds without the model lock. A window keeps its
    // events flowing meanwhile; tests move their clock on.
    virtual void WaitMs(int ms) = 0;
};

// A clone file format besides QCF that a list runs through its staged
// clone: it reads each stage from the open file and does the compare that
// ends the clone. Both are called with the model lock held.
class CloneFormat {
  public:
    virtual ~CloneFormat() = default;
    // Whether `path` is a file of this format.
    virtual bool Reads(const std::string& path) const = 0;
    // Arms the writes that the file gives for `stage`.
    virtual void LoadStage(std::istream& in, int stage) = 0;
    // Compares the file with the items and logs the verdict.
    virtual void Compare(std::istream& in) = 0;
};

// What a view shows of one row.
struct RowView {
    std::string description;
    std::string value;
    std::string text;  // the multi-column form's row text
    bool children = false;
    bool pending = false;
    int writable = 0;  // 0 none, 1 writable, 2 command
};

// Writes `content` to a file beside `path` and renames it over `path`, so
// the target is either the old file or the whole new one; false when it
// could not be written (errno tells why).
bool ReplaceFileContent(const std::string& path, const std::string& content);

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
    bool all_children() const { return all_children_; }
    // The children a row of this list shows for `item`; call with the
    // model lock held.
    std::vector<Datum*> ChildrenOf(Datum* item) const;
    bool HasChildRows(Datum* item) const;
    // Rewrites changed rows and rebuilds the pending list, updates the clone
    // progress and (report form) serves the compare and save requests.
    // Returns the rows whose value text changed since they were last shown.
    std::vector<int> RefreshAll();
    // Only the rows: the changed rows (the child-data dialog's refresh).
    std::vector<int> RefreshRows();
    // Resends the next pending write (round robin); the 50 ms timer's call.
    void RequestNext();
    // Forgets a row's cached text so the next refresh rewrites it.
    void ForgetRowText(int row);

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
    void OpenChildList(int row);

    // ---- clone configuration ----
    void SetBusyControl(int id) { busy_control_ = id; }
    void SetRebootDevice(const TargetRecord* device) { reboot_device_ = device; }
    void SetRebootBehavior(std::uint8_t behaviour) { reboot_behaviour_ = behaviour; }
    std::uint8_t reboot_behaviour() const { return reboot_behaviour_; }
    void AddNameAlias(const std::string& name_in_files, const std::string& title);
    void SetCloneNameItem(Datum* item) { clone_name_item_ = item; }
    void SetCloneDateItem(Datum* item) { clone_date_item_ = item; }
    void SetCloneTimeItem(Datum* item) { clone_time_item_ = item; }
    // The module's nine revision items (hardware, firmware, configuration).
    void SetRevisionItems(std::vector<Datum*> items) { revision_items_ = std::move(items); }
    const std::vector<Datum*>& revision_items() const { return revision_items_; }
    // The program tag and version written to and checked in clone headers.
    void SetProgram(const std::string& tag, const std::string& version);

    // Controls of the host window that start a clone, a save or a compare
    // (Load, Save, Compare): disabled while a compare waits for the module.
    void SetCommandControls(std::vector<int> ids) { command_controls_ = std::move(ids); }
    // Controls that are off while a clone loads (Save, Compare): their
    // entry points refuse it as well.
    void SetCloneLockedControls(std::vector<int> ids) { clone_locked_controls_ = std::move(ids); }
    // Numbers in a clone file are judged by the raw value they load back
    // (a program whose files come from other programs' formatting).
    void SetCompareNumbersByValue(bool on) { numbers_by_value_ = on; }

    // ---- cloning ----
    // Each entry point is refused, with a log line, while a compare runs; a
    // compare is also refused while a clone loads, for it would read the
    // clone's file.
    void OnSaveRequested();
    void StartClone(bool check_header);
    // Files that `format` reads are cloned and compared by it; not owned.
    void SetCloneFormat(CloneFormat* format) { other_format_ = format; }
    // Stop Cloning: ends a clone, drops every pending write, and cancels a
    // waiting save or compare request and a compare that waits for data.
    void AbandonCloning();
    void OnCompareRequested(bool ask);
    // The program is closing: a compare's waits end, and a save still
    // waiting for the module is reported as not saved. Idempotent; the
    // destructor calls it.
    void OnClosing();
    bool comparing() const { return comparing_; }
    std::uint8_t GetCompareRequest() const { return compare_request_; }
    std::uint8_t GetSaveRequest() const { return save_request_; }
    void SetCompareRequest(std::uint8_t request) { compare_request_ = request; }
    void SetSaveRequest(std::uint8_t request) { save_request_ = request; }
    int current_stage() const { return current_stage_; }
    const std::string& clone_input_path() const { return input_path_; }
    const std::string& clone_output_path() const { return output_path_; }
    void set_clone_input_path(const std::string& path) { input_path_ = path; }
    void set_clone_output_path(const std::string& path) { output_path_ = path; }
    bool stuck_dialog_shown() const { return stuck_dialog_ != nullptr; }

    // The pieces, for hosts and tests that drive them one by one.
    int HighestStage() const;
    void BuildNameMap(bool all_children);
    void WriteCloneHeader(std::ostream& out) const;
    void CheckCloneHeader(std::istream& in) const;
    void WriteCloneSettings(std::ostream& out);
    // False when the file could not be read (nothing was loaded).
    bool LoadCloneStage(int stage);
    // Runs one compare of the open input file; false when it was aborted.
    bool CompareCloneFile();
    // Writes a clone file now (temporary file beside it, then renamed).
    bool WriteCloneFile(const std::string& path);
    // Serves a pending compare or save request now, whatever the form (the
    // report form does so at every refresh).
    void ServeRequests() {
        ServeCompareRequest();
        ServeSaveRequest();
    }

    // ---- definition dump and stage summary ----
    void WriteTdefFile(std::ostream& out);
    void WriteStageSummary(std::ostream& out);
    // The pop-up menu's commands 1033 and 1034: choose a file and write.
    void SaveTdefFile();
    void SaveStageSummaryFile();

    // Pending writes as of the last refresh (for views and tests).
    int pending_count() const { return static_cast<int>(pending_.size()); }

  private:
    struct Row {
        std::string cached;
        Datum* item;
    };
    void Collect(Datum* item);
    void UpdateCloneProgress();
    void HandleCloneStuck();
    void FillStuckList();
    // Moves from the current stage to the one below (or ends the clone).
    void NextStage(bool bypassed);
    // Ends a clone that cannot go on, with a line the technician can read.
    void FailClone(const std::string& why);
    // Logs and answers true while a compare runs.
    bool RefusedWhileComparing(const char* action);
    // Logs and answers true while a clone loads.
    bool RefusedWhileCloning(const char* action);
    void UpdateCloneLockedControls();
    // Nothing heard since the compare was asked for.
    bool NoDataSinceRequest() const;
    bool NoData() const;
    void LogSaveWait();
    void EnableCommands(bool enable);
    // The compare's waits end early: Stop Cloning, or the program closes.
    bool WaitCancelled() const;
    void LogPendingDescriptions();
    void RecordItem(Datum* item, std::ostream& out);
    void WriteCloneBody(std::ostream& out);
    void LogSaved();
    // Waits in steps while `condition` holds; answers whether it still does.
    bool WaitWhile(bool (ItemList::*condition)() const);
    bool AskToContinue(const std::string& text);
    // Logs the compare's end without a verdict; false.
    bool AbortCompare();
    void SaveDefinitionFile(const char* extension, const char* filter,
                            void (ItemList::*writer)(std::ostream&), const char* done);
    void Reboot() const;
    void AbandonItem(Datum* item);
    void AbandonAll();
    bool OpenInput();
    // The other format reads the input file.
    bool OtherFormat() const;
    void CloseInput();
    void StampClone(const std::string& path);
    void ServeCompareRequest();
    void ServeSaveRequest();
    std::string Translate(const std::string& name) const;
    std::string RowText(Datum* item) const;
    void AddToNameMap(Datum* item, bool all_children);
    bool Settled() const;
    // The module has sent something since the current stage was loaded.
    bool HeardSinceStageStart() const;
    bool NoUpdates() const;
    bool Changes() const;
    void EnableBusy(bool enable);

    Form form_;
    Windows windows_;
    std::vector<Row> rows_;
    std::vector<Datum*> pending_;
    std::size_t round_robin_ = 0;
    std::multimap<std::string, Datum*> name_map_;
    std::map<std::string, std::string> alias_map_;
    std::uint8_t reboot_behaviour_ = 3;
    int trailing_blanks_ = 0;
    int busy_control_ = -1;
    std::ifstream input_;
    const TargetRecord* reboot_device_;
    int current_stage_ = -1;
    std::map<std::string, std::string> written_;
    int unvalued_ = 0;  // settings of the last write that had no value
    Datum* clone_name_item_ = nullptr;
    Datum* clone_date_item_ = nullptr;
    Datum* clone_time_item_ = nullptr;
    std::vector<Datum*> revision_items_;
    std::uint8_t compare_request_ = 0;
    std::uint8_t save_request_ = 0;
    std::string input_path_;
    std::string output_path_;
    std::string program_tag_ = "KV2200TOOL";
    std::string program_version_;
    std::unique_ptr<StuckStageDialog> stuck_dialog_;
    bool comparing_ = false;
    bool cancel_compare_ = false;
    bool closing_ = false;
    bool save_wait_logged_ = false;
    std::vector<int> command_controls_;
    std::vector<int> clone_locked_controls_;
    std::optional<bool> clone_locked_;  // as last set on the controls
    bool numbers_by_value_ = false;
    QXMasterParser::Mark compare_mark_;
    QXMasterParser::Mark save_mark_;
    std::uint64_t stage_started_ms_ = 0;
    std::uint64_t heard_at_stage_ = 0;
    CloneFormat* other_format_ = nullptr;
    bool all_children_ = false;
};
