#include "export/TimeWindow.h"
#include "platform/tests/CivilTimes.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using exporting::SpanUnit;
using platform::ChangeDate;
using platform::LocalTime;
using platform::SysTime;
using platform::YearRule;

namespace {
using namespace std::chrono_literals;
using platform::testing::local;
using platform::testing::utc;
template <class Clock> std::string show(std::chrono::time_point<Clock, platform::Milliseconds> t) {
    return platform::isoText(t);
}
// A time picker's value: the time of day on the day the time pickers hold.
LocalTime pickedTime(int h, int mi = 0, int s = 0, int ms = 0) {
    return exporting::kTimePickerDay + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s} + platform::Milliseconds{ms};
}

ChangeDate nth(int month, int week, int hour) {
    return ChangeDate{month, week, 0, 0, std::chrono::hours{hour}};
}

// The injected zones. The European rule is the one the station has always assumed: last Sundays of
// March and October at 02:00 local standard time.
YearRule europeanRule(std::chrono::minutes bias) {
    return YearRule{bias, -60min, nth(3, 5, 2), nth(10, 5, 3)};
}
const platform::RuleZone moscow2008([](int) { return europeanRule(-180min); });
const platform::RuleZone greenwichEuropean([](int) { return europeanRule(0min); });
const platform::RuleZone noSummerTime([](int) { return YearRule{-180min, 0min, {}, {}}; });
const platform::RuleZone newYork([](int) { return YearRule{300min, -60min, nth(3, 2, 2), nth(11, 1, 2)}; });
const platform::RuleZone sydney([](int) { return YearRule{-600min, -60min, nth(10, 1, 2), nth(4, 1, 3)}; });
// Clocks that change at local midnight: Havana's 00:00 to 01:00 and back; and one that skips and repeats
// midnight itself (23:30 to 00:30 and back).
const platform::RuleZone havana([](int) { return YearRule{300min, -60min, nth(3, 2, 0), nth(11, 1, 1)}; });
const platform::RuleZone midnightGap([](int) {
    return YearRule{300min, -60min, ChangeDate{3, 2, 0, 0, 23h + 30min}, ChangeDate{11, 1, 0, 0, 30min}};
});
// Moscow's history: the European rule until 2010, +04:00 without summer time 2011 to 2013, +03:00 after.
const platform::RuleZone moscowHistory([](int year) {
    if (year <= 2010) return europeanRule(-180min);
    return YearRule{year <= 2013 ? -240min : -180min, 0min, {}, {}};
});

struct NamedZone {
    const char* name;
    const platform::Zone* zone;
};
const NamedZone kZones[] = {{"Moscow 2008", &moscow2008},
                            {"Greenwich, European rule", &greenwichEuropean},
                            {"no summer time", &noSummerTime},
                            {"New York", &newYork},
                            {"Sydney", &sydney},
                            {"Moscow's history", &moscowHistory},
                            {"Havana", &havana},
                            {"midnight skipped and repeated", &midnightGap}};
} // namespace

