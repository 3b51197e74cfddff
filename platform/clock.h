// Clocks. Logic that ages or times things takes a Clock so that tests can
// step a FakeClock instead of sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace qx::platform {

// The performance counter: the monotonic clock in nanoseconds.
std::uint64_t PerformanceCounter();
constexpr std::uint64_t PerformanceFrequency() {
    return 1'000'000'000ull;
}

class Clock {
  public:
    virtual ~Clock() = default;
    // Wall clock, seconds since the epoch.
    virtual std::int64_t WallSeconds() const = 0;
    // Monotonic milliseconds from an arbitrary start.
    virtual std::uint64_t MonotonicMs() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::int64_t WallSeconds() const override;
    std::uint64_t MonotonicMs() const override;
    static SystemClock& Instance();
};

class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::int64_t wallSeconds = 1'700'000'000, std::uint64_t monotonicMs = 0)
        : wall_(wallSeconds), mono_(monotonicMs) {}
    std::int64_t WallSeconds() const override { return wall_.load(); }
    std::uint64_t MonotonicMs() const override { return mono_.load(); }
    // Moves both clocks on.
    void AdvanceMs(std::uint64_t ms) {
        std::uint64_t before = mono_.fetch_add(ms);
        wall_.fetch_add(static_cast<std::int64_t>((before + ms) / 1000 - before / 1000));
    }
    void AdvanceSeconds(std::int64_t s) { AdvanceMs(static_cast<std::uint64_t>(s) * 1000); }

  private:
    std::atomic<std::int64_t> wall_;
    std::atomic<std::uint64_t> mono_;
};

// strftime in the C locale (English names) on the local time of `when`.
std::string FormatLocalTime(const char* format, std::time_t when);
// Today's local date as yyyymmdd.
int TodayAsNumber(std::time_t now = std::time(nullptr));

}  // namespace qx::platform
