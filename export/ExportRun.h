#pragma once
// The export run: for every selection entry, in list order, ask the archive provider for the tag's
// values in the time window and write them into the entry's export file, split into files of at
// most 65000 value lines when asked.
#include "datasources/Server.h"
#include "export/ArchiveCommand.h"
#include "export/Output.h"
#include "export/TimeWindow.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace datasources {
class Connection;
} // namespace datasources

namespace exporting {

// What one run exports, read once when it starts: from the window, which keeps every control that
// sets these out of reach until the run ends, or from the command line.
struct ExportRequest {
    std::string project = {};              // the runtime database, as the project list names it
    std::vector<std::string> entries = {}; // selection entries, in list order
    std::string exportPath = {};           // the export path's text
    // With the zone whose local times the files write, and whose caption their headers carry.
    TimeWindow window;
    bool splitFiles = false;         // files of at most kValuesPerFile value lines
    datasources::Server server = {}; // whose archive provider is read
    FileFormat format = FileFormat::Text;
    std::optional<Aggregation> aggregation = {}; // none: every archived value
    bool quality = false;                        // each value's quality code after it
    std::string widePath = {};                   // FileFormat::WideCsv: the one file's full path
    // An incremental export: a window of its own for each entry, in list order, in place of the times
    // of `window` (whose zone the files still write). Its start goes into the entry's file names.
    std::vector<HalfOpenWindow> entryWindows = {};
};

// How far an entry has come: the share of its time window that its rows have passed, in steps.
constexpr int kEntrySteps = 1000;

// What the run shows while it goes on, and the window's chance to take messages.
class ExportProgress {
  public:
    virtual ~ExportProgress() = default;
    virtual void entryStarted(int number, int count) = 0; // number counts from 1
    // The entry's rows begin: its progress is at step 0.
    virtual void rowsStarted() = 0;
    // rows written so far; step: 0 to kEntrySteps, never back, kEntrySteps once the entry has ended.
    virtual void rowsWritten(std::int64_t rows, int step) = 0;
    // Lets the window repaint and take pending messages.
    virtual void processMessages() = 0;
    // Whether the user asked, while messages were processed, to stop the run.
    virtual bool stopRequested() { return false; }
    // The entry's files have their final names: values lines in files (none for an entry without
    // values).
    virtual void entryFinished(int /*number*/, std::int64_t /*values*/, int /*files*/) {}
};

// An error that ended a run, naming the entry and the file it was writing.
class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ExportOptions {
    // How often the window repaints and the progress moves; measured on the clock, not in rows.
    std::int64_t refreshMs = 25;
};

// How a run ended when no error ended it.
enum class RunEnd { Completed, Stopped };

// Runs the export over the archive connection, which it sets to the request's project, opens once for
// the first entry, reads every entry's rows through forward-only, and closes at the end whatever the
// end. Every file is written under a temporary name and takes its final name when it is whole, an
// entry's files together once its last row is written. On an error the entry's files are deleted, an
// earlier file of their names stays as it was, the entries finished before stay, and an ExportError
// names the cause, the file (being written, or due when the entry's query failed) and the entry. A stop
// that the progress asks for after a pass of the message loop ends the run the same way, after the row
// just written, but quietly: the run returns Stopped.
RunEnd runExport(const ExportRequest& request, datasources::Connection& archive, ExportProgress& progress,
                 const ExportOptions& options = {});

} // namespace exporting