TEST(TimeWindow, Caption) {
    struct Case {
        int bias;
        const char* caption;
    } cases[] = {
        {0, " GMT(+00:00) "},    {-180, " GMT(+03:00) "}, {300, " GMT -05:00 "}, {-330, " GMT(+06:00) "},
        {210, " GMT -04:00 "},   {-600, " GMT(+10:00) "}, {720, " GMT -12:00 "}, {-840, " GMT(+14:00) "},
        {-765, " GMT(+13:00) "}, {29, " GMT -00:00 "},    {30, " GMT -01:00 "},  {-30, " GMT(+01:00) "},
        {-29, " GMT(+00:00) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporting::timeZoneCaption(std::chrono::minutes{c.bias}), c.caption) << c.bias;
}

// Where the zone follows the rule the station has always assumed, the results are the old ones; only
// a start time in summer now goes to the archive an hour earlier.
TEST(TimeWindow, EuropeanRuleKeepsTheOldResults) {
    exporting::ZoneClock moscow(moscow2008);
    EXPECT_EQ(moscow.toLocal(utc(2008, 7, 1, 9)), local(2008, 7, 1, 13));
    EXPECT_EQ(moscow.toLocal(utc(2008, 11, 5, 7)), local(2008, 11, 5, 10));
    EXPECT_EQ(moscow.toLocal(utc(2008, 11, 5, 7, 0, 0, 250)), local(2008, 11, 5, 10, 0, 0, 250));
    EXPECT_EQ(moscow.toUniversal(local(2008, 11, 5, 10)), utc(2008, 11, 5, 7));
    EXPECT_EQ(moscow.toUniversal(local(2008, 7, 1, 10)), utc(2008, 7, 1, 6)); // summer time honoured

    // The summer window of 2008 runs from 30 March 02:00 to 26 October 02:00 standard time, bounds
    // excluded.
    struct Case {
        LocalTime s;
        int shift;
    } cases[] = {
        {local(2008, 1, 15, 12), 0},
        {local(2008, 3, 30, 2), 0},
        {local(2008, 3, 30, 2, 0, 0, 1), -60},
        {local(2008, 7, 1, 12), -60},
        {local(2008, 10, 26, 1, 59, 59, 999), -60},
        {local(2008, 10, 26, 2), 0},
        {local(2008, 12, 31, 12), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporting::DaylightShiftMinutes(moscow2008, c.s).count(), c.shift) << show(c.s);

    // Bias 0: universal and local standard time are equal, and summer adds its hour.
    exporting::ZoneClock greenwich(greenwichEuropean);
    EXPECT_EQ(greenwich.toLocal(utc(2008, 1, 15, 12)), local(2008, 1, 15, 12));
    EXPECT_EQ(greenwich.toLocal(utc(2008, 7, 1, 12)), local(2008, 7, 1, 13));
    EXPECT_EQ(exporting::DaylightShiftMinutes(greenwichEuropean, local(2008, 7, 1, 12)), -60min);
}

TEST(TimeWindow, LocalTimeInOtherZones) {
    struct Case {
        const platform::Zone* zone;
        SysTime u;
        LocalTime want;
        int shift; // DaylightShiftMinutes of the local standard time
    } cases[] = {
        // No summer time at all, where the old rule added an hour.
        {&noSummerTime, utc(2008, 7, 1, 9), local(2008, 7, 1, 12), 0},
        // North America: summer from the second Sunday of March to the first of November.
        {&newYork, utc(2024, 1, 15, 12), local(2024, 1, 15, 7), 0},
        {&newYork, utc(2024, 3, 20, 12), local(2024, 3, 20, 8), -60},
        {&newYork, utc(2024, 10, 30, 12), local(2024, 10, 30, 8), -60},
        {&newYork, utc(2024, 11, 5, 12), local(2024, 11, 5, 7), 0},
        // The southern summer runs across the new year.
        {&sydney, utc(2024, 1, 15), local(2024, 1, 15, 11), -60},
        {&sydney, utc(2024, 7, 1), local(2024, 7, 1, 10), 0},
        {&sydney, utc(2024, 12, 31, 13), local(2025, 1, 1, 0), -60},
        // A year whose standard offset differs from today's uses its own.
        {&moscowHistory, utc(2008, 7, 1, 9), local(2008, 7, 1, 13), -60},
        {&moscowHistory, utc(2012, 7, 1, 9), local(2012, 7, 1, 13), 0},
        {&moscowHistory, utc(2012, 1, 15, 9), local(2012, 1, 15, 13), 0},
        {&moscowHistory, utc(2020, 7, 1, 9), local(2020, 7, 1, 12), 0},
        // Where the offset changes at a new year, an instant belongs to the latest year begun.
        {&moscowHistory, utc(2013, 12, 31, 20, 30), local(2014, 1, 1, 0, 30), 0},
        {&moscowHistory, utc(2013, 12, 31, 21, 30), local(2014, 1, 1, 0, 30), 0},
        {&moscowHistory, utc(2010, 12, 31, 20, 30), local(2011, 1, 1, 0, 30), 0},
    };
    for (const Case& c : cases) {
        exporting::ZoneClock clock(*c.zone);
        EXPECT_EQ(show(clock.toLocal(c.u)), show(c.want));
        const LocalTime standard = c.want + std::chrono::minutes{c.shift};
        EXPECT_EQ(exporting::DaylightShiftMinutes(*c.zone, standard).count(), c.shift) << show(c.u);
    }
}

// A wall time that the spring change skips is read with the offset before the change; one that the
// autumn change repeats is its first occurrence, in summer time.
TEST(TimeWindow, SkippedAndRepeatedWallTimes) {
    struct Case {
        const platform::Zone* zone;
        LocalTime t;
        SysTime want;
    } cases[] = {
        {&moscow2008, local(2008, 3, 30, 2, 30), utc(2008, 3, 29, 23, 30)}, // shows 03:30 summer time
        {&moscow2008, local(2008, 3, 30, 3, 0, 0, 1), utc(2008, 3, 29, 23, 0, 0, 1)},
        {&moscow2008, local(2008, 10, 26, 2, 30), utc(2008, 10, 25, 22, 30)},
        {&moscow2008, local(2008, 10, 26, 3), utc(2008, 10, 26, 0)},
        {&newYork, local(2024, 3, 10, 2, 30), utc(2024, 3, 10, 7, 30)},
        {&newYork, local(2024, 11, 3, 1, 30), utc(2024, 11, 3, 5, 30)},
        {&sydney, local(2024, 10, 6, 2, 30), utc(2024, 10, 5, 16, 30)},
        {&sydney, local(2024, 4, 7, 2, 30), utc(2024, 4, 6, 15, 30)},
        // At midnight: the spring change's own instant still reads 00:00; the autumn's first midnight
        // is the one in summer time.
        {&havana, local(2024, 3, 10), utc(2024, 3, 10, 5)},
        {&havana, local(2024, 3, 10, 0, 30), utc(2024, 3, 10, 5, 30)}, // shows 01:30 summer time
        {&havana, local(2024, 11, 3, 0, 30), utc(2024, 11, 3, 4, 30)},
        {&midnightGap, local(2024, 3, 11), utc(2024, 3, 11, 5)}, // shows 01:00 summer time
        {&midnightGap, local(2024, 11, 3), utc(2024, 11, 3, 4)},
    };
    for (const Case& c : cases) {
        exporting::ZoneClock clock(*c.zone);
        EXPECT_EQ(show(clock.toUniversal(c.t)), show(c.want)) << "wall " << show(c.t);
    }
    exporting::ZoneClock clock(moscow2008);
    EXPECT_EQ(clock.toLocal(clock.toUniversal(local(2008, 3, 30, 2, 30))), local(2008, 3, 30, 3, 30));
}

// Universal to local and back, every hour of a year and every minute around each change. Only the
// second occurrence of a repeated wall time comes back as its first.
TEST(TimeWindow, RoundTripEveryHour) {
    for (const NamedZone& z : kZones) {
        exporting::ZoneClock clock(*z.zone);
        int failures = 0;
        const auto check = [&](SysTime u) {
            const LocalTime t = clock.toLocal(u);
            const SysTime back = clock.toUniversal(t);
            if (back == u) return;
            exporting::ZoneClock fresh(*z.zone);
            if (back < u && fresh.toLocal(back) == t) return; // the repeated hour
            if (++failures <= 5)
                ADD_FAILURE() << z.name << ": " << show(u) << " -> " << show(t) << " -> " << show(back);
        };
        for (int year : {2008, 2012, 2024}) {
            for (SysTime u = utc(year, 1, 1); u < utc(year + 1, 1, 1); u = u + std::chrono::minutes{60}) {
                const platform::OffsetSpan span = z.zone->offsetAt(u);
                check(u);
                if (span.to <= u + std::chrono::minutes{60})
                    for (int m = -90; m <= 90; ++m)
                        check(span.to + std::chrono::minutes{m});
            }
        }
    }
}

// The clock's remembered span never outlives its use: instants in any order convert as a fresh
// clock converts them.
TEST(TimeWindow, RememberedSpanFollowsJumps) {
    for (const NamedZone& z : kZones) {
        exporting::ZoneClock clock(*z.zone);
        std::uint64_t state = 12345;
        const SysTime from = utc(2007, 1, 1);
        const auto range = static_cast<std::uint64_t>((utc(2015, 1, 1) - from).count());
        for (int k = 0; k < 20000; ++k) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const SysTime u = from + platform::Milliseconds{(state >> 11) % range};
            exporting::ZoneClock fresh(*z.zone);
            ASSERT_EQ(clock.toLocal(u), fresh.toLocal(u)) << z.name << " at " << show(u);
        }
    }
}

TEST(TimeWindow, PickerDefaults) {
    struct Case {
        LocalTime now;
        LocalTime startDate, startTime, endDate;
    } cases[] = {
        {local(2026, 12, 11, 15, 18, 12, 345), local(2026, 12, 10), pickedTime(15, 18, 12, 345),
         local(2026, 12, 11)},
        {local(2027, 1, 1), local(2026, 12, 31), pickedTime(0), local(2027, 1, 1)},
        {local(2024, 3, 1, 23, 59, 59, 999), local(2024, 2, 29), pickedTime(23, 59, 59, 999),
         local(2024, 3, 1)},
    };
    for (const Case& c : cases) {
        const exporting::PickerValues v = exporting::pickerDefaults(c.now);
        EXPECT_EQ(v.startDate, c.startDate) << show(c.now);
        EXPECT_EQ(v.startTime, c.startTime) << show(c.now);
        EXPECT_EQ(v.endDate, c.endDate) << show(c.now);
        EXPECT_EQ(v.endTime, c.startTime) << show(c.now);
    }
}

TEST(TimeWindow, ReadFromTheControls) {
    struct Case {
        const char* what;
        exporting::TimeControls controls;
        platform::LocalTime start;
        platform::SysTime universalStart;
        exporting::TimeWindow::End end;
        platform::SysTime universalEnd; // of a span: the start plus its length
    } cases[] = {
        {"relative, 1 Day",
         {{local(2008, 11, 5), pickedTime(10), local(2008, 11, 5), pickedTime(11, 30)}, false, "1", 2},
         local(2008, 11, 5, 10),
         utc(2008, 11, 5, 7),
         exporting::RelativeSpan{1, SpanUnit::Day},
         utc(2008, 11, 6, 7)},
        {"absolute",
         {{local(2008, 11, 5), pickedTime(10), local(2008, 11, 5), pickedTime(11, 30)}, true, "1", 2},
         local(2008, 11, 5, 10),
         utc(2008, 11, 5, 7),
         local(2008, 11, 5, 11, 30),
         utc(2008, 11, 5, 8, 30)},
        {"summer start, 15 Minute",
         {{local(2008, 7, 1), pickedTime(10, 0, 0, 500), local(2008, 7, 2), pickedTime(10)}, false, "15", 0},
         local(2008, 7, 1, 10, 0, 0, 500),
         utc(2008, 7, 1, 6, 0, 0, 500),
         exporting::RelativeSpan{15, SpanUnit::Minute},
         utc(2008, 7, 1, 6, 15, 0, 500)},
        {"no unit selected, text not a number",
         {{local(2008, 11, 5), pickedTime(0), local(2008, 11, 5), pickedTime(0)}, false, "1,", -1},
         local(2008, 11, 5),
         utc(2008, 11, 4, 21),
         exporting::RelativeSpan{0, SpanUnit::None},
         utc(2008, 11, 4, 21)},
        {"unit index past the list, 0 Hour",
         {{local(2008, 11, 5), pickedTime(0), local(2008, 11, 5), pickedTime(0)}, false, "0", 3},
         local(2008, 11, 5),
         utc(2008, 11, 4, 21),
         exporting::RelativeSpan{0, SpanUnit::None},
         utc(2008, 11, 4, 21)},
        // A date before the time pickers' own day: the time of day still adds to it.
        {"before the time pickers' day",
         {{local(1899, 12, 29), pickedTime(6), local(1899, 12, 29), pickedTime(6)}, true, "1", 1},
         local(1899, 12, 29, 6),
         utc(1899, 12, 29, 3),
         local(1899, 12, 29, 6),
         utc(1899, 12, 29, 3)},
    };
    for (const Case& c : cases) {
        const exporting::TimeWindow w = exporting::readTimeWindow(c.controls, moscow2008);
        EXPECT_EQ(show(w.start()), show(c.start)) << c.what;
        EXPECT_EQ(show(w.universalStart()), show(c.universalStart)) << c.what;
        EXPECT_TRUE(w.end() == c.end) << c.what;
        EXPECT_EQ(show(w.universalEnd()), show(c.universalEnd)) << c.what;
        EXPECT_EQ(&w.zone(), &moscow2008) << c.what;
    }
}

TEST(TimeWindow, SpanCount) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"1", 1},  {"99", 99}, {"0", 0},   {"07", 7},          {"-5", -5}, {"+7", 7},
        {"", 0},   {"-", 0},   {"1,", 0},  {"1.", 0},          {",5", 0},  {"ab", 0},
        {"1a", 0}, {"--", 0},  {"+-1", 0}, {"99999999999", 0}, // beyond an int
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporting::spanCount(c.text), c.count) << '"' << c.text << '"';
}

