// Started with no device selected, the target address is 255 and every frame
// "to the target" would reach every node: such frames are refused.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <vector>

class TargetRecord;

namespace caldrin {

class TargetGuard {
  public:
    explicit TargetGuard(const TargetRecord& target) : target_(target) {}

    // Whether `message` (a hub message) may be written; a refused frame is
    // logged once, however often it is retried.
    bool Allow(std::span<const std::uint8_t> message);

    bool HasTarget() const;

  private:
    const TargetRecord& target_;
    std::mutex mutex_;
    std::set<std::vector<std::uint8_t>> logged_;
};

}  // namespace caldrin
