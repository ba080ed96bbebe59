#pragma once
// Date and time pickers that hold a whole date-time. A date picker shows and edits the date and keeps
// the time part it was given; a time picker shows and edits the time of day and keeps its date part.
// Every time of day can be entered, 00:00:00 included.
//
// A date picker shows the user's short date with the whole year; a time picker shows the time of day
// on the 24-hour clock with seconds, with the user's time separator, as the export files do. Each shows
// its whole value: where the window font would not fit the picker's width, the picker draws in a
// smaller size of it. The picker never changes its size.
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "ui/Control.h"

namespace ui {

class DateTimePicker : public Control {
  public:
    ~DateTimePicker() override;
    platform::LocalTime value() const { return value_; }
    void setValue(platform::LocalTime value);
    // Takes up the user's regional settings again (after the system announced a change of them).
    void refreshFormat();

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    void created(const Rect& place, const Settings& s) override;
    bool notify(NMHDR& header, LRESULT& result) override;
    virtual DWORD pickerStyle() const = 0;
    // The picker's format in the control's own notation; empty for the style's default.
    virtual std::wstring format() const { return {}; }
    // The value after the user set the shown part to picked.
    virtual platform::LocalTime merge(platform::LocalTime picked) const = 0;

    platform::LocalTime value_{};

  private:
    void fitFont();
    HFONT ownFont_ = nullptr; // a smaller size of the window font, when the picker needs one
};

class DatePicker : public DateTimePicker {
  public:
    Kind kind() const override { return Kind::DatePicker; }

  protected:
    DWORD pickerStyle() const override;
    platform::LocalTime merge(platform::LocalTime picked) const override;
};

class TimePicker : public DateTimePicker {
  public:
    Kind kind() const override { return Kind::TimePicker; }

  protected:
    DWORD pickerStyle() const override;
    std::wstring format() const override;
    platform::LocalTime merge(platform::LocalTime picked) const override;
};

} // namespace ui
