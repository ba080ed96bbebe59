#pragma once
// What the window tests over a stand-in station share: the window in Central European time, shown, over
// a station of its own, with an export folder and the dialogs recorded.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/Unit1.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"
#include "platform/TimeZone.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app::testing {

class FormOnStation : public ::testing::Test {
  protected:
    explicit FormOnStation(const station::FixtureStation& station) : station_(station) {
        form_.setZone(*zone_);
        form_.show();
    }

    // The time group: from start to end, or for days from start when there is no end.
    void setWindow(platform::LocalTime start, std::optional<platform::LocalTime> end, int days = 0) {
        form_.DateTimePicker_Start_Date.setValue(platform::dayOf(start));
        form_.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay +
                                                 (start - platform::dayOf(start)));
        form_.RadioButton_EndTime.setChecked(end.has_value());
        form_.RadioButton_TimeRange.setChecked(!end);
        if (end) {
            form_.DateTimePicker_End_Date.setValue(platform::dayOf(*end));
            form_.DateTimePicker_End_Time.setValue(exporting::kTimePickerDay +
                                                   (*end - platform::dayOf(*end)));
        }
        form_.SpinEdit_x_Factor.setValue(days);
        form_.ComboBox_Range_Type.setSelected(2);
    }

    // Central Europe: the clocks go back from 03:00 to 02:00 on 26 October 2008.
    std::unique_ptr<platform::Zone> zone_ = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
    platform::testing::TempFolder folder_;
    station::TempStation station_;
    ui::testing::RecordingDialogs dialogs_;
    TForm1 form_{96};
};

} // namespace app::testing
