#pragma once
// The export run: for every selection entry, in list order, ask the archive provider for the tag's
// values in the time window and write them into the entry's export file, split into files of at
// most 65000 value lines when asked.
#include "export/EntryPlan.h"
#include "export/ExportRequest.h"
#include "export/Output.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace datasources {
class Connection;
} // namespace datasources

namespace exporting {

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
    // values). Entries that share one file, as the wide file, learn it once that file is named: the
    // file counts with the first of them.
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

// Carries out the plans, in order, over the archive connection, which it sets to the request's project,
// opens once for the first entry, reads every entry's rows through forward-only, and closes at the end
// whatever the end. Every file is written under a temporary name and takes its final name when it is whole,
// an entry's files together once its last row is written. On an error the entry's files are deleted, an
// earlier file of their names stays as it was, the entries finished before stay, and an ExportError
// names the cause, the file (being written, or due when the entry's query failed) and the entry. A stop
// that the progress asks for after a pass of the message loop ends the run the same way, after the row
// just written, but quietly: the run returns Stopped.
RunEnd runExport(const ExportRequest& request, const std::vector<EntryPlan>& plans,
                 datasources::Connection& archive, ExportProgress& progress,
                 const ExportOptions& options = {});
// The run of every entry of the request over its time window (planEntries).
RunEnd runExport(const ExportRequest& request, datasources::Connection& archive, ExportProgress& progress,
                 const ExportOptions& options = {});

} // namespace exporting
