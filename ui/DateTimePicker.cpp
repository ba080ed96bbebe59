#include "ui/DateTimePicker.h"

#include <commctrl.h>

namespace ui {

namespace {

using platform::kMsPerDay;
using platform::LocalTime;

std::int64_t dayPart(LocalTime t) {
    std::int64_t days = t.ms / kMsPerDay;
    if (t.ms % kMsPerDay < 0) --days;
    return days * kMsPerDay;
}

std::int64_t timePart(LocalTime t) {
    return t.ms - dayPart(t);
}

SYSTEMTIME systemTime(LocalTime t) {
    const platform::CivilTime c = platform::civilFromMs(t.ms);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(c.year);
    st.wMonth = static_cast<WORD>(c.month);
    st.wDay = static_cast<WORD>(c.day);
    st.wDayOfWeek = static_cast<WORD>(platform::weekday(platform::daysFromCivil(c.year, c.month, c.day)));
    st.wHour = static_cast<WORD>(c.hour);
    st.wMinute = static_cast<WORD>(c.minute);
    st.wSecond = static_cast<WORD>(c.second);
    st.wMilliseconds = static_cast<WORD>(c.millisecond);
    return st;
}

LocalTime localTime(const SYSTEMTIME& st) {
    return LocalTime{platform::msFromCivil(platform::CivilTime{st.wYear, st.wMonth, st.wDay, st.wHour,
                                                               st.wMinute, st.wSecond, st.wMilliseconds})};
}

} // namespace

void DateTimePicker::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    if (createSystem(DATETIMEPICK_CLASSW, childStyle(s) | pickerStyle() | WS_TABSTOP, 0, parent, place, L""))
        setValue(value_);
}

void DateTimePicker::setValue(LocalTime value) {
    value_ = value;
    if (!hwnd_) return;
    SYSTEMTIME st = systemTime(value);
    // The control cannot show a date before 1601; the value is kept all the same.
    if (st.wYear >= 1601) SendMessageW(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

bool DateTimePicker::notify(NMHDR& header, LRESULT& result) {
    if (header.code != DTN_DATETIMECHANGE) return false;
    const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(header);
    if (change.dwFlags == GDT_VALID) value_ = merge(localTime(change.st));
    result = 0;
    return true;
}

DWORD DatePicker::pickerStyle() const {
    return DTS_SHORTDATEFORMAT;
}
LocalTime DatePicker::merge(LocalTime picked) const {
    return LocalTime{dayPart(picked) + timePart(value_)};
}

DWORD TimePicker::pickerStyle() const {
    return DTS_TIMEFORMAT;
}
LocalTime TimePicker::merge(LocalTime picked) const {
    return LocalTime{dayPart(value_) + timePart(picked)};
}

} // namespace ui
