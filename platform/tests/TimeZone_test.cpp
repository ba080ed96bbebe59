#include "platform/TimeZone.h"
#include "platform/tests/CivilTimes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using platform::ChangeDate;
using platform::SysTime;
using platform::YearRule;
using platform::ZoneOffset;

namespace platform {
void PrintTo(const ZoneOffset& o, std::ostream* out) {
    *out << "{bias " << o.bias.count() << ", shift " << o.daylightShift.count() << "}";
}
} // namespace platform

namespace {
using namespace std::chrono_literals;
using platform::testing::local;
using platform::testing::utc;
std::string show(SysTime u) {
    return platform::isoText(u);
}

ChangeDate nth(int month, int week, int weekday, int hour) {
    return ChangeDate{month, week, weekday, 0, std::chrono::hours{hour}};
}

// The rule the station has always assumed: last Sundays of March and October, 02:00 standard time.
YearRule euRule(std::chrono::minutes bias) {
    return YearRule{bias, -60min, nth(3, 5, 0, 2), nth(10, 5, 0, 3)};
}

// Every instant from `from` to `to` lies in exactly one span, and each span reports the offset that
// the zone gives anywhere inside it.
void expectSpansTile(const platform::Zone& zone, SysTime from, SysTime to) {
    SysTime u = from;
    while (u < to) {
        const platform::OffsetSpan span = zone.offsetAt(u);
        ASSERT_LE(span.from, u) << show(u);
        ASSERT_GT(span.to, u) << show(u);
        ASSERT_NE(span.to, platform::kSpanMax);
        const SysTime lastMs = span.to - platform::Milliseconds{1};
        const platform::OffsetSpan atEnd = zone.offsetAt(lastMs);
        EXPECT_EQ(atEnd.offset, span.offset) << show(lastMs);
        EXPECT_EQ(atEnd.from, span.from) << show(lastMs);
        EXPECT_EQ(zone.offsetAt(span.to).from, span.to) << show(span.to);
        u = span.to;
    }
}
} // namespace

