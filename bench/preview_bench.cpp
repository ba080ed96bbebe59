// A preview of the bench station's 10 million values through Form1, as a user opens it: F3 on the
// entry in the selected-tags list. Prints the seconds from the key to the curve drawn, the rows the
// provider sent for it against the plot's columns, and the longest time the main window went without a
// pass of its message loop meanwhile.
#include "app/Unit1.h"
#include "bench/BenchStation.h"
#include "platform/CodePage.h"
#include "platform/TimeZone.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <cstdio>

namespace {

// Sends stop boxes to stderr, so that an error never waits on a box nobody answers; a folder
// browse gives an empty path and a yes/no question gives no.
struct PrintingDialogs : ui::Dialogs {
    void stopBox(HWND, const ui::StopBox& box) override {
        std::fprintf(stderr, "preview_bench: %s\n", platform::toAnsi(box.text).c_str());
    }
    std::wstring browseFolder(HWND, const std::wstring&) override { return {}; }
    bool askYesNo(HWND, const std::wstring&, const std::wstring&) override { return false; }
};

} // namespace

int main() {
    try {
        // The return status is 0 only for a min/max curve with at most 2 × columns + 4 rows and a
        // longest loop gap under 150 ms.
        const bench::OnBenchStation onStation;
        PrintingDialogs dialogs;
        // The dialogs object is local, so the pointer is reset to null before main returns.
        ui::setDialogs(&dialogs);
        int status = 1;
        {
            // The form lives in an inner block, so it is destroyed before finishPreviewReads runs
            // and before Form1 is cleared.
            app::TForm1 form;
            app::Form1 = &form;
            // A zero-offset rule, so the pickers' times are read as UTC.
            const auto utc = platform::zoneFromPosixRule("UTC0");
            form.setZone(*utc);
            form.show();
            form.setState(app::TForm1::State::Expanded);
            // Every matching item is selected in turn, so the last match wins; with no match the
            // selection stays unchanged.
            for (int i = 0; i < form.ComboBox_Arcives.count(); ++i)
                if (form.ComboBox_Arcives.item(i) == platform::fromAnsi(bench::kProject))
                    form.ComboBox_Arcives.setSelected(i);
            // The tag's 10 million values, one a second from 2024-01-01 00:00:00 UTC.
            form.DateTimePicker_Start_Date.setValue(std::chrono::local_days{std::chrono::year{2024} / 1 / 1});
            form.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay);
            form.DateTimePicker_End_Date.setValue(std::chrono::local_days{std::chrono::year{2024} / 4 / 25});
            // The end is 115 days plus 17:46:40 after the start: 115 × 86400 + 64,000 = 10,000,000
            // s, exactly the tag's one-a-second values.
            form.DateTimePicker_End_Time.setValue(exporting::kTimePickerDay + std::chrono::hours{17} +
                                                  std::chrono::minutes{46} + std::chrono::seconds{40});
            form.RadioButton_EndTime.setChecked(true);
            form.RadioButton_TimeRange.setChecked(false);
            form.ListBox_Selected_Tags.add(L"Bench\\Tag1 - bench");
            form.ListBox_Selected_Tags.setSelected(0);
            // Handles the setup's messages before timing starts, so they count in neither the time
            // nor the gap.
            ui::processMessages();

            const auto begin = std::chrono::steady_clock::now();
            // Queued like a real key press; an lParam of 1 is a repeat count of one.
            PostMessageW(form.ListBox_Selected_Tags.handle(), WM_KEYDOWN, VK_F3, 1);
            // The main window's loop, timed between any two messages; a timer keeps them coming.
            const UINT_PTR timer = SetTimer(nullptr, 0, 5, nullptr);
            double longestGap = 0;
            auto last = std::chrono::steady_clock::now();
            MSG m;
            const auto drawn = [&] {
                const auto previews = form.previews();
                // Drawn means the first preview exists, has finished reading, and has a read width
                // above zero.
                return !previews.empty() && !previews[0]->reading() && previews[0]->readWidth() > 0;
            };
            // The 600 s limit is checked only after a message arrives, which the 5 ms timer makes
            // happen often; GetMessageW stops the loop on WM_QUIT (0) or on an error (-1).
            while (!drawn() && bench::seconds(std::chrono::steady_clock::now() - begin) < 600 &&
                   GetMessageW(&m, nullptr, 0, 0) > 0) {
                ui::dispatchMessage(m);
                const auto now = std::chrono::steady_clock::now();
                // Each gap covers both the wait for a message and the dispatch of the one before
                // it.
                longestGap = std::max(longestGap, bench::seconds(now - last));
                last = now;
            }
            KillTimer(nullptr, timer);
            const double seconds = bench::seconds(std::chrono::steady_clock::now() - begin);
            const auto previews = form.previews();
            // A null curve means there is either no preview or no curve, and the preview's first
            // status panel explains why.
            const preview::Curve* curve = previews.empty() ? nullptr : previews[0]->curve();
            if (!curve) {
                std::fprintf(stderr, "preview_bench: no curve: %s\n",
                             previews.empty()
                                 ? "no preview"
                                 : platform::toAnsi(previews[0]->StatusBar.panelText(0)).c_str());
            } else {
                std::printf(
                    "preview_bench: %s over 10 M values: F3 to the curve drawn %.2f s; %lld rows read "
                    "for %d columns (%.3f x the columns)%s; longest time without a pass of the main "
                    "window's message loop %.0f ms (under 150 ms)\n",
                    curve->raw ? "raw values" : "minimum and maximum per column", seconds,
                    static_cast<long long>(curve->rowsRead), curve->columns.count,
                    static_cast<double>(curve->rowsRead) / curve->columns.count,
                    curve->rowsRead > 2 * curve->columns.count ? " (one row past each read's end)" : "",
                    longestGap * 1000);
                // Example: with 1000 columns, a pass allows at most 2004 rows, which is a minimum
                // and a maximum per column plus 4 rows of slack.
                status = !curve->raw && curve->rowsRead <= 2 * curve->columns.count + 4 && longestGap < 0.15
                             ? 0
                             : 1;
            }
        }
        // Clearing Form1 and the dialogs here leaves neither pointing at an object that has gone.
        app::finishPreviewReads();
        app::Form1 = nullptr;
        ui::setDialogs(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview_bench: %s\n", e.what());
        return 1;
    }
}
