#pragma once
// Universal and local time are time points of two distinct clocks, in whole milliseconds: universal
// time is the system clock's (counted from 1970-01-01 UTC), local time is the wall-clock time of a
// zone. Neither converts to the other; they meet only where a zone applies its offset (universalAt,
// localAt), so that one cannot be passed where the other is meant.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Milliseconds = std::chrono::milliseconds;
using SysTime = std::chrono::sys_time<Milliseconds>;     // universal time (UTC)
using LocalTime = std::chrono::local_time<Milliseconds>; // wall-clock time of some zone
using LocalDays = std::chrono::local_days;

// An offset in the Windows sense: universal time = local time + offset (-180 minutes three hours
// east of Greenwich, 300 five hours west).
constexpr SysTime universalAt(LocalTime t, std::chrono::minutes offset) {
    return SysTime{t.time_since_epoch() + offset};
}
constexpr LocalTime localAt(SysTime u, std::chrono::minutes offset) {
    return LocalTime{u.time_since_epoch() - offset};
}

// The epoch of the day counts (OLE dates) in which the data layer delivers date values: 1899-12-30,
// 25569 days before 1970-01-01.
constexpr std::chrono::days kDayCountEpoch{-25569};

// The day of a time point (its midnight) and its time of day.
template <class Clock> constexpr auto dayOf(std::chrono::time_point<Clock, Milliseconds> t) {
    return std::chrono::floor<std::chrono::days>(t);
}
template <class Clock> constexpr Milliseconds timeOfDay(std::chrono::time_point<Clock, Milliseconds> t) {
    return t - dayOf(t);
}

// A date of the years 1 to 9999; nullopt when the calendar has no such day.
constexpr std::optional<std::chrono::year_month_day> civilDay(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return date;
}

// A time of day from its fields; nullopt when a field is out of range.
constexpr std::optional<Milliseconds> clockTime(int hour, int minute, int second, int millisecond = 0) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    return std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second} +
           Milliseconds{millisecond};
}

// Days of a month (1 to 12) in the proleptic Gregorian calendar.
constexpr int daysInMonth(int year, int month) {
    const auto last =
        std::chrono::year{year} / std::chrono::month(static_cast<unsigned>(month)) / std::chrono::last;
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// A time point's calendar fields, as the export files and the archive command write them.
struct CivilFields {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

template <class Clock> constexpr CivilFields civilFields(std::chrono::time_point<Clock, Milliseconds> t) {
    using namespace std::chrono;
    const auto day = dayOf(t);
    const year_month_day date{sys_days{day.time_since_epoch()}};
    const hh_mm_ss<Milliseconds> time{t - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

// "yyyy-MM-dd HH:mm:ss.fff": how the archive provider's commands and the station's files write times.
std::string isoText(SysTime t);
std::string isoText(LocalTime t);
// "yyyy-MM-dd HH:mm:ss" with an optional fraction of one to three digits; nullopt when the text has
// another form or a field is out of range.
std::optional<SysTime> parseIsoText(std::string_view text);

// A time point as milliseconds since the day-count epoch, and back.
template <class Clock>
constexpr Milliseconds sinceDayCountEpoch(std::chrono::time_point<Clock, Milliseconds> t) {
    return t.time_since_epoch() - kDayCountEpoch;
}
template <class TimePoint> constexpr TimePoint fromDayCountEpoch(Milliseconds sinceEpoch) {
    return TimePoint{kDayCountEpoch + sinceEpoch};
}

// A real day count (OLE date) as milliseconds since its epoch, rounded to the nearest millisecond.
// Before the epoch the whole part counts days back and the fraction is still the time of that day:
// -1.25 is 1899-12-29 06:00.
Milliseconds sinceDayCountEpoch(double dayCount);
double dayCountFromEpoch(Milliseconds sinceEpoch);

template <class TimePoint> TimePoint fromDayCount(double dayCount) {
    return fromDayCountEpoch<TimePoint>(sinceDayCountEpoch(dayCount));
}
template <class Clock> double dayCount(std::chrono::time_point<Clock, Milliseconds> t) {
    return dayCountFromEpoch(sinceDayCountEpoch(t));
}

} // namespace platform
