// The export through Form1, as a click on EXPORT >> runs it, beside the same export without a window, in
// one process: 10 million value lines from the bench station. Prints both times and their ratio.
#include "app/ExportView.h"
#include "app/Unit1.h"
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "export/ExportRun.h"
#include "platform/CodePage.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* const kFolder = "build/bench-window-export";

// Errors are printed, not shown in a box that nobody answers.
struct PrintingDialogs : ui::Dialogs {
    int errors = 0;
    void stopBox(HWND, const ui::StopBox& box) override {
        ++errors;
        std::fprintf(stderr, "window_export_bench: %s\n", platform::toAnsi(box.text).c_str());
    }
    std::wstring browseFolder(HWND, const std::wstring&) override { return {}; }
    bool askYesNo(HWND, const std::wstring&, const std::wstring&) override { return false; }
};

const char* const kEntry = "Bench\\Tag1 - bench";

// The same run without a window, over the window that the form's controls give.
double headlessSeconds(app::TForm1& form, std::int64_t& rows) {
    datasources::Connection connection("ADOConnection_ArchiveData");
    datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
    datasources::DataSet data("ADODataSet_ArchiveData");
    const exporting::ExportRequest request =
        bench::headlessRequest(bench::kProject, kEntry, kFolder, app::exportRequest(form).window);
    bench::HeadlessView view;
    const auto begin = std::chrono::steady_clock::now();
    exporting::runExport(request, {connection, data}, view);
    const double s = bench::seconds(std::chrono::steady_clock::now() - begin);
    rows = view.rows;
    return s;
}

double windowSeconds(app::TForm1& form) {
    const auto begin = std::chrono::steady_clock::now();
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ui::processMessages();
    return bench::seconds(std::chrono::steady_clock::now() - begin);
}

} // namespace

int main() {
    try {
        const std::string host = station::hostPath(bench::benchStation());
        _putenv_s("TARVELLO_STATION", host.c_str());
        std::filesystem::create_directories(kFolder);
        PrintingDialogs dialogs;
        ui::setDialogs(&dialogs);

        app::TForm1 form;
        app::Form1 = &form;
        form.show();
        form.setState(app::TForm1::State::Expanded);
        for (int i = 0; i < form.ComboBox_Arcives.count(); ++i)
            if (form.ComboBox_Arcives.item(i) == platform::fromAnsi(bench::kProject))
                form.ComboBox_Arcives.setSelected(i);
        form.ListBox_Selected_Tags.add(platform::fromAnsi(kEntry));
        form.Edit_Export_Path.setText(platform::fromAnsi(kFolder));
        // 2024-01-01 00:00 to 2025-01-01 00:00 local; the time pickers hold the smallest time they take.
        form.DateTimePicker_Start_Date.setValue(std::chrono::local_days{std::chrono::year{2024} / 1 / 1});
        form.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay + std::chrono::seconds{1});
        form.DateTimePicker_End_Date.setValue(std::chrono::local_days{std::chrono::year{2025} / 1 / 1});
        form.DateTimePicker_End_Time.setValue(exporting::kTimePickerDay + std::chrono::seconds{1});
        form.RadioButton_EndTime.setChecked(true);
        form.RadioButton_TimeRange.setChecked(false);
        ui::processMessages();

        std::int64_t rows = 0;
        // The first run warms the system's file cache; the window's run is compared with the faster of
        // the headless runs before and after it.
        const double headlessBefore = headlessSeconds(form, rows);
        const double window = windowSeconds(form);
        const double headless = std::min(headlessBefore, headlessSeconds(form, rows));
        const auto size = std::filesystem::file_size(std::string(kFolder) + "/Bench#Tag1 - bench.txt");
        std::filesystem::remove_all(kFolder);
        ui::setDialogs(nullptr);
        if (dialogs.errors || form.StatusBar.panelText(2) != L"1 / 1" || rows < bench::kRows - 1 ||
            form.ProgressBar2.position() != rows) {
            std::fprintf(stderr,
                         "window_export_bench: the window's run did not complete: panel 2 \"%s\", %d rows\n",
                         platform::toAnsi(form.StatusBar.panelText(2)).c_str(), form.ProgressBar2.position());
            return 1;
        }
        std::printf("window_export_bench: %lld rows (%.0f MB). Headless %.2f s, through the window %.2f s: "
                    "%.3f x (at most 1.2 x)\n",
                    static_cast<long long>(rows), static_cast<double>(size) / 1e6, headless, window,
                    window / headless);
        return window / headless <= 1.2 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_export_bench: %s\n", e.what());
        return 1;
    }
}
