/*
 * Converts OLE day counts to milliseconds and back, and reads and writes the ISO form of times. A
 * negative day count is treated as whole days back plus a fraction that still runs forward through
 * that day, so both directions keep the whole part's sign apart from the fraction.
 */
#include "platform/DateTime.h"

#include "platform/TimeFormat.h"

#include <cmath>

namespace platform {

namespace {
constexpr double kMsPerDay = 86'400'000;
using IsoTimeFormatter = TimeFormatter<"yyyy-MM-dd HH':'mm':'ss'.'fff">;
} // namespace

Milliseconds sinceDayCountEpoch(double dayCount) {
    // Every time stamp of an archive comes through here: below 2^52 days the whole part and the
    // rounding half away from zero are done by conversions to integers, which are exact there, not by
    // calls into the C library.
    if (std::fabs(dayCount) < 0x1p52) {
        // The cast truncates toward zero: -1.25 gives whole -1 and fraction 0.25, which is 6
        // hours.
        const auto whole = static_cast<std::int64_t>(dayCount);
        const double fraction = std::fabs(dayCount - static_cast<double>(whole));
        const double ms = fraction * kMsPerDay;
        auto rounded = static_cast<std::int64_t>(ms);
        // Half a millisecond or more rounds up, matching llround on the non-negative value below.
        if (ms - static_cast<double>(rounded) >= 0.5) ++rounded;
        return std::chrono::days{whole} + Milliseconds{rounded};
    }
    // From 2^52 on every double is whole, so the fraction here is zero.
    const double whole = std::trunc(dayCount);
    const double fraction = std::fabs(dayCount - whole);
    return std::chrono::days{static_cast<std::int64_t>(whole)} +
           Milliseconds{static_cast<std::int64_t>(std::llround(fraction * kMsPerDay))};
}

double dayCountFromEpoch(Milliseconds sinceEpoch) {
    // floor keeps the remainder in [0, 1) of a day. Example: -18 hours floors to day -1 with 6
    // hours left, a fraction of 0.25, and gives -1 - 0.25 = -1.25.
    const auto days = std::chrono::floor<std::chrono::days>(sinceEpoch);
    const double fraction = static_cast<double>((sinceEpoch - days).count()) / kMsPerDay;
    // Before the epoch the fraction is added to the magnitude of the day.
    const auto whole = static_cast<double>(days.count());
    return days.count() >= 0 ? whole + fraction : whole - fraction;
}

std::string isoText(SysTime t) {
    return IsoTimeFormatter().text(t);
}
std::string isoText(LocalTime t) {
    return IsoTimeFormatter().text(t);
}

std::optional<SysTime> parseIsoText(std::string_view text) {
    auto digits = [&](std::size_t at, std::size_t n, int& value) {
        value = 0;
        if (at + n > text.size()) return false;
        for (std::size_t k = at; k < at + n; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    CivilFields c;
    if (text.size() < 19 || !digits(0, 4, c.year) || text[4] != '-' || !digits(5, 2, c.month) ||
        text[7] != '-' || !digits(8, 2, c.day) || text[10] != ' ' || !digits(11, 2, c.hour) ||
        text[13] != ':' || !digits(14, 2, c.minute) || text[16] != ':' || !digits(17, 2, c.second))
        return std::nullopt;
    if (text.size() > 19) {
        // Anything after the seconds must be '.' followed by one to three digits. Shorter
        // fractions are scaled up, so ".5" reads as 500 ms.
        const std::size_t n = text.size() - 20;
        if (text[19] != '.' || n < 1 || n > 3 || !digits(20, n, c.millisecond)) return std::nullopt;
        for (std::size_t k = n; k < 3; ++k)
            c.millisecond *= 10;
    }
    // civilDay refuses days the calendar lacks, such as 2023-02-30, and clockTime refuses a 60th
    // second.
    const std::optional<std::chrono::year_month_day> day = civilDay(c.year, c.month, c.day);
    const std::optional<Milliseconds> time = clockTime(c.hour, c.minute, c.second, c.millisecond);
    if (!day || !time) return std::nullopt;
    return std::chrono::sys_days{*day} + *time;
}

} // namespace platform
