#pragma once
// The export run: for every selection entry, in list order, ask the archive provider for the tag's
// values in the time window and write them into the entry's export file, split into files of at
// most 65000 value lines when asked.
#include "export/TimeWindow.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace datasources {
class Connection;
class DataSet;
} // namespace datasources

namespace exporting {

constexpr std::int64_t kValuesPerFile = 65000;

// What one run exports, read once when it starts: from the window, which keeps every control that
// sets these out of reach until the run ends, or from the command line.
struct ExportRequest {
    std::string project;              // the runtime database, as the project list names it
    std::vector<std::string> entries; // selection entries, in list order
    std::string exportPath;           // the export path's text
    TimeWindow window;                // with the zone whose local times the files write
    std::string zoneCaption;          // in every file's header
    bool splitFiles = false;          // files of at most kValuesPerFile value lines
};

// What the run shows while it goes on, and the window's chance to take messages.
class ExportProgress {
  public:
    virtual ~ExportProgress() = default;
    virtual void entryStarted(int number, int count) = 0; // number counts from 1
    virtual void rowsStarted(std::int64_t rowCount) = 0;
    virtual void rowsWritten(std::int64_t rows) = 0;
    // Lets the window repaint and take pending messages.
    virtual void processMessages() = 0;
    // Whether the user asked, while messages were processed, to stop the run.
    virtual bool stopRequested() { return false; }
};

// The archive connection and the data set that reads its command's rows.
struct ArchiveSource {
    datasources::Connection& connection;
    datasources::DataSet& dataSet;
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

// Runs the export. On an error the file being written is closed and deleted, files closed before
// it stay, and an ExportError names the cause, the file and the entry. A stop that the progress asks
// for after a pass of the message loop ends the run the same way, after the row just written, but
// quietly: the run returns Stopped.
RunEnd runExport(const ExportRequest& request, ArchiveSource source, ExportProgress& progress,
                 const ExportOptions& options = {});

} // namespace exporting
