#include "toolkit/model/target_watch.h"

#include "toolkit/link/hub_connection.h"
#include "toolkit/link/target_record.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

std::optional<std::string> TargetQuietWatch::Step(std::uint64_t now_ms, std::uint64_t heard,
                                                  bool hub_gone, bool silence_counts) {
    if (hub_gone_) {
        return std::nullopt;
    }
    if (hub_gone) {
        hub_gone_ = true;
        quiet_ = false;
        return std::string(kHubGoneLine);
    }
    if (!started_ || heard != heard_ || !silence_counts) {
        const bool was_quiet = started_ && quiet_;
        started_ = true;
        heard_ = heard;
        since_ms_ = now_ms;
        quiet_ = false;
        if (was_quiet) {
            return std::string(kBackLine);
        }
        return std::nullopt;
    }
    if (!quiet_ && now_ms - since_ms_ >= kQuietMs) {
        quiet_ = true;
        return std::string(kQuietLine);
    }
    return std::nullopt;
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
        if (what == Forget::kRefreshing) {
            master.InvalidateRefreshing();
        } else {
            master.InvalidateAll();
        }
    }
    return line;
}

}  // namespace qx::toolkit
