/*
 * Tells, step by step, whether the module has gone quiet, has come back, or the hub has gone, from
 * whether the frame count changed since the last step and from a wait that starts again on each
 * new frame.
 */
#include "toolkit/link/quiet_watch.h"

namespace qx::toolkit {

QuietWatch::Change QuietWatch::Step(std::uint64_t now_ms, std::uint64_t heard, bool hub_gone,
                                    bool silence_counts) {
    if (hub_gone_) {
        return Change::kNone;
    }
    if (hub_gone) {
        hub_gone_ = true;
        quiet_ = false;
        return Change::kHubGone;
    }
    // The wait restarts on the first step, a new frame or a step where silence does not count, so
    // only unchanged counts are timed. kBack only follows kQuiet.
    if (!started_ || heard != heard_ || !silence_counts) {
        const bool was_quiet = started_ && quiet_;
        started_ = true;
        heard_ = heard;
        silence_.Start(now_ms);
        quiet_ = false;
        return was_quiet ? Change::kBack : Change::kNone;
    }
    if (!quiet_ && silence_.RanOut(now_ms)) {
        quiet_ = true;
        return Change::kQuiet;
    }
    return Change::kNone;
}

}  // namespace qx::toolkit
