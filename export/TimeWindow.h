#pragma once
// The time window of GroupBox_TZ and the machine's time zone: the zone record and its caption, the
// pickers' defaults, the window read from the controls' values, and the conversions between local
// and universal time that the archive command and the export file use.
//
// Local time is the machine zone's true local time: the bias of that year plus summer time where that
// year has it, as the system's time-zone data gives them.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/DateTime.h"
#include "platform/TimeZone.h"

namespace exporting {

// The machine zone's record, filled once at start-up by fillTimeZoneInfo(). Its bias gives the caption.
extern platform::TimeZoneInformation TimeZoneInfo;
void fillTimeZoneInfo();

// The caption of GroupBox_TZ and of the export file header: " GMT -05:00 " west of Greenwich,
// " GMT(+03:00) " east of it and at it. Whole hours only, halves rounded away from zero.
std::string timeZoneCaption(std::chrono::minutes bias);

// The caption of a zone as it stands at the universal instant now: its standard bias of that year,
// as the system's record gives the machine zone's.
std::string timeZoneCaption(const platform::Zone& zone, platform::SysTime now);

// Conversions through one zone. The clock remembers the span of the offset it used last, so that a run
// of time stamps within one span costs a comparison and a subtraction each.
class ZoneClock {
  public:
    explicit ZoneClock(const platform::Zone& zone) : zone_(&zone) {}

    platform::LocalTime toLocal(platform::SysTime u) {
        if (u >= from_ && u < to_) return platform::localAt(u, offset_);
        return toLocalSlow(u);
    }

    // A wall time that the spring change skips is read with the offset in force before the change
    // (02:30 on the night the clocks go from 02:00 to 03:00 is 03:30 summer time). A wall time that
    // the autumn change repeats is its first occurrence, in summer time.
    platform::SysTime toUniversal(platform::LocalTime t) const;

  private:
    platform::LocalTime toLocalSlow(platform::SysTime u);
    const platform::Zone* zone_;
    platform::SysTime from_ = platform::kSpanMax; // the remembered span, empty at first
    platform::SysTime to_ = platform::kSpanMin;
    std::chrono::minutes offset_{0};
};

// Minutes that summer time adds to the local standard time s in a zone: the daylight bias (-60 for one
// hour) inside the summer period of the year of s, 0 outside it and in a year without summer time.
// The local time of a universal instant u is s - DaylightShiftMinutes(zone, s), s = u - that year's bias.
std::chrono::minutes DaylightShiftMinutes(const platform::Zone& zone, platform::LocalTime s);

// The day on which the time pickers hold their times of day: day zero of the data layer's day counts.
constexpr platform::LocalDays kTimePickerDay{platform::kDayCountEpoch};

// The four pickers' values: date pickers at 00:00, time pickers on kTimePickerDay.
struct PickerValues {
    platform::LocalTime startDate{};
    platform::LocalTime startTime{};
    platform::LocalTime endDate{};
    platform::LocalTime endTime{};
};

// Defaults at start-up: the window runs from this moment yesterday to this moment today.
PickerValues pickerDefaults(platform::LocalTime now);

enum class SpanUnit { None = -1, Minute = 0, Hour = 1, Day = 2 };

// A length after the window's start, as the provider takes it: a count of one unit.
struct RelativeSpan {
    int count = 1;
    SpanUnit unit = SpanUnit::Day;
    // The length, zero for a span without unit.
    std::chrono::minutes length() const;
    friend bool operator==(const RelativeSpan&, const RelativeSpan&) = default;
};

// The values of GroupBox_TZ's controls, as the window reads them.
struct TimeControls {
    PickerValues pickers;
    bool endTimeChecked = false; // RadioButton_EndTime
    std::string spanText;        // SpinEdit_x_Factor's text
    int rangeTypeIndex = -1;     // ComboBox_Range_Type's item index, -1 when none is selected
};

// The time window: a local start, an end that is a local time or a span after the start, and the zone
// of those local times, in which the export files show theirs too.
class TimeWindow {
  public:
    using End = std::variant<platform::LocalTime, RelativeSpan>;

    TimeWindow(platform::LocalTime start, End end, const platform::Zone& zone);

    platform::LocalTime start() const { return start_; }
    const End& end() const { return end_; }
    const platform::Zone& zone() const { return zone_.get(); }

    // The instants the local times stand for. The end of a span is the start plus its length.
    platform::SysTime universalStart() const { return universalStart_; }
    platform::SysTime universalEnd() const { return universalEnd_; }

  private:
    platform::LocalTime start_;
    End end_;
    std::reference_wrapper<const platform::Zone> zone_;
    platform::SysTime universalStart_;
    platform::SysTime universalEnd_;
};

// A window that holds its start and not its end: windows one after the other hold each instant once.
struct HalfOpenWindow {
    platform::SysTime start;
    platform::SysTime end;
    bool holds(platform::SysTime t) const { return t >= start && t < end; }
    friend bool operator==(const HalfOpenWindow&, const HalfOpenWindow&) = default;
};

// The window from its universal start to its universal end, both cut to the whole second, as the
// archive commands of aggregates and the preview read it.
HalfOpenWindow wholeSeconds(const TimeWindow& window);

// The window that the time group's controls hold, in a zone.
TimeWindow readTimeWindow(const TimeControls& controls, const platform::Zone& zone);

// The whole number in the spin edit's text (an optional sign and digits), 0 when the text is not one.
int spanCount(std::string_view text);

} // namespace exporting
