// MAKE: the wait for a test, and with BYSENDING the frame that should make
// it hold, sent only as its judge (make_judge.h) says. A MAKE whose value
// cannot be had yet does not hold the run: it is named, the run goes on,
// and it is judged beside the run until its value is reported; the script's
// end waits for such MAKE commands within a bound.
#include <cstring>

#include "hub/script/script_engine.h"
#include "rvc/j1939.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

using script::ExtractBetween;

namespace {

// A REQUEST can ask for a value of this DGN: one sent to everyone, or an
// address claim. Other destination-specific DGNs are sent to one node as
// the answer to something else (a polled page, an acknowledgement).
bool Requestable(std::uint32_t dgn) {
    return !j1939::IsDestinationSpecific(dgn) || j1939::IsAddressClaim(dgn);
}

// A destination-specific DGN that a node answers in kind: a write to its
// page comes back as the page. Acknowledgements, requests, transport and
// address claims are not such answers.
bool AnsweredInKind(std::uint32_t dgn) {
    if (!j1939::IsDestinationSpecific(dgn)) {
        return false;
    }
    for (const std::uint32_t kind :
         {j1939::kDgnAcknowledgement, j1939::kDgnRequest, j1939::kDgnTpData,
          j1939::kDgnTpConnection, j1939::kDgnAddressClaim}) {
        if (j1939::PduFormatOf(dgn) == j1939::PduFormatOf(kind)) {
            return false;
        }
    }
    return true;
}

// The words a test reads before any variable's name.
bool IsLanguageWord(std::string_view name) {
    for (const char* own : {"WAIT", "PARAMS", "MINVERSION", "TARGETMODEL", "TARGETMAKE",
                            "TARGETFOUND", "!TARGETFOUND"}) {
        if (name == own) {
            return true;
        }
    }
    return false;
}

std::uint64_t PacketValue(const std::array<std::uint8_t, 8>& packet) {
    std::uint64_t value = 0;
    std::memcpy(&value, packet.data(), sizeof value);
    return value;
}

}  // namespace

ScriptEngine::TestValue ScriptEngine::TestValueState(std::string_view test) {
    const std::string keyword = Name(test);
    if (IsLanguageWord(keyword)) {
        return TestValue::NotFollowed;
    }
    auto vars = variables_.Lock();
    const RVCDatum* datum = vars.FindDatum(keyword);
    if (datum == nullptr || !datum->ageing.follows) {
        return TestValue::NotFollowed;
    }
    if (datum->ageing.awaiting()) {
        return TestValue::Asking;
    }
    return datum->Current() ? TestValue::Current : TestValue::Unknown;
}

void ScriptEngine::AskForValue(const std::string& variable) {
    std::uint32_t dgn = 0;
    std::uint8_t node = 0xFF;
    {
        auto vars = variables_.Lock();
        const RVCDatum* datum = vars.FindDatum(variable);
        if (datum == nullptr) {
            return;
        }
        dgn = static_cast<std::uint32_t>(datum->dgn);
        node = datum->ageing.source;
    }
    Request(dgn, node);
}

MakeJudge::Reading ScriptEngine::ReadTested(const PendingMake& make) {
    MakeJudge::Reading reading;
    if (IsLanguageWord(make.variable)) {
        return reading;
    }
    auto vars = variables_.Lock();
    const RVCDatum* datum = vars.FindDatum(make.variable);
    if (datum == nullptr || !datum->ageing.follows) {
        return reading;
    }
    const RVCDatum::Ageing& ageing = datum->ageing;
    const auto dgn = static_cast<std::uint32_t>(datum->dgn);
    const bool neverHeard = ageing.source == 0xFF;
    reading.followed = true;
    reading.current = datum->Current();
    reading.asking = ageing.awaiting();
    reading.askable = !neverHeard || Requestable(dgn);
    // Only a frame of the value's own DGN (its destination aside) rides on
    // a value nobody can ask for: the page it writes comes back as the
    // answer. Any other frame waits for the value.
    reading.ownFrame = !reading.askable && AnsweredInKind(dgn) &&
                       j1939::DgnGroupOf(make.frameDgn) == j1939::DgnGroupOf(dgn);
    reading.restarts = ageing.restarts;
    reading.reports = static_cast<std::uint32_t>(datum->updateCount);
    reading.value = datum->typeCode == 64 ? PacketValue(datum->packet) : datum->rawValue;
    return reading;
}

