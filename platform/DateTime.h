#pragma once
// Instants as whole milliseconds since 30 December 1899 00:00:00.000, the epoch of the day counts
// that the data layer delivers. Universal and local time are different types, so that one cannot be
// passed where the other is meant; conversions between them go through the time zone.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

template <class Clock> struct TimePoint {
    std::int64_t ms = 0;

    constexpr TimePoint addMinutes(std::int64_t n) const { return TimePoint{ms + n * kMsPerMinute}; }
    constexpr TimePoint addMs(std::int64_t n) const { return TimePoint{ms + n}; }
    friend constexpr auto operator<=>(TimePoint, TimePoint) = default;
};

struct UniversalClock {};
struct LocalClock {};
using SysTime = TimePoint<UniversalClock>; // universal time (UTC)
using LocalTime = TimePoint<LocalClock>;   // wall-clock time of the machine's zone

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend constexpr bool operator==(const CivilTime&, const CivilTime&) = default;
};

constexpr bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of a month (1 to 12) in the proleptic Gregorian calendar.
constexpr int daysInMonth(int year, int month) {
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// A date of the years 1 to 9999 and a time of day, each field in its range.
constexpr bool isValidCivil(const CivilTime& c) {
    return c.year >= 1 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
           c.day <= daysInMonth(c.year, c.month) && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 &&
           c.minute <= 59 && c.second >= 0 && c.second <= 59 && c.millisecond >= 0 && c.millisecond <= 999;
}

// Days since 1899-12-30 of a proleptic Gregorian date (H. Hinnant's days_from_civil, shifted).
constexpr std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

constexpr CivilTime civilFromMs(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime c;
    c.year = static_cast<int>(yoe + era * 400 + (m <= 2));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(rest / 3'600'000);
    c.minute = static_cast<int>(rest / 60'000 % 60);
    c.second = static_cast<int>(rest / 1000 % 60);
    c.millisecond = static_cast<int>(rest % 1000);
    return c;
}

constexpr std::int64_t msFromCivil(const CivilTime& c) {
    return daysFromCivil(c.year, c.month, c.day) * kMsPerDay + c.hour * 3'600'000LL + c.minute * 60'000LL +
           c.second * 1000LL + c.millisecond;
}

// "yyyy-MM-dd HH:mm:ss.fff": how the archive provider's commands and the station's files write times.
std::string isoText(std::int64_t ms);
// "yyyy-MM-dd HH:mm:ss" with an optional fraction of one to three digits; nullopt when the text has
// another form or a field is out of range.
std::optional<std::int64_t> parseIsoText(std::string_view text);

// 0 = Sunday ... 6 = Saturday. Day 0 (1899-12-30) was a Saturday.
constexpr int weekday(std::int64_t days) {
    const std::int64_t w = (days + 6) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// A real day count (OLE date) to milliseconds, rounded to the nearest millisecond. Before the epoch
// the whole part counts days back and the fraction is still the time of that day: -1.25 is
// 1899-12-29 06:00.
std::int64_t msFromDayCount(double dayCount);
double dayCountFromMs(std::int64_t ms);

} // namespace platform
