#include "app/ExportView.h"

#include <array>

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

exporting::ExportRequest exportRequest(TForm1& form) {
    // The time group's controls, as its pickers, radio buttons, spin edit and combo box hold them.
    exporting::TimeControls controls;
    controls.pickers.startDate = form.DateTimePicker_Start_Date.value();
    controls.pickers.startTime = form.DateTimePicker_Start_Time.value();
    controls.pickers.endDate = form.DateTimePicker_End_Date.value();
    controls.pickers.endTime = form.DateTimePicker_End_Time.value();
    controls.endTimeChecked = form.RadioButton_EndTime.checked();
    controls.spanText = platform::toAnsi(form.SpinEdit_x_Factor.text());
    controls.rangeTypeIndex = form.ComboBox_Range_Type.selected();
    exporting::ExportRequest request{.window = exporting::readTimeWindow(controls, form.zone())};
    request.project = platform::toAnsi(form.ComboBox_Arcives.text());
    const int count = form.ListBox_Selected_Tags.count();
    request.entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        request.entries.push_back(platform::toAnsi(form.ListBox_Selected_Tags.item(i)));
    request.exportPath = platform::toAnsi(form.Edit_Export_Path.text());
    request.splitFiles = form.CheckBox_SplitFiles.checked();
    request.server = form.server();
    return request;
}

void FormExportView::entryStarted(int number, int count) {
    form_.ProgressBar1.setPosition(number);
    form_.StatusBar.setPanelText(2, std::to_wstring(number) + L" / " + std::to_wstring(count));
}

void FormExportView::rowsStarted() {
    form_.ProgressBar2.setRange(0, exporting::kEntrySteps);
    form_.ProgressBar2.setPosition(0);
    shownPosition_ = 0;
}

void FormExportView::rowsWritten(std::int64_t, int step) {
    // Moving a bar costs about a millisecond under Wine, even when it would not move.
    if (step == shownPosition_) return;
    form_.ProgressBar2.setPosition(step);
    shownPosition_ = step;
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
