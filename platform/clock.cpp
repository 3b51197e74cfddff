#include "platform/clock.h"

#include <locale.h>
#include <time.h>

#include "platform/c_numbers.h"

namespace qx::platform {

namespace {

std::uint64_t ClockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

bool LocalTime(std::time_t when, std::tm* out) {
    // Picks up a changed TZ, as the desktop's clock would.
    tzset();
    return localtime_r(&when, out) != nullptr;
}

}  // namespace

std::uint64_t PerformanceCounter() {
    return ClockNs(CLOCK_MONOTONIC);
}

std::int64_t SystemClock::WallSeconds() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::uint64_t SystemClock::MonotonicMs() const {
    return PerformanceCounter() / 1'000'000ull;
}

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

std::string FormatLocalTime(const char* format, std::time_t when) {
    std::tm local{};
    if (format == nullptr || *format == '\0' || !LocalTime(when, &local)) {
        return {};
    }
    // strftime gives 0 both for "too small" and for an empty result, so the
    // buffer grows up to a sane limit before the result counts as empty.
    for (std::size_t size = 128; size <= 65536; size *= 2) {
        std::string out(size, '\0');
        std::size_t n = strftime_l(out.data(), out.size(), format, &local, CLocale());
        if (n > 0) {
            out.resize(n);
            return out;
        }
    }
    return {};
}

int TodayAsNumber(std::time_t now) {
    std::tm local{};
    if (!LocalTime(now, &local)) {
        return 0;
    }
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace qx::platform