TEST(TimeZone, ChangeDatesFallOnTheirDays) {
    struct Case {
        int year;
        ChangeDate date;
        platform::LocalTime want;
    } cases[] = {
        {2008, nth(3, 5, 0, 2), local(2008, 3, 30, 2)},   // last Sunday of March
        {2008, nth(10, 5, 0, 3), local(2008, 10, 26, 3)}, // last Sunday of October
        {2024, nth(3, 2, 0, 2), local(2024, 3, 10, 2)},   // second Sunday of March
        {2024, nth(11, 1, 0, 2), local(2024, 11, 3, 2)},  // first Sunday of November
        {2024, nth(4, 1, 0, 3), local(2024, 4, 7, 3)},    // first Sunday of April, the 1st a Monday
        {2023, nth(10, 1, 0, 2), local(2023, 10, 1, 2)},  // first Sunday of October is the 1st
        {2024, nth(12, 5, 0, 0), local(2024, 12, 29)},    // last Sunday of December
        {2015, nth(2, 5, 6, 0), local(2015, 2, 28)},      // last Saturday of a short February
        {2024, nth(6, 5, 0, 0), local(2024, 6, 30)},      // month's last day is the weekday itself
        {2024, ChangeDate{3, 0, 0, 31}, local(2024, 3, 31)},
        {2024, ChangeDate{1, 0, 0, 80}, local(2024, 3, 20)}, // day 80 of a leap year
        {2024, ChangeDate{3, 5, 0, 0, 25h}, local(2024, 4, 1, 1)},
        {2024, ChangeDate{3, 5, 0, 0, -1h}, local(2024, 3, 30, 23)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isoText(platform::changeTime(c.year, c.date)), platform::isoText(c.want))
            << c.year << "-" << c.date.month << " week " << c.date.week << " day " << c.date.day;
}

TEST(TimeZone, SummerTimeExcludesBothChanges) {
    // Bias -180 with the European rule: Moscow in 2008. Changes at 02:00 standard time, that is
    // 23:00 universal on the evenings of 29 March and 25 October.
    const platform::RuleZone zone([](int) { return euRule(-180min); });
    const ZoneOffset standard{-180min, 0min}, summer{-180min, -60min};
    struct Case {
        SysTime u;
        ZoneOffset want;
    } cases[] = {
        {utc(2008, 1, 15, 12), standard},
        {utc(2008, 3, 29, 23), standard}, // the spring change itself
        {utc(2008, 3, 29, 23, 0, 0, 1), summer},
        {utc(2008, 7, 1, 9), summer},
        {utc(2008, 10, 25, 22, 59, 59, 999), summer},
        {utc(2008, 10, 25, 23), standard}, // the autumn change itself
        {utc(2008, 12, 31, 23), standard},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zone.offsetAt(c.u).offset, c.want) << show(c.u);

    const platform::OffsetSpan summerSpan = zone.offsetAt(utc(2008, 7, 1));
    EXPECT_EQ(summerSpan.from, utc(2008, 3, 29, 23, 0, 0, 1));
    EXPECT_EQ(summerSpan.to, utc(2008, 10, 25, 23));
}

TEST(TimeZone, SpansTileEveryZoneKind) {
    const platform::RuleZone eu([](int) { return euRule(-60min); });
    const platform::RuleZone none([](int) { return YearRule{-180min, 0min, {}, {}}; });
    const platform::RuleZone southern([](int) {
        return YearRule{-600min, -60min, nth(10, 1, 0, 2), nth(4, 1, 0, 3)};
    });
    // The standard bias changes at new years, and summer time comes and goes with it (Moscow's
    // 2011 to 2014 kind of history).
    const platform::RuleZone changing([](int year) {
        YearRule r = euRule(-180min);
        if (year == 2011 || year == 2012) r = YearRule{-240min, 0min, {}, {}};
        if (year == 2013) r.bias = -120min;
        return r;
    });
    for (const platform::Zone* zone : std::vector<const platform::Zone*>{&eu, &none, &southern, &changing})
        expectSpansTile(*zone, utc(2009, 6, 1), utc(2015, 6, 1));

    // The southern summer runs across the new year.
    const platform::OffsetSpan newYear = southern.offsetAt(utc(2024, 1, 1, 12));
    EXPECT_EQ(newYear.offset, (ZoneOffset{-600min, -60min}));
    EXPECT_EQ(southern.offsetAt(utc(2024, 6, 1)).offset, (ZoneOffset{-600min, 0min}));
    EXPECT_EQ(southern.offsetAt(utc(2024, 12, 1)).offset, (ZoneOffset{-600min, -60min}));
    EXPECT_EQ(changing.offsetAt(utc(2012, 7, 1)).offset, (ZoneOffset{-240min, 0min}));
    EXPECT_EQ(changing.offsetAt(utc(2013, 7, 1)).offset, (ZoneOffset{-120min, -60min}));
}

TEST(TimeZone, FarInstantsGetAnOffset) {
    const platform::RuleZone eu([](int) { return euRule(-60min); });
    for (SysTime u : {platform::kSpanMin, platform::kSpanMax, platform::kSpanMax - platform::Milliseconds{1},
                      utc(1, 1, 1), utc(9999, 12, 31, 23)}) {
        const platform::OffsetSpan span = eu.offsetAt(u);
        EXPECT_LE(span.from, u);
        EXPECT_TRUE(u < span.to || span.to == platform::kSpanMax);
        EXPECT_EQ(span.offset.bias, -60min);
    }
}

TEST(TimeZone, PosixRules) {
    struct Probe {
        SysTime u;
        ZoneOffset want;
    };
    struct Case {
        const char* rule;
        std::vector<Probe> probes;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {{utc(2024, 3, 31, 1), {-60min, 0min}},
          {utc(2024, 3, 31, 1, 0, 0, 1), {-60min, -60min}},
          {utc(2024, 10, 27, 0, 59), {-60min, -60min}},
          {utc(2024, 10, 27, 1), {-60min, 0min}}}},
        {"EST5EDT,M3.2.0,M11.1.0",
         {{utc(2024, 3, 10, 6, 59), {300min, 0min}},
          {utc(2024, 3, 10, 7, 1), {300min, -60min}},
          {utc(2024, 11, 3, 5, 59), {300min, -60min}},
          {utc(2024, 11, 3, 6), {300min, 0min}}}},
        // Without dates, the United States' rule.
        {"EST5EDT", {{utc(2024, 3, 10, 7, 1), {300min, -60min}}, {utc(2024, 11, 3, 6), {300min, 0min}}}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3",
         {{utc(2024, 1, 1), {-600min, -60min}},
          {utc(2024, 4, 6, 15, 59), {-600min, -60min}},
          {utc(2024, 4, 6, 16), {-600min, 0min}},
          {utc(2024, 10, 5, 16, 1), {-600min, -60min}}}},
        {"<+0330>-3:30", {{utc(2024, 7, 1), {-210min, 0min}}}},
        {"<-03>3", {{utc(2024, 1, 1), {180min, 0min}}}},
        {"MSK-3", {{utc(2024, 7, 1), {-180min, 0min}}}},
        {"UTC0", {{utc(2024, 7, 1), {0min, 0min}}}},
        // Ireland's summer time is its standard time; seen the Windows way, winter is standard.
        {"IST-1GMT0,M10.5.0,M3.5.0/1",
         {{utc(2024, 1, 15), {0min, 0min}},
          {utc(2024, 3, 31, 1, 0, 0, 1), {0min, -60min}},
          {utc(2024, 7, 1), {0min, -60min}},
          {utc(2024, 10, 27, 1), {0min, 0min}}}},
        // Day-of-year forms: J counts without 29 February, a plain number counts it from 0.
        {"<+0330>-3:30<+0430>,J79/24,J263/24",
         {{utc(2024, 3, 20, 20, 29), {-210min, 0min}},
          {utc(2024, 3, 20, 20, 31), {-210min, -60min}},
          {utc(2024, 9, 20, 19, 29), {-210min, -60min}},
          {utc(2024, 9, 20, 19, 31), {-210min, 0min}}}},
        {"XXX3YYY,79/24,263/24",
         {{utc(2024, 3, 21, 2, 59), {180min, 0min}}, {utc(2024, 3, 21, 3, 1), {180min, -60min}}}},
        {"XXX3YYY2,M3.2.0/-1,M11.1.0/26",
         {{utc(2024, 3, 10, 1, 59), {180min, 0min}},
          {utc(2024, 3, 10, 2, 1), {180min, -60min}},
          {utc(2024, 11, 4, 3, 59), {180min, -60min}},
          {utc(2024, 11, 4, 4), {180min, 0min}}}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<platform::Zone> zone = platform::zoneFromPosixRule(c.rule);
        ASSERT_TRUE(zone) << c.rule;
        for (const Probe& p : c.probes)
            EXPECT_EQ(zone->offsetAt(p.u).offset, p.want) << c.rule << " at " << show(p.u);
    }
}

TEST(TimeZone, MalformedPosixRulesAreRefused) {
    for (const char* rule :
         {"", "C", "CET", "CET-", "CET-1CEST,", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
          "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.5.0,M10.5.0/",
          "CET-1CEST,J0,J100", "CET-1CEST,J366,J100", "CET25", "CET-1:60", "<AB>1", "<ABC1",
          "CET-1CEST,M3.5.0,M10.5.0 ", "CET-1CEST,M3.5.0/168,M10.5.0"})
        EXPECT_FALSE(platform::zoneFromPosixRule(rule)) << '"' << rule << '"';
}

namespace {
// A small TZif file, version 2: universal time until 2000-01-01, then +01:00 standard with summer
// time from 2000-03-26 01:00 to 2000-10-29 01:00 universal, then the footer's rule.
std::string tzifFixture(const std::string& footer) {
    const auto be = [](std::int64_t v, int width) {
        std::string out;
        for (int k = width - 1; k >= 0; --k)
            out += static_cast<char>((v >> (8 * k)) & 0xff);
        return out;
    };
    const std::vector<std::int64_t> times = {946684800, 954032400, 972781200};
    const std::string typeOf = {1, 2, 1};
    const std::string types =
        be(0, 4) + std::string{0, 0} + be(3600, 4) + std::string{0, 4} + be(7200, 4) + std::string{1, 8};
    const std::string chars("UTC\0CET\0CEST\0", 13);
    const auto block = [&](int width) {
        std::string head = "TZif2" + std::string(15, '\0');
        for (std::int64_t count : {0, 0, 0, 3, 3, 13})
            head += be(count, 4);
        std::string data;
        for (std::int64_t t : times)
            data += be(t, width);
        return head + data + typeOf + types + chars;
    };
    return block(4) + block(8) + "\n" + footer + "\n";
}
} // namespace

TEST(TimeZone, TzifFileAndItsFooter) {
    const std::unique_ptr<platform::Zone> zone =
        platform::zoneFromTzif(tzifFixture("CET-1CEST,M3.5.0,M10.5.0/3"));
    ASSERT_TRUE(zone);
    struct Case {
        SysTime u;
        ZoneOffset want;
    } cases[] = {
        {utc(1999, 7, 1), {0min, 0min}},
        {utc(2000, 1, 1), {-60min, 0min}},
        {utc(2000, 3, 26, 1),
         {-60min, 0min}}, // into summer a millisecond after the change, as the rules have it
        {utc(2000, 3, 26, 1, 0, 0, 1), {-60min, -60min}},
        {utc(2000, 10, 29, 1), {-60min, 0min}},
        {utc(2001, 7, 1), {-60min, -60min}}, // from here on the footer's rule
        {utc(2100, 1, 1), {-60min, 0min}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zone->offsetAt(c.u).offset, c.want) << show(c.u);
    EXPECT_EQ(zone->offsetAt(utc(2000, 11, 10)).from, utc(2000, 10, 29, 1));
    expectSpansTile(*zone, utc(1999, 1, 1), utc(2003, 1, 1));

    // Without a footer the last offset holds for ever.
    const std::unique_ptr<platform::Zone> bare = platform::zoneFromTzif(tzifFixture(""));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->offsetAt(utc(2050, 7, 1)).offset, (ZoneOffset{-60min, 0min}));
    EXPECT_EQ(bare->offsetAt(utc(2050, 7, 1)).to, platform::kSpanMax);
}

TEST(TimeZone, DamagedTzifIsRefused) {
    const std::string good = tzifFixture("CET-1CEST,M3.5.0,M10.5.0/3");
    // Every truncation, and a bad footer, a bad magic and a type index out of range.
    for (std::size_t n = 0; n + 1 < good.size(); ++n)
        EXPECT_FALSE(platform::zoneFromTzif(good.substr(0, n))) << n << " bytes";
    EXPECT_FALSE(platform::zoneFromTzif(tzifFixture("CET-1CEST,M3")));
    std::string magic = good;
    magic[0] = 'X';
    EXPECT_FALSE(platform::zoneFromTzif(magic));
    std::string badType = good;
    badType[good.find("TZif2", 5) + 44 + 3 * 8] = 7; // the first type index of the 64-bit block
    EXPECT_FALSE(platform::zoneFromTzif(badType));
}

// One zone asked from two threads at once, as the window's thread and a preview's ask the machine's
// zone: every answer is the one a zone asked from one thread gives, and each year's rule is made once.
TEST(TimeZone, OneZoneAskedFromTwoThreadsAtOnce) {
    constexpr int kFirst = 1900, kLast = 2100;
    const platform::RuleZone reference([](int) { return euRule(-60min); });
    std::vector<SysTime> instants;
    for (int year = kFirst; year <= kLast; ++year)
        for (int month : {1, 4, 7, 10})
            instants.push_back(utc(year, month, 1, 12));
    for (int round = 0; round < 20; ++round) {
        std::array<std::atomic<int>, kLast - kFirst + 3> made{};
        const platform::RuleZone zone([&made](int year) {
            const int slot = std::clamp(year - kFirst + 1, 0, kLast - kFirst + 2);
            made[static_cast<std::size_t>(slot)].fetch_add(1);
            // A system call's while, spent awake: a sleep can last milliseconds on Windows.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds{20};
            while (std::chrono::steady_clock::now() < until) {
            }
            return euRule(-60min);
        });
        // Both in the same order, so that they meet at every year not yet kept.
        std::atomic<int> ready{0};
        const auto ask = [&](std::vector<platform::OffsetSpan>& out) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (const SysTime u : instants)
                out.push_back(zone.offsetAt(u));
        };
        std::vector<platform::OffsetSpan> first, second;
        std::thread other(ask, std::ref(second));
        ask(first);
        other.join();
        int wrong = 0;
        for (std::size_t i = 0; i < instants.size(); ++i) {
            const platform::OffsetSpan want = reference.offsetAt(instants[i]);
            for (const platform::OffsetSpan& got : {first[i], second[i]})
                if ((got.offset != want.offset || got.from != want.from || got.to != want.to) && ++wrong <= 3)
                    ADD_FAILURE() << "round " << round << ", " << show(instants[i]);
        }
        EXPECT_EQ(wrong, 0);
        int madeAgain = 0;
        for (int year = kFirst; year <= kLast; ++year) {
            const int times = made[static_cast<std::size_t>(year - kFirst + 1)].load();
            if (times != 1 && ++madeAgain <= 3)
                ADD_FAILURE() << "round " << round << ": the rule of " << year << " made " << times
                              << " times";
        }
        EXPECT_EQ(madeAgain, 0);
        if (HasFailure()) break;
    }
}
