#include "toolkit/clone/clone_compare.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_run.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

namespace {

constexpr const char* kStaleLine =
    "No data is coming from the target: its values count as not available.";

// The verdict, the log's last line: a technician reads it alone, so it
// says the lines no setting took (the first ten named).
std::string VerdictLine(bool pass, const std::vector<std::string>& skipped) {
    std::string line = std::string("Done: ") + (pass ? "PASS" : "FAIL");
    if (!skipped.empty()) {
        line += ", " + std::to_string(skipped.size()) +
                (skipped.size() == 1 ? " line skipped: " : " lines skipped: ");
        for (std::size_t i = 0; i < skipped.size() && i < 10; ++i) {
            line += (i == 0 ? "" : "; ") + skipped[i];
        }
        if (skipped.size() > 10) {
            line += "; ...";
        }
    }
    return line + "\n\n";
}

}  // namespace

using clone_engine::Log;

bool CloneCompare::SameValue(const Datum& item, const std::string& value,
                             const std::string& device) const {
    if (!numbers_by_value_ && !item.GetValueMaker()->IsText()) {
        return clone_text::EqualIgnoringCase(value, device);
    }
    return clone_engine::SameAsFile(item, value, device);
}

bool CloneCompare::RefusedWhileComparing(const char* action) const {
    if (!comparing()) {
        return false;
    }
    Log(std::string(action) + " refused: a compare is running.");
    return true;
}

bool CloneCompare::NoDataSinceRequest() const {
    const QXMasterParser* master = Globals().master_parser;
    return master != nullptr && master->heard() <= mark_.heard;
}

bool CloneCompare::NoData() const {
    return clone_engine::NoUpdates() || NoDataSinceRequest();
}

bool CloneCompare::Changes() const {
    // The request has waited its bound for them already.
    return !unsettled_ && clone_engine::Changes();
}

void CloneCompare::EnableCommands(bool enable) const {
    if (context_.host() == nullptr) {
        return;
    }
    for (int id : command_controls_) {
        context_.host()->EnableControl(id, enable);
    }
}

bool CloneCompare::WaitCancelled() const {
    return cancel_ || context_.closing() || Globals().stopping.load();
}

void CloneCompare::Cancel() {
    if (comparing()) {
        cancel_ = true;  // its wait ends at the next step
    }
    if (request_ != 0) {
        request_ = 0;
        RearmSettleWait();
        Log("Compare cancelled.");
        if (!comparing()) {
            context_.CloseInput();
        }
    }
}

void CloneCompare::OnClosing() {
    // No step follows, and the window's controls may be going: a compare
    // still waiting ends here, without a verdict.
    if (phase_ == Phase::kWaitingForData || phase_ == Phase::kWaitingForSettings) {
        AbortCompare();
        phase_ = Phase::kIdle;
        cancel_ = false;
        invalidate_after_ = false;
        RearmSettleWait();
    }
}

bool CloneCompare::BeginAsked() {
    if (RefusedWhileComparing("Compare Clone File")) {
        return false;
    }
    // The compare would read (and close) the file the clone loads from.
    if (run_.RefusedWhileCloning("Compare Clone File")) {
        return false;
    }
    Log("Compare Requested");
    mark_ = clone_engine::MarkNow();
    ForgetTheLastClone();  // every line of the chosen file is judged and said
    return true;
}

void CloneCompare::ForgetTheLastClone() {
    ends_clone_ = false;
    stamp_.clear();
    context_.ForgetNamedByClone();
}

void CloneCompare::OnRequested(bool ask) {
    if (!ask) {
        Log("Compare Requested");
        mark_ = clone_engine::MarkNow();
        RearmSettleWait();
        request_ = 2;
        ends_clone_ = true;
        return;
    }
    if (!BeginAsked() || context_.files() == nullptr) {
        return;
    }
    const auto path =
        context_.files()->Choose(clone_engine::ReadCloneFileRequest(context_.input_path()));
    if (path) {
        RequestFile(*path);
    }
}

