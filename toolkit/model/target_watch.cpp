#include "toolkit/model/target_watch.h"

#include "toolkit/link/hub_connection.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/link/target_record.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

std::optional<std::string> TargetQuietWatch::Step(std::uint64_t now_ms, std::uint64_t heard,
                                                  bool hub_gone, bool silence_counts) {
    switch (watch_.Step(now_ms, heard, hub_gone, silence_counts)) {
        case QuietWatch::Change::kQuiet:
            return std::string(kQuietLine);
        case QuietWatch::Change::kBack:
            return std::string(kBackLine);
        case QuietWatch::Change::kHubGone:
            return std::string(kHubGoneNotice);
        case QuietWatch::Change::kNone:
            break;
    }
    return std::nullopt;
}

std::string TargetQuietWatch::TitleNote(bool quiet, std::size_t no_data) {
    if (quiet) {
        return "  [no data from the target]";
    }
    if (no_data == 0) {
        return {};
    }
    return "  [no data from the target for " + std::to_string(no_data) +
           (no_data == 1 ? " value]" : " values]");
}

std::optional<std::string> TargetQuietWatch::Watch(std::uint64_t now_ms, QXMasterParser& master,
                                                   Forget what, bool listening) {
    ToolGlobals& g = Globals();
    const bool was_stale = stale();
    std::optional<std::string> line =
        Step(now_ms, master.heard(), g.hub != nullptr && g.hub->hub_gone(),
             listening && !NoTargetRuleHolds(g));
    if (line && stale() && !was_stale) {
        auto lock = LockModel();
        const NotCurrent why = watch_.why().value_or(NotCurrent::kSilence);
        if (what == Forget::kRefreshing) {
            master.InvalidateRefreshing(why);
        } else {
            master.InvalidateAll(why);
        }
    }
    return line;
}

}  // namespace qx::toolkit
