#pragma once
// The station's files keep each time stamp as whole milliseconds since the day-count epoch
// (1899-12-30 00:00 UTC): a stored time and the date value it is served as share their zero.
#include <cstdint>

#include "platform/DateTime.h"

namespace station {

constexpr std::int64_t storedTime(platform::SysTime t) {
    return (t.time_since_epoch() - platform::kDayCountEpoch).count();
}
constexpr platform::SysTime fromStoredTime(std::int64_t stored) {
    return platform::SysTime{platform::kDayCountEpoch + platform::Milliseconds{stored}};
}

} // namespace station
