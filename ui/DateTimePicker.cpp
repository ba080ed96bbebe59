#include "ui/DateTimePicker.h"

#include <commctrl.h>

#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/SystemTime_win.h"
#include "ui/Form.h"

namespace ui {

using platform::localTime;
using platform::LocalTime;
using platform::systemTime;

void DateTimePicker::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    if (createSystem(DATETIMEPICK_CLASSW, childStyle(s) | pickerStyle() | WS_TABSTOP, 0, parent, place, L""))
        setValue(value_);
}

DateTimePicker::~DateTimePicker() {
    // The window goes first, so that it never draws with a deleted font.
    if (hwnd_) DestroyWindow(hwnd_);
    if (ownFont_) DeleteObject(ownFont_);
}

void DateTimePicker::created(const Rect&, const Settings&) {
    refreshFormat();
}

void DateTimePicker::refreshFormat() {
    if (!hwnd_) return;
    const std::wstring f = format();
    SendMessageW(hwnd_, DTM_SETFORMATW, 0, f.empty() ? 0 : reinterpret_cast<LPARAM>(f.c_str()));
    fitFont();
}

// The largest size of the window font, down to three quarters of it, at which the control's ideal
// size (what it needs to show its value unclipped) fits its width.
void DateTimePicker::fitFont() {
    Form* f = form();
    if (!f) return;
    HFONT windowFont = f->font(false);
    LOGFONTW look{};
    if (!GetObjectW(windowFont, sizeof look, &look)) return;
    const int width = bounds().width;
    const int full = look.lfHeight < 0 ? -look.lfHeight : look.lfHeight;
    HFONT chosen = windowFont;
    for (int height = full; height >= (full * 3 + 3) / 4; --height) {
        HFONT candidate = windowFont;
        if (height != full) {
            look.lfHeight = -height;
            candidate = CreateFontIndirectW(&look);
            if (!candidate) break;
        }
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(candidate), FALSE);
        SIZE ideal{};
        const bool known = SendMessageW(hwnd_, DTM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != 0;
        if (chosen != windowFont && chosen != candidate) DeleteObject(chosen);
        chosen = candidate;
        if (!known || ideal.cx <= width) break;
    }
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
    if (ownFont_ && ownFont_ != chosen) DeleteObject(ownFont_);
    ownFont_ = chosen == windowFont ? nullptr : chosen;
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
    return platform::dayOf(picked) + platform::timeOfDay(value_);
}

DWORD TimePicker::pickerStyle() const {
    return DTS_TIMEFORMAT;
}
std::wstring TimePicker::format() const {
    // Literal text stands in quotes; a quote itself is written twice.
    std::wstring separator = platform::fromAnsi(std::string(1, platform::separators().time));
    if (separator == L"'") separator = L"''";
    const std::wstring quoted = L"'" + separator + L"'";
    return L"HH" + quoted + L"mm" + quoted + L"ss";
}
LocalTime TimePicker::merge(LocalTime picked) const {
    return platform::dayOf(value_) + platform::timeOfDay(picked);
}

} // namespace ui
