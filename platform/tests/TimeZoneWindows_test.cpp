// The machine's zone as Windows gives it. Under Wine the zone is the one TZ names when the process
// starts (CTest runs these once per zone), and Wine knows each zone's current rule only, so these tests
// stay within the current year.
#ifdef _WIN32
#include "platform/SystemTime_win.h"
#include "platform/TimeZone.h"
#include "platform/tests/CivilTimes.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using platform::SysTime;

namespace {
using namespace std::chrono_literals;
using platform::testing::utc;

SYSTEMTIME systemTime(SysTime u) {
    const platform::CivilFields c = platform::civilFields(u);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(c.year);
    t.wMonth = static_cast<WORD>(c.month);
    t.wDay = static_cast<WORD>(c.day);
    t.wHour = static_cast<WORD>(c.hour);
    t.wMinute = static_cast<WORD>(c.minute);
    t.wSecond = static_cast<WORD>(c.second);
    t.wMilliseconds = static_cast<WORD>(c.millisecond);
    return t;
}

int currentYear() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return now.wYear;
}

std::string tz() {
    const char* value = std::getenv("TZ");
    return value ? value : "";
}
} // namespace

// Every hour of this year, half past, the offset equals the one Windows applies itself.
TEST(TimeZoneWindows, AgreesWithTheSystemThisYear) {
    const platform::Zone& zone = platform::machineZone();
    const int year = currentYear();
    int mismatches = 0;
    for (SysTime u = utc(year, 1, 1) + 30min; u < utc(year + 1, 1, 1); u += 1h) {
        const SYSTEMTIME universal = systemTime(u);
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
        const platform::Milliseconds want =
            u.time_since_epoch() - platform::localTime(local).time_since_epoch();
        const platform::Milliseconds got = zone.offsetAt(u).offset.total();
        if (got != want && ++mismatches <= 5)
            ADD_FAILURE() << "TZ=" << tz() << " at " << platform::isoText(u) << ": " << got.count()
                          << " ms != " << want.count() << " ms";
    }
}

// The zones that CTest sets: the record's bias and this year's summer time.
TEST(TimeZoneWindows, KnownZones) {
    struct Case {
        const char* tz;
        int bias;
        int julyShift, januaryShift;
    } cases[] = {
        {"Europe/Berlin", -60, -60, 0},
        {"Europe/Moscow", -180, 0, 0},
        {"America/New_York", 300, -60, 0},
        {"Australia/Sydney", -600, 0, -60},
    };
    const int year = currentYear();
    const SysTime july = utc(year, 7, 1);
    const SysTime january = utc(year, 1, 15);
    for (const Case& c : cases) {
        if (tz() != c.tz) continue;
        const std::chrono::minutes bias{c.bias};
        EXPECT_EQ(platform::readTimeZoneInformation().bias, bias) << c.tz;
        const platform::Zone& zone = platform::machineZone();
        EXPECT_EQ(zone.offsetAt(july).offset, (platform::ZoneOffset{bias, std::chrono::minutes{c.julyShift}}))
            << c.tz;
        EXPECT_EQ(zone.offsetAt(january).offset,
                  (platform::ZoneOffset{bias, std::chrono::minutes{c.januaryShift}}))
            << c.tz;
        return;
    }
    GTEST_SKIP() << "no expectations for TZ=" << tz();
}
#endif
