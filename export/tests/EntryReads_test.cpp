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
