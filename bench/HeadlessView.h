#pragma once
// The export run's view without a window: fixed settings, and the rows written.
#include "export/ExportRun.h"

#include <string>

namespace bench {

struct HeadlessView : exporting::ExportView {
    explicit HeadlessView(std::string folder) : folder(std::move(folder)) {
        window.zone = &platform::machineZone();
    }
    std::string folder;
    exporting::TimeWindow window;
    std::int64_t rows = 0;
    std::string exportPath() override { return folder; }
    exporting::TimeWindow timeWindow() override { return window; }
    std::string timeZoneCaption() override {
        return exporting::timeZoneCaption(exporting::TimeZoneInfo.bias);
    }
    bool splitFiles() override { return false; }
    void entryStarted(int, int) override {}
    void rowsStarted(std::int64_t) override {}
    void rowsWritten(std::int64_t n) override { rows = n; }
    void processMessages() override {}
};

} // namespace bench