void CloneCompare::RequestCompare(const std::string& path) {
    if (BeginAsked()) {
        RequestFile(path);
    }
}

void CloneCompare::RequestFile(const std::string& path) {
    context_.set_input_path(path);
    RearmSettleWait();
    request_ = 3;
    context_.CloseInput();  // the chosen file is opened when the request is served
}

void CloneCompare::Serve(std::uint64_t now) {
    if (comparing()) {
        Step(now);
        return;
    }
    if (request_ == 0) {
        return;
    }
    if (!context_.input_open() && !context_.OpenInput()) {
        // Said once; the request is dropped rather than retried for ever.
        request_ = 0;
        Log("Done: FAIL\n\n");
        return;
    }
    if (!SettledOrBounded(now)) {
        return;
    }
    if (ends_clone_ && request_ == 2 && !clone_engine::NoUpdates() && !WaitedForJudgedValues(now)) {
        return;
    }
    const std::uint8_t request = request_;
    request_ = 0;
    ends_clone_ = false;
    if (request == 3 && !context_.OtherFormat()) {
        context_.CheckCloneHeader(context_.input());
    }
    Begin(kValuesWaitMs);
    // The other format's compare leaves the values shown, as it always has.
    invalidate_after_ = !context_.OtherFormat();
    Step(now);
}

void CloneCompare::RearmSettleWait() {
    settle_wait_.Reset();
    unsettled_ = false;
}

bool CloneCompare::SettledOrBounded(std::uint64_t now) {
    // A silent module never settles: the compare then runs its own wait for
    // data and asks whether to go on.
    if (unsettled_ || (clone_engine::Settled() && clone_engine::FreshSince(mark_)) ||
        clone_engine::NoUpdates()) {
        return true;
    }
    if (settle_wait_.Waiting(now)) {
        return false;
    }
    unsettled_ = true;
    Log("WARNING  The compare goes on after waiting " + std::to_string(settle_wait_.bound_s()) +
        " s for the module's values to settle: they kept changing, and are judged as they "
        "stand.");
    return true;
}

std::vector<std::string> CloneCompare::UnheardLines() {
    std::vector<std::string> unheard;
    auto lock = LockModel();
    for (const auto& [item, text] : stamp_) {
        if (!item->HasValidValue()) {
            unheard.push_back(item->GetTitle() + "=" + text);
        }
    }
    if (context_.OtherFormat() || !clone_text::IsCloneFilePath(context_.input_path())) {
        return unheard;
    }
    context_.BuildNameMap(false);
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    for (const qx::platform::TextLine& line : context_.input().lines) {
        const std::optional<std::string> compared = clone_text::ComparedSetting(line.text);
        if (!compared) {
            continue;
        }
        const std::string& r = *compared;
        CloneContext::Setting setting;
        if (!context_.ReadSetting(r, setting, false) ||
            clone_text::IsNoDataMarkIgnoringCase(setting.value)) {
            continue;
        }
        auto [first, last] = name_map.equal_range(setting.name);
        for (; first != last; ++first) {
            if (!first->second->HasValidValue()) {
                unheard.push_back(r);
                break;
            }
        }
    }
    name_map.clear();
    return unheard;
}

bool CloneCompare::WaitedForJudgedValues(std::uint64_t now) {
    const std::vector<std::string> unheard = UnheardLines();
    if (unheard.empty()) {
        unheard_wait_.Reset();
        return true;
    }
    if (unheard_wait_.Waiting(now)) {
        return false;
    }
    // Never heard again: said as such, not judged against "N/D".
    for (const std::string& r : unheard) {
        Log("Not heard from the target since its values were forgotten: " + r);
        context_.NoteNamedByClone(r);
    }
    unheard_fail_ = true;
    return true;
}

