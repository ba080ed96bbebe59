#include "app/ExportView.h"

#include <array>
#include <climits>

#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "ui/Application.h"

namespace app {

namespace {

// The controls under the progress panel that could take the focus.
std::array<ui::Control*, 4> coveredRow(TForm1& form) {
    return {&form.Edit_Export_Path, &form.SpeedButton_SelecrDirectory, &form.Button_Export,
            &form.CheckBox_SplitFiles};
}

} // namespace

std::string FormExportView::exportPath() {
    return platform::toAnsi(form_.Edit_Export_Path.text());
}

exporting::TimeWindow FormExportView::timeWindow() {
    exporting::TimeControls controls;
    controls.pickers.startDate = form_.DateTimePicker_Start_Date.value();
    controls.pickers.startTime = form_.DateTimePicker_Start_Time.value();
    controls.pickers.endDate = form_.DateTimePicker_End_Date.value();
    controls.pickers.endTime = form_.DateTimePicker_End_Time.value();
    controls.endTimeChecked = form_.RadioButton_EndTime.checked();
    controls.spanText = platform::toAnsi(form_.SpinEdit_x_Factor.text());
    controls.rangeTypeIndex = form_.ComboBox_Range_Type.selected();
    return exporting::readTimeWindow(controls, form_.zone());
}

std::string FormExportView::timeZoneCaption() {
    return platform::toAnsi(form_.GroupBox_TZ.text());
}

bool FormExportView::splitFiles() {
    return form_.CheckBox_SplitFiles.checked();
}

void FormExportView::entryStarted(int number, int count) {
    form_.ProgressBar1.setPosition(number);
    form_.StatusBar.setPanelText(2, std::to_wstring(number) + L" / " + std::to_wstring(count));
}

void FormExportView::rowsStarted(std::int64_t rowCount) {
    rowsPerStep_ = rowCount / INT_MAX + 1;
    form_.ProgressBar2.setRange(0, static_cast<int>(rowCount / rowsPerStep_));
    form_.ProgressBar2.setPosition(0);
    shownPosition_ = 0;
}

void FormExportView::rowsWritten(std::int64_t rows) {
    // Moving a bar costs about a millisecond under Wine, even when it would not move.
    const int position = static_cast<int>(rows / rowsPerStep_);
    if (position == shownPosition_) return;
    form_.ProgressBar2.setPosition(position);
    shownPosition_ = position;
}

void FormExportView::processMessages() {
    ui::processMessages();
}

bool FormExportView::stopRequested() {
    return form_.exportStopRequested();
}

CoveredExportRow::CoveredExportRow(TForm1& form) : form_(form) {
    for (ui::Control* c : coveredRow(form_))
        c->setEnabled(false);
    SetFocus(form_.GroupBox_Export.handle());
}

CoveredExportRow::~CoveredExportRow() {
    for (ui::Control* c : coveredRow(form_))
        c->setEnabled(true);
    if (!form_.closed()) form_.Button_Export.setFocus();
}

} // namespace app
