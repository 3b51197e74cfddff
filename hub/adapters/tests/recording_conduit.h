// A conduit that records every CAN frame handed to it, for tests of the
// transmit path and of the hub's answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "hub/adapters/conduit.h"

namespace qx::hub {

struct SentFrame {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::uint8_t priority = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const SentFrame&) const = default;
};

class RecordingConduit : public Conduit {
  public:
    using Conduit::Conduit;
    using Conduit::CountRefusedIn;

    std::vector<SentFrame> Frames() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<SentFrame> TakeFrames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(frames_, {});
    }
    // Lets another sender run between frames, so that interleaving shows.
    void YieldBetweenFrames(bool yield) { yield_ = yield; }

  protected:
    void SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                   std::span<const std::uint8_t> data) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back({dgn, source, priority, {data.begin(), data.end()}});
        }
        if (yield_) {
            std::this_thread::yield();
        }
    }

  private:
    mutable std::mutex mutex_;
    std::vector<SentFrame> frames_;
    std::atomic<bool> yield_{false};
};

}  // namespace qx::hub
