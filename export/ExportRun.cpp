#include "export/ExportRun.h"

#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "platform/CodePage.h"
#include "platform/File.h"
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
    EntryFiles(ExportView& view, const std::string& entry)
        : view_(view), directory_(exportDirectory(view.exportPath())), base_(baseName(entry)),
          path_(firstFileName(directory_, base_)), writer_(platform::separators()) {}

    // A file that was created but not closed without error is incomplete: it is closed and deleted,
    // so that no partial file stays under an export name. When writing out the buffer fails (a full
    // disk), the file is still open; the second close has nothing left to write and closes it, for
    // Windows deletes no open file.
    ~EntryFiles() {
        if (!unfinished_) return;
        for (int attempt = 0; attempt < 2 && writer_.isOpen(); ++attempt) {
            try {
                writer_.close();
            } catch (const std::exception&) {
            }
        }
        platform::removeFile(path_);
    }

    void openFirst() { open(path_); }
    void openNext() {
        close();
        open(continuationFileName(directory_, base_, next_++));
    }
    LineWriter& writer() { return writer_; }
    void close() {
        writer_.close();
        unfinished_ = false;
    }
    // The file being written, or the one about to be.
    const std::string& path() const { return path_; }

  private:
    void open(std::string path) {
        path_ = std::move(path);
        writer_.create(path_);
        unfinished_ = true;
        writer_.writeHeader(view_.timeZoneCaption());
    }

    ExportView& view_;
    std::string directory_;
    std::string base_;
    std::string path_;
    LineWriter writer_;
    bool unfinished_ = false;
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

void writeRows(datasources::DataSet& rows, const platform::Zone& zone, EntryFiles& files, ExportView& view,
               const ExportOptions& options) {
    ZoneClock clock(zone);
    rows.moveFirst();
    files.openFirst();
    bool split = view.splitFiles();
    std::int64_t inFile = 1;
    std::int64_t row = 1;
    std::int64_t nextRefresh = nowMs() + options.refreshMs;
    for (; !rows.atEnd(); ++row, ++inFile) {
        const auto universal =
            platform::fromDayCount<platform::SysTime>(datasources::toDateTime(rows.field(1)));
        const datasources::Variant value = rows.field(2);
        if (split && inFile > kValuesPerFile) {
            inFile = 1;
            files.openNext();
        }
        files.writer().writeValueLine(row, universal, clock.toLocal(universal), value);
        rows.moveNext();
        // The clock, not the row count, decides when the window catches up: a pass of the message loop
        // costs far more than a row. The split box can change only while messages are processed.
        if ((row & 255) == 0 && nowMs() >= nextRefresh) {
            view.rowsWritten(row);
            view.processMessages();
            if (view.stopRequested()) throw Stopped{};
            split = view.splitFiles();
            nextRefresh = nowMs() + options.refreshMs;
        }
    }
    view.rowsWritten(row - 1);
    files.close();
}

void exportEntry(const std::string& entry, int number, int count, ArchiveSource source, ExportView& view,
                 const ExportOptions& options) {
    const TimeWindow window = view.timeWindow();
    source.connection.close();
    const std::string command = archiveCommand(entry, window.universalStart, windowEnd(window));
    try {
        EntryFiles files(view, entry);
        datasources::Command& archive = source.connection.firstCommand();
        archive.setText(platform::fromAnsi(command));
        source.connection.open();
        source.dataSet.attach(archive.execute());

        view.entryStarted(number, count);
        view.rowsStarted(source.dataSet.rowCount());
        if (source.dataSet.atEnd()) return;
        try {
            writeRows(source.dataSet, *window.zone, files, view, options);
        } catch (const std::exception& e) {
            throw ExportError(namedCause(e, entry, files.path()));
        }
    } catch (const ExportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ExportError(namedCause(e, entry, ""));
    }
}

} // namespace

RunEnd runExport(const std::string& projectName, const std::vector<std::string>& entries,
                 ArchiveSource source, ExportView& view, const ExportOptions& options) {
    source.connection.close();
    source.connection.setConnectionString(platform::fromAnsi(archiveConnectionString(projectName)));
    const int count = static_cast<int>(entries.size());
    try {
        for (int i = 0; i < count; ++i) {
            exportEntry(entries[static_cast<size_t>(i)], i + 1, count, source, view, options);
            view.processMessages();
            // After the last entry every file is whole: the run has completed all the same.
            if (i + 1 < count && view.stopRequested()) return RunEnd::Stopped;
        }
    } catch (const Stopped&) {
        return RunEnd::Stopped;
    }
    return RunEnd::Completed;
}

} // namespace exporting
