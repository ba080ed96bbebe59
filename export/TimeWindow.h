#pragma once
// The time window of GroupBox_TZ and the machine's time zone: the zone record and its caption, the
// pickers' defaults, the window read from the controls' values, and the conversions between local
// and universal time that the archive command and the export file use.
//
// Local time is the machine zone's true local time: the bias of that year plus summer time where that
// year has it, as the system's time-zone data gives them.
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/TimeZone.h"

namespace exporting {

// The machine zone's record, filled once at start-up by fillTimeZoneInfo(). Its bias gives the caption.
extern platform::TimeZoneInformation TimeZoneInfo;
void fillTimeZoneInfo();

// The caption of GroupBox_TZ and of the export file header: " GMT -05:00 " west of Greenwich,
// " GMT(+03:00) " east of it and at it. Whole hours only, halves rounded away from zero.
std::string timeZoneCaption(int bias);

// Conversions through one zone. The clock remembers the span of the offset it used last, so that a run
// of time stamps within one span costs a comparison and a subtraction each.
class ZoneClock {
  public:
    explicit ZoneClock(const platform::Zone& zone) : zone_(&zone) {}

    platform::LocalTime toLocal(platform::SysTime u) {
        if (u >= from_ && u < to_) return platform::LocalTime{u.ms - offsetMs_};
        return toLocalSlow(u);
    }

    // A wall time that the spring change skips is read with the offset in force before the change
    // (02:30 on the night the clocks go from 02:00 to 03:00 is 03:30 summer time). A wall time that
    // the autumn change repeats is its first occurrence, in summer time.
    platform::SysTime toUniversal(platform::LocalTime t) const;

    // Minutes that summer time adds to the local standard time s: the daylight bias (-60 for one
    // hour) inside the summer period of the year of s, 0 outside it and in a year without summer time.
    // The local time of a universal instant u is s - daylightShiftMinutes(s), s = u - that year's bias.
    int daylightShiftMinutes(platform::LocalTime s) const;

  private:
    platform::LocalTime toLocalSlow(platform::SysTime u);
    const platform::Zone* zone_;
    platform::SysTime from_ = platform::kSpanMax; // the remembered span, empty at first
    platform::SysTime to_ = platform::kSpanMin;
    std::int64_t offsetMs_ = 0;
};

// The conversions of the program, through the machine's zone unless selectZone() chose another (a
// test's zone, which must outlive its use). One thread only.
void selectZone(const platform::Zone& zone);
platform::LocalTime toLocal(platform::SysTime u);
platform::SysTime toUniversal(platform::LocalTime t);
int DaylightShiftMinutes(platform::LocalTime s);

// The four pickers' values as day counts (date pickers at 00:00, time pickers on day zero).
struct PickerValues {
    double startDate = 0;
    double startTime = 0;
    double endDate = 0;
    double endTime = 0;
};

// Defaults at start-up: the window runs from this moment yesterday to this moment today.
PickerValues pickerDefaults(platform::LocalTime now);

enum class EndMode { Absolute, Relative };
enum class SpanUnit { None = -1, Minute = 0, Hour = 1, Day = 2 };

// The values of GroupBox_TZ's controls, as the window reads them.
struct TimeControls {
    PickerValues pickers;
    bool endTimeChecked = false; // RadioButton_EndTime
    std::string spanText;        // SpinEdit_x_Factor's text
    int rangeTypeIndex = -1;     // ComboBox_Range_Type's item index, -1 when none is selected
};

// The time window: the start, the absolute end and the relative span are all read; the end mode says
// which end applies.
struct TimeWindow {
    platform::LocalTime start;
    platform::SysTime universalStart;
    EndMode endMode = EndMode::Relative;
    platform::LocalTime end;
    platform::SysTime universalEnd;
    int spanCount = 0;
    SpanUnit spanUnit = SpanUnit::None;
};

TimeWindow readTimeWindow(const TimeControls& controls);

// The whole number in the spin edit's text (an optional sign and digits), 0 when the text is not one.
int spanCount(std::string_view text);

} // namespace exporting