bool CloneCompare::AskToContinue(const std::string& text) {
    qx::platform::Prompter* prompter = context_.prompter();
    const bool ok =
        !WaitCancelled() && prompter != nullptr &&
        prompter->AskWithDefault(
            {"Warning", text, qx::platform::BoxButtons::OkCancel, qx::platform::BoxIcon::Warning},
            qx::platform::BoxAnswer::Cancel) == qx::platform::BoxAnswer::Ok;
    if (!ok) {
        return AbortCompare();
    }
    Log(". . . continuing anyway.");
    return true;
}

bool CloneCompare::AbortCompare() {
    Log(". . . cancelling compare.");
    Log("Aborting Compare\n\n");
    context_.CloseInput();
    return false;
}

CloneCompare::Waited CloneCompare::WaitForValues(std::uint64_t now) {
    // Each step holds no lock while it waits: frames keep arriving and
    // counting between steps. First for data at all, then for settings
    // still loading.
    struct Wait {
        Phase phase;
        bool (CloneCompare::*condition)() const;
        const char* waiting;
        const char* done;
        const char* question;  // asked when the wait ran out
    };
    static constexpr Wait kWaits[] = {
        {Phase::kWaitingForData, &CloneCompare::NoData,
         "Waiting to receive data from target . . . ", ". . . receiving data.",
         "No data is being received from the target device."},
        {Phase::kWaitingForSettings, &CloneCompare::Changes,
         "Waiting for all settings to load . . . ", ". . . settings loaded.",
         "Settings have not all been received."},
    };
    for (const Wait& wait : kWaits) {
        if (phase_ != wait.phase) {
            continue;
        }
        const bool holds = (this->*wait.condition)();
        if (holds && !wait_said_) {
            Log(wait.waiting);
            wait_said_ = true;
            values_wait_.Start(now);
        }
        if (holds) {
            if (!WaitCancelled() && !values_wait_.RanOut(now)) {
                return Waited::kStill;
            }
            phase_ = Phase::kAsking;  // the window refreshes while the question is open
            if (!AskToContinue(wait.question)) {
                return Waited::kAborted;
            }
        } else if (wait_said_) {
            Log(wait.done);
        }
        wait_said_ = false;
        values_wait_.Reset();
        if (WaitCancelled()) {
            AbortCompare();
            return Waited::kAborted;
        }
        phase_ =
            wait.phase == Phase::kWaitingForData ? Phase::kWaitingForSettings : Phase::kJudging;
    }
    return Waited::kDone;
}

