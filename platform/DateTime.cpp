#include "platform/DateTime.h"

#include <cmath>
#include <cstdio>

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

std::string isoText(std::int64_t ms) {
    const CivilTime c = civilFromMs(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, c.millisecond);
    return text;
}

std::optional<std::int64_t> parseIsoText(std::string_view text) {
    auto digits = [&](std::size_t at, std::size_t n, int& value) {
        value = 0;
        if (at + n > text.size()) return false;
        for (std::size_t k = at; k < at + n; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    CivilTime c;
    if (text.size() < 19 || !digits(0, 4, c.year) || text[4] != '-' || !digits(5, 2, c.month) ||
        text[7] != '-' || !digits(8, 2, c.day) || text[10] != ' ' || !digits(11, 2, c.hour) ||
        text[13] != ':' || !digits(14, 2, c.minute) || text[16] != ':' || !digits(17, 2, c.second))
        return std::nullopt;
    if (text.size() > 19) {
        const std::size_t n = text.size() - 20;
        if (text[19] != '.' || n < 1 || n > 3 || !digits(20, n, c.millisecond)) return std::nullopt;
        for (std::size_t k = n; k < 3; ++k)
            c.millisecond *= 10;
    }
    if (!isValidCivil(c)) return std::nullopt;
    return msFromCivil(c);
}

} // namespace platform
