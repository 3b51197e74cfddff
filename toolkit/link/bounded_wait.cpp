#include "toolkit/link/bounded_wait.h"

namespace qx::toolkit {

bool BoundedWait::RanOut(std::uint64_t now_ms) const {
    // A clock read before the wait began counts as no time passed.
    return since_ms_ && now_ms >= *since_ms_ && now_ms - *since_ms_ >= bound_ms_;
}

bool BoundedWait::Waiting(std::uint64_t now_ms) {
    if (!since_ms_) {
        since_ms_ = now_ms;
    }
    if (!RanOut(now_ms)) {
        return true;
    }
    since_ms_.reset();
    return false;
}

}  // namespace qx::toolkit
