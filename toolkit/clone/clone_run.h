// The staged clone of an item list: it loads a clone file stage by stage,
// from the highest down to 0, each stage once every write of the one
// before was confirmed, writing only the settings whose file value the
// module does not hold; it follows the progress at each refresh, offers
// the warning dialog when a stage is stuck, reboots the target as asked,
// stamps the module with the file's name, date and time, and ends with a
// compare of the file. It is a machine with a `Phase`, stepped by the
// window's refresh with its clock; every wait in it is bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/module_session.h"

namespace qx::toolkit {

class CloneCompare;
class CloneContext;
class CloneSave;
class Datum;
class TargetRecord;

// The clone warning dialog ("Clone Process Warning"). The window layer
// makes it shown and modeless; its buttons only set flags, which the clone
// takes at the next refresh. Destroyed by the clone when the stage moves.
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

class CloneRun {
  public:
    // Where a clone is. Each stage is read (its writes armed), confirmed and
    // held, and the clone moves to the stage below; after stage 0 the stamp
    // is armed and held the same way, and the clone ends. The stuck dialog,
    // once shown, stays over the stage whatever its phase, until the stage
    // moves.
    enum class Phase {
        kIdle,  // no clone loads
        // The stage waits to be read until the values that decide which of
        // its settings exist have been heard (a bounded wait).
        kReading,
        // The module lost settings the clone sent: they go again, and the
        // stage is read again once the values deciding it are back.
        kReadingAgain,
        // The stage's writes go out until the module confirms them, and then
        // until it says it holds them (a bounded wait).
        kConfirming,
        // The clone (or the stuck dialog) rebooted the module: nothing is
        // judged until it is heard again, and the phase it left resumes.
        kRebooted,
    };

    // A stage is called stuck once nothing it waits for has moved for
    // kStuckAfterMs (the recent activity windows span about 4 to 4.5 s, so
    // all of them were counted after its writes began), or once the module
    // has sent nothing for kSilentStuckMs since the stage was read or the
    // clone rebooted it (a KV2200 is back within a few seconds, and a slow
    // one answers seconds late).
    static constexpr std::uint64_t kStuckAfterMs = 4500;
    static constexpr std::uint64_t kSilentStuckMs = 10000;
    // How long a stage waits, once the module is heard again, for the
    // values that decide which of its settings exist, and for the module to
    // hold what was sent: one it never sends again does not hold the clone
    // for ever.
    static constexpr std::uint64_t kDependencyWaitMs = 15000;

    CloneRun(CloneContext& context, CloneSave& save, CloneCompare& compare);
    CloneRun(const CloneRun&) = delete;
    CloneRun& operator=(const CloneRun&) = delete;

    void SetRebootDevice(const TargetRecord* device) { reboot_device_ = device; }
    void SetRebootBehavior(std::uint8_t behaviour) { reboot_behaviour_ = behaviour; }
    std::uint8_t reboot_behaviour() const { return reboot_behaviour_; }
    void SetCloneNameItem(Datum* item) { clone_name_item_ = item; }
    void SetCloneDateItem(Datum* item) { clone_date_item_ = item; }
    void SetCloneTimeItem(Datum* item) { clone_time_item_ = item; }
    // Controls that are off while a clone loads (Save, Compare).
    void SetLockedControls(std::vector<int> ids) { locked_controls_ = std::move(ids); }

    // Asks for a clone file and loads its highest stage.
    void Start(bool check_header);
    // Loads the highest stage of the clone file at `path`.
    void Start(const std::string& path, bool check_header);
    // False when the file could not be read (nothing was loaded).
    bool LoadStage(int stage);
    // A refresh's step at `now` (the window's clock), with the list's
    // pending writes just collected: moves to the next stage, or handles a
    // stuck one. Model lock held.
    void UpdateProgress(std::uint64_t now);
    // Turns the locked controls off while a clone loads, on after.
    void UpdateLockedControls();
    // Stop Cloning's share: a running clone ends.
    void Abandon();
    // The link to the module was lost (`loss`): a running clone ends, not
    // complete, naming what the module was last seen to hold; nothing of
    // it goes out when the link is back. The list drops its writes.
    void EndOnLinkLoss(LinkLoss loss);
    // The same while the hub holds the program's frames back (`why`).
    void EndWhileHeld(const std::string& why);
    // The window is closing (Done, Esc, the close box): a clone still
    // loading ends only once the technician agrees (false: keep the window
    // open); on a stop signal it ends at once, `program` telling standard
    // error which stage it stopped in.
    bool MayClose(const std::string& program);
    // The module refused `item`'s write (said already, not pending any
    // more): the clone holds it no more, goes on without it and fails.
    // Model lock held.
    void WriteRefused(Datum* item);
    // Logs and answers true while a clone loads.
    bool RefusedWhileCloning(const char* action) const;

