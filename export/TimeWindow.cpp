#include "export/TimeWindow.h"

#include <climits>
#include <optional>

namespace exporting {

using platform::kMsPerDay;
using platform::kMsPerMinute;
using platform::LocalTime;
using platform::SysTime;

platform::TimeZoneInformation TimeZoneInfo;

void fillTimeZoneInfo() {
    TimeZoneInfo = platform::readTimeZoneInformation();
}

std::string timeZoneCaption(int bias) {
    const int minutes = bias < 0 ? -bias : bias;
    const int hours = (minutes + 30) / 60;
    const std::string hh = (hours < 10 ? "0" : "") + std::to_string(hours);
    return bias > 0 ? " GMT -" + hh + ":00 " : " GMT(+" + hh + ":00) ";
}

LocalTime ZoneClock::toLocalSlow(SysTime u) {
    const platform::OffsetSpan span = zone_->offsetAt(u);
    from_ = span.from;
    to_ = span.to;
    offsetMs_ = span.offset.total() * kMsPerMinute;
    return LocalTime{u.ms - offsetMs_};
}

SysTime ZoneClock::toUniversal(LocalTime t) const {
    // Every offset lies within a day of universal time, so the instants showing t lie within a day of
    // it. Walk the spans from two days before to two days after: the first span that holds its own
    // reading of t gives the answer (the earlier one where the autumn hour repeats). When none does, t
    // lies in a spring gap, and the span before the gap reads it.
    const std::int64_t last = t.ms + 2 * kMsPerDay;
    std::int64_t u = t.ms - 2 * kMsPerDay;
    std::optional<std::int64_t> before;
    for (;;) {
        const platform::OffsetSpan span = zone_->offsetAt(SysTime{u});
        const std::int64_t reading = t.ms + span.offset.total() * kMsPerMinute;
        if (reading >= span.from.ms && reading < span.to.ms) return SysTime{reading};
        if (reading < span.from.ms && before) return SysTime{*before};
        if (reading >= span.to.ms) before = reading;
        if (span.to.ms > last) break;
        u = span.to.ms;
    }
    // Not reached for a zone whose spans cover every instant.
    return SysTime{before.value_or(t.ms)};
}

int ZoneClock::daylightShiftMinutes(LocalTime s) const {
    // s is standard time: find its year's bias, then ask at the instant s + bias.
    const int bias = zone_->offsetAt(SysTime{s.ms}).offset.bias;
    platform::ZoneOffset at = zone_->offsetAt(SysTime{s.ms + bias * kMsPerMinute}).offset;
    if (at.bias != bias) at = zone_->offsetAt(SysTime{s.ms + at.bias * kMsPerMinute}).offset;
    return at.daylightShift;
}

namespace {
std::optional<ZoneClock> current;

ZoneClock& clock() {
    if (!current) current.emplace(platform::machineZone());
    return *current;
}
} // namespace

void selectZone(const platform::Zone& zone) {
    current.emplace(zone);
}
LocalTime toLocal(SysTime u) {
    return clock().toLocal(u);
}
SysTime toUniversal(LocalTime t) {
    return clock().toUniversal(t);
}
int DaylightShiftMinutes(LocalTime s) {
    return clock().daylightShiftMinutes(s);
}

PickerValues pickerDefaults(LocalTime now) {
    std::int64_t timeOfDay = now.ms % kMsPerDay;
    if (timeOfDay < 0) timeOfDay += kMsPerDay;
    const std::int64_t today = now.ms - timeOfDay;
    PickerValues v;
    v.startTime = platform::dayCountFromMs(timeOfDay);
    v.startDate = platform::dayCountFromMs(today - kMsPerDay);
    v.endTime = v.startTime;
    v.endDate = platform::dayCountFromMs(today);
    return v;
}

namespace {
// A date picker's day plus a time picker's time of day. Adding milliseconds rather than the two day
// counts keeps the time of day right before 1899-12-30, where a day count's fraction runs the other way.
LocalTime dateAndTime(double date, double time) {
    return LocalTime{platform::msFromDayCount(date) + platform::msFromDayCount(time)};
}
} // namespace

TimeWindow readTimeWindow(const TimeControls& c) {
    TimeWindow w;
    w.start = dateAndTime(c.pickers.startDate, c.pickers.startTime);
    w.universalStart = toUniversal(w.start);
    w.endMode = c.endTimeChecked ? EndMode::Absolute : EndMode::Relative;
    w.end = dateAndTime(c.pickers.endDate, c.pickers.endTime);
    w.universalEnd = toUniversal(w.end);
    w.spanCount = spanCount(c.spanText);
    w.spanUnit = c.rangeTypeIndex >= 0 && c.rangeTypeIndex <= 2 ? static_cast<SpanUnit>(c.rangeTypeIndex)
                                                                : SpanUnit::None;
    return w;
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

} // namespace exporting
