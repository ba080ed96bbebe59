#pragma once
// The export run without a window: a request for one entry, and the rows written.
#include "export/ExportRun.h"

#include <string>
#include <utility>

namespace bench {

// One entry of a project into a folder, with the machine zone's caption and no split, as the window
// asks for it.
inline exporting::ExportRequest headlessRequest(std::string project, std::string entry, std::string folder,
                                                const exporting::TimeWindow& window) {
    exporting::ExportRequest request;
    request.project = std::move(project);
    request.entries = {std::move(entry)};
    request.exportPath = std::move(folder);
    request.window = window;
    request.zoneCaption = exporting::timeZoneCaption(exporting::TimeZoneInfo.bias);
    return request;
}

struct HeadlessView : exporting::ExportProgress {
    std::int64_t rows = 0;
    void entryStarted(int, int) override {}
    void rowsStarted(std::int64_t) override {}
    void rowsWritten(std::int64_t n) override { rows = n; }
    void processMessages() override {}
};

} // namespace bench
