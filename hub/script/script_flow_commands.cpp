// The commands that steer the run through the script: WAIT, IF, LOOP, GOTO,
// PAUSE, MAKE, ABORT, IDLE and ZEROTIMER.
#include "hub/script/script_engine.h"

namespace qx::hub {

using script::ExtractBetween;

void ScriptEngine::CmdWait(std::string_view rest, int) {
    bool tooLong = false;
    const std::int64_t seconds = script::ReadIntegerWithin(rest, 0, kMaxWaitSeconds, &tooLong);
    if (tooLong) {
        logSink_.AppendLine("WARNING: WAIT" + std::string(rest) +
                            " is longer than a day: waiting 86400 seconds");
    }
    pendingTest_ = "WAIT == " + std::to_string(10 * seconds);
    state_.waitCount = 0;
    SetWait(true);
}

void ScriptEngine::CmdIf(std::string_view rest, int depth) {
    // An IF keeps its own test: a pending WAIT or MAKE keeps its test.
    const std::string test = ExtractBetween(rest, '[', ']');
    const std::string command = ExtractBetween(rest, '{', '}');
    if (language_.Test(test)) {
        Execute(command, depth + 1);
    }
}

void ScriptEngine::CmdLoop(std::string_view, int) {
    position_ = 0;
    ClearVariables();
}

void ScriptEngine::CmdGoto(std::string_view rest, int) {
    const std::string name = Name(rest);
    for (const ExecPoint& point : execPoints_) {
        if (point.name == name) {
            position_ = point.position;
            idle_ = false;
            return;
        }
    }
    logSink_.AppendLine("ERROR: Line [" + name + "] not recognized");
}

void ScriptEngine::CmdPause(std::string_view, int) {
    // The script stops reading lines until Continue.
    paused_ = true;
    SetButtons(true, buttons_.retry, buttons_.abort, buttons_.close, buttons_.runAgain);
    ui_.SetStatus("Script Paused");
}

void ScriptEngine::CmdMake(std::string_view rest, int) {
    pendingTest_ = ExtractBetween(rest, '[', ']');
    pendingErrorLogged_ = false;
    if (pendingTest_.empty()) {
        logSink_.AppendLine("Invalid syntax in MAKE Command");
        return;
    }
    bool awaiting = false;
    if (PendingTestTrue(&awaiting)) {
        return;
    }
    const std::size_t by = rest.find("BYSENDING");
    if (by != std::string_view::npos) {
        const std::string_view frame = rest.substr(by + 9);
        SetWait(true);
        if (awaiting) {
            // A REQUEST's answer is on its way: it decides whether the
            // frame is needed at all.
            makeDeferred_ = std::string(frame);
        } else {
            SendMakeFrame(frame);
        }
    } else {
        SetWait(false);
    }
}

void ScriptEngine::CmdAbort(std::string_view rest, int) {
    logSink_.AppendLine(ExtractBetween(rest, '"', '"'));
    position_ = lineEnds_.size();
    // Run by an event (a time limit), it also ends a pending wait, an idle
    // and a pause: the script completes at the next tick.
    paused_ = idle_ = false;
    EndWait();
}

void ScriptEngine::CmdIdle(std::string_view, int) {
    if (std::optional<std::size_t> position = gotoQueue_.Pop()) {
        position_ = *position;
    } else {
        idle_ = true;
    }
}

void ScriptEngine::CmdZeroTimer(std::string_view, int) {
    state_.timerStartMs = clock_.MonotonicMs();
}

}  // namespace qx::hub
