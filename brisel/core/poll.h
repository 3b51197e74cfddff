// A poll on the platform clock: it goes out once its period has passed,
// whatever the pace of the ticks that look for it. A late tick neither
// puts the next poll a whole period after itself nor lets two go at once
// to catch up.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qx::brisel {

class Poll {
  public:
    Poll(const qx::platform::Clock& clock, std::uint64_t periodMs)
        : clock_(clock), periodMs_(periodMs) {}

    // Due at the next look (opening, a button that asks at once).
    void Soon() { dueMs_ = clock_.MonotonicMs(); }
    // Due `ms` from now.
    void After(std::uint64_t ms) { dueMs_ = clock_.MonotonicMs() + ms; }
    // Whether it is due; when it is, the next one is a period after this
    // one was due, or a period from now if a slow tick has passed that too.
    bool Due() {
        const std::uint64_t now = clock_.MonotonicMs();
        if (now < dueMs_) {
            return false;
        }
        dueMs_ = dueMs_ + periodMs_ > now ? dueMs_ + periodMs_ : now + periodMs_;
        return true;
    }
    // How long until it is due (0 once it is).
    std::uint64_t MsUntilDue() const {
        const std::uint64_t now = clock_.MonotonicMs();
        return now < dueMs_ ? dueMs_ - now : 0;
    }

  private:
    const qx::platform::Clock& clock_;
    std::uint64_t periodMs_;
    std::uint64_t dueMs_ = 0;  // at once until told otherwise
};

}  // namespace qx::brisel
