#include "toolkit/model/target_watch.h"

#include "toolkit/link/tool_globals.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

std::optional<std::string> TargetQuietWatch::Step(std::uint64_t now_ms, std::uint64_t heard) {
    if (!started_ || heard != heard_) {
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
                                                   Forget what) {
    std::optional<std::string> line = Step(now_ms, master.heard());
    if (line && quiet_) {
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