    Phase phase() const { return phase_; }
    // The stage the clone loads; -1 when none does.
    int current_stage() const { return phase_ == Phase::kIdle ? -1 : stage_; }
    // Whether the module holds the clone stamp's `text` in `item`.
    static bool HoldsStamp(Datum& item, const std::string& text);
    bool stuck_dialog_shown() const { return stuck_dialog_ != nullptr; }

  private:
    // Ends a running clone cut off from the module (`why`), until `until`.
    void EndCut(const std::string& why, const std::string& until);
    // A setting the clone holds to the file's value (`text`).
    struct Loaded {
        Datum* item;
        std::string text;
        bool sent;  // armed, not only found holding the value
        // The module was last heard holding it (with no write on its way).
        bool seen_held;
        std::string line;  // the file's line after its keyword (none: the stamp)
    };

    // LoadStage as a step at `now` reads it.
    bool LoadStage(int stage, std::uint64_t now);
    // The load both starts share, once the file is known.
    void Load(const std::string& path, bool check_header);
    // Reads the chosen file once: notes the lines no stage can use, and
    // refuses (false, with a line) a file with too many of them.
    bool ScanFile();
    // Says the lines no stage could use, once, as the clone ends.
    void NameUnusedLines();
    // The one way the phase changes. kRebooted keeps the phase it left for
    // the module's return; kIdle is entered at once; another phase is
    // entered at once, or, while the module is awaited after a reboot, once
    // it is heard again (kOnceHeard), unless the reboot is waited for no
    // more (kNow: it is back, or a new file began).
    enum class When { kOnceHeard, kNow };
    void Enter(Phase phase, When when = When::kOnceHeard);
    // The stage's stuck clocks start afresh at `now`.
    void RestartStuckClocks(std::uint64_t now);
    // The module was rebooted at `now`: the clone waits to hear it again.
    void AwaitReturn(std::uint64_t now);
    // A reading phase's step with nothing pending: the stage is read once
    // the values that decide its settings are heard, or its wait ran out.
    void ReadWhenDecided(std::uint64_t now);
    // Arms again what the module lost (the stage is then read again);
    // false when it holds everything the clone sent.
    bool RearmedLost();
    void HandleCloneStuck(std::uint64_t now);
    void FillStuckList();
    // Moves from the current stage to the one below (or ends the clone).
    void NextStage(bool bypassed, std::uint64_t now);
    // Ends a clone that cannot go on, with a line the technician can read.
    void FailClone(const std::string& why);
    void LogPendingDescriptions() const;
    // Arms the clone stamp (the file's name, the date and the time) and
    // holds it as the file's settings are held.
    void StampClone(const std::string& path);
    // Names every setting line of the file whose value the module does not
    // hold (a clone that stops short).
    void NameNotHeld();
    // Whether the module was last seen holding the file's value of `item`,
    // which it has not reported since its values were forgotten.
    bool LastSeenHolding(Datum* item) const;
    // False when there is no single device to reboot (nothing is sent).
    bool Reboot() const;
    // The clone's own reboot: the module's values are forgotten. False when
    // nothing was sent.
    bool RebootForClone();
    // Notes, for every setting the clone holds, whether the module was
    // heard holding it, while its value is current.
    void NoteSeenHeld();
    // Notes a setting the clone holds to the file's value: armed (`sent`),
    // or found holding it already.
    void Remember(Datum* item, const std::string& value, bool sent, const std::string& line = {});
    // The field key an entry of loaded_ writes, as last read for that item.
    using LoadedFieldKey = std::pair<const Datum*, std::string>;
    // A setting the clone holds already that writes the same field as
    // `item` (another title of the same property byte). `fields` keeps the
    // keys read for loaded_ across one load's calls.
    const Loaded* SameFieldLoaded(const Datum* item, std::vector<LoadedFieldKey>& fields) const;
    // Whether the stage waits for `item`: the file names it, or the
    // title it follows (every item where the file's names are not known).
    bool Named(Datum* item) const;
    // Arms again every setting the clone sent whose value the module now
    // reports otherwise; how many.
    int RearmLost();
    // The settings the clone sent that have not been heard since they were
    // forgotten, or not with the value sent.
    std::vector<Datum*> NotHeld();
    // Whether the stage still waits for them (a bounded time, after which
    // they are named and no longer waited for).
    bool WaitForHeld(std::uint64_t now);
    // The values not yet heard since they were forgotten that decide which
    // settings the file names for `stage` exist (their parents'
    // selections) and which titles they have (the instances they follow).
    std::vector<std::string> MissingDependencies(int stage);
    // The module has sent something since the current stage was loaded.
    bool HeardSinceStageStart() const;

