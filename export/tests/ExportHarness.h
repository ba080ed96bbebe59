#pragma once
// The export run without a window, as the export tests drive it: a view that records what the window
// would show, the run over one project, and the time stamps a value line holds.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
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

// The window as the run sees it: the settings a test chooses for the request, and a record of the
// progress it was shown.
struct RecordingView : ExportProgress {
    RecordingView() { window.zone = &threeHoursEast(); }
    std::string path;
    TimeWindow window;
    bool split = true;

    std::vector<std::string> panel; // "i / n" as status panel 2 would read, one per entry started
    std::int64_t rowCount = -1;     // the row count the last entry announced
    std::int64_t written = 0;       // the rows of the last entry written so far
    bool rowsBeyondCount = false;   // progress above the announced count, or going back

    void entryStarted(int number, int count) override {
        panel.push_back(std::to_string(number) + " / " + std::to_string(count));
    }
    void rowsStarted(std::int64_t n) override {
        rowCount = n;
        written = 0;
    }
    void rowsWritten(std::int64_t n) override {
        if (n > rowCount || n < written) rowsBeyondCount = true;
        written = n;
    }
    void processMessages() override {}
};

// A run of `rows` values of one entry, and the files it should write.
struct SplitCase {
    int rows;
    bool split;
    std::vector<std::pair<std::string, int>> files; // name and value lines, in order
};

// `days` days from `start`, the end relative to the start as the window's spin edit gives it.
inline TimeWindow daysFrom(platform::SysTime start, int days) {
    TimeWindow w;
    w.zone = &threeHoursEast();
    w.universalStart = start;
    w.endMode = EndMode::Relative;
    w.spanCount = days;
    w.spanUnit = SpanUnit::Day;
    return w;
}

// Exports the entries of project CC_P_1R through the objects the window uses, with `backend` for the
// data layer (the station when null). Returns the error that ended the run, empty when none did; `end`
// then says whether the run completed or was stopped.
inline std::string run(const std::vector<std::string>& entries, RecordingView& view,
                       const ExportOptions& options, RunEnd& end, datasources::Backend* backend = nullptr) {
    datasources::Connection connection("ADOConnection_ArchiveData", backend);
    datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
    datasources::DataSet rows("ADODataSet_ArchiveData");
    try {
        const ExportRequest request{"CC_P_1R", entries, view.path, view.window, " GMT(+03:00) ", view.split};
        end = runExport(request, {connection, rows}, view, options);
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
