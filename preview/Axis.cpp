#include "preview/Axis.h"

#include "datasources/VariantText.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/TimeFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace preview {
namespace {

using namespace std::chrono;
using platform::LocalTime;
using platform::Milliseconds;
using platform::SysTime;

// The round steps below a year, smallest first; the years follow as 1, 2, 5, 10, 20, 50...
constexpr TimeStep kSteps[] = {
    {TimeStep::Second, 1},  {TimeStep::Second, 2},  {TimeStep::Second, 5},  {TimeStep::Second, 10},
    {TimeStep::Second, 15}, {TimeStep::Second, 30}, {TimeStep::Minute, 1},  {TimeStep::Minute, 2},
    {TimeStep::Minute, 5},  {TimeStep::Minute, 10}, {TimeStep::Minute, 15}, {TimeStep::Minute, 30},
    {TimeStep::Hour, 1},    {TimeStep::Hour, 2},    {TimeStep::Hour, 3},    {TimeStep::Hour, 6},
    {TimeStep::Hour, 12},   {TimeStep::Day, 1},     {TimeStep::Day, 2},     {TimeStep::Day, 7},
    {TimeStep::Month, 1},   {TimeStep::Month, 3},   {TimeStep::Month, 6},
};
constexpr int kFixedSteps = static_cast<int>(std::size(kSteps));
// No calendar year beyond it: a step of more years puts at most one tick anywhere.
constexpr int kLastYearStep = 10000;

TimeStep stepAt(int index) {
    if (index < kFixedSteps) return kSteps[index];
    const int k = index - kFixedSteps;
    int count = (k % 3 == 0 ? 1 : k % 3 == 1 ? 2 : 5);
    for (int i = 0; i < k / 3 && count < kLastYearStep; ++i)
        count *= 10;
    return {TimeStep::Year, std::min(count, kLastYearStep)};
}

Milliseconds fixedLength(const TimeStep& s) {
    switch (s.unit) {
    case TimeStep::Second:
        return seconds{s.count};
    case TimeStep::Minute:
        return minutes{s.count};
    default:
        return hours{s.count};
    }
}

// The shortest time between two ticks of a step in the calendar: months and years of their fewest
// days. Days that summer time makes shorter are left to timeTicks.
Milliseconds shortestGap(const TimeStep& s) {
    switch (s.unit) {
    case TimeStep::Day:
        return days{s.count};
    case TimeStep::Month:
        return days{s.count == 1 ? 28 : s.count == 3 ? 89 : 181};
    case TimeStep::Year:
        return days{365} * s.count;
    default:
        return fixedLength(s);
    }
}

std::int64_t ticksAtMost(Milliseconds span, const TimeStep& s) {
    if (span.count() <= 0) return 1;
    const Milliseconds gap = shortestGap(s);
    return span / gap + (span % gap != Milliseconds{0} ? 1 : 0);
}

int indexOf(const TimeStep& s) {
    for (int i = 0;; ++i) {
        const TimeStep at = stepAt(i);
        if (at == s || (at.unit == TimeStep::Year && at.count >= kLastYearStep)) return i;
    }
}

// Weeks start on Monday: 5 January 1970 was one.
constexpr local_days kMonday{days{4}};

std::int64_t roundUp(std::int64_t value, std::int64_t step) {
    const std::int64_t down = value >= 0 ? value / step * step : -((-value + step - 1) / step) * step;
    return down == value ? value : down + step;
}

LocalTime midnightAtOrAfter(LocalTime t) {
    const LocalTime day = platform::dayOf(t);
    return day == t ? day : day + days{1};
}

// The first round local time at or after t, and the one after a round one.
LocalTime firstRound(LocalTime t, const TimeStep& s) {
    switch (s.unit) {
    case TimeStep::Second:
    case TimeStep::Minute:
    case TimeStep::Hour: {
        const LocalTime day = platform::dayOf(t);
        const Milliseconds step = fixedLength(s);
        return day + Milliseconds{roundUp((t - day).count(), step.count())};
    }
    case TimeStep::Day: {
        const auto day = local_days{duration_cast<days>(midnightAtOrAfter(t).time_since_epoch())};
        return LocalTime{kMonday + days{roundUp((day - kMonday).count(), s.count)}};
    }
    case TimeStep::Month: {
        const year_month_day date{local_days{duration_cast<days>(midnightAtOrAfter(t).time_since_epoch())}};
        std::int64_t month =
            static_cast<int>(date.year()) * 12 + static_cast<int>(unsigned(date.month())) - 1;
        if (date.day() != day{1}) ++month;
        month = roundUp(month, s.count);
        const year_month_day first{year{static_cast<int>(month / 12)},
                                   std::chrono::month(unsigned(month % 12) + 1), day{1}};
        return LocalTime{local_days{first}};
    }
    case TimeStep::Year: {
        const year_month_day date{local_days{duration_cast<days>(midnightAtOrAfter(t).time_since_epoch())}};
        std::int64_t y = static_cast<int>(date.year());
        if (date.month() != January || date.day() != day{1}) ++y;
        y = roundUp(y, s.count);
        return LocalTime{local_days{year{static_cast<int>(y)} / January / 1}};
    }
    }
    return t;
}

LocalTime nextRound(LocalTime t, const TimeStep& s) {
    switch (s.unit) {
    case TimeStep::Day:
        return t + days{s.count};
    case TimeStep::Month: {
        const year_month_day date{local_days{duration_cast<days>(t.time_since_epoch())}};
        return LocalTime{local_days{date + months{s.count}}};
    }
    case TimeStep::Year: {
        const year_month_day date{local_days{duration_cast<days>(t.time_since_epoch())}};
        return LocalTime{local_days{date + years{s.count}}};
    }
    default:
        return t + fixedLength(s);
    }
}

// The ticks of one step; stops once more than limit ticks are found.
std::vector<TimeTick> ticksOf(const exporting::HalfOpenWindow& window, const platform::Zone& zone,
                              const TimeStep& step, std::size_t limit) {
    std::vector<TimeTick> ticks;
    exporting::ZoneClock clock(zone);
    // No round time before the start's local time is a first occurrence inside the window; one after the
    // end's may be, where the autumn change sets the clocks back.
    const LocalTime last = clock.toLocal(window.end) + days{1};
    for (LocalTime t = firstRound(clock.toLocal(window.start), step); t <= last; t = nextRound(t, step)) {
        const SysTime at = clock.toUniversal(t);
        if (clock.toLocal(at) != t) continue; // skipped by the spring change
        if (at >= window.end) break;
        if (at < window.start || (!ticks.empty() && at <= ticks.back().at)) continue;
        ticks.push_back({at, t, {}});
        if (ticks.size() > limit) break;
    }
    return ticks;
}

std::wstring yearText(LocalTime t) {
    const year_month_day date{local_days{duration_cast<days>(platform::dayOf(t).time_since_epoch())}};
    return std::to_wstring(static_cast<int>(date.year()));
}

} // namespace

