/*
 * Parses the text after an event keyword into an EventItem, finds items by name, and keeps a fixed
 * ring of script positions for pending jumps. The constructor takes out the SUSPENDED marks, then
 * the upper-cased name, the braced command and the bracketed test, which timers and one-shots read
 * as their period. QueueGoto reads a "GOTO label" command and pushes the positions of matching
 * labels, which Pop hands back in the order they were pushed.
 */
#include "hub/script/script_events.h"

#include "hub/script/script_text.h"

namespace qx::hub {

EventItem::EventItem(EventType type, std::string_view given) : eventType(type), text(given) {
    std::string line(script::TrimLeft(given));
    constexpr std::string_view kSuspended = "SUSPENDED";
    if (line.find(kSuspended) != std::string::npos) {
        enabled = false;
        // Every SUSPENDED is removed wherever it stands: "T1 [5] {X} SUSPENDED" leaves "T1 [5] {X}
        // " and a disabled item.
        for (std::size_t at = line.find(kSuspended); at != std::string::npos;
             at = line.find(kSuspended, at)) {
            line.erase(at, kSuspended.size());
        }
    }
    std::string_view rest = line;
    if (!rest.empty()) {
        // A line that starts with its test or its command has no name and gets MISSINGTAG.
        if (rest.front() == '[' || rest.front() == '{') {
            eventName = "MISSINGTAG";
        } else {
            const std::size_t end = std::min(rest.find(' '), rest.size());
            eventName = script::ToUpper(rest.substr(0, end));
            rest.remove_prefix(end);
        }
    }
    eventCommand = script::ExtractBraced(rest, &commandUnclosed);
    eventTest = script::ExtractBetween(rest, '[', ']');
    const bool plain =
        type == EventType::OnEvent || type == EventType::OnTimer || type == EventType::OnOneShot;
    // Plain kinds drop any command with GOTO anywhere in it, so "{GOTO START}" runs nothing.
    if (plain && eventCommand.find("GOTO") != std::string::npos) {
        eventCommand.clear();
    }
    if (!IsTest()) {
        // A negative period fires on every second step, as 0 does.
        periodSeconds = static_cast<std::int32_t>(script::ReadIntegerWithin(
            script::TrimLeft(eventTest), 0, kMaxPeriodSeconds, &periodShortened));
    }
}

EventItem* FindEvent(EventList& events, std::string_view name) {
    for (EventItem& item : events) {
        if (item.eventName == name) {
            return &item;
        }
    }
    return nullptr;
}

bool GotoQueue::Push(std::size_t position) {
    if (count_ == kCapacity) {
        return false;
    }
    slots_[write_] = position;
    // write_ wraps from 99 back to 0. Only count_ tells a full queue from an empty one, since
    // read_ equals write_ in both cases.
    write_ = (write_ + 1) % kCapacity;
    ++count_;
    return true;
}

std::optional<std::size_t> GotoQueue::Pop() {
    if (count_ == 0) {
        return std::nullopt;
    }
    const std::size_t position = slots_[read_];
    read_ = (read_ + 1) % kCapacity;
    --count_;
    return position;
}

void QueueGoto(std::string_view command, const ExecPointList& points, GotoQueue& queue) {
    std::string_view rest = script::TrimLeft(command);
    if (rest.empty() || rest.front() == ':' || rest.front() == '@') {
        return;
    }
    if (script::ToUpper(script::TakeWord(rest)) != "GOTO") {
        return;
    }
    const std::string label = script::ToUpper(script::TakeWord(rest));
    for (const ExecPoint& point : points) {
        if (point.name == label) {
            // The Push result is ignored, so positions beyond the hundredth one queued are
            // dropped.
            queue.Push(point.position);
        }
    }
}

}  // namespace qx::hub
