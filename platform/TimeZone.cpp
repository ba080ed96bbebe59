#include "platform/TimeZone.h"

#include <algorithm>

namespace platform {
namespace {
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

int yearOf(std::int64_t ms) {
    return civilFromMs(ms).year;
}
} // namespace

std::int64_t changeMs(int year, const ChangeDate& date) {
    std::int64_t days = 0;
    if (date.week == 0) {
        days = daysFromCivil(year, date.month, date.day);
    } else if (date.week >= 5) {
        const std::int64_t last = daysFromCivil(year, date.month + 1, 1) - 1; // month 13 is next January
        days = last - (weekday(last) - date.weekday + 7) % 7;
    } else {
        const std::int64_t first = daysFromCivil(year, date.month, 1);
        days = first + (date.weekday - weekday(first) + 7) % 7 + (date.week - 1) * 7;
    }
    return days * kMsPerDay + date.timeOfDayMs;
}

RuleZone::RuleZone(std::function<YearRule(int year)> ruleOfYear) : ruleOfYear_(std::move(ruleOfYear)) {}

const YearRule& RuleZone::rule(int year) const {
    auto found = rules_.find(year);
    if (found == rules_.end()) found = rules_.emplace(year, ruleOfYear_(year)).first;
    return found->second;
}

OffsetSpan RuleZone::offsetAt(SysTime u) const {
    // A year runs from its first instant of local standard time to the next year's; where the bias
    // changes at a new year, an instant belongs to the latest year that has begun.
    const auto yearFrom = [this](int year) {
        return daysFromCivil(year, 1, 1) * kMsPerDay + rule(year).bias * kMsPerMinute;
    };
    if (u.ms < yearFrom(kFirstYear))
        return {{rule(kFirstYear).bias, 0}, kSpanMin, SysTime{yearFrom(kFirstYear)}};
    if (u.ms >= yearFrom(kLastYear + 1))
        return {{rule(kLastYear).bias, 0}, SysTime{yearFrom(kLastYear + 1)}, kSpanMax};

    int year = yearOf(u.ms - rule(yearOf(u.ms)).bias * kMsPerMinute);
    if (u.ms < yearFrom(year))
        --year;
    else if (u.ms >= yearFrom(year + 1))
        ++year;
    const std::int64_t lo = yearFrom(year);
    const std::int64_t hi = yearFrom(year + 1);
    const YearRule& r = rule(year);
    const ZoneOffset standard{r.bias, 0};
    if (!r.hasSummerTime()) return {standard, SysTime{lo}, SysTime{hi}};

    const ZoneOffset summer{r.bias, r.daylightBias};
    // The first instant of summer time follows the spring change by a millisecond (the change itself
    // still reads standard time); standard time resumes at the autumn change itself.
    const std::int64_t on = changeMs(year, r.daylightStart) + r.bias * kMsPerMinute + 1;
    const std::int64_t off = changeMs(year, r.standardStart) + (r.bias + r.daylightBias) * kMsPerMinute;
    const auto span = [lo, hi](ZoneOffset offset, std::int64_t from, std::int64_t to) {
        return OffsetSpan{offset, SysTime{std::max(from, lo)}, SysTime{std::min(to, hi)}};
    };
    if (on < off) {
        if (u.ms < on) return span(standard, lo, on);
        if (u.ms < off) return span(summer, on, off);
        return span(standard, off, hi);
    }
    // Southern hemisphere: summer at both ends of the year.
    if (u.ms < off) return span(summer, lo, off);
    if (u.ms < on) return span(standard, off, on);
    return span(summer, on, hi);
}

} // namespace platform
