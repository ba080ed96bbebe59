/*
 * Checks the date and time helpers: conversion between fractional day counts and universal or
 * local time points, splitting a time point into calendar fields and rebuilding it, and writing
 * and reading ISO-style text. Compile-time checks keep universal and local time as distinct types
 * that only an explicit zone offset joins. Most tests sweep every day of a range and count
 * failures, reporting only the first four so one bug does not flood the log.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>

#include "platform/tests/CivilTimes.h"

namespace {

using platform::LocalTime;
using platform::Milliseconds;
using platform::SysTime;
using platform::testing::local;
using platform::testing::utc;
using std::chrono::days;

// Universal and local time cannot stand in for each other: only a zone's offset turns one into the other.
static_assert(!std::is_convertible_v<SysTime, LocalTime>);
static_assert(!std::is_convertible_v<LocalTime, SysTime>);
static_assert(!std::is_constructible_v<LocalTime, SysTime>);
static_assert(!std::is_constructible_v<SysTime, LocalTime>);
static_assert(!std::is_assignable_v<SysTime&, LocalTime>);
// With an offset of −240 minutes, 13:00 local plus that offset gives 09:00 universal, and localAt
// takes the offset back off.
static_assert(platform::universalAt(local(2008, 7, 1, 13), std::chrono::minutes{-240}) == utc(2008, 7, 1, 9));
static_assert(platform::localAt(utc(2008, 7, 1, 9), std::chrono::minutes{-240}) == local(2008, 7, 1, 13));

// The day counts' epoch.
static_assert(SysTime{platform::kDayCountEpoch} == utc(1899, 12, 30));

// Results are compared as isoText so a mismatch prints readable dates; the 2.9999999999 case lies
// within a fraction of a millisecond of day 3 and so rounds up to that midnight.
TEST(DayCount, NamesTheTimeOfItsDayBeforeAndAfterTheEpoch) {
    const struct {
        double dayCount;
        SysTime at;
    } cases[] = {
        {0.0, utc(1899, 12, 30)},
        {25569.0, utc(1970, 1, 1)},
        {39757.291666666664, utc(2008, 11, 5, 7)},
        {-1.25, utc(1899, 12, 29, 6)}, // the fraction is still the time of that day
        {2.9999999999, utc(1900, 1, 2)},
        {-657434.0, utc(100, 1, 1)},
        {2958465.9999999884, utc(9999, 12, 31, 23, 59, 59, 999)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isoText(platform::fromDayCount<SysTime>(c.dayCount)), platform::isoText(c.at))
            << c.dayCount;
        // A day count carries no zone, so reading it as local time must give the same fields as
        // reading it as universal time.
        EXPECT_EQ(platform::isoText(platform::fromDayCount<LocalTime>(c.dayCount)),
                  platform::isoText(LocalTime{c.at.time_since_epoch()}))
            << c.dayCount;
    }
}

TEST(DayCount, RoundTripsOverTheWholeDateRange) {
    // Every day of the years 100 to 9999, each at another time of day, converts to the nearest
    // millisecond and back.
    int failures = 0;
    Milliseconds ofDay{0};
    for (SysTime t = utc(100, 1, 1); t <= utc(9999, 12, 31); t += days{1}) {
        // Adding one day less 3 ms, modulo a day, steps the time of day back 3 ms each day (0, 86
        // 399 997, 86 399 994 …), so the sweep meets many times of day.
        ofDay = (ofDay + Milliseconds{86'399'997}) % days{1};
        const SysTime at = t + ofDay;
        // The pre-increment counts every failure but reports only while the count stays below
        // five.
        if (platform::fromDayCount<SysTime>(platform::dayCount(at)) != at && ++failures < 5)
            ADD_FAILURE() << platform::isoText(at);
    }
    EXPECT_EQ(failures, 0);
}

// The conversion rounds a fraction of a millisecond as the C library's llround does, half away from
// zero, also on the day counts nearest each half millisecond and before the epoch.
TEST(DayCount, RoundsHalfAMillisecondAsTheCLibraryDoes) {
    // Splits off whole days, then rounds the magnitude of the fraction with llround and adds it
    // forward: −1.25 gives −1 day plus 21 600 000 ms, matching the −1.25 case above.
    const auto reference = [](double dayCount) {
        const double whole = std::trunc(dayCount);
        return days{static_cast<std::int64_t>(whole)} +
               Milliseconds{std::llround(std::fabs(dayCount - whole) * 86'400'000.0)};
    };
    std::mt19937_64 random(20261214);
    int failures = 0;
    for (int i = 0; i < 200000; ++i) {
        // Whole days run from −657 434 (year 100) up to 2 958 465, the last day of 9999, as in the
        // table above.
        const double whole = static_cast<double>(static_cast<std::int64_t>(random() % 3'615'900) - 657'434);
        // An odd number of half milliseconds expressed as a fraction of a day, so it lies on a
        // rounding tie.
        const double halfMs = (static_cast<double>(random() % 86'400'000) + 0.5) / 86'400'000.0;
        const double at = whole < 0 ? whole - halfMs : whole + halfMs;
        // Tries the tie, its neighbouring doubles on either side, and a value just under half a
        // millisecond past the whole day, which must round down.
        for (const double d : {at, std::nextafter(at, 0.0), std::nextafter(at, 1e9),
                               whole + 0.49999999999999994 / 86'400'000.0}) {
            if (platform::sinceDayCountEpoch(d) != reference(d) && ++failures < 5)
                ADD_FAILURE() << std::hexfloat << d;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(Civil, FieldsRoundTripOverTheWholeCalendar) {
    int failures = 0;
    int day = 0;
    // Runs from year 1 to 9999 on the local clock, a wider range than the day counts cover.
    for (LocalTime t = local(1, 1, 1); t < local(10000, 1, 1); t += days{1}, ++day) {
        const LocalTime at = t + Milliseconds{(day * 7'919'333LL) % 86'400'000};
        const platform::CivilFields c = platform::civilFields(at);
        const auto date = platform::civilDay(c.year, c.month, c.day);
        const auto time = platform::clockTime(c.hour, c.minute, c.second, c.millisecond);
        // Also requires the day to fall within its month's length, not just to round-trip.
        const bool same = date && time && LocalTime{platform::LocalDays{*date}} + *time == at &&
                          c.day <= platform::daysInMonth(c.year, c.month);
        if (!same && ++failures < 5) ADD_FAILURE() << platform::isoText(at);
    }
    EXPECT_EQ(failures, 0);
}

TEST(Civil, RefusesDatesAndTimesTheCalendarLacks) {
    const struct {
        int year, month, day;
        bool exists;
    } dates[] = {
        {2023, 2, 29, false}, {2024, 2, 29, true}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {0, 1, 1, false},    {10000, 1, 1, false}, {2024, 13, 1, false},
        {2024, 1, 0, false},  {1, 1, 1, true},     {9999, 12, 31, true},
    };
    for (const auto& d : dates)
        EXPECT_EQ(platform::civilDay(d.year, d.month, d.day).has_value(), d.exists)
            << d.year << "-" << d.month << "-" << d.day;
    const struct {
        int hour, minute, second, millisecond;
    } times[] = {{24, 0, 0, 0}, {23, 60, 0, 0}, {23, 59, 60, 0}, {23, 59, 59, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : times)
        EXPECT_FALSE(platform::clockTime(t.hour, t.minute, t.second, t.millisecond))
            << t.hour << ":" << t.minute;
    // The largest accepted clock time is one millisecond short of a whole day.
    EXPECT_EQ(platform::clockTime(23, 59, 59, 999), days{1} - Milliseconds{1});
}

TEST(IsoText, WritesAndReadsBack) {
    EXPECT_EQ(platform::isoText(utc(2008, 11, 5, 7, 0, 0, 250)), "2008-11-05 07:00:00.250");
    EXPECT_EQ(platform::isoText(utc(1899, 12, 29, 23, 59, 59, 999)), "1899-12-29 23:59:59.999");
    const struct {
        const char* text;
        // The reader accepts one to three fraction digits and two-digit fields separated by a
        // space, and rejects anything else, including calendar dates that do not exist.
        std::optional<SysTime> read;
    } cases[] = {
        {"2008-11-05 07:00:00", utc(2008, 11, 5, 7)},
        {"2008-11-05 07:00:00.5", utc(2008, 11, 5, 7, 0, 0, 500)},
        {"2008-11-05 07:00:00.25", utc(2008, 11, 5, 7, 0, 0, 250)},
        {"2008-11-05 07:00:00.250", utc(2008, 11, 5, 7, 0, 0, 250)},
        {"2008-11-05 07:00:00.", std::nullopt},
        {"2008-11-05 07:00:00.2500", std::nullopt},
        {"2008-11-05T07:00:00", std::nullopt},
        {"2023-02-29 00:00:00", std::nullopt},
        {"2008-11-05 24:00:00", std::nullopt},
        {"2008-11-5 07:00:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::parseIsoText(c.text), c.read) << c.text;
}

} // namespace
