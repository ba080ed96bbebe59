#include "export/TimeWindow.h"

#include <climits>
#include <optional>

namespace exporting {

using platform::LocalTime;
using platform::SysTime;
using std::chrono::days;
using std::chrono::minutes;

platform::TimeZoneInformation TimeZoneInfo;

void fillTimeZoneInfo() {
    TimeZoneInfo = platform::readTimeZoneInformation();
}

std::string timeZoneCaption(minutes bias) {
    const int m = static_cast<int>(bias < minutes{0} ? -bias.count() : bias.count());
    const int hours = (m + 30) / 60;
    const std::string hh = (hours < 10 ? "0" : "") + std::to_string(hours);
    return bias > minutes{0} ? " GMT -" + hh + ":00 " : " GMT(+" + hh + ":00) ";
}

std::string timeZoneCaption(const platform::Zone& zone, SysTime now) {
    return timeZoneCaption(zone.offsetAt(now).offset.bias);
}

minutes RelativeSpan::length() const {
    switch (unit) {
    case SpanUnit::Minute:
        return minutes{count};
    case SpanUnit::Hour:
        return std::chrono::hours{count};
    case SpanUnit::Day:
        return days{count};
    case SpanUnit::None:
        break;
    }
    return minutes{0};
}

TimeWindow::TimeWindow(LocalTime start, End end, const platform::Zone& zone)
    : start_(start), end_(end), zone_(zone) {
    const ZoneClock clock(zone);
    universalStart_ = clock.toUniversal(start);
    if (const auto* at = std::get_if<LocalTime>(&end))
        universalEnd_ = clock.toUniversal(*at);
    else
        universalEnd_ = universalStart_ + std::get<RelativeSpan>(end).length();
}

LocalTime ZoneClock::toLocalSlow(SysTime u) {
    const platform::OffsetSpan span = zone_->offsetAt(u);
    from_ = span.from;
    to_ = span.to;
    offset_ = span.offset.total();
    return platform::localAt(u, offset_);
}

SysTime ZoneClock::toUniversal(LocalTime t) const {
    // Every offset lies within a day of universal time, so the instants showing t lie within a day of
    // it. Walk the spans from two days before to two days after: the first span that holds its own
    // reading of t gives the answer (the earlier one where the autumn hour repeats). When none does, t
    // lies in a spring gap, and the span before the gap reads it.
    const SysTime last = platform::universalAt(t, minutes{0}) + days{2};
    SysTime u = platform::universalAt(t, minutes{0}) - days{2};
    std::optional<SysTime> before;
    for (;;) {
        const platform::OffsetSpan span = zone_->offsetAt(u);
        const SysTime reading = platform::universalAt(t, span.offset.total());
        if (reading >= span.from && reading < span.to) return reading;
        if (reading < span.from && before) return *before;
        if (reading >= span.to) before = reading;
        if (span.to > last) break;
        u = span.to;
    }
    // Not reached for a zone whose spans cover every instant.
    return before.value_or(platform::universalAt(t, minutes{0}));
}

minutes DaylightShiftMinutes(const platform::Zone& zone, LocalTime s) {
    // s is standard time: find its year's bias, then ask at the instant s + bias.
    const minutes bias = zone.offsetAt(platform::universalAt(s, minutes{0})).offset.bias;
    platform::ZoneOffset at = zone.offsetAt(platform::universalAt(s, bias)).offset;
    if (at.bias != bias) at = zone.offsetAt(platform::universalAt(s, at.bias)).offset;
    return at.daylightShift;
}

PickerValues pickerDefaults(LocalTime now) {
    const LocalTime today = platform::dayOf(now);
    PickerValues v;
    v.startTime = kTimePickerDay + platform::timeOfDay(now);
    v.startDate = today - days{1};
    v.endTime = v.startTime;
    v.endDate = today;
    return v;
}

TimeWindow readTimeWindow(const TimeControls& c, const platform::Zone& zone) {
    // A date picker's value plus a time picker's distance from its day, as the two day counts add up.
    const auto dateAndTime = [](LocalTime date, LocalTime time) { return date + (time - kTimePickerDay); };
    const LocalTime start = dateAndTime(c.pickers.startDate, c.pickers.startTime);
    if (c.endTimeChecked) return TimeWindow(start, dateAndTime(c.pickers.endDate, c.pickers.endTime), zone);
    const SpanUnit unit = c.rangeTypeIndex >= 0 && c.rangeTypeIndex <= 2
                              ? static_cast<SpanUnit>(c.rangeTypeIndex)
                              : SpanUnit::None;
    return TimeWindow(start, RelativeSpan{spanCount(c.spanText), unit}, zone);
}

int spanCount(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    long long n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return 0;
        n = n * 10 + (ch - '0');
        if (n > INT_MAX) return 0;
    }
    return static_cast<int>(negative ? -n : n);
}

HalfOpenWindow wholeSeconds(const TimeWindow& window) {
    return {std::chrono::floor<std::chrono::seconds>(window.universalStart()),
            std::chrono::floor<std::chrono::seconds>(window.universalEnd())};
}

} // namespace exporting
