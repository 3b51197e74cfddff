/*
 * Builds the eight data bytes of the date and time command from a broken-down local time, or a
 * clock-unread pattern when the time cannot be converted.
 */
#include "rvc/date_time_frame.h"

namespace qx::rvc {

DateTimeFrame DateTimeFrame::FromLocalTime(const std::tm& local) {
    // A tm_year of 124 gives 24, and -1 gives 99.
    DateTimeFrame frame;
    // tm_year counts from 1900, a multiple of 100; kept non-negative for
    // years before it.
    frame.data = {static_cast<std::uint8_t>((local.tm_year % 100 + 100) % 100),
                  static_cast<std::uint8_t>(local.tm_mon + 1),
                  static_cast<std::uint8_t>(local.tm_mday),
                  static_cast<std::uint8_t>(local.tm_wday + 1),
                  static_cast<std::uint8_t>(local.tm_hour),
                  static_cast<std::uint8_t>(local.tm_min),
                  static_cast<std::uint8_t>(local.tm_sec),
                  0xFF};
    return frame;
}

DateTimeFrame DateTimeFrame::ClockUnread() {
    DateTimeFrame frame;
    frame.data = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    return frame;
}

DateTimeFrame DateTimeFrame::AtWallSecond(std::int64_t when) {
    const auto t = static_cast<std::time_t>(when);
    std::tm local{};
    // The round trip refuses a second that does not fit time_t, and localtime_r returns null when
    // it cannot convert; either way the clock-unread data is sent.
    if (static_cast<std::int64_t>(t) != when || localtime_r(&t, &local) == nullptr) {
        return ClockUnread();
    }
    return FromLocalTime(local);
}

}  // namespace qx::rvc
