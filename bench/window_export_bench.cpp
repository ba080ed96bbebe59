// The export through Form1, as a click on EXPORT >> runs it, beside the same export without a window, in
// one process: 10 million value lines from the bench station. Prints both times and their ratio, the
// seconds from the click to the first value line in the file, and the longest time the window went
// without a pass of its message loop. Then 1 million value lines through the window, beside the time
// that the sqlite3 shell takes to dump the same table raw (TARVELLO_SQLITE_DUMP_SECONDS, which
// bench/run.sh measures).
#include "app/ExportView.h"
#include "app/Unit1.h"
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "platform/CodePage.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// A timer ticks every few milliseconds while the window runs: its ticks come only from passes of the
// message loop, so the longest time between two ticks is the longest the window went unanswered.
struct LoopGaps {
    static inline DWORD start = 0;
    static inline DWORD last = 0;
    static inline DWORD longest = 0;
    static inline DWORD longestEnd = 0; // when the longest gap ended, after the start
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        const DWORD now = GetTickCount();
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now - start;
        }
        last = now;
    }
    UINT_PTR timer;
    LoopGaps() : timer(SetTimer(nullptr, 0, 5, &LoopGaps::tick)) {
        start = last = GetTickCount();
        longest = longestEnd = 0;
    }
    ~LoopGaps() { KillTimer(nullptr, timer); }
};

struct Project {
    const char* name;
    const char* entry;
    const char* file;
};
const Project kTenMillion{bench::kProject, "Bench\\Tag1 - bench", "Bench#Tag1 - bench.txt"};
const Project kMillion{bench::kMillionProject, "Million\\Tag1 - bench", "Million#Tag1 - bench.txt"};

// The form set to export the project's one tag.
void choose(app::TForm1& form, const Project& project) {
    for (int i = 0; i < form.ComboBox_Arcives.count(); ++i)
        if (form.ComboBox_Arcives.item(i) == platform::fromAnsi(project.name))
            form.ComboBox_Arcives.setSelected(i);
    form.ListBox_Selected_Tags.clear();
    form.ListBox_Selected_Tags.add(platform::fromAnsi(project.entry));
    ui::processMessages();
}

// The same run without a window, over the window that the form's controls give.
double headlessSeconds(app::TForm1& form, std::int64_t& rows) {
    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    const exporting::ExportRequest request = app::exportRequest(form);
    bench::HeadlessView view;
    const auto begin = std::chrono::steady_clock::now();
    exporting::runExport(request, archive, view);
    const double s = bench::seconds(std::chrono::steady_clock::now() - begin);
    rows = view.rows;
    return s;
}

struct WindowRun {
    double seconds = 0;
    double firstLine = -1;    // seconds from the click
    double longestGap = 0;    // seconds without a pass of the message loop
    double longestGapEnd = 0; // when it ended, in seconds from the click
};

WindowRun windowRun(app::TForm1& form, const Project& project) {
    std::filesystem::remove(std::string(kFolder) + "/" + project.file);
    WindowRun run;
    const auto begin = std::chrono::steady_clock::now();
    bench::FirstLineWatch firstLine(kFolder);
    {
        LoopGaps gaps;
        PostMessageW(form.Button_Export.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(form.Button_Export.handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ui::processMessages();
        run.seconds = bench::seconds(std::chrono::steady_clock::now() - begin);
        run.longestGap = LoopGaps::longest / 1000.0;
        run.longestGapEnd = LoopGaps::longestEnd / 1000.0;
    }
    run.firstLine = firstLine.seconds();
    return run;
}

bool completed(app::TForm1& form, const PrintingDialogs& dialogs, std::int64_t rows, std::int64_t expected) {
    if (!dialogs.errors && form.StatusBar.panelText(2) == L"1 / 1" && rows >= expected - 1 &&
        form.ProgressBar2.position() == exporting::kEntrySteps)
        return true;
    std::fprintf(stderr,
                 "window_export_bench: the run did not complete: panel 2 \"%s\", progress %d, %lld rows\n",
                 platform::toAnsi(form.StatusBar.panelText(2)).c_str(), form.ProgressBar2.position(),
                 static_cast<long long>(rows));
    return false;
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        std::filesystem::create_directories(kFolder);
        PrintingDialogs dialogs;
        ui::setDialogs(&dialogs);

        app::TForm1 form;
        app::Form1 = &form;
        form.show();
        form.setState(app::TForm1::State::Expanded);
        form.Edit_Export_Path.setText(platform::fromAnsi(kFolder));
        // 2024-01-01 00:00 to 2025-01-01 00:00 local; the time pickers hold the smallest time they take.
        form.DateTimePicker_Start_Date.setValue(std::chrono::local_days{std::chrono::year{2024} / 1 / 1});
        form.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay + std::chrono::seconds{1});
        form.DateTimePicker_End_Date.setValue(std::chrono::local_days{std::chrono::year{2025} / 1 / 1});
        form.DateTimePicker_End_Time.setValue(exporting::kTimePickerDay + std::chrono::seconds{1});
        form.RadioButton_EndTime.setChecked(true);
        form.RadioButton_TimeRange.setChecked(false);
        choose(form, kTenMillion);

        std::int64_t rows = 0;
        // The first run warms the system's file cache; the window's run is compared with the faster of
        // the headless runs before and after it.
        const double headlessBefore = headlessSeconds(form, rows);
        const WindowRun window = windowRun(form, kTenMillion);
        const double headless = std::min(headlessBefore, headlessSeconds(form, rows));
        const auto size = std::filesystem::file_size(std::string(kFolder) + "/" + kTenMillion.file);
        if (!completed(form, dialogs, rows, bench::kRows)) return 1;
        std::printf(
            "window_export_bench: %lld rows (%.0f MB). Headless %.2f s, through the window %.2f s: "
            "%.3f x (at most 1.2 x, through the stand-in). First line %.3f s after the click (at most 1 s, "
            "through the stand-in). Longest time without a pass of the message loop %.0f ms, ending %.2f s "
            "after the click (under 150 ms)\n",
            static_cast<long long>(rows), static_cast<double>(size) / 1e6, headless, window.seconds,
            window.seconds / headless, window.firstLine, window.longestGap * 1000, window.longestGapEnd);
        bool met = window.seconds / headless <= 1.2 && window.firstLine >= 0 && window.firstLine <= 1 &&
                   window.longestGap < 0.15;

        choose(form, kMillion);
        headlessSeconds(form, rows); // warms the file cache
        const WindowRun million = windowRun(form, kMillion);
        std::filesystem::remove_all(kFolder);
        if (!completed(form, dialogs, rows, bench::kMillionRows)) return 1;
        const char* dump = std::getenv("TARVELLO_SQLITE_DUMP_SECONDS");
        if (dump) {
            const double raw = std::atof(dump);
            std::printf(
                "window_export_bench: %lld rows through the window %.2f s, the sqlite3 shell's raw dump of "
                "the table %.2f s: %.2f x (at most 1.5 x, through the stand-in)\n",
                static_cast<long long>(rows), million.seconds, raw, million.seconds / raw);
            met = met && million.seconds <= 1.5 * raw;
        } else {
            std::printf("window_export_bench: %lld rows through the window %.2f s\n",
                        static_cast<long long>(rows), million.seconds);
        }
        ui::setDialogs(nullptr);
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_export_bench: %s\n", e.what());
        return 1;
    }
}
