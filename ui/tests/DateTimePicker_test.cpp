// The pickers hold whole date-times: the user changes the shown half, the other half stays.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"
#include "ui/DateTimePicker.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using platform::LocalTime;
using testing::TestForm;

// Cases read as year, month, day, hour, minute, second and millisecond of a local time.
LocalTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return platform::testing::local(y, mo, d, h, mi, s, ms);
}

// Each test starts with a date picker and a time picker on a form that is already shown.
class PickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.add({date, Kind::DatePicker, form, "Date", {10, 10, 120, 21}, L"", {}, 0});
        form.add({time, Kind::TimePicker, form, "Time", {10, 40, 120, 21}, L"", {}, 1});
        form.showNow();
    }
    // A key on the picker's first field (day or hour), which a click there selects.
    void keyOnFirstField(DateTimePicker& picker, unsigned vk) {
        picker.setFocus();
        testing::clickAt(picker.handle(), POINT{6, 10});
        testing::key(picker.handle(), vk);
    }
    // What the control displays, read from the control itself rather than through value(), so the
    // shown half can be checked apart from the held value.
    SYSTEMTIME shown(const DateTimePicker& picker) {
        SYSTEMTIME st{};
        SendMessageW(picker.handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
        return st;
    }
    TestForm form;
    DatePicker date;
    TimePicker time;
};

TEST_F(PickerTest, ADatePickerKeepsItsTimePartWhenTheUserChangesTheDate) {
    date.setValue(at(2024, 5, 10, 13, 45, 10, 123));
    const SYSTEMTIME before = shown(date);
    keyOnFirstField(date, VK_UP);
    const SYSTEMTIME after = shown(date);
    // Day times 100 plus month tells whether the key moved the date: 10 May gives 1005, 11 May
    // gives 1105.
    ASSERT_NE(before.wDay * 100 + before.wMonth, after.wDay * 100 + after.wMonth)
        << "the date did not change";
    // The new date comes from the control and the time 13:45:10.123 from before the key, so a
    // match shows the time half survived the edit.
    const LocalTime expected = at(after.wYear, after.wMonth, after.wDay, 13, 45, 10, 123);
    EXPECT_EQ(date.value(), expected);
}

TEST_F(PickerTest, ATimePickerKeepsItsDatePartAndTakesMidnight) {
    const struct {
        LocalTime start;
        unsigned key;
        LocalTime expected;
    } cases[] = {
        {at(2024, 5, 10, 1, 0, 0, 0), VK_DOWN, at(2024, 5, 10, 0, 0, 0, 0)},
        {at(1899, 12, 30, 1, 0, 0, 0), VK_DOWN, at(1899, 12, 30, 0, 0, 0, 0)}, // midnight of day zero
        {at(1899, 12, 30, 0, 0, 0, 0), VK_UP, at(1899, 12, 30, 1, 0, 0, 0)},
        {at(2024, 5, 10, 23, 59, 58, 0), VK_UP, at(2024, 5, 10, 0, 59, 58, 0)}, // the date stays
    };
    // Only the hour moves in each case: from 23:59:58 Up wraps the hour to 0 while the date stays
    // 10 May.
    for (const auto& c : cases) {
        time.setValue(c.start);
        keyOnFirstField(time, c.key);
        EXPECT_EQ(time.value(), c.expected) << "from " << platform::isoText(c.start);
        const SYSTEMTIME st = shown(time);
        const platform::CivilFields e = platform::civilFields(c.expected);
        // Hours and minutes compared as minutes since midnight, where 0:59 gives 59, check that
        // the display agrees with the held value.
        EXPECT_EQ(st.wHour * 60 + st.wMinute, e.hour * 60 + e.minute);
    }
}

} // namespace
} // namespace ui