std::wstring clockText(LocalTime t, bool seconds) {
    const platform::Separators s = platform::separators();
    return platform::fromAnsi(seconds ? platform::TimeFormatter<"HH:mm:ss">(s).text(t)
                                      : platform::TimeFormatter<"HH:mm">(s).text(t));
}

TimeStep timeStepFor(Milliseconds span, int maxTicks) {
    const std::int64_t most = std::max(maxTicks, 1);
    for (int i = 0;; ++i) {
        const TimeStep s = stepAt(i);
        if (ticksAtMost(span, s) <= most || s.count >= kLastYearStep) return s;
    }
}

std::vector<TimeTick> timeTicks(const exporting::HalfOpenWindow& window, const platform::Zone& zone,
                                int maxTicks) {
    if (window.end <= window.start) return {};
    const std::size_t most = static_cast<std::size_t>(std::max(maxTicks, 1));
    TimeStep step = timeStepFor(window.end - window.start, maxTicks);
    std::vector<TimeTick> ticks = ticksOf(window, zone, step, most);
    // Summer time can bring round local times closer than the span alone says.
    while (ticks.size() > most && step.count < kLastYearStep) {
        step = stepAt(indexOf(step) + 1);
        ticks = ticksOf(window, zone, step, most);
    }
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        TimeTick& tick = ticks[i];
        switch (step.unit) {
        case TimeStep::Year:
            tick.label = yearText(tick.local);
            break;
        case TimeStep::Day:
        case TimeStep::Month:
            tick.label = platform::shortDateText(tick.local);
            break;
        default:
            tick.label = clockText(tick.local, step.unit == TimeStep::Second);
            if (i == 0 || platform::dayOf(tick.local) != platform::dayOf(ticks[i - 1].local))
                tick.label += L"\n" + platform::shortDateText(tick.local);
        }
    }
    return ticks;
}

