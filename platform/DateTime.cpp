#include "platform/DateTime.h"

#include <cmath>

namespace platform {

std::int64_t msFromDayCount(double dayCount) {
    const double whole = std::trunc(dayCount);
    const double fraction = std::fabs(dayCount - whole);
    return static_cast<std::int64_t>(whole) * kMsPerDay +
           static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
}

double dayCountFromMs(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const double fraction = static_cast<double>(rest) / static_cast<double>(kMsPerDay);
    // Before the epoch the fraction is added to the magnitude of the day.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

} // namespace platform
