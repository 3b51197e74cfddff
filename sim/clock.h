// The calendar clock of a simulated module, in the RV-C date and time
// layout (DATE_TIME_STATUS): year modulo 100, month, day, day of week
// (Sunday 1 to Saturday 7), hour, minute, second, 0xFF. Every clock starts
// at the same instant, so the modules of one vehicle agree; a setting
// takes any real date of 2000 to 2099 and the weekday follows the date.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::sim {

class SimClock {
  public:
    // Saturday 15 June 2030, 12:00:00.
    SimClock();

    // Seconds since 2000-01-01 00:00:00.
    std::int64_t seconds() const { return seconds_; }
    void Advance(std::int64_t seconds) { seconds_ += seconds; }
    // The eight status bytes of now.
    std::vector<std::uint8_t> Status() const;
    // Takes a setting in the status layout (its weekday byte is not
    // needed); false, and the clock unchanged, for a date or time that
    // does not exist.
    bool Set(const std::vector<std::uint8_t>& data);

  private:
    std::int64_t seconds_;
};

}  // namespace qx::sim
