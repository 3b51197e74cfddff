// The commands of a script's events: the ONEVENTs, ONTIMERs and ONESHOTs,
// SUSPEND, RESUME and TRIGGER.
#include <string>

#include "hub/script/script_engine.h"
#include "toolkit/link/notice_text.h"

namespace qx::hub {

// Finds the first event named Name(rest) and logs an error on a miss, so SUSPEND, RESUME and
// TRIGGER only need to skip a null result.
EventItem* ScriptEngine::EventOrLog(std::string_view rest) {
    const std::string name = Name(rest);
    EventItem* item = FindEvent(events_, name);
    if (item == nullptr) {
        logSink_.AppendLine("ERROR: Event [" + name + "] not recognized");
    }
    return item;
}

void ScriptEngine::CmdOnEvent(std::string_view rest, int) {
    AddEvent(EventType::OnEvent, "ONEVENT", rest);
}
void ScriptEngine::CmdOnEventGo(std::string_view rest, int) {
    AddEvent(EventType::OnEventGo, "ONEVENTGO", rest);
}
void ScriptEngine::CmdOnTimer(std::string_view rest, int) {
    AddEvent(EventType::OnTimer, "ONTIMER", rest);
}
void ScriptEngine::CmdOnTimerGo(std::string_view rest, int) {
    AddEvent(EventType::OnTimerGo, "ONTIMERGO", rest);
}
void ScriptEngine::CmdOneShot(std::string_view rest, int) {
    AddEvent(EventType::OnOneShot, "ONESHOT", rest);
}
void ScriptEngine::CmdOneShotGo(std::string_view rest, int) {
    AddEvent(EventType::OnOneShotGo, "ONESHOTGO", rest);
}

void ScriptEngine::AddEvent(EventType type, std::string_view keyword, std::string_view rest) {
    for (EventItem& item : events_) {
        // The text compares as given, so the same line with other spacing builds a second item. A
        // repeated ONEVENT or ONTIMER keeps its state, and its errors are logged only once, when
        // it is first built.
        if (item.eventType == type && item.text == rest) {
            // A one-shot line passed again arms its item anew, as a line of
            // its own would: a per-pass time limit counts from this pass.
            if (type == EventType::OnOneShot || type == EventType::OnOneShotGo) {
                item = EventItem(type, rest);
            }
            return;
        }
    }
    // The EventItem constructor parses the name, command, test and period, and sets the two flags
    // checked below.
    events_.emplace_back(type, rest);
    if (events_.back().commandUnclosed) {
        logSink_.AppendLine("ERROR: No closing brace for the command of " + std::string(keyword) +
                            std::string(rest) + ": it runs nothing");
    }
    if (events_.back().periodShortened) {
        logSink_.AppendLine(
            "WARNING: Period longer than a day: " + std::to_string(EventItem::kMaxPeriodSeconds) +
            " seconds used in" + std::string(rest));
    }
}

void ScriptEngine::CmdSuspend(std::string_view rest, int) {
    if (EventItem* item = EventOrLog(rest)) {
        item->enabled = false;
    }
}

void ScriptEngine::CmdResume(std::string_view rest, int) {
    if (EventItem* item = EventOrLog(rest)) {
        item->enabled = true;
        // Resuming also sets lastResult back to 0, the value a newly built item starts with.
        item->lastResult = 0;
    }
}

void ScriptEngine::CmdTrigger(std::string_view rest, int depth) {
    EventItem* item = EventOrLog(rest);
    // A GO or one-shot item returns here without running anything and without a log; only an
    // unknown name is logged.
    if (item == nullptr ||
        (item->eventType != EventType::OnEvent && item->eventType != EventType::OnTimer)) {
        return;
    }
    // Depth grows by one per nested Execute, so a command that triggers its own event stops at
    // kMaxNesting instead of recursing without end.
    if (depth >= kMaxNesting) {
        logSink_.AppendLine("ERROR: Event [" + item->eventName +
                            toolkit::kJoinedText<"] triggers itself: nesting stopped at ",
                                                 toolkit::NumberText<kMaxNesting>(), "">.chars);
        return;
    }
    // The command is copied first because Execute may add items, and a growing events_ vector can
    // move its elements, which would leave item dangling.
    const std::string command = item->eventCommand;
    Execute(command, depth + 1);
}

}  // namespace qx::hub