CloneCompare::LineVerdict CloneCompare::JudgeLine(const qx::platform::TextLine& line,
                                                  Tally& tally) {
    if (const std::string named = clone_text::UnreadableLine(line); !named.empty()) {
        if (!context_.NamedByClone(named)) {
            Log(named);
        }
        return LineVerdict::kUnreadable;
    }
    const std::optional<std::string> compared = clone_text::ComparedSetting(line.text);
    if (!compared) {
        return LineVerdict::kSkipped;
    }
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    const std::string& r = *compared;
    CloneContext::Setting setting;
    if (context_.NamedByClone(r)) {
        // The clone that this compare ends has said it already; a line it
        // refused was not written, so the module cannot hold the file.
        if (!context_.ReadSetting(r, setting, false)) {
            return LineVerdict::kUnreadable;
        }
        const bool first = tally.met.try_emplace(setting.name, setting.value).second;
        if (first) {
            name_map.erase(setting.name);
        }
        if (context_.RefusedByClone(r)) {
            return LineVerdict::kDiffers;
        }
        if (first && !clone_text::IsNoDataMark(setting.value) &&
            std::find(tally.titles.begin(), tally.titles.end(), setting.name) ==
                tally.titles.end()) {
            tally.skipped.push_back(r);
        }
        return LineVerdict::kSkipped;
    }
    if (!context_.ReadSetting(r, setting)) {
        return LineVerdict::kUnreadable;
    }
    const std::string& name = setting.name;
    // Every program's own file ends each line: one the file ends inside
    // was cut, and its value may be too.
    if (context_.CutLine(line)) {
        Log("Skipped Clone File Setting: " + r + " (the file ends inside this line: it is cut)");
        if (tally.met.try_emplace(name, setting.value).second) {
            name_map.erase(name);
        }
        return LineVerdict::kDiffers;
    }
    if (const auto [earlier, added] = tally.met.try_emplace(name, setting.value); !added) {
        // A later line that gives another value is not what the module was
        // loaded with: the file and the module cannot agree.
        Log("Duplicated Clone File Setting: " + r);
        const auto item = tally.met_items.find(name);
        const bool same =
            item == tally.met_items.end()
                ? earlier->second == setting.value
                : clone_engine::SameFileValues(*item->second, earlier->second, setting.value);
        return same ? LineVerdict::kSkipped : LineVerdict::kDiffers;
    }
    auto [first, last] = name_map.equal_range(name);
    if (first != last) {
        tally.met_items.emplace(name, first->second);
    }
    if (first == last) {
        // A title that differs from a setting's in letter case or blanks
        // alone was meant for it: it is named with it, and fails.
        if (const std::string near = clone_text::NearTitle(name, tally.titles); !near.empty()) {
            Log("Invalid Clone File Setting: " + r + " (the setting is titled " + near + ")");
            return LineVerdict::kDiffers;
        }
        if (!clone_text::IsNoDataMark(setting.value)) {
            Log("Invalid Clone File Setting: " + r);
            tally.skipped.push_back(r);
        }
        return LineVerdict::kUnusable;
    }
    // Items that share a title are judged alike but said once: the first
    // that differs gives the line.
    LineVerdict verdict = LineVerdict::kSame;
    while (first != last) {
        Datum* item = first->second;
        first = name_map.erase(first);
        const std::string device = item->FormatValue();
        const std::string value = clone_engine::FileValue(*item, setting.value);
        // A file line that gives no value cannot show that the module holds
        // the setting: it is named and fails. Only an error or unreadable
        // code the module itself reports now stands for the same thing.
        const bool mark = clone_text::IsNoDataMarkIgnoringCase(value);
        if (mark && (clone_text::EqualIgnoringCase(value, "N/D") ||
                     !clone_text::EqualIgnoringCase(value, device))) {
            if (verdict == LineVerdict::kSame) {
                Log("No Value in Clone File Setting: " + r + " [" + device + "]");
            }
            verdict = LineVerdict::kDiffers;
            continue;
        }
        if (mark || SameValue(*item, value, device)) {
            continue;
        }
        if (item->IsValidText(value) && item->NamesOneValue(value)) {
            if (!tally.legend_said) {
                Log("Mismatch Format: Setting=Clone File Value  [Device Value]");
                tally.legend_said = true;
            }
            if (verdict == LineVerdict::kSame) {
                Log("!!! Mismatch " + r + " [" + device + "]");
            }
        } else if (verdict == LineVerdict::kSame) {
            Log("Unrecognized Value in Setting: " + r + " [" + device + "]");
        }
        verdict = LineVerdict::kDiffers;
    }
    return verdict;
}

bool CloneCompare::StampHeld() {
    bool held = true;
    for (const auto& [item, text] : stamp_) {
        if (!CloneRun::HoldsStamp(*item, text)) {
            Log("Clone stamp not held by the module: " + item->GetTitle() + "=" + text + " [" +
                item->FormatValue() + "]");
            held = false;
        }
    }
    stamp_.clear();
    return held;
}

CloneCompare::Verdict CloneCompare::Conclude(const Tally& tally, bool stale, bool stamp_held) {
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    for (auto it = name_map.begin(); it != name_map.end(); it = name_map.upper_bound(it->first)) {
        Log(it->first + " Not Found in Clone File");
    }
    name_map.clear();
    Verdict verdict = tally.verdict;
    if (stale || unheard_fail_ || !stamp_held) {
        verdict = Verdict::kFail;
    }
    unheard_fail_ = false;
    if (tally.unreadable > 0) {
        // What a line meant to set is unknown, so the module cannot be
        // shown to hold the file.
        Log(std::to_string(tally.unreadable) +
            " line(s) of the clone file could not be read: the module cannot be shown to "
            "hold the file.");
        verdict = Verdict::kFail;
    }
    if (tally.matched_lines == 0) {
        // A wrong file, or one of another program, proves nothing.
        Log("No setting of the clone file matches an item of this list.");
        verdict = Verdict::kFail;
    }
    return verdict;
}

