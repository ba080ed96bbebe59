// The time text of a value line by the standard library's civil calendar: an independent reference
// for the fast formatter, shared by its tests and its benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace exporting::reference {

template <class Clock>
std::string timeText(std::chrono::time_point<Clock, std::chrono::milliseconds> t, char separator) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day ymd{sys_days{day.time_since_epoch()}};
    const hh_mm_ss<milliseconds> hms{t - day};
    char text[64];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d%c%02d%c%02d.%d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                  static_cast<int>(hms.hours().count()), separator, static_cast<int>(hms.minutes().count()),
                  separator, static_cast<int>(hms.seconds().count()),
                  static_cast<int>(hms.subseconds().count()));
    return text;
}

} // namespace exporting::reference
