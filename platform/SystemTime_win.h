/*
 * Converts between LocalTime and the Windows SYSTEMTIME record, field by field through the
 * calendar, and reads the machine's local clock as a LocalTime.
 */
#pragma once
// The system's calendar record, SYSTEMTIME, as our local time, and the machine's local time now.
#include <windows.h>

#include "platform/DateTime.h"

namespace platform {

inline SYSTEMTIME systemTime(LocalTime t) {
    const CivilFields c = civilFields(t);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(c.year);
    st.wMonth = static_cast<WORD>(c.month);
    st.wDay = static_cast<WORD>(c.day);
    // c_encoding counts Sunday as 0, the numbering that wDayOfWeek uses.
    st.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{dayOf(t)}.c_encoding());
    st.wHour = static_cast<WORD>(c.hour);
    st.wMinute = static_cast<WORD>(c.minute);
    st.wSecond = static_cast<WORD>(c.second);
    st.wMilliseconds = static_cast<WORD>(c.millisecond);
    return st;
}

inline LocalTime localTime(const SYSTEMTIME& st) {
    using namespace std::chrono;
    // wDayOfWeek is not read here: the date alone fixes the day, and the time of day is added to
    // it as durations.
    const year_month_day date{year{st.wYear}, month{st.wMonth}, day{st.wDay}};
    return local_days{date} + hours{st.wHour} + minutes{st.wMinute} + seconds{st.wSecond} +
           milliseconds{st.wMilliseconds};
}

inline LocalTime localNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return localTime(st);
}

} // namespace platform
