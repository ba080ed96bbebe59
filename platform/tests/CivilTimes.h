/*
 * Builds test instants from calendar fields by counting days from the epoch and adding the time of
 * day, so hours or minutes past their usual range run on.
 */
#pragma once
// Times in tests, written as the calendar writes them: utc(2008, 11, 5, 7) is 5 November 2008 07:00 UTC.
#include "platform/DateTime.h"

namespace platform::testing {

constexpr Milliseconds civilSinceEpoch(int y, int mo, int d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    const year_month_day date{year{y}, month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    return sys_days{date}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}
// utc and local share one count and differ only in clock, so utc(2008, 11, 5, 7) and local(2008,
// 11, 5, 7) hold equal millisecond counts.
constexpr SysTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return SysTime{civilSinceEpoch(y, mo, d, h, mi, s, ms)};
}
constexpr LocalTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return LocalTime{civilSinceEpoch(y, mo, d, h, mi, s, ms)};
}

} // namespace platform::testing
