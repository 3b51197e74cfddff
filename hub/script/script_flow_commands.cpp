// The commands that steer the run through the script: WAIT, IF, LOOP, GOTO,
// PAUSE, MAKE, ABORT, IDLE and ZEROTIMER.
#include <algorithm>
#include <string>

#include "hub/script/script_engine.h"
#include "toolkit/link/notice_text.h"

namespace qx::hub {

using script::ExtractBetween;

void ScriptEngine::CmdWait(std::string_view rest, int) {
    // A whole number of seconds and nothing else: a word, a sign or a
    // fraction would wait some other time than the line says.
    const std::string_view text = script::Trim(rest);
    const bool whole = !text.empty() && std::all_of(text.begin(), text.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!whole) {
        logSink_.AppendLine("ERROR: WAIT takes a whole number of seconds (0 to " +
                            std::to_string(kMaxWaitSeconds) + "): not waiting in WAIT" +
                            std::string(rest));
        return;
    }
    bool tooLong = false;
    const std::int64_t seconds = script::ReadIntegerWithin(text, 0, kMaxWaitSeconds, &tooLong);
    if (tooLong) {
        logSink_.AppendLine("WARNING: WAIT" + std::string(rest) +
                            " is longer than a day: waiting " + std::to_string(kMaxWaitSeconds) +
                            " seconds");
    }
    pendingTest_ = "WAIT == " + std::to_string(10 * seconds);
    state_.waitCount = 0;
    SetWait(true);
}

void ScriptEngine::CmdIf(std::string_view rest, int depth) {
    // An IF keeps its own test: a pending WAIT or MAKE keeps its test. Its
    // command is the block its braces close, so a nested IF keeps its own.
    bool unclosed = false;
    const std::string command = script::ExtractBraced(rest, &unclosed);
    if (unclosed) {
        logSink_.AppendLine("ERROR: No closing brace for the command of IF" + std::string(rest) +
                            ": not run");
        return;
    }
    const std::string test = ExtractBetween(rest, '[', ']');
    if (!language_.Test(test)) {
        return;
    }
    if (depth >= kMaxNesting) {
        logSink_.AppendLine(
            toolkit::kJoinedText<"ERROR: IF nested deeper than ", toolkit::NumberText<kMaxNesting>(),
                                 ": not run in IF">.chars +
            std::string(rest));
        return;
    }
    Execute(command, depth + 1);
}

void ScriptEngine::CmdLoop(std::string_view, int) {
    position_ = 0;
    // The pass's MAKE commands the run went on without go with its
    // variables; the next pass makes them anew.
    DropWaitingMakes();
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
    Status("Script Paused");
}

void ScriptEngine::CmdAbort(std::string_view rest, int) {
    logSink_.AppendLine(ExtractBetween(rest, '"', '"'));
    position_ = lineEnds_.size();
    // Run by an event (a time limit), it also ends a pending wait, an idle
    // and a pause: the script completes at the next tick.
    paused_ = idle_ = false;
    EndWait();
    DropWaitingMakes();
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
