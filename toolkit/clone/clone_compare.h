// Comparing an item list with a clone file: the compare request, served
// once the module's values have settled, and the compare itself, a machine
// stepped by the window's refresh: it waits, a bounded time, for data and
// for settings still loading, then logs every mismatch and its verdict.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_lines.h"
#include "toolkit/clone/clone_save.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

class CloneContext;
class CloneRun;
class Datum;

class CloneCompare {
  public:
    CloneCompare(CloneContext& context, const CloneRun& run) : context_(context), run_(run) {}
    CloneCompare(const CloneCompare&) = delete;
    CloneCompare& operator=(const CloneCompare&) = delete;

    // Controls of the host window that start a clone, a save or a compare:
    // disabled while a compare waits for the module.
    void SetCommandControls(std::vector<int> ids) { command_controls_ = std::move(ids); }
    // Numbers in a clone file are judged by the raw value they load back.
    void SetNumbersByValue(bool on) { numbers_by_value_ = on; }

    // `ask`: the technician chooses the file (refused while a compare runs
    // or a clone loads); otherwise the clone's own file, after the clone.
    void OnRequested(bool ask);
    // A compare of the file at `path`, refused as one the technician asks
    // for is.
    void RequestCompare(const std::string& path);
    // A refresh's step at `now`: begins the requested compare once the
    // values have settled (or once the save's bound for that has run out:
    // then on the values as they stand, said in a warning), and moves a
    // running one on.
    void Serve(std::uint64_t now);
    // Runs one compare of the open input file at once, as an asked one (not
    // the compare that ends a clone): where it would wait for the module,
    // the technician is asked at once whether to go on. False when it was
    // aborted.
    bool CompareCloneFile();

    // How long a compare waits for data, and then for settings still
    // loading, before it asks whether to go on.
    static constexpr std::uint64_t kValuesWaitMs = 20000;
    // How long the compare that ends a clone waits for values the module
    // has not sent again since they were forgotten (a reboot, a quiet spell).
    static constexpr std::uint64_t kHeardWaitMs = 15000;

    // The clone stamp the clone that this compare ends has written: the
    // module must hold it too for the verdict to pass.
    void ExpectStamp(std::vector<std::pair<Datum*, std::string>> stamp) {
        stamp_ = std::move(stamp);
    }

    // Logs and answers true while a compare runs.
    bool RefusedWhileComparing(const char* action) const;
    bool comparing() const { return phase_ != Phase::kIdle; }
    std::uint8_t request() const { return request_; }

    // Stop Cloning's share: a waiting request and a compare's waits end
    // (at the next step).
    void Cancel();
    // The program closes: a running compare ends now, without a verdict.
    void OnClosing();

  private:
    // Nothing heard since the compare was asked for.
    bool NoDataSinceRequest() const;
    bool NoData() const;
    bool Changes() const;
    void EnableCommands(bool enable) const;
    // The compare's waits end early: Stop Cloning, or the program closes.
    bool WaitCancelled() const;
    bool AskToContinue(const std::string& text);
    // Whether the file's value stands for what the item reports.
    bool SameValue(const Datum& item, const std::string& value, const std::string& device) const;
    // The lines whose items the compare would judge on values not heard
    // since they were forgotten.
    std::vector<std::string> UnheardLines();
    // The compare that ends a clone waits, a bounded time, until the values
    // it judges have been heard again; false while it waits. What was never
    // heard again is named and fails the verdict.
    bool WaitedForJudgedValues(std::uint64_t now);
    // Logs the compare's end without a verdict; false.
    bool AbortCompare();
    // The start of a compare the technician asks for: false when refused.
    bool BeginAsked();
    // A compare of its own, not the one that ends a clone: what the last
    // clone said of a line (refused, or stopped before it) and the stamp it
    // left do not stand for judging the file now.
    void ForgetTheLastClone();
    // The file to compare is known: it is opened when the request is served.
    void RequestFile(const std::string& path);
    // A request's wait for settled values begins afresh.
    void RearmSettleWait();
    // Whether the requested compare may begin: the module's values have
    // settled, it is silent (the compare's own wait for data takes over),
    // or the bound for settling has run out, which is said once.
    bool SettledOrBounded(std::uint64_t now);

    enum class Verdict { kPass, kFail };
    // What one line of the file came to.
    enum class LineVerdict {
        kSkipped,     // no setting this compare judges, or one judged already
        kUnreadable,  // meant as a setting, and cannot be read
        kUnusable,    // names no item of the list
        kSame,        // every item it names holds its value
        kDiffers,     // an item differs from it, or it gives no value
    };
    // What a compare has met in its file so far.
    struct Tally {
        std::map<std::string, std::string> met;         // each name is judged once: its value
        std::map<std::string, const Datum*> met_items;  // an item of each name met
        std::vector<std::string> titles;                // the list's, each once
        bool legend_said = false;
        int matched_lines = 0;
        int unusable = 0;
        int unreadable = 0;
        // Setting lines whose title no setting of this list has: they keep
        // a passing verdict (a file of another version holds such titles),
        // which says them.
        std::vector<std::string> skipped;
        Verdict verdict = Verdict::kPass;
    };
    // Where a running compare is: its waits, for data and then for settings
    // still loading; a question open (the window refreshes meanwhile, and
    // the compare does not move); judging the file.
    enum class Phase { kIdle, kWaitingForData, kWaitingForSettings, kAsking, kJudging };
    // Begins a compare whose waits run out `bound_ms` after they begin.
    void Begin(std::uint64_t bound_ms);
    // Moves a running compare on at `now`: through its waits, then judges
    // the file. Answers false when it was aborted.
    bool Step(std::uint64_t now);
    // The waits' step: still waiting, done (the file is judged now), or the
    // compare ended without a verdict.
    enum class Waited { kStill, kDone, kAborted };
    Waited WaitForValues(std::uint64_t now);
    // Judges the open input file and logs the verdict.
    void Judge();
    // The compare has ended: the commands are back.
    void End();
    // Judges one line of the file against the items it names, logging what
    // differs; the items judged leave the name map.
    LineVerdict JudgeLine(const qx::platform::TextLine& line, Tally& tally);
    // Names the items no line judged and gives the compare's verdict.
    Verdict Conclude(const Tally& tally, bool stale, bool stamp_held);
    // Whether the module holds the clone stamp expected of it, naming each
    // part it does not; the expectation is spent.
    bool StampHeld();

    CloneContext& context_;
    const CloneRun& run_;
    std::uint8_t request_ = 0;
    Phase phase_ = Phase::kIdle;
    // Whether the current wait has said that it waits.
    bool wait_said_ = false;
    BoundedWait values_wait_{kValuesWaitMs};
    // The list's values are forgotten once a served compare ends.
    bool invalidate_after_ = false;
    bool cancel_ = false;
    std::vector<int> command_controls_;
    // A number is judged by the value it loads as ("13.8V" is 13.80 Vdc).
    bool numbers_by_value_ = true;
    QXMasterParser::Mark mark_;
    bool ends_clone_ = false;  // the request is the clone's own
    // A module whose values keep changing does not hold the request for
    // ever: once this runs out, the compare judges them as they stand, and
    // its own wait for settings still loading is spent.
    BoundedWait settle_wait_{CloneSave::kSettleBoundMs};
    bool unsettled_ = false;
    BoundedWait unheard_wait_{kHeardWaitMs};
    bool unheard_fail_ = false;
    std::vector<std::pair<Datum*, std::string>> stamp_;
};

}  // namespace qx::toolkit
