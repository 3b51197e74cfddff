// The commands that steer the run through the script: WAIT, IF, LOOP, GOTO,
// PAUSE, MAKE, ABORT, IDLE and ZEROTIMER.
#include "hub/script/script_engine.h"
#include "rvc/j1939.h"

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

ScriptEngine::TestValue ScriptEngine::TestValueState(std::string_view test) {
    const std::string keyword = Name(test);
    // The words a test reads before any variable's name.
    for (const char* own : {"WAIT", "PARAMS", "MINVERSION", "TARGETMODEL", "TARGETMAKE",
                            "TARGETFOUND", "!TARGETFOUND"}) {
        if (keyword == own) {
            return TestValue::NotFollowed;
        }
    }
    auto vars = variables_.Lock();
    const RVCDatum* datum = vars.FindDatum(keyword);
    if (datum == nullptr || !datum->ageing.follows) {
        return TestValue::NotFollowed;
    }
    if (datum->ageing.awaiting) {
        return TestValue::Asking;
    }
    if (datum->Current()) {
        return TestValue::Current;
    }
    const bool neverHeard = !datum->ageing.reported && datum->ageing.source == 0xFF;
    return neverHeard && j1939::IsDestinationSpecific(static_cast<std::uint32_t>(datum->dgn))
               ? TestValue::Unaskable
               : TestValue::Unknown;
}

void ScriptEngine::AskForTestValue(std::string_view test) {
    std::uint32_t dgn = 0;
    std::uint8_t node = 0xFF;
    {
        auto vars = variables_.Lock();
        const RVCDatum* datum = vars.FindDatum(Name(test));
        if (datum == nullptr) {
            return;
        }
        dgn = static_cast<std::uint32_t>(datum->dgn);
        node = datum->ageing.source;
    }
    Request(dgn, node);
}

void ScriptEngine::CmdMake(std::string_view rest, int) {
    pendingTest_ = ExtractBetween(rest, '[', ']');
    pendingErrorLogged_ = false;
    if (pendingTest_.empty()) {
        logSink_.AppendLine("Invalid syntax in MAKE Command");
        return;
    }
    const std::size_t by = rest.find("BYSENDING");
    // A frame is sent only on a value its node has just reported: one not
    // current is asked for first.
    TestValue value = TestValueState(pendingTest_);
    if (by != std::string_view::npos && value == TestValue::Unknown) {
        AskForTestValue(pendingTest_);
        value = TestValue::Asking;
    }
    if (value != TestValue::Asking && PendingTestTrue()) {
        return;
    }
    if (by != std::string_view::npos) {
        const std::string_view frame = rest.substr(by + 9);
        SetWait(true);
        makeTest_ = pendingTest_;
        if (value == TestValue::Asking) {
            // The answer decides whether the frame is needed at all.
            makeDeferred_ = std::string(frame);
        } else {
            SendMakeFrame(frame);
        }
    } else {
        SetWait(false);
        makeTest_ = pendingTest_;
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
