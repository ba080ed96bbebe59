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

// What the run reads from the window and shows in it. The window keeps everything the run reads
// from changing while it runs.
class ExportView {
  public:
    virtual ~ExportView() = default;
    virtual std::string exportPath() = 0;      // read once per entry
    virtual TimeWindow timeWindow() = 0;       // read once per entry
    virtual std::string timeZoneCaption() = 0; // read for every file's header
    virtual bool splitFiles() = 0;             // read at the start and after each pass of the message loop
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
// it stay, and an ExportError names the cause, the file and the entry. A stop that the view asks for
// after a pass of the message loop ends the run the same way, after the row just written, but quietly:
// the run returns Stopped.
RunEnd runExport(const std::string& projectName, const std::vector<std::string>& entries,
                 ArchiveSource source, ExportView& view, const ExportOptions& options = {});

} // namespace exporting