MakeJudge::Action ScriptEngine::StepMake(PendingMake& make) {
    const MakeJudge::Reading reading = ReadTested(make);
    const ScriptLanguage::TestResult test = language_.EvaluateExpression(make.test);
    if (!test.error.empty() && !make.testErrorLogged) {
        make.testErrorLogged = true;
        logSink_.AppendLine(test.error);
    }
    const MakeJudge::Action action = make.judge.Step(clock_.MonotonicMs(), reading, test.value);
    if (action == MakeJudge::Action::kSend) {
        SendMake(make, reading);
        if (make.notSent) {
            return MakeJudge::Action::kStuck;
        }
    } else if (action == MakeJudge::Action::kAsk) {
        AskForValue(make.variable);
    }
    return action;
}

void ScriptEngine::SendMake(PendingMake& make, const MakeJudge::Reading& reading) {
    // The frame goes as the MAKE line named it, whatever TARGET, SOURCE or
    // PRIORITY lines ran since.
    const std::uint8_t target = state_.target;
    const std::uint8_t source = state_.source;
    const std::uint8_t priority = state_.priority;
    state_.target = make.target;
    state_.source = make.source;
    state_.priority = make.priority;
    heldBack_ = false;
    const bool sent = language_.ParseSendCommand(make.frame) && !heldBack_;
    state_.target = target;
    state_.source = source;
    state_.priority = priority;
    if (!sent) {
        // Said by the parser or the send; a MAKE whose frame did not go
        // cannot be met by it.
        make.notSent = true;
        return;
    }
    make.judge.Sent(clock_.MonotonicMs(), reading);
}

void ScriptEngine::DropMake(const PendingMake& make, const std::string& why) {
    logSink_.AppendLine("ERROR: MAKE [" + make.test + "]: " + why + "; the script goes on");
    NoteUnmet(make.test);
}

std::string ScriptEngine::RunningStatus() const {
    const std::size_t n = waitingMakes_.size();
    if (n == 0) {
        return "Running Script";
    }
    return "Running Script: " + std::to_string(n) +
           (n == 1 ? " MAKE command waits for its value" : " MAKE commands wait for their values");
}

void ScriptEngine::GoOnWithout() {
    PendingMake make = std::move(*make_);
    make_.reset();
    if (make.notSent) {
        DropMake(make, "its frame was not sent");
        EndWait(true);
        RunStatus(RunningStatus());
        return;
    }
    const std::string head = "ERROR: MAKE [" + make.test + "]: ";
    std::string value;
    {
        auto vars = variables_.Lock();
        if (const RVCDatum* datum = vars.FindDatum(make.variable)) {
            value = datum->FormatValue();
        }
    }
    switch (make.judge.stuck()) {
        case MakeJudge::Stuck::kCannotTell:
            logSink_.AppendLine(head +
                                "cannot tell whether the test holds, its value was not reported: "
                                "frame not sent; the script goes on");
            break;
        case MakeJudge::Stuck::kNoAnswer:
            logSink_.AppendLine(head + "no answer to its frame: not sent again until " +
                                make.variable + " is reported; the script goes on");
            break;
        case MakeJudge::Stuck::kOtherEffect:
            logSink_.AppendLine(head + "the node took its frame, but " + make.variable + " reads " +
                                std::string(script::Trim(value)) +
                                ": not sent again; the script goes on");
            break;
        case MakeJudge::Stuck::kNoEffect:
            logSink_.AppendLine(head + "sent " + std::to_string(make.judge.sends()) + " times, " +
                                make.variable +
                                " never changed: not sent again; the script goes on");
            break;
        case MakeJudge::Stuck::kNone:
            break;
    }
    if (waitingMakes_.size() < kMaxWaitingMakes) {
        waitingMakes_.push_back(std::move(make));
    } else {
        NoteUnmet(make.test);
    }
    EndWait(true);
    RunStatus(RunningStatus());
}