    CloneContext& context_;
    CloneSave& save_;
    CloneCompare& compare_;
    std::uint8_t reboot_behaviour_ = 3;
    const TargetRecord* reboot_device_;
    Datum* clone_name_item_ = nullptr;
    Datum* clone_date_item_ = nullptr;
    Datum* clone_time_item_ = nullptr;
    std::vector<int> locked_controls_;
    std::optional<bool> locked_;  // as last set on the controls

    // ---- the machine
    Phase phase_ = Phase::kIdle;
    int stage_ = -1;
    // kRebooted: what the module's return resumes, and how much it had
    // been heard when it was rebooted.
    Phase after_reboot_ = Phase::kConfirming;
    std::uint64_t heard_at_reboot_ = 0;
    // How much the module had been heard when the stage was read.
    std::uint64_t heard_at_stage_ = 0;
    // The stuck clocks, every phase: since the last progress (a write
    // confirmed, a setting changed), and since the stage was read or the
    // module rebooted (run out while nothing is heard).
    BoundedWait progress_wait_{kStuckAfterMs};
    BoundedWait silence_wait_{kSilentStuckMs};
    std::size_t last_pending_ = 0;
    // The reading phases: the values that decide the stage's settings.
    BoundedWait dependency_wait_{kDependencyWaitMs};
    // kConfirming: the module saying it holds what was sent.
    BoundedWait hold_wait_{kDependencyWaitMs};
    // Shown once the stage is stuck; destroyed when the stage moves.
    std::unique_ptr<StuckStageDialog> stuck_dialog_;

    // ---- the file and what the clone holds
    std::vector<std::string> unused_lines_;
    // The file's setting lines some stage of this module could take.
    int usable_lines_ = 0;
    // Every setting the clone holds to the file's value.
    std::vector<Loaded> loaded_;
    // The titles the file sets (read when the clone began), and the titles
    // without their instance; `names_known_` false where no list was read.
    std::set<std::string> named_;
    std::set<std::string> named_stems_;
    bool names_known_ = false;
    // The stamp was armed (once the last stage was held), and what it
    // writes into which item.
    bool stamped_ = false;
    // The stage being loaded sent a write; some stage (or the stamp) did:
    // only then is the module rebooted for it.
    bool stage_wrote_ = false;
    bool clone_wrote_ = false;
    std::vector<std::pair<Datum*, std::string>> stamp_;
    // Settings that held the file's value when the clone began: a write
    // would change nothing, or only round it.
    std::set<Datum*> unchanged_;
    // A line of the file could not be read (what it meant to set is not
    // known): the module is not stamped as holding the file.
    bool unread_lines_ = false;
    // A file another format loads: the writes it armed, with the value
    // asked, and whether the module was last heard holding it.
    std::vector<Loaded> armed_;
};

}  // namespace qx::toolkit
