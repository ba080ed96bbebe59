#pragma once
// The export run without a window, as the export tests drive it: a view that records what the window
// would show, the run over one project, and the time stamps a value line holds.
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "export/tests/ReferenceTime.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/TimeZone.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace exporting::testing {

// The zone the export tests write in: three hours east all year, as the view's caption says and
// stamps() assumes. It lives as long as the process.
inline const platform::Zone& threeHoursEast() {
    static const std::unique_ptr<platform::Zone> zone = platform::zoneFromPosixRule("<+03>-3");
    return *zone;
}

// `days` days from `start`, the end relative to the start as the window's spin edit gives it.
inline TimeWindow daysFrom(platform::SysTime start, int days) {
    return TimeWindow(platform::localAt(start, std::chrono::minutes{-180}), RelativeSpan{days, SpanUnit::Day},
                      threeHoursEast());
}

// The window as the run sees it: the settings a test chooses for the request, and a record of the
// progress it was shown.
struct RecordingView : ExportProgress {
    std::string path;
    TimeWindow window = daysFrom(platform::SysTime{}, 1);
    bool split = true;

    std::vector<std::string> panel; // "i / n" as status panel 2 would read, one per entry started
    std::int64_t written = 0;       // the rows of the last entry written so far
    std::vector<int> steps;         // the last entry's progress steps, as shown
    bool progressAstray = false;    // rows or steps going back, or steps beyond the end

    void entryStarted(int number, int count) override {
        panel.push_back(std::to_string(number) + " / " + std::to_string(count));
    }
    void rowsStarted() override {
        written = 0;
        steps = {0};
    }
    void rowsWritten(std::int64_t n, int step) override {
        if (n < written || step < steps.back() || step > kEntrySteps) progressAstray = true;
        written = n;
        steps.push_back(step);
    }
    void processMessages() override {}
};

// A run of `rows` values of one entry, and the files it should write.
struct SplitCase {
    int rows;
    bool split;
    std::vector<std::pair<std::string, int>> files; // name and value lines, in order
};

// Exports the entries of project CC_P_1R through an archive connection as the window's, with `backend`
// for the data layer (the station when null). Returns the error that ended the run, empty when none
// did; `end` then says whether the run completed or was stopped.
inline std::string run(const std::vector<std::string>& entries, RecordingView& view,
                       const ExportOptions& options, RunEnd& end, datasources::Backend* backend = nullptr) {
    datasources::Connection archive("ADOConnection_ArchiveData", backend,
                                    datasources::CursorLocation::Server);
    try {
        const ExportRequest request{"CC_P_1R", entries, view.path, view.window, view.split};
        end = runExport(request, archive, view, options);
    } catch (const ExportError& e) {
        return e.what();
    }
    return {};
}

// As above, for a run that nothing stops. Returns the error that ended it, empty when it completed.
inline std::string run(const std::vector<std::string>& entries, RecordingView& view,
                       datasources::Backend* backend = nullptr) {
    RunEnd end = RunEnd::Completed;
    std::string error = run(entries, view, {}, end, backend);
    if (error.empty() && end != RunEnd::Completed) error = "the run was stopped";
    return error;
}

// "dd.MM.yyyy HH:mm:ss.z" of a universal time and of the same time three hours east, with the
// locale's time separator: the two stamps of a value line.
inline std::string stamps(platform::SysTime u) {
    const char t = platform::separators().time;
    return reference::timeText(u, t) + " " +
           reference::timeText(platform::localAt(u, std::chrono::minutes{-180}), t);
}

} // namespace exporting::testing
