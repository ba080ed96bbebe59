#pragma once
// Date and time pickers that hold a whole date-time. A date picker shows and edits the date and keeps
// the time part it was given; a time picker shows and edits the time of day and keeps its date part.
// Every time of day can be entered, 00:00:00 included.
#include <string_view>

#include "platform/DateTime.h"
#include "ui/Control.h"

namespace ui {

class DateTimePicker : public Control {
  public:
    platform::LocalTime value() const { return value_; }
    void setValue(platform::LocalTime value);

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool notify(NMHDR& header, LRESULT& result) override;
    virtual DWORD pickerStyle() const = 0;
    // The value after the user set the shown part to picked.
    virtual platform::LocalTime merge(platform::LocalTime picked) const = 0;

    platform::LocalTime value_{};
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
    platform::LocalTime merge(platform::LocalTime picked) const override;
};

} // namespace ui