ValueTicks valueTicks(double low, double high, int maxTicks) {
    ValueTicks t;
    if (!std::isfinite(low) || !std::isfinite(high)) return t;
    if (low > high) std::swap(low, high);
    const int most = std::max(maxTicks, 2);
    const double magnitude = std::max(std::fabs(low), std::fabs(high));
    // A range too narrow for steps that the doubles can still tell apart is one value.
    if (high - low <= magnitude * 1e-12 || magnitude <= 1e-280) {
        const double middle = low / 2 + high / 2;
        const double half = magnitude > 1e-280 ? magnitude / 10 : 1;
        low = middle - half;
        high = middle + half;
    }
    // The power of ten of the step that the range needs at least; by halves, since the difference of
    // the largest doubles is beyond them.
    int exponent = static_cast<int>(
        std::floor(std::log10(high / 2 - low / 2) + std::log10(2.0) - std::log10(double(most - 1))));
    for (int mantissa = 1;;) {
        // The double nearest the round number, as its literal would be: pow() may be an ulp off.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%de%d", mantissa, exponent);
        const double step = std::strtod(digits, nullptr);
        if (!std::isfinite(step)) return t; // no round step spans the range within the doubles
        // A quotient a rounding away from a whole number is that number.
        double first = std::floor(low / step + 1e-9);
        double last = std::ceil(high / step - 1e-9);
        // At the ends of the doubles there is no tick beyond the range: the last one inside it then.
        if (!std::isfinite(first * step)) ++first;
        if (!std::isfinite(last * step)) --last;
        const double count = last - first + 1;
        if (count <= most && count >= 2 && std::isfinite(first * step) && std::isfinite(last * step)) {
            t.first = first * step;
            t.step = step;
            t.count = static_cast<int>(count);
            t.decimals = std::max(0, -exponent);
            return t;
        }
        if (mantissa == 1)
            mantissa = 2;
        else if (mantissa == 2)
            mantissa = 5;
        else {
            mantissa = 1;
            ++exponent;
        }
    }
}

std::wstring valueLabel(double value, int decimals) {
    const char separator = platform::separators().decimal;
    std::string text;
    if (std::fabs(value) >= 1e15 || !std::isfinite(value)) {
        // Fixed digits would run off the axis: the files' general format.
        char out[datasources::kNumberTextMax];
        text.assign(out, datasources::formatReal(value, separator, out));
    } else {
        char out[64];
        const int n = std::snprintf(out, sizeof out, "%.*f", std::clamp(decimals, 0, 20), value);
        text.assign(out, static_cast<std::size_t>(std::max(n, 0)));
        std::replace(text.begin(), text.end(), '.', separator);
        // A tick a rounding below zero prints as zero, and so does zero's negative.
        if (text[0] == '-' && text.find_first_not_of(std::string("0") + separator, 1) == std::string::npos)
            text.erase(0, 1);
    }
    return std::wstring(text.begin(), text.end());
}

} // namespace preview
