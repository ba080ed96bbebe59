#pragma once
// The axes of a preview: ticks at round local times for the window's span, and values at round
// steps (1, 2 or 5 times a power of ten). Labels in the user's short date format, times of day on the
// 24-hour clock with the user's time separator, values with the user's decimal separator.
#include "export/TimeWindow.h"
#include "platform/DateTime.h"
#include "platform/TimeZone.h"

#include <cmath>
#include <string>
#include <vector>

namespace preview {

// A time of day on the 24-hour clock, HH:mm or HH:mm:ss with the user's time separator, as the time
// pickers and the export files show times (never "1:00 PM", whatever the user's time format).
std::wstring clockText(platform::LocalTime t, bool seconds);

// A step between time ticks: a count of one unit of the local calendar.
struct TimeStep {
    enum Unit { Second, Minute, Hour, Day, Month, Year };
    Unit unit = Second;
    int count = 1;
    friend bool operator==(const TimeStep&, const TimeStep&) = default;
};

// The smallest round step (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12 h; 1, 2, 7
// days; 1, 3, 6 months; 1, 2, 5, 10... years) that puts at most maxTicks ticks into the span.
TimeStep timeStepFor(platform::Milliseconds span, int maxTicks);

struct TimeTick {
    platform::SysTime at;
    platform::LocalTime local;
    std::wstring label; // a second line after '\n' where the date changes under time-of-day ticks
};

// The ticks inside the window, at local times that are whole multiples of the step (midnight, the
// first of a month, of a year; hours counted from midnight), strictly increasing. A round local time
// that the spring change skips has no tick; one that the autumn change repeats has one, at its first
// occurrence. Labels: steps below a day show the time of day (with seconds for steps below a minute),
// and the date too at the first tick and at the first tick of each day; days and months show the
// date; years the year.
std::vector<TimeTick> timeTicks(const exporting::HalfOpenWindow& window, const platform::Zone& zone,
                                int maxTicks);

struct ValueTicks {
    double first = 0; // the lowest tick
    double step = 1;
    int count = 0;
    int decimals = 0; // digits after the decimal separator that the step needs
    double at(int i) const {
        // Counted from the first tick's own multiple where the distance alone would pass the doubles.
        const double distance = step * i;
        return std::isfinite(distance) ? first + distance : (first / step + i) * step;
    }
};

// At most maxTicks round values from low to high, both included; the axis then spans from the first
// tick below or at low to the one above or at high (at the ends of the doubles, where there is none,
// from the last one inside). A range of one value is widened around it. No ticks for a range that is
// not finite.
ValueTicks valueTicks(double low, double high, int maxTicks);

// A tick's value with the given decimals and the user's decimal separator; "-0" is shown as "0".
std::wstring valueLabel(double value, int decimals);

} // namespace preview
