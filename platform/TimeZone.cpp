#include "platform/TimeZone.h"

#include <algorithm>

namespace platform {
namespace {
using std::chrono::days;
using std::chrono::minutes;

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

template <class Clock> int yearOf(std::chrono::time_point<Clock, Milliseconds> t) {
    return civilFields(t).year;
}

// The first day of a month; months past 12 run on into the following years.
LocalDays firstDay(int year, int month) {
    using namespace std::chrono;
    return LocalDays{(std::chrono::year{year} / January + months{month - 1}) / 1};
}
} // namespace

LocalTime changeTime(int year, const ChangeDate& date) {
    using std::chrono::weekday;
    LocalDays day;
    if (date.week == 0) {
        day = firstDay(year, date.month) + days{date.day - 1};
    } else if (date.week >= 5) {
        const LocalDays last = firstDay(year, date.month + 1) - days{1}; // month 13 is next January
        day = last - (weekday{last} - weekday{static_cast<unsigned>(date.weekday)});
    } else {
        const LocalDays first = firstDay(year, date.month);
        day = first + (weekday{static_cast<unsigned>(date.weekday)} - weekday{first}) +
              days{(date.week - 1) * 7};
    }
    return day + date.timeOfDay;
}

RuleZone::RuleZone(std::function<YearRule(int year)> ruleOfYear) : ruleOfYear_(std::move(ruleOfYear)) {}

const YearRule& RuleZone::rule(int year) const {
    auto found = rules_.find(year);
    if (found == rules_.end()) found = rules_.emplace(year, ruleOfYear_(year)).first;
    return found->second;
}

OffsetSpan RuleZone::offsetAt(SysTime u) const {
    // Once for the whole answer, which asks for the rules of several years.
    const std::lock_guard hold(lock_);
    // A year runs from its first instant of local standard time to the next year's; where the bias
    // changes at a new year, an instant belongs to the latest year that has begun.
    const auto yearFrom = [this](int year) {
        return universalAt(LocalTime{firstDay(year, 1)}, rule(year).bias);
    };
    if (u < yearFrom(kFirstYear)) return {{rule(kFirstYear).bias}, kSpanMin, yearFrom(kFirstYear)};
    if (u >= yearFrom(kLastYear + 1)) return {{rule(kLastYear).bias}, yearFrom(kLastYear + 1), kSpanMax};

    int year = yearOf(localAt(u, rule(yearOf(u)).bias));
    if (u < yearFrom(year))
        --year;
    else if (u >= yearFrom(year + 1))
        ++year;
    const SysTime lo = yearFrom(year);
    const SysTime hi = yearFrom(year + 1);
    const YearRule& r = rule(year);
    const ZoneOffset standard{r.bias};
    if (!r.hasSummerTime()) return {standard, lo, hi};

    const ZoneOffset summer{r.bias, r.daylightBias};
    // The first instant of summer time follows the spring change by a millisecond (the change itself
    // still reads standard time); standard time resumes at the autumn change itself.
    const SysTime on = universalAt(changeTime(year, r.daylightStart), r.bias) + Milliseconds{1};
    const SysTime off = universalAt(changeTime(year, r.standardStart), summer.total());
    const auto span = [lo, hi](ZoneOffset offset, SysTime from, SysTime to) {
        return OffsetSpan{offset, std::max(from, lo), std::min(to, hi)};
    };
    if (on < off) {
        if (u < on) return span(standard, lo, on);
        if (u < off) return span(summer, on, off);
        return span(standard, off, hi);
    }
    // Southern hemisphere: summer at both ends of the year.
    if (u < off) return span(summer, lo, off);
    if (u < on) return span(standard, off, on);
    return span(summer, on, hi);
}

} // namespace platform
