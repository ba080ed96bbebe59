// The tz database's zones, read from its files, against known history and against the C library.
#ifndef _WIN32
#include "platform/TimeZone.h"
#include "platform/tests/CivilTimes.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using platform::SysTime;
using platform::ZoneOffset;

namespace platform {
void PrintTo(const ZoneOffset& o, std::ostream* out); // in TimeZone_test.cpp
} // namespace platform

namespace {
using namespace std::chrono_literals;
using platform::testing::utc;

// An instant of the C library's clock, whole seconds since 1970.
SysTime fromUnix(std::int64_t seconds) {
    return SysTime{std::chrono::seconds{seconds}};
}

// Sets TZ for the life of the object, for the C library's localtime_r.
class ScopedTz {
  public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};
} // namespace

TEST(TimeZoneDatabase, KnownHistory) {
    const ZoneOffset msk{-180min, 0min}, msd{-180min, -60min}, msk4{-240min, 0min};
    struct Case {
        const char* zone;
        SysTime u;
        ZoneOffset want;
    } cases[] = {
        // Moscow 2008 follows the European rule: summer from 30 March to 26 October, 02:00 standard.
        {"Europe/Moscow", utc(2008, 1, 15), msk},
        {"Europe/Moscow", utc(2008, 3, 29, 23), msk}, // the change itself is still standard time
        {"Europe/Moscow", utc(2008, 3, 29, 23, 0, 0, 1), msd},
        {"Europe/Moscow", utc(2008, 7, 1, 9), msd},
        {"Europe/Moscow", utc(2008, 10, 25, 22, 59, 59, 999), msd},
        {"Europe/Moscow", utc(2008, 10, 25, 23), msk},
        // 2011 to 2014: +04:00 all year, without summer time; since October 2014 +03:00.
        {"Europe/Moscow", utc(2012, 1, 15), msk4},
        {"Europe/Moscow", utc(2012, 7, 1), msk4},
        {"Europe/Moscow", utc(2020, 1, 15), msk},
        {"Europe/Moscow", utc(2020, 7, 1), msk},
        {"Europe/Berlin", utc(2024, 1, 15), {-60min, 0min}},
        {"Europe/Berlin", utc(2024, 3, 31, 1, 0, 0, 1), {-60min, -60min}},
        {"Europe/Berlin", utc(2024, 10, 27, 1), {-60min, 0min}},
        {"Europe/Berlin", utc(2090, 7, 1), {-60min, -60min}}, // beyond the file's list, by its footer rule
        {"America/New_York", utc(2024, 3, 10, 7), {300min, 0min}},
        {"America/New_York", utc(2024, 3, 10, 7, 0, 0, 1), {300min, -60min}},
        {"America/New_York", utc(2024, 11, 3, 5, 59, 59, 999), {300min, -60min}},
        {"America/New_York", utc(2024, 11, 3, 6), {300min, 0min}},
        {"America/New_York", utc(2006, 10, 30, 12), {300min, 0min}}, // the old rule ended in October
        {"Australia/Sydney", utc(2024, 1, 15), {-600min, -60min}},
        {"Australia/Sydney", utc(2024, 4, 6, 16), {-600min, 0min}},
        {"Australia/Sydney", utc(2024, 7, 1), {-600min, 0min}},
        {"Australia/Sydney", utc(2024, 10, 5, 16, 0, 0, 1), {-600min, -60min}},
        // Ireland's data calls winter the summer time; the Windows way, winter is standard.
        {"Europe/Dublin", utc(2024, 1, 15), {0min, 0min}},
        {"Europe/Dublin", utc(2024, 7, 1), {0min, -60min}},
        {"Asia/Kolkata", utc(2024, 7, 1), {-330min, 0min}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<platform::Zone> zone = platform::namedZone(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(zone->offsetAt(c.u).offset, c.want) << c.zone << " at " << platform::isoText(c.u);
    }
}

TEST(TimeZoneDatabase, UnknownNamesGiveNoZone) {
    for (const char* name : {"", "No/Such_Zone", "../../etc/passwd", "Europe/../../etc/hostname"})
        EXPECT_FALSE(platform::namedZone(name)) << name;
}

// The machine's zone is the one the C library uses (TZ, or the system's setting).
TEST(TimeZoneDatabase, MachineZoneIsTheCLibrarys) {
    tzset();
    for (SysTime u :
         {utc(2008, 1, 15), utc(2008, 7, 1), utc(2024, 1, 15), utc(2024, 7, 1), utc(2030, 7, 1)}) {
        const std::time_t t = std::chrono::system_clock::to_time_t(u);
        std::tm tm{};
        localtime_r(&t, &tm);
        EXPECT_EQ(platform::machineZone().offsetAt(u).offset.total().count(), -tm.tm_gmtoff / 60) << t;
    }
}

// Every six hours from 1970 to 2040 (and every minute around each change), the total offset equals
// the C library's, for zones of every kind.
TEST(TimeZoneDatabase, AgreesWithTheCLibrary) {
    for (const char* name : {"Europe/Moscow", "Europe/Berlin", "America/New_York", "Australia/Sydney",
                             "Europe/Dublin", "America/Sao_Paulo", "Asia/Tehran", "Pacific/Chatham"}) {
        const std::unique_ptr<platform::Zone> zone = platform::namedZone(name);
        ASSERT_TRUE(zone) << name;
        const ScopedTz tz(name);
        int mismatches = 0;
        const auto check = [&](std::int64_t unixSeconds) {
            const std::time_t t = static_cast<std::time_t>(unixSeconds);
            std::tm tm{};
            localtime_r(&t, &tm);
            const int want = static_cast<int>(-tm.tm_gmtoff / 60);
            // A change into summer time takes effect a millisecond later here.
            const auto got = zone->offsetAt(fromUnix(unixSeconds) + 1ms).offset.total().count();
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << name << " at unix " << unixSeconds << ": " << got << " != " << want;
        };
        const std::int64_t from = 0, to = 2'208'988'800; // 1970 to 2040
        std::int64_t last = -1'000'000;
        for (std::int64_t s = from; s < to; s += 6 * 3600) {
            check(s);
            const platform::OffsetSpan span = zone->offsetAt(fromUnix(s));
            const std::int64_t change =
                std::chrono::floor<std::chrono::seconds>(span.from).time_since_epoch().count();
            if (span.from != platform::kSpanMin && change != last && change > from) {
                for (std::int64_t m = change - 3600; m <= change + 3600; m += 60)
                    check(m);
                last = change;
            }
        }
    }
}
#endif
