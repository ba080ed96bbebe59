#include "export/ExportRun.h"

#include "datasources/Connection.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/CsvWriter.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "export/WideCsv.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Regional.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace exporting {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The temporary file of an entry's rows, beside the wide file.
std::string spoolPath(const ExportRequest& request, int number) {
    return request.widePath + "." + std::to_string(number) + ".tmp";
}

// One entry's files: the first, then continuation files 1, 2, ... of at most 65000 values each; or,
// for the wide file, its spool.
class EntryFiles {
  public:
    EntryFiles(const ExportRequest& request, const std::string& caption, const std::string& entry, int number)
        : caption_(caption), directory_(exportDirectory(request.exportPath)), base_(baseName(entry)),
          extension_(request.format == FileFormat::Csv ? ".csv" : ".txt"),
          path_(request.format == FileFormat::WideCsv ? spoolPath(request, number)
                                                      : firstFileName(directory_, base_, extension_)),
          shownPath_(request.format == FileFormat::WideCsv ? request.widePath : std::string()),
          writer_(makeWriter(request)) {}

    // A file that was created but not closed without error is incomplete: no partial file stays
    // under an export name.
    ~EntryFiles() { writer_->abandon(); }

    void openFirst() { open(path_); }
    void openNext() {
        close();
        open(continuationFileName(directory_, base_, next_++, extension_));
    }
    ValueWriter& writer() { return *writer_; }
    void close() { writer_->close(); }
    // The file being written, or the one about to be: for a spool, the wide file's.
    const std::string& path() const { return shownPath_.empty() ? path_ : shownPath_; }
    const std::string& spool() const { return path_; }

  private:
    static std::unique_ptr<ValueWriter> makeWriter(const ExportRequest& request) {
        if (request.format == FileFormat::WideCsv)
            return std::make_unique<SpoolWriter>(platform::separators(), request.quality);
        if (request.format == FileFormat::Csv)
            return std::make_unique<CsvWriter>(platform::separators(), request.quality);
        return std::make_unique<LineWriter>(platform::separators(), LineWriter::kDefaultBufferSize,
                                            request.quality);
    }

    void open(std::string path) {
        path_ = std::move(path);
        writer_->create(path_);
        writer_->writeHeader(caption_);
    }

    const std::string& caption_;
    std::string directory_;
    std::string base_;
    std::string extension_;
    std::string path_;
    std::string shownPath_;
    std::unique_ptr<ValueWriter> writer_;
    int next_ = 1;
};

// A forward-only read has no row count: an entry's progress is how far its rows' time stamps have
// come through its time window. It never goes back, even where the provider's order does.
class WindowShare {
  public:
    explicit WindowShare(const TimeWindow& window)
        : start_(window.universalStart()), length_(window.universalEnd() - start_) {}

    int step(platform::SysTime at) {
        if (length_.count() > 0 && at > start_) {
            const auto passed = std::min(at - start_, length_);
            const auto step = static_cast<int>(passed.count() * kEntrySteps / length_.count());
            step_ = std::max(step_, std::min(step, kEntrySteps - 1));
        }
        return step_;
    }

  private:
    platform::SysTime start_;
    platform::Milliseconds length_;
    int step_ = 0;
};

// Unwinds a run that the user stopped: the entry's unfinished file goes as on an error.
struct Stopped {};

// Names what failed: the cause, then the file (the one being written, or the one the entry's rows were
// to go to) and the entry.
std::string namedCause(const std::exception& cause, const std::string& entry, const std::string& file) {
    return std::string(cause.what()) + ". File: " + file + ". Entry: " + entry;
}

struct Run {
    const ExportRequest& request;
    datasources::Connection& archive;
    ExportProgress& progress;
    const ExportOptions& options;
    std::string caption;