void ScriptEngine::StepWaitingMakes() {
    const std::uint64_t now = clock_.MonotonicMs();
    for (std::size_t i = 0; i < waitingMakes_.size();) {
        const MakeJudge::Action action = StepMake(waitingMakes_[i]);
        if (waitingMakes_[i].notSent) {
            DropMake(waitingMakes_[i], "its frame was not sent");
            waitingMakes_.erase(waitingMakes_.begin() + static_cast<std::ptrdiff_t>(i));
            endWait_.Start(now);
            continue;
        }
        if (action == MakeJudge::Action::kSend || action == MakeJudge::Action::kAsk) {
            endWait_.Start(now);
        }
        if (action != MakeJudge::Action::kMet) {
            ++i;
            continue;
        }
        logSink_.AppendLine("MAKE [" + waitingMakes_[i].test + "] met after the script went on");
        waitingMakes_.erase(waitingMakes_.begin() + static_cast<std::ptrdiff_t>(i));
        endWait_.Start(now);
        if (runStatusShown_ && !endWaiting_ && !waiting_) {
            RunStatus(RunningStatus());
        }
    }
}

bool ScriptEngine::EndWaitOver() {
    if (waitingMakes_.empty()) {
        return true;
    }
    const std::uint64_t now = clock_.MonotonicMs();
    if (!endWaiting_) {
        // Each value that could not be had is asked for once more; Continue
        // stops the wait.
        endWaiting_ = true;
        endWait_.Start(now);
        for (PendingMake& make : waitingMakes_) {
            make.judge.AskAgain();
        }
        SetButtons(true, false, buttons_.abort, buttons_.close, buttons_.runAgain);
    }
    const std::size_t n = waitingMakes_.size();
    RunStatus("Script End: waiting for " + std::to_string(n) +
              (n == 1 ? " MAKE command: [" : " MAKE commands, first [") + waitingMakes_[0].test +
              "]");
    return endWait_.RanOut(now);
}

void ScriptEngine::DropWaitingMakes() {
    for (const PendingMake& make : waitingMakes_) {
        NoteUnmet(make.test);
    }
    waitingMakes_.clear();
}

void ScriptEngine::CmdMake(std::string_view rest, int) {
    pendingTest_ = ExtractBetween(rest, '[', ']');
    pendingErrorLogged_ = false;
    if (pendingTest_.empty()) {
        logSink_.AppendLine("Invalid syntax in MAKE Command");
        return;
    }
    PendingMake make;
    make.test = pendingTest_;
    make.variable = Name(pendingTest_);
    // A test that cannot be judged (a variable that does not exist, no
    // operator) would never end the wait, and its frame would write to a
    // node for nothing.
    if (const ScriptLanguage::TestResult test = language_.EvaluateExpression(make.test);
        !test.error.empty()) {
        logSink_.AppendLine(test.error);
        DropMake(make, rest.find("BYSENDING") == std::string_view::npos
                           ? "its test cannot be judged"
                           : "its test cannot be judged: frame not sent");
        return;
    }
    // A later MAKE on the same value takes the place of one the run went on
    // without (a file that sets a value twice: the later line holds).
    std::erase_if(waitingMakes_,
                  [&](const PendingMake& waiting) { return waiting.variable == make.variable; });
    const std::size_t by = rest.find("BYSENDING");
    if (by == std::string_view::npos) {
        if (TestValueState(pendingTest_) != TestValue::Asking && PendingTestTrue()) {
            return;
        }
        SetWait(false);
        make.passive.Start(clock_.MonotonicMs());
        make_ = std::move(make);
        RunStatus("Waiting for MAKE [" + make_->test + "]");
        return;
    }
    make.frame = std::string(rest.substr(by + 9));
    make.frameDgn = rvc::ParseFrameText(make.frame, state_.target).dgn;
    make.target = state_.target;
    make.source = state_.source;
    make.priority = state_.priority;
    const MakeJudge::Action first = StepMake(make);
    if (first == MakeJudge::Action::kMet) {
        return;
    }
    SetWait(true);
    make_ = std::move(make);
    RunStatus("Waiting for MAKE [" + make_->test + "]");
    if (first == MakeJudge::Action::kStuck) {
        GoOnWithout();
    }
}

}  // namespace qx::hub
