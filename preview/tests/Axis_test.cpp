// The preview's axes: time ticks at round local times for spans from a minute to ten years, across the
// changes of summer time; value ticks at round steps for ranges of any size, and their labels.
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "preview/Axis.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace std::chrono;
using exporting::HalfOpenWindow;
using platform::LocalTime;
using platform::SysTime;
using platform::testing::local;
using platform::testing::utc;
using preview::TimeStep;

const std::unique_ptr<platform::Zone> kUtc = platform::zoneFromPosixRule("UTC0");
const std::unique_ptr<platform::Zone> kBerlin = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
const std::unique_ptr<platform::Zone> kSydney = platform::zoneFromPosixRule("AEST-10AEDT,M10.1.0,M4.1.0/3");

// Whether a local time is a whole multiple of the step: hours from midnight, days from a Monday,
// months from January, years from year 0.
bool isRound(LocalTime t, const TimeStep& s) {
    const LocalTime midnight = platform::dayOf(t);
    const milliseconds inDay = t - midnight;
    const year_month_day date{local_days{duration_cast<days>(midnight.time_since_epoch())}};
    switch (s.unit) {
    case TimeStep::Second:
        return inDay % seconds{s.count} == milliseconds{0};
    case TimeStep::Minute:
        return inDay % minutes{s.count} == milliseconds{0};
    case TimeStep::Hour:
        return inDay % hours{s.count} == milliseconds{0};
    case TimeStep::Day:
        return inDay == milliseconds{0} && (midnight - LocalTime{days{4}}) % days{s.count} == milliseconds{0};
    case TimeStep::Month:
        return inDay == milliseconds{0} && date.day() == day{1} &&
               (unsigned(date.month()) - 1) % static_cast<unsigned>(s.count) == 0;
    case TimeStep::Year:
        return inDay == milliseconds{0} && date.month() == January && date.day() == day{1} &&
               static_cast<int>(date.year()) % s.count == 0;
    }
    return false;
}

TEST(TimeTicks, RoundLocalTimesInsideTheWindowForSpansFromAMinuteToTenYears) {
    const struct {
        const char* name;
        milliseconds span;
        TimeStep step; // for ten ticks at most
    } spans[] = {
        {"a minute", minutes{1}, {TimeStep::Second, 10}}, {"ten minutes", minutes{10}, {TimeStep::Minute, 1}},
        {"an hour", hours{1}, {TimeStep::Minute, 10}},    {"six hours", hours{6}, {TimeStep::Hour, 1}},
        {"a day", days{1}, {TimeStep::Hour, 3}},          {"three days", days{3}, {TimeStep::Hour, 12}},
        {"two weeks", days{14}, {TimeStep::Day, 2}},      {"two months", days{61}, {TimeStep::Day, 7}},
        {"a year", days{366}, {TimeStep::Month, 3}},      {"ten years", days{3653}, {TimeStep::Year, 2}},
    };
    const struct {
        const char* name;
        const platform::Zone& zone;
    } zones[] = {{"UTC", *kUtc}, {"Berlin", *kBerlin}, {"Sydney", *kSydney}};
    // Odd starts, one of them just before the spring change in Berlin.
    const SysTime starts[] = {utc(2024, 3, 30, 13, 47, 23, 250), utc(2023, 10, 28, 23, 59, 59)};
    for (const auto& s : spans) {
        EXPECT_EQ(preview::timeStepFor(s.span, 10), s.step) << s.name;
        for (const auto& z : zones)
            for (const SysTime start : starts) {
                SCOPED_TRACE(std::string(s.name) + " in " + z.name + " from " + platform::isoText(start));
                const HalfOpenWindow window{start, start + s.span};
                const auto ticks = preview::timeTicks(window, z.zone, 10);
                EXPECT_LE(ticks.size(), 10u);
                EXPECT_GE(ticks.size(), 2u) << "too sparse";
                exporting::ZoneClock clock(z.zone);
                for (std::size_t i = 0; i < ticks.size(); ++i) {
                    EXPECT_TRUE(window.holds(ticks[i].at)) << i;
                    EXPECT_EQ(clock.toLocal(ticks[i].at), ticks[i].local) << i;
                    EXPECT_TRUE(isRound(ticks[i].local, s.step)) << platform::isoText(ticks[i].local);
                    EXPECT_FALSE(ticks[i].label.empty());
                    if (i > 0) {
                        EXPECT_LT(ticks[i - 1].at, ticks[i].at) << i;
                    }
                }
                // No round time is left out at the ends: a step before the first tick and after the last
                // lie outside the window.
                if (!ticks.empty() && s.step.unit <= TimeStep::Hour) {
                    const milliseconds step = s.step.unit == TimeStep::Second   ? seconds{s.step.count}
                                              : s.step.unit == TimeStep::Minute ? minutes{s.step.count}
                                                                                : hours{s.step.count};
                    EXPECT_LT(ticks.front().at - step, window.start);
                    EXPECT_GE(ticks.back().at + step, window.end);
                }
            }
    }
}

