// The commands that read an entry: aggregates over half-open windows, a stretch of periods of one length
// per command asked one second past its end, local days of 23 and 25 hours; and, through the stand-in,
// windows one after the other that count each value once whichever way the provider treats its end.
#include "datasources/Connection.h"
#include "datasources/VariantText.h"
#include "export/EntryReads.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "station/ArchiveRead.h"
#include "station/Fixture.h"
#include "station/HostPath.h"
#include "station/Settings.h"

#include <gtest/gtest.h>
#include <optional>

namespace exporting {
// A read as a failing test shows it.
void PrintTo(const EntryRead& r, std::ostream* out) {
    *out << r.command;
}
} // namespace exporting

namespace {

using exporting::Aggregation;
using exporting::EntryRead;
using exporting::HalfOpenWindow;
using platform::SysTime;
using platform::testing::utc;

const std::unique_ptr<platform::Zone> kBerlin = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
const std::unique_ptr<platform::Zone> kSydney = platform::zoneFromPosixRule("AEST-10AEDT,M10.1.0,M4.1.0/3");
const std::unique_ptr<platform::Zone> kMoscow = platform::zoneFromPosixRule("<+03>-3");

std::string read(const char* start, const char* end, std::int64_t step, int code) {
    return std::string("TAG:R,'A\\T',") + start + "," + end + ",'TIMESTEP=" + std::to_string(step) + "," +
           std::to_string(code) + "'";
}

TEST(EntryReads, AStretchOfPeriodsOfOneLengthIsOneCommandAskedOneSecondPastItsEnd) {
    const SysTime s = utc(2008, 11, 5, 7);
    const struct {
        const char* name;
        Aggregation aggregation;
        SysTime end;
        std::vector<EntryRead> reads;
    } cases[] = {
        {"whole hours",
         {3600, Aggregation::Avg},
         s + std::chrono::hours{24},
         {{read("2008-11-05 07:00:00.000", "2008-11-06 07:00:01.000", 3600, 5),
           HalfOpenWindow{s, s + std::chrono::hours{24}}}}},
        {"a shorter last period",
         {3600, Aggregation::Count, true},
         s + std::chrono::minutes{90},
         {{read("2008-11-05 07:00:00.000", "2008-11-05 08:00:01.000", 3600, 263),
           HalfOpenWindow{s, s + std::chrono::hours{1}}},
          {read("2008-11-05 08:00:00.000", "2008-11-05 08:30:01.000", 1800, 263),
           HalfOpenWindow{s + std::chrono::hours{1}, s + std::chrono::minutes{90}}}}},
        {"a window shorter than a period",
         {60, Aggregation::First},
         s + std::chrono::seconds{1},
         {{read("2008-11-05 07:00:00.000", "2008-11-05 07:00:02.000", 1, 1),
           HalfOpenWindow{s, s + std::chrono::seconds{1}}}}},
        {"no instant", {60, Aggregation::Max}, s, {}},
        {"an end before the start", {60, Aggregation::Max}, s - std::chrono::hours{1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reads =
            exporting::entryReads("A\\T - c", HalfOpenWindow{s, c.end}, c.aggregation, *kMoscow);
        EXPECT_EQ(reads, c.reads);
        // The stand-in's provider takes each command.
        for (const EntryRead& r : reads)
            EXPECT_TRUE(station::parseArchiveRead(platform::fromAnsi(r.command)).read) << r.command;
    }
    // Periods without length, which no caller asks for, end rather than loop: the window is one period.
    for (const bool days : {false, true}) {
        const Aggregation none{0, Aggregation::Avg, false, days};
        EXPECT_EQ(exporting::periodBounds({s, s + std::chrono::hours{1}}, none, *kMoscow),
                  (std::vector<SysTime>{s, s + std::chrono::hours{1}}));
        EXPECT_EQ(exporting::lastWholePeriodEnd(s, s + std::chrono::hours{1}, none, *kMoscow), s);
    }
    // Every value: one command up to the end, the rows from the end on dropped.
    EXPECT_EQ(exporting::entryReads("A\\T - c", HalfOpenWindow{s, s + std::chrono::hours{1}}, std::nullopt,
                                    *kMoscow),
              (std::vector<EntryRead>{{"TAG:R,'A\\T',2008-11-05 07:00:00.000,2008-11-05 08:00:00.000",
                                       HalfOpenWindow{s, s + std::chrono::hours{1}}}}));
}

// The days of a week around each change of summer time, from local midnight: each period is a local
// day, 23 or 25 hours where the clocks change, and a stretch of days of one length is one command.
TEST(EntryReads, LocalDaysFollowTheZonesCalendarAcrossItsChanges) {
    using std::chrono::hours;
    const struct {
        const char* name;
        const platform::Zone& zone;
        SysTime start; // a local midnight
        std::vector<hours> days;
    } cases[] = {
        {"Berlin, spring",
         *kBerlin,
         utc(2024, 3, 28, 23),
         {hours{24}, hours{24}, hours{23}, hours{24}, hours{24}}},
        {"Berlin, autumn",
         *kBerlin,
         utc(2024, 10, 24, 22),
         {hours{24}, hours{24}, hours{25}, hours{24}, hours{24}}},
        {"Sydney, autumn",
         *kSydney,
         utc(2024, 4, 4, 13),
         {hours{24}, hours{24}, hours{25}, hours{24}, hours{24}}},
        {"Sydney, spring",
         *kSydney,
         utc(2024, 10, 3, 14),
         {hours{24}, hours{24}, hours{23}, hours{24}, hours{24}}},
        {"Moscow, none",
         *kMoscow,
         utc(2024, 3, 28, 21),
         {hours{24}, hours{24}, hours{24}, hours{24}, hours{24}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Aggregation aggregation{86400, Aggregation::Sum, false, true};
        SysTime end = c.start;
        std::vector<SysTime> bounds = {c.start};
        for (hours d : c.days)
            bounds.push_back(end += d);
        const HalfOpenWindow week{c.start, end};
        EXPECT_EQ(exporting::periodBounds(week, aggregation, c.zone), bounds);
        // Stretches: the days before the change, the changing day, the days after.
        const auto reads = exporting::entryReads("A\\T - c", week, aggregation, c.zone);
        std::vector<HalfOpenWindow> kept;
        for (const EntryRead& r : reads)
            kept.push_back(*r.keep);
        const bool changes = c.days[2] != hours{24};
        const std::vector<HalfOpenWindow> stretches =
            changes ? std::vector<HalfOpenWindow>{{bounds[0], bounds[2]},
                                                  {bounds[2], bounds[3]},
                                                  {bounds[3], bounds[5]}}
                    : std::vector<HalfOpenWindow>{{bounds[0], bounds[5]}};
        EXPECT_EQ(kept, stretches);
        if (changes) {
            EXPECT_NE(reads[1].command.find(",'TIMESTEP=" + std::to_string(c.days[2].count() * 3600) + ",6'"),
                      std::string::npos)
                << reads[1].command;
        }
        // An incremental window cut to whole days: the changing day is whole only at its end.
        EXPECT_EQ(
            exporting::lastWholePeriodEnd(c.start, bounds[3] - std::chrono::seconds{1}, aggregation, c.zone),
            bounds[2]);
        EXPECT_EQ(exporting::lastWholePeriodEnd(c.start, bounds[3], aggregation, c.zone), bounds[3]);
    }
    // Two days a period: the one over the change is 47 hours.
    const auto two = exporting::periodBounds({utc(2024, 3, 28, 23), utc(2024, 4, 3, 22)},
                                             {2 * 86400, Aggregation::Sum, false, true}, *kBerlin);
    EXPECT_EQ(two, (std::vector<SysTime>{utc(2024, 3, 28, 23), utc(2024, 3, 30, 23), utc(2024, 4, 1, 22),
                                         utc(2024, 4, 3, 22)}));
}

// Zones whose clocks change at local midnight. Havana: 00:00 to 01:00 in spring, 01:00 back to 00:00 in
// autumn; the change's own instant still reads 00:00, the wall times after it up to 01:00 do not exist.
// The other goes from 23:30 to 00:30 and back, so that midnight itself is skipped and repeated.
const std::unique_ptr<platform::Zone> kHavana = platform::zoneFromPosixRule("CST5CDT,M3.2.0/0,M11.1.0/1");
const platform::RuleZone kMidnightGap([](int) {
    using namespace std::chrono_literals;
    return platform::YearRule{300min, -60min, {3, 2, 0, 0, 23h + 30min}, {11, 1, 0, 0, 30min}};
});

// The instant at which a wall time is read, found from universal to local alone: its first occurrence,
// or, where the spring change skips it, the reading with the offset before the change.
SysTime instantOf(platform::LocalTime wall, const platform::Zone& zone) {
    const platform::ZoneOffset standard = zone.offsetAt(platform::universalAt(wall, {})).offset;
    const SysTime summer = platform::universalAt(wall, standard.bias - std::chrono::hours{1});
    const SysTime winter = platform::universalAt(wall, standard.bias);
    exporting::ZoneClock clock(zone);
    if (clock.toLocal(summer) == wall) return summer;
    return winter; // standard time, or in the gap the offset before the spring change
}

// Periods of N local days over a year, across both changes: each bound is the origin's wall time N days
// on, resolved by itself. A bound whose wall time falls into the spring gap moves that bound alone.
TEST(EntryReads, EveryLocalDayIsTakenFromTheWindowsOrigin) {
    using platform::testing::local;
    const struct {
        const char* name;
        const platform::Zone& zone;
        platform::LocalTime origin;
        int days;
        SysTime springDay; // the bound of the day of the spring change, where the run has one
    } cases[] = {
        {"Havana, midnight", *kHavana, local(2024, 1, 1), 1, utc(2024, 3, 10, 5)},
        {"Havana, 00:30 (in the gap on the spring day)", *kHavana, local(2024, 1, 1, 0, 30), 1,
         utc(2024, 3, 10, 5, 30)},
        {"Havana, 00:30, a week", *kHavana, local(2024, 1, 7, 0, 30), 7, utc(2024, 3, 10, 5, 30)},
        {"midnight skipped, a day", kMidnightGap, local(2024, 1, 1), 1, utc(2024, 3, 11, 5)},
        {"midnight skipped, two days", kMidnightGap, local(2024, 1, 1), 2, utc(2024, 3, 11, 5)},
        {"midnight repeated on the first day", kMidnightGap, local(2024, 11, 3), 1, utc(2025, 3, 10, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Aggregation aggregation{c.days * 86400, Aggregation::Avg, false, true};
        const SysTime start = instantOf(c.origin, c.zone);
        const SysTime end = instantOf(c.origin + std::chrono::days{366}, c.zone);
        const std::vector<SysTime> bounds = exporting::periodBounds({start, end}, aggregation, c.zone);
        ASSERT_GE(bounds.size(), 3u);
        // On the origin's wall time each day (the last bound is the window's end).
        int wrong = 0;
        std::optional<std::size_t> spring;
        exporting::ZoneClock clock(c.zone);
        const platform::LocalTime wallOrigin = clock.toLocal(start);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const SysTime want =
                instantOf(wallOrigin + std::chrono::days{static_cast<int>(k) * c.days}, c.zone);
            if (bounds[k] == c.springDay) spring = k;
            if (bounds[k] != want && ++wrong <= 3)
                ADD_FAILURE() << "bound " << k << ": " << platform::isoText(bounds[k]) << ", want "
                              << platform::isoText(want);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(bounds.size(), 366u / c.days + 1 + (366 % c.days != 0));
        EXPECT_TRUE(spring) << "the spring day's bound";
        // An incremental window's whole periods end on the same bounds, the last one up to any limit.
        for (std::size_t k : {std::size_t{1}, bounds.size() / 3, bounds.size() / 2, bounds.size() - 2}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(exporting::lastWholePeriodEnd(start, bounds[k], aggregation, c.zone), bounds[k]);
            EXPECT_EQ(exporting::lastWholePeriodEnd(start, bounds[k + 1] - std::chrono::seconds{1},
                                                    aggregation, c.zone),
                      bounds[k]);
        }
    }
    // From the window: days count from its local start as set, even where the first day's wall time
    // lies in the gap (01:30 on Havana's spring day reads 02:30): the days after it start at 00:30.
    const exporting::TimeWindow set(local(2024, 3, 10, 0, 30), local(2024, 3, 14, 0, 30), *kHavana);
    std::vector<SysTime> starts;
    for (const EntryRead& r :
         exporting::entryReads("A\\T - c", set, Aggregation{86400, Aggregation::Avg, false, true}))
        starts.push_back(r.keep->start);
    EXPECT_EQ(starts, (std::vector<SysTime>{utc(2024, 3, 10, 5, 30), utc(2024, 3, 11, 4, 30)}));
}

// Through the stand-in: hourly values, and a value on every window's bound. Windows of a day one after
// the other, aggregated by the hour (COUNT) and by the day in a zone that changes its clocks, count
// every value once, whether the provider includes the command's end or not.
TEST(EntryReads, WindowsOneAfterTheOtherCountEachValueOnceWhateverTheProviderDoesWithItsEnd) {
    std::vector<station::FixtureValue> values;
    for (SysTime t = utc(2024, 3, 28); t <= utc(2024, 4, 4); t += std::chrono::minutes{30})
        values.push_back({t, 1.0});
    station::TempStation station(
        {.databases = {}, .projects = {{L"CC_P_1R", {{L"A", {{L"T", L"c", values}}}}}}});
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included ? "end included" : "end excluded");
        station::writeEndSetting(station::pathFromUtf8(station.folder()), included);
        for (const Aggregation& aggregation :
             {Aggregation{3600, Aggregation::Count}, Aggregation{86400, Aggregation::Count, false, true},
              Aggregation{7 * 3600, Aggregation::Count}}) {
            SCOPED_TRACE(aggregation.seconds);
            datasources::Connection archive("archive", nullptr, datasources::CursorLocation::Server);
            archive.setConnectionString(
                L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_P_1R;");
            double counted = 0;
            std::vector<SysTime> stamps, midnights;
            // Local midnights in Berlin, from 29 March to 2 April: the spring change lies inside.
            for (SysTime day = utc(2024, 3, 28, 23); day < utc(2024, 4, 2, 22);) {
                const SysTime next = day + std::chrono::hours{day == utc(2024, 3, 30, 23) ? 23 : 24};
                midnights.push_back(day);
                for (const EntryRead& r :
                     exporting::entryReads("A\\T - c", HalfOpenWindow{day, next}, aggregation, *kBerlin)) {
                    const auto rows =
                        archive.execute(platform::fromAnsi(r.command), datasources::CommandType::Unknown);
                    for (; !rows->atEnd(); rows->moveNext()) {
                        const auto t =
                            platform::fromDayCount<SysTime>(datasources::toDateTime(rows->field(1)));
                        if (!r.keep->holds(t)) continue;
                        counted += rows->field(2).realValue();
                        stamps.push_back(t);
                    }
                }
                day = next;
            }
            // From 28 March 23:00 to 2 April 22:00 universal, two values an hour.
            EXPECT_EQ(counted, 2 * (24 * 5 - 1));
            EXPECT_TRUE(std::adjacent_find(stamps.begin(), stamps.end()) == stamps.end()) << "a period twice";
            // Each day's row stands at its local start.
            if (aggregation.localDays) {
                EXPECT_EQ(stamps, midnights);
            }
            archive.close();
        }
    }
}

} // namespace