#ifdef _WIN32
// The system's own year-by-year data for a named zone key, as GetTimeZoneInformationForYear reads it.
// Under Wine the machine's zone comes from TZ and shows the current rule only; a key keeps its history.
TEST(TimeWindow, LocalTimesFollowTheSystemsYearlyDataForAZoneKey) {
    const std::unique_ptr<platform::Zone> moscow = platform::namedZone("Russian Standard Time");
    ASSERT_TRUE(moscow) << "the system holds no data for the key";
    struct Case {
        SysTime u;
        LocalTime want;
    } cases[] = {
        // Until 2010 +03:00 with summer time from the last Sunday of March to the last of October.
        {utc(2008, 1, 15, 9), local(2008, 1, 15, 12)},
        {utc(2008, 3, 29, 22, 59), local(2008, 3, 30, 1, 59)},
        {utc(2008, 3, 29, 23, 1), local(2008, 3, 30, 3, 1)},
        {utc(2008, 7, 1, 9), local(2008, 7, 1, 13)},
        // 2011 to 2014 +04:00 all year.
        {utc(2012, 1, 15, 9), local(2012, 1, 15, 13)},
        {utc(2012, 7, 1, 9), local(2012, 7, 1, 13)},
        // +03:00 again from 26 October 2014, without summer time.
        {utc(2014, 7, 1, 9), local(2014, 7, 1, 13)},
        {utc(2014, 12, 1, 9), local(2014, 12, 1, 12)},
        {utc(2015, 1, 15, 9), local(2015, 1, 15, 12)},
        {utc(2015, 7, 1, 9), local(2015, 7, 1, 12)},
    };
    exporting::ZoneClock clock(*moscow);
    for (const Case& c : cases) {
        EXPECT_EQ(show(clock.toLocal(c.u)), show(c.want));
        EXPECT_EQ(show(clock.toUniversal(c.want)), show(c.u));
    }
    EXPECT_FALSE(platform::namedZone("No Such Standard Time"));
}
#endif
