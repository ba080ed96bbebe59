#include "app/ExportView.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <variant>

#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace app {

namespace {

// The controls under the progress panel that could take the focus.
std::array<ui::Control*, 5> coveredRow(TForm1& form) {
    return {&form.Edit_Export_Path, &form.SpeedButton_SelecrDirectory, &form.Button_Export,
            &form.CheckBox_SplitFiles, &form.Button_Output};
}

} // namespace

// The time group's controls, as its pickers, radio buttons, spin edit and combo box hold them.
exporting::TimeWindow chosenTimeWindow(TForm1& form) {
    exporting::TimeControls controls;
    controls.pickers.startDate = form.DateTimePicker_Start_Date.value();
    controls.pickers.startTime = form.DateTimePicker_Start_Time.value();
    controls.pickers.endDate = form.DateTimePicker_End_Date.value();
    controls.pickers.endTime = form.DateTimePicker_End_Time.value();
    controls.endTimeChecked = form.RadioButton_EndTime.checked();
    controls.spanText = platform::toAnsi(form.SpinEdit_x_Factor.text());
    controls.rangeTypeIndex = form.ComboBox_Range_Type.selected();
    return exporting::readTimeWindow(controls, form.zone());
}

namespace {

// "Every": one value per step, the spin edit's count of the chosen unit, computed by the provider with
// the chosen aggregate. "All": every archived value.
std::optional<exporting::Aggregation> chosenAggregation(TForm1& form) {
    if (!form.RadioButton_Step.checked()) return std::nullopt;
    // Text typed out of the range counts as the spin edit makes it once it loses the focus.
    const ui::SpinEdit& step = form.SpinEdit_Step;
    const int count = std::clamp(step.value(), step.minimum(), step.maximum());
    const auto item = [](int selected, const auto& list) {
        if (selected < 0 || static_cast<std::size_t>(selected) >= std::size(list))
            throw std::out_of_range("no item selected");
        return list[selected];
    };
    return exporting::stepAggregation(count, item(form.ComboBox_Step_Unit.selected(), exporting::kStepUnits),
                                      item(form.ComboBox_Aggregate.selected(), exporting::kAggregates).kind,
                                      form.CheckBox_Interpolated.checked());
}

} // namespace

exporting::FileFormat chosenFormat(TForm1& form) {
    constexpr std::array<exporting::FileFormat, 3> formats = {
        exporting::FileFormat::Text, exporting::FileFormat::Csv, exporting::FileFormat::WideCsv};
    return formats.at(static_cast<size_t>(form.ComboBox_Format.selected()));
}

std::wstring chooseWideFile(TForm1& form) {
    const exporting::TimeWindow window = chosenTimeWindow(form);
    // A span's end as the run reaches it: its length after the start, in universal time.
    const platform::LocalTime end = std::holds_alternative<platform::LocalTime>(window.end())
                                        ? std::get<platform::LocalTime>(window.end())
                                        : exporting::ZoneClock(window.zone()).toLocal(window.universalEnd());
    const std::wstring name = platform::fromAnsi("Tarvello " + exporting::fileNameTime(window.start()) +
                                                 " to " + exporting::fileNameTime(end) + ".csv");
    return ui::dialogs().saveFile(form.handle(), ui::SaveFile{.title = L"Export into one CSV file",
                                                              .folder = form.Edit_Export_Path.text(),
                                                              .name = name,
                                                              .typeName = L"CSV files",
                                                              .extension = L"csv"});
}

exporting::ExportRequest exportRequest(TForm1& form, std::string widePath) {
    exporting::ExportRequest request{.window = chosenTimeWindow(form)};
    request.project = platform::toAnsi(form.ComboBox_Arcives.text());
    const int count = form.ListBox_Selected_Tags.count();
    request.entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        request.entries.push_back(platform::toAnsi(form.ListBox_Selected_Tags.item(i)));
    request.exportPath = platform::toAnsi(form.Edit_Export_Path.text());
    request.splitFiles = form.CheckBox_SplitFiles.checked();
    request.server = form.server();
    request.format = chosenFormat(form);
    request.aggregation = chosenAggregation(form);
    request.quality = form.CheckBox_Quality.checked();
    request.widePath = std::move(widePath);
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