void CloneCompare::Begin(std::uint64_t bound_ms) {
    // While it runs no clone, save or other compare may start: their
    // controls are off and their entry points refuse.
    phase_ = Phase::kWaitingForData;
    wait_said_ = false;
    values_wait_ = BoundedWait(bound_ms);
    cancel_ = false;
    invalidate_after_ = false;
    EnableCommands(false);
}

void CloneCompare::End() {
    phase_ = Phase::kIdle;
    cancel_ = false;
    RearmSettleWait();
    EnableCommands(true);
    if (invalidate_after_) {
        invalidate_after_ = false;
        auto lock = LockModel();
        if (QXMasterParser* master = Globals().master_parser) {
            master->InvalidateAll();
        }
    }
}

bool CloneCompare::CompareCloneFile() {
    ForgetTheLastClone();  // as an asked compare does
    Begin(0);
    return Step(Globals().clock->MonotonicMs());
}

bool CloneCompare::Step(std::uint64_t now) {
    if (phase_ == Phase::kIdle || phase_ == Phase::kAsking || phase_ == Phase::kJudging) {
        return true;  // nothing runs, or the step that runs it is not over
    }
    switch (WaitForValues(now)) {
        case Waited::kStill:
            return true;
        case Waited::kAborted:
            End();
            return false;
        case Waited::kDone:
            break;
    }
    Judge();
    End();
    return true;
}

void CloneCompare::Judge() {
    auto lock = LockModel();
    // Going on without data: what the list holds is no longer what the
    // module says, so it is judged as not available.
    const bool stale = NoData();
    if (stale) {
        if (QXMasterParser* master = Globals().master_parser) {
            master->InvalidateAll();
        }
        // Nothing the module said can be held against the file: no line of
        // it is judged, and none is called invalid.
        Log(kStaleLine);
        Log("Done: FAIL\n\n");
        stamp_.clear();
        unheard_fail_ = false;
        context_.CloseInput();
        context_.ForgetNamedByClone();
        return;
    }
    const bool stamp_held = StampHeld();
    if (!context_.input_open()) {
        context_.OpenInput();
    }
    if (context_.input_open() && context_.OtherFormat()) {
        context_.other_format()->Compare(context_.input(), !stamp_held);
        context_.CloseInput();
        return;
    }
    context_.BuildNameMap(false);
    Log("Comparing...");
    Tally tally;
    tally.titles = context_.Titles();
    if (context_.input_open() && clone_text::IsCloneFilePath(context_.input_path())) {
        for (const qx::platform::TextLine& line : context_.input().lines) {
            const LineVerdict judged = JudgeLine(line, tally);
            if (judged == LineVerdict::kUnreadable) {
                ++tally.unreadable;
            }
            if (judged == LineVerdict::kSame || judged == LineVerdict::kDiffers) {
                ++tally.matched_lines;
            }
            if (judged == LineVerdict::kDiffers) {
                tally.verdict = Verdict::kFail;
            }
            if (judged == LineVerdict::kUnusable &&
                ++tally.unusable >= clone_engine::kMaxUnusableLines) {
                Log("Stopped reading " + clone_text::ShownPath(context_.input_path()) +
                    ": more than " + std::to_string(clone_engine::kMaxUnusableLines) +
                    " of its settings match no item, so it is no clone file of this "
                    "program.");
                tally.verdict = Verdict::kFail;
                break;
            }
        }
    }
    const Verdict verdict = Conclude(tally, stale, stamp_held);
    Log(VerdictLine(verdict == Verdict::kPass, tally.skipped));
    context_.CloseInput();
    context_.ForgetNamedByClone();
}

}  // namespace qx::toolkit
