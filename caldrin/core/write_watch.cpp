/*
 * Tracks items whose write has not yet been taken, in a map keyed by item pointer. The first Check
 * to see a write, or a changed wanted value, records the value and the time. A later Check at
 * least kPatienceMs on logs once that it is still waiting. The Check that finds no write pending
 * logs the outcome, but only for a reported write, and then drops the entry.
 */
#include "caldrin/core/write_watch.h"

#include "toolkit/link/tool_globals.h"
#include "toolkit/model/datum.h"

using namespace qx::toolkit;

namespace qx::caldrin {

void WriteWatch::Check(const std::vector<Datum*>& items, std::uint64_t nowMs) {
    for (Datum* item : items) {
        auto it = waiting_.find(item);
        if (!item->IsWritePending()) {
            if (it == waiting_.end()) {
                continue;
            }
            // The outcome compares formatted text: "taken" is logged only when the value now read
            // formats exactly as the value that was wanted.
            if (it->second.reported) {
                const std::string value = item->FormatValue();
                Globals().Log(value == it->second.wanted
                                  ? "The module has taken \"" + item->GetDescription() +
                                        "\" = " + value + "."
                                  : "No longer writing \"" + item->GetDescription() +
                                        "\": it reads " + value + ".");
            }
            waiting_.erase(it);
            continue;
        }
        const std::string wanted = item->FormatPendingValue();
        if (it == waiting_.end() || it->second.wanted != wanted) {
            // A new write starts its own wait.
            waiting_[item] = Waiting{wanted, nowMs, false};
            continue;
        }
        // The unsigned subtraction needs nowMs never to run behind `since`, so every call must use
        // the same clock.
        if (!it->second.reported && nowMs - it->second.since >= kPatienceMs) {
            it->second.reported = true;
            Globals().Log("The module has not taken \"" + item->GetDescription() +
                          "\" = " + wanted + " after " + std::to_string(kPatienceMs / 1000) +
                          " s: still sending it.");
        }
    }
}

}  // namespace qx::caldrin
