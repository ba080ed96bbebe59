#include "export/ExportRun.h"

#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/Query.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"

#include <chrono>

namespace exporting {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

WindowEnd windowEnd(const TimeWindow& window) {
    if (window.endMode == EndMode::Absolute) return window.universalEnd;
    return RelativeSpan{window.spanCount, window.spanUnit};
}

// One entry's files: the first, then continuation files 1, 2, ... of at most 65000 values each.
class EntryFiles {
  public:
    EntryFiles(const ExportRequest& request, const std::string& entry)
        : caption_(request.zoneCaption), directory_(exportDirectory(request.exportPath)),
          base_(baseName(entry)), path_(firstFileName(directory_, base_)), writer_(platform::separators()) {}

    // A file that was created but not closed without error is incomplete: no partial file stays
    // under an export name.
    ~EntryFiles() { writer_.abandon(); }

    void openFirst() { open(path_); }
    void openNext() {
        close();
        open(continuationFileName(directory_, base_, next_++));
    }
    LineWriter& writer() { return writer_; }
    void close() { writer_.close(); }
    // The file being written, or the one about to be.
    const std::string& path() const { return path_; }
    // Whether a file was created, or its creation tried.
    bool started() const { return started_; }

  private:
    void open(std::string path) {
        path_ = std::move(path);
        started_ = true;
        writer_.create(path_);
        writer_.writeHeader(caption_);
    }

    const std::string& caption_;
    std::string directory_;
    std::string base_;
    std::string path_;
    LineWriter writer_;
    bool started_ = false;
    int next_ = 1;
};

// Unwinds a run that the user stopped: the entry's unfinished file goes as on an error.
struct Stopped {};

// Names what failed: the cause, then the file and the entry.
std::string namedCause(const std::exception& cause, const std::string& entry, const std::string& file) {
    std::string text = cause.what();
    if (!file.empty()) text += ". File: " + file;
    return text + ". Entry: " + entry;
}

void exportEntry(const ExportRequest& request, int number, ArchiveSource source, ExportProgress& progress,
                 const ExportOptions& options) {
    const std::string& entry = request.entries[static_cast<size_t>(number - 1)];
    const std::string command =
        archiveCommand(entry, request.window.universalStart, windowEnd(request.window));
    EntryFiles files(request, entry);
    try {
        datasources::DataSet& rows = source.dataSet;
        datasources::runQuery(source.connection, platform::fromAnsi(command), rows);
        progress.entryStarted(number, static_cast<int>(request.entries.size()));
        progress.rowsStarted(rows.rowCount());

        std::int64_t row = 0;    // rows written
        std::int64_t inFile = 0; // value lines in the file being written
        std::int64_t nextRefresh = 0;
        ZoneClock clock(*request.window.zone);
        const auto first = [&] {
            files.openFirst();
            nextRefresh = nowMs() + options.refreshMs;
        };
        const auto write = [&](datasources::DataSet& at) {
            const auto universal =
                platform::fromDayCount<platform::SysTime>(datasources::toDateTime(at.field(1)));
            const datasources::Variant value = at.field(2);
            if (request.splitFiles && inFile >= kValuesPerFile) {
                inFile = 0;
                files.openNext();
            }
            files.writer().writeValueLine(static_cast<std::uint64_t>(++row), universal,
                                          clock.toLocal(universal), value);
            ++inFile;
        };
        // The clock, not the row count, decides when the window catches up: a pass of the message loop
        // costs far more than a row.
        const auto moved = [&] {
            if ((row & 255) != 0 || nowMs() < nextRefresh) return;
            progress.rowsWritten(row);
            progress.processMessages();
            if (progress.stopRequested()) throw Stopped{};
            nextRefresh = nowMs() + options.refreshMs;
        };
        if (!datasources::readRows(rows, datasources::ReadUntil::End, write, first, moved)) return;
        progress.rowsWritten(row);
        files.close();
    } catch (const std::exception& e) {
        throw ExportError(namedCause(e, entry, files.started() ? files.path() : std::string()));
    }
}

} // namespace

RunEnd runExport(const ExportRequest& request, ArchiveSource source, ExportProgress& progress,
                 const ExportOptions& options) {
    source.connection.close();
    source.connection.setConnectionString(platform::fromAnsi(archiveConnectionString(request.project)));
    const int count = static_cast<int>(request.entries.size());
    try {
        for (int number = 1; number <= count; ++number) {
            exportEntry(request, number, source, progress, options);
            progress.processMessages();
            // After the last entry every file is whole: the run has completed all the same.
            if (number < count && progress.stopRequested()) return RunEnd::Stopped;
        }
    } catch (const Stopped&) {
        return RunEnd::Stopped;
    }
    return RunEnd::Completed;
}

} // namespace exporting
