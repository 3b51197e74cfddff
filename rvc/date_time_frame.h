// The RV-C date and time command (DGN 1FFFE) that sets a module's clock from
// the computer's local time. Every program that sets a clock builds its data
// here; each sends it with its own source and priority.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

namespace qx::rvc {

struct DateTimeFrame {
    static constexpr std::uint32_t kDgn = 0x1FFFE;

    // Year within the century, month 1-12, day of the month, day of the
    // week (Sunday 1 to Saturday 7), hour, minute, second, 0xFF.
    std::array<std::uint8_t, 8> data{};

    static DateTimeFrame FromLocalTime(const std::tm& local);
    // When the local time cannot be read: date bytes 0 and time bytes 0xFF,
    // which set no time of day.
    static DateTimeFrame ClockUnread();
    // The local time of the wall-clock second `when`, or ClockUnread() when
    // it cannot be converted.
    static DateTimeFrame AtWallSecond(std::int64_t when);

    bool operator==(const DateTimeFrame&) const = default;
};

}  // namespace qx::rvc