    void exportEntry(int number) {
        const std::string& entry = request.entries[static_cast<size_t>(number - 1)];
        EntryFiles files(request, caption, entry, number);
        if (request.format == FileFormat::WideCsv) columns.push_back({entry, std::nullopt});
        written = 0;
        try {
            const std::unique_ptr<datasources::ResultSet> rows = archive.execute(
                platform::fromAnsi(archiveCommand(entry, request.window, request.aggregation)),
                datasources::CommandType::Unknown);
            progress.entryStarted(number, static_cast<int>(request.entries.size()));
            progress.rowsStarted();
            if (!rows->atEnd()) {
                writeRows(*rows, files);
                if (request.format == FileFormat::WideCsv) columns.back().spool = files.spool();
            }
            progress.rowsWritten(written, kEntrySteps);
        } catch (const std::exception& e) {
            throw ExportError(namedCause(e, entry, files.path()));
        }
    }

    // The rows in the order delivered, never moving back: a forward-only result set would run its
    // command again.
    void writeRows(datasources::ResultSet& rows, EntryFiles& files) {
        ZoneClock clock(request.window.zone());
        WindowShare share(request.window);
        std::int64_t inFile = 0; // value lines in the file being written
        // The wide file is one file, however many values it holds.
        const bool split = request.splitFiles && request.format != FileFormat::WideCsv;
        files.openFirst();
        std::int64_t nextRefresh = nowMs() + options.refreshMs;
        do {
            const auto universal =
                platform::fromDayCount<platform::SysTime>(datasources::toDateTime(rows.field(1)));
            const datasources::Variant value = rows.field(2);
            const datasources::Variant quality = request.quality ? rows.field(3) : datasources::Variant();
            if (split && inFile >= kValuesPerFile) {
                inFile = 0;
                files.openNext();
            }
            files.writer().writeValueLine(static_cast<std::uint64_t>(++written), universal,
                                          clock.toLocal(universal), value, quality);
            ++inFile;
            rows.moveNext();
            // The clock, not the row count, decides when the window catches up: a pass of the message
            // loop costs far more than a row.
            if ((written & 255) == 0 && nowMs() >= nextRefresh) {
                progress.rowsWritten(written, share.step(universal));
                progress.processMessages();
                if (progress.stopRequested()) throw Stopped{};
                nextRefresh = nowMs() + options.refreshMs;
            }
        } while (!rows.atEnd());
        files.close();
    }

    // Merges the entries' spools into the wide file; false when the user stopped it.
    bool mergeColumns() {
        try {
            return mergeWide(request.widePath, columns, platform::separators(), request.quality, [this] {
                progress.processMessages();
                return !progress.stopRequested();
            });
        } catch (const std::exception& e) {
            throw ExportError(std::string(e.what()) + ". File: " + request.widePath);
        }
    }

    std::int64_t written = 0;             // value lines of the entry
    std::vector<WideColumn> columns = {}; // the wide file's, one per entry begun
};

// The spools go when the run ends, however it ends.
struct SpoolsRemovedAtEnd {
    const std::vector<WideColumn>& columns;
    ~SpoolsRemovedAtEnd() {
        for (const WideColumn& c : columns)
            if (c.spool) platform::removeFile(*c.spool);
    }
};

// The archive connection is closed when the run ends, however it ends.
struct ClosedAtEnd {
    datasources::Connection& connection;
    ~ClosedAtEnd() { connection.close(); }
};

} // namespace

RunEnd runExport(const ExportRequest& request, datasources::Connection& archive, ExportProgress& progress,
                 const ExportOptions& options) {
    archive.close();
    archive.setConnectionString(platform::fromAnsi(archiveConnectionString(request.project, request.server)));
    ClosedAtEnd closed{archive};
    const auto now = std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    Run run{request, archive, progress, options, timeZoneCaption(request.window.zone(), now)};
    SpoolsRemovedAtEnd spools{run.columns};
    const int count = static_cast<int>(request.entries.size());
    try {
        for (int number = 1; number <= count; ++number) {
            run.exportEntry(number);
            progress.processMessages();
            // After the last entry every file is whole: the run has completed all the same.
            if (number < count && progress.stopRequested()) return RunEnd::Stopped;
        }
    } catch (const Stopped&) {
        return RunEnd::Stopped;
    }
    if (request.format == FileFormat::WideCsv && !run.mergeColumns()) return RunEnd::Stopped;
    return RunEnd::Completed;
}

} // namespace exporting