TEST(TimeTicks, SummerTimeSkipsTheSpringTicksAndCountsTheAutumnOnesOnce) {
    const struct {
        const char* name;
        HalfOpenWindow window;
        int maxTicks;
        std::vector<SysTime> at;
        std::vector<LocalTime> local;
    } cases[] = {
        // 31 March 2024, 01:00 UTC: 02:00 becomes 03:00. The clocks read 02:00 at that very instant
        // and summer time just after it, so that 03:00 itself never shows.
        {"spring, hours",
         {utc(2024, 3, 30, 23), utc(2024, 3, 31, 4)},
         7,
         {utc(2024, 3, 30, 23), utc(2024, 3, 31, 0), utc(2024, 3, 31, 1), utc(2024, 3, 31, 2),
          utc(2024, 3, 31, 3)},
         {local(2024, 3, 31, 0), local(2024, 3, 31, 1), local(2024, 3, 31, 2), local(2024, 3, 31, 4),
          local(2024, 3, 31, 5)}},
        {"spring, half hours",
         {utc(2024, 3, 30, 23), utc(2024, 3, 31, 2)},
         6,
         {utc(2024, 3, 30, 23), utc(2024, 3, 30, 23, 30), utc(2024, 3, 31, 0), utc(2024, 3, 31, 0, 30),
          utc(2024, 3, 31, 1), utc(2024, 3, 31, 1, 30)},
         {local(2024, 3, 31, 0), local(2024, 3, 31, 0, 30), local(2024, 3, 31, 1), local(2024, 3, 31, 1, 30),
          local(2024, 3, 31, 2), local(2024, 3, 31, 3, 30)}},
        // 27 October 2024, 01:00 UTC: 03:00 becomes 02:00; the hour from 02:00 is read twice.
        {"autumn",
         {utc(2024, 10, 26, 22), utc(2024, 10, 27, 5)},
         7,
         {utc(2024, 10, 26, 22), utc(2024, 10, 26, 23), utc(2024, 10, 27, 0), utc(2024, 10, 27, 2),
          utc(2024, 10, 27, 3), utc(2024, 10, 27, 4)},
         {local(2024, 10, 27, 0), local(2024, 10, 27, 1), local(2024, 10, 27, 2), local(2024, 10, 27, 3),
          local(2024, 10, 27, 4), local(2024, 10, 27, 5)}},
        // From 02:10 the second time: 02:30 stood at its first occurrence, before the window.
        {"autumn, from the repeated hour",
         {utc(2024, 10, 27, 1, 10), utc(2024, 10, 27, 4)},
         7,
         {utc(2024, 10, 27, 2), utc(2024, 10, 27, 2, 30), utc(2024, 10, 27, 3), utc(2024, 10, 27, 3, 30)},
         {local(2024, 10, 27, 3), local(2024, 10, 27, 3, 30), local(2024, 10, 27, 4),
          local(2024, 10, 27, 4, 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ticks = preview::timeTicks(c.window, *kBerlin, c.maxTicks);
        std::vector<SysTime> at;
        std::vector<LocalTime> local;
        for (const auto& t : ticks) {
            at.push_back(t.at);
            local.push_back(t.local);
        }
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(local, c.local);
    }
    // Across the spring night the local clock runs an hour ahead: 167 hours and a second from midnight
    // hold 29 round six-hour times, one more than the span's length in six-hour steps. Twelve hours then.
    const HalfOpenWindow week{utc(2024, 3, 27, 23), utc(2024, 3, 27, 23) + hours{167} + seconds{1}};
    EXPECT_EQ(preview::timeStepFor(week.end - week.start, 28), (TimeStep{TimeStep::Hour, 6}));
    const auto ticks = preview::timeTicks(week, *kBerlin, 28);
    ASSERT_EQ(ticks.size(), 15u);
    EXPECT_EQ(ticks[1].local - ticks[0].local, hours{12});
}

TEST(TimeTicks, TimeOfDayLabelsShowTheDateWhereTheDayChanges) {
    // 22:00 to 02:00 in Berlin, winter: hourly ticks.
    const auto ticks = preview::timeTicks({utc(2024, 1, 10, 21), utc(2024, 1, 11, 1)}, *kBerlin, 4);
    ASSERT_EQ(ticks.size(), 4u);
    // Times of day on the 24-hour clock with the user's time separator, whatever the user's time format.
    const std::wstring sep = platform::fromAnsi(std::string(1, platform::separators().time));
    EXPECT_EQ(ticks[0].label, L"22" + sep + L"00\n" + platform::shortDateText(local(2024, 1, 10)));
    EXPECT_EQ(ticks[1].label, L"23" + sep + L"00");
    EXPECT_EQ(ticks[2].label, L"00" + sep + L"00\n" + platform::shortDateText(local(2024, 1, 11)));
    EXPECT_EQ(ticks[3].label, L"01" + sep + L"00");
    const auto afternoon = preview::timeTicks({utc(2024, 1, 10, 12), utc(2024, 1, 10, 15)}, *kBerlin, 4);
    ASSERT_EQ(afternoon.size(), 3u);
    EXPECT_EQ(afternoon[0].label, L"13" + sep + L"00\n" + platform::shortDateText(local(2024, 1, 10)));
    EXPECT_EQ(afternoon[2].label, L"15" + sep + L"00");
    // Below a minute, the seconds too; days show the date, years the year.
    const auto seconds = preview::timeTicks({utc(2024, 1, 10, 12), utc(2024, 1, 10, 12, 0, 30)}, *kUtc, 4);
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds[1].label, L"12" + sep + L"00" + sep + L"10");
    EXPECT_EQ(preview::clockText(local(2024, 1, 10, 23, 59, 59, 999), true),
              L"23" + sep + L"59" + sep + L"59");
    EXPECT_EQ(preview::clockText(local(2024, 1, 10), false), L"00" + sep + L"00");
    const auto dates = preview::timeTicks({utc(2024, 1, 1), utc(2024, 1, 5)}, *kUtc, 4);
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(dates[3].label, platform::shortDateText(local(2024, 1, 4)));
    const auto years = preview::timeTicks({utc(2020, 6, 1), utc(2024, 6, 1)}, *kUtc, 5);
    ASSERT_EQ(years.size(), 4u);
    EXPECT_EQ(years[0].label, L"2021");
#ifndef _WIN32
    // POSIX has no user's short date format: the plain one.
    EXPECT_EQ(platform::shortDateText(local(2024, 3, 5, 7, 8, 9)), L"2024-03-05");
#endif
}

TEST(TimeTicks, NoWindowNoTicks) {
    EXPECT_TRUE(preview::timeTicks({utc(2024, 1, 1), utc(2024, 1, 1)}, *kUtc, 10).empty());
    EXPECT_TRUE(preview::timeTicks({utc(2024, 1, 2), utc(2024, 1, 1)}, *kUtc, 10).empty());
}

// The step's digits: 1, 2 or 5 times a power of ten.
bool isRoundStep(double step) {
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(mantissa - m) < 1e-9) return true;
    return false;
}

TEST(ValueTicks, RoundStepsSpanTheRange) {
    const struct {
        double low, high;
        int maxTicks;
    } cases[] = {
        {0, 100, 10},    {-3.7, 12.2, 8},   {12.2, -3.7, 8}, // either order
        {-250, -240, 6}, {1e-7, 1.5e-7, 6}, {0.1, 0.3, 5},     {1e12, 5e14, 10},    {-1e300, 1e300, 7},
        {5, 5, 10}, // one value
        {0, 0, 10},      {-2.5, -2.5, 5},   {1, 1 + 1e-15, 5}, {1e-300, 1e-300, 4}, {0.999, 1.001, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high) + ", " +
                     std::to_string(c.maxTicks));
        const auto t = preview::valueTicks(c.low, c.high, c.maxTicks);
        const double low = std::min(c.low, c.high), high = std::max(c.low, c.high);
        ASSERT_GE(t.count, 2);
        EXPECT_LE(t.count, c.maxTicks);
        EXPECT_TRUE(isRoundStep(t.step)) << t.step;
        const double slack = t.step * 1e-9;
        EXPECT_LE(t.first, low + slack);
        EXPECT_GE(t.at(t.count - 1), high - slack);
        EXPECT_LT(t.first, low + t.step) << "a tick too many below";
        EXPECT_GT(t.at(t.count - 1), high - t.step) << "a tick too many above";
        EXPECT_TRUE(std::isfinite(t.at(t.count - 1)));
        if (low == high) {
            EXPECT_LT(t.first, low);
            EXPECT_GT(t.at(t.count - 1), high);
        }
        // Not absurdly coarse: a smaller round step would have put more than maxTicks ticks.
        EXPECT_GE(t.count * 3, c.maxTicks);
        // The decimals tell every tick apart.
        std::set<std::wstring> labels;
        for (int i = 0; i < t.count; ++i)
            labels.insert(preview::valueLabel(t.at(i), t.decimals));
        EXPECT_EQ(labels.size(), static_cast<std::size_t>(t.count));
    }
    // The doubles' extremes have no round value beyond them: the ticks stay inside.
    const auto widest = preview::valueTicks(-DBL_MAX, DBL_MAX, 10);
    EXPECT_EQ(widest.count, 7);
    EXPECT_DOUBLE_EQ(widest.first, -1.5e308);
    EXPECT_DOUBLE_EQ(widest.at(6), 1.5e308);
    EXPECT_EQ(preview::valueTicks(NAN, 1, 5).count, 0);
    EXPECT_EQ(preview::valueTicks(0, INFINITY, 5).count, 0);
}

TEST(ValueTicks, LabelsUseTheDecimalSeparatorAndNeverShowMinusZero) {
    const auto text = [](std::string s) {
        for (char& c : s)
            if (c == '.') c = platform::separators().decimal;
        return std::wstring(s.begin(), s.end());
    };
    const struct {
        double value;
        int decimals;
        const char* label;
    } cases[] = {
        {0.5, 1, "0.5"},   {1234.5678, 2, "1234.57"}, {-3, 0, "-3"},     {-0.0, 0, "0"},
        {-0.0, 2, "0.00"}, {-1e-17, 1, "0.0"}, // a rounding below zero
        {-0.04, 1, "0.0"}, {-0.05, 1, "-0.1"},        {2e20, 0, "2E20"}, {0.30000000000000004, 1, "0.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview::valueLabel(c.value, c.decimals), text(c.label)) << c.value;
    // Ticks of tenths: one decimal; of fives: none.
    EXPECT_EQ(preview::valueTicks(0, 1, 11).decimals, 1);
    EXPECT_EQ(preview::valueTicks(0, 50, 11).decimals, 0);
}

} // namespace
