// A wait for the module that ends, at the latest, a fixed time after it
// began: what the module never sends does not hold a program for ever. The
// caller steps it with its clock and decides what running out means.
#pragma once

#include <cstdint>
#include <optional>

namespace qx::toolkit {

class BoundedWait {
  public:
    explicit constexpr BoundedWait(std::uint64_t bound_ms) : bound_ms_(bound_ms) {}

    // Begins the wait at `now_ms`, afresh if it ran already.
    void Start(std::uint64_t now_ms) { since_ms_ = now_ms; }
    // The awaited thing came (or no longer matters): the next Waiting begins anew.
    void Reset() { since_ms_.reset(); }
    // Whether the wait still runs at `now_ms`; the first call begins it. Once
    // the bound has passed it answers false, once, and is over.
    bool Waiting(std::uint64_t now_ms);
    // Whether a wait that runs has reached its bound at `now_ms` (it goes on
    // running until Reset).
    bool RanOut(std::uint64_t now_ms) const;

    bool running() const { return since_ms_.has_value(); }
    std::uint64_t bound_ms() const { return bound_ms_; }
    // The bound in whole seconds, as the lines that name it say it.
    std::uint64_t bound_s() const { return bound_ms_ / 1000; }

  private:
    std::uint64_t bound_ms_;
    std::optional<std::uint64_t> since_ms_;
};

}  // namespace qx::toolkit
