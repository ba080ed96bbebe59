// The machine's zone as Windows gives it. Under Wine the zone is the one TZ names when the process
// starts (CTest runs these once per zone), and Wine knows each zone's current rule only, so these tests
// stay within the current year.
#ifdef _WIN32
#include "platform/TimeZone.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using platform::SysTime;

namespace {
SYSTEMTIME systemTime(std::int64_t ms) {
    const platform::CivilTime c = platform::civilFromMs(ms);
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

std::int64_t msOf(const SYSTEMTIME& t) {
    return platform::msFromCivil({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds});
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
    const std::int64_t from = platform::daysFromCivil(year, 1, 1) * platform::kMsPerDay;
    const std::int64_t to = platform::daysFromCivil(year + 1, 1, 1) * platform::kMsPerDay;
    int mismatches = 0;
    for (std::int64_t u = from + 30 * platform::kMsPerMinute; u < to; u += 3'600'000) {
        const SYSTEMTIME universal = systemTime(u);
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
        const std::int64_t want = u - msOf(local);
        const std::int64_t got = zone.offsetAt(SysTime{u}).offset.total() * platform::kMsPerMinute;
        if (got != want && ++mismatches <= 5)
            ADD_FAILURE() << "TZ=" << tz() << " at " << u << ": " << got << " != " << want;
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
    const SysTime july{platform::daysFromCivil(year, 7, 1) * platform::kMsPerDay};
    const SysTime january{platform::daysFromCivil(year, 1, 15) * platform::kMsPerDay};
    for (const Case& c : cases) {
        if (tz() != c.tz) continue;
        EXPECT_EQ(platform::readTimeZoneInformation().bias, c.bias) << c.tz;
        const platform::Zone& zone = platform::machineZone();
        EXPECT_EQ(zone.offsetAt(july).offset, (platform::ZoneOffset{c.bias, c.julyShift})) << c.tz;
        EXPECT_EQ(zone.offsetAt(january).offset, (platform::ZoneOffset{c.bias, c.januaryShift})) << c.tz;
        return;
    }
    GTEST_SKIP() << "no expectations for TZ=" << tz();
}
#endif
