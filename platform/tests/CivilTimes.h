#pragma once
// Times in tests, written as the calendar writes them: utc(2008, 11, 5, 7) is 5 November 2008 07:00 UTC.
#include "platform/DateTime.h"

namespace platform::testing {

constexpr std::int64_t civilMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return msFromCivil(CivilTime{y, mo, d, h, mi, s, ms});
}
constexpr SysTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return SysTime{civilMs(y, mo, d, h, mi, s, ms)};
}
constexpr LocalTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return LocalTime{civilMs(y, mo, d, h, mi, s, ms)};
}

} // namespace platform::testing
