#include "export/ExportRun.h"

#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/EntryReads.h"
#include "export/Outputs.h"
#include "export/RowQueue.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/Staging.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace exporting {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A forward-only read has no row count: an entry's progress is how far its rows' time stamps have
// come through its time window. It never goes back, even where the provider's order does.
class WindowShare {
  public:
    explicit WindowShare(const HalfOpenWindow& window) : start_(window.start), length_(window.end - start_) {}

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

// Unwinds a run that the user stopped: the entry's unfinished files go as on an error.
struct Stopped {};

// Names what failed: the cause, then the file (the one being written, or the one the entry's rows were
// to go to) and the entry.
std::string namedCause(const std::string& cause, const std::string& entry, const std::string& file) {
    return cause + ". File: " + file + ". Entry: " + entry;
}

// An entry whose files take their names only as the output finishes.
struct Unnamed {
    int number;
    std::int64_t values;
};

struct Run {
    const ExportRequest& request;
    const std::vector<EntryPlan>& plans;
    datasources::Connection& archive;
    ExportProgress& progress;
    const ExportOptions& options;
    Output& output;
    RowQueue& queue;
    std::vector<Unnamed> unnamed = {};

    void exportEntry(int number) {
        const EntryPlan& plan = plans[static_cast<size_t>(number - 1)];
        const std::unique_ptr<EntrySink> sink =
            output.entry({plan.label, number, plan.baseName, plan.ownWindow});
        // The writing thread lets go of the sink before it goes, however the entry ends.
        const struct Idle {
            RowQueue& queue;
            ~Idle() { queue.discard(); }
        } idle{queue};
        std::int64_t written = 0;
        // The entry shows as started once the provider has answered its first command.
        const auto started = [&] {
            progress.entryStarted(number, static_cast<int>(plans.size()));
            progress.rowsStarted();
        };
        EntryFinish finished;
        try {
            sink->checkReplaceable();
            WindowShare share(plan.window);
            for (std::size_t i = 0; i < plan.reads.size(); ++i) {
                // As the window's data set takes them: a command without rows fails here, in its name.
                datasources::DataSet rows("ADODataSet_ArchiveData");
                rows.attach(archive.execute(platform::fromAnsi(plan.reads[i].command),
                                            datasources::CommandType::Unknown));
                if (i == 0) started();
                if (!rows.atEnd()) readRows(rows, plan.reads[i].keep, *sink, share, written);
            }
            if (plan.reads.empty()) started();
            queue.drain(waiting());
            finished = sink->finish([this] { progress.processMessages(); });
            progress.rowsWritten(written, kEntrySteps);
        } catch (const std::exception& e) {
            // The writer has let go of the sink: path() is this thread's to read.
            const std::string cause = writtenBefore(e);
            throw ExportError(namedCause(cause, plan.label, sink->path()));
        }
        // Its files are whole and named: what the progress makes of that is no error of theirs.
        if (finished.named)
            progress.entryFinished(number, written, finished.files);
        else
            unnamed.push_back({number, written});
    }

    // While the reader waits for the writer the window keeps taking messages. A stop is asked for where
    // it always was, after rows were shown and between entries: the writer's wait ends on its own.
    RowQueue::Meanwhile waiting() {
        return [this] { progress.processMessages(); };
    }

    // The cause that ends an entry, once every row read before it is written: the file it names is then
    // the one those rows reached. An error of the writer's came from an earlier row and goes first.
    std::string writtenBefore(const std::exception& read) {
        try {
            queue.drain(waiting());
        } catch (const std::exception& write) {
            return write.what();
        } catch (...) {
        }
        return read.what();
    }

    // The rows in the order delivered, never moving back: a forward-only result set would run its
    // command again. This thread only reads them and passes them on; the queue's thread writes them.
    // written counts the entry's rows on.
    void readRows(datasources::DataSet& rows, const std::optional<HalfOpenWindow>& keep, EntrySink& sink,
                  WindowShare& share, std::int64_t& written) {
        const RowQueue::Meanwhile wait = waiting();
        std::int64_t nextRefresh = nowMs() + options.refreshMs;
        for (std::int64_t read = 1;; ++read) {
            // The time stamp is checked here and made a time by the writer, so that this thread only
            // reads; a read that keeps only the rows of a window needs the time here as well.
            const double dayCount = datasources::toDateTime(rows.field(1));
            if (!keep || keep->holds(platform::fromDayCount<platform::SysTime>(dayCount))) {
                QueuedRow& row = queue.slot(sink, static_cast<std::uint64_t>(written + 1), wait);
                row.dayCount = dayCount;
                queue.keep(row.value, rows.field(2));
                // Without quality the slots keep the Empty they were made with.
                if (request.quality) queue.keep(row.quality, rows.field(3));
                queue.commit();
                ++written;
            }
            rows.moveNext();
            if (rows.atEnd()) return;
            // The clock, not the row count, decides when the window catches up: a pass of the message
            // loop costs far more than a row.
            if ((read & 255) == 0 && nowMs() >= nextRefresh) {
                queue.check();
                progress.rowsWritten(written,
                                     share.step(platform::fromDayCount<platform::SysTime>(dayCount)));
                progress.processMessages();
                if (progress.stopRequested()) throw Stopped{};
                nextRefresh = nowMs() + options.refreshMs;
            }
        }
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
    return runExport(request, planEntries(request), archive, progress, options);
}

RunEnd runExport(const ExportRequest& request, const std::vector<EntryPlan>& plans,
                 datasources::Connection& archive, ExportProgress& progress, const ExportOptions& options) {
    archive.close();
    archive.setConnectionString(platform::fromAnsi(archiveConnectionString(request.project, request.server)));
    ClosedAtEnd closed{archive};
    const auto now = std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    platform::Staging staging;
    std::unique_ptr<Output> output;
    try {
        output = outputFor(request, plans.size(), timeZoneCaption(request.window.zone(), now), staging);
    } catch (const std::exception& e) {
        throw ExportError(e.what());
    }
    // The writing thread's own clock: a zone clock remembers the span of its last answer.
    ZoneClock clock(request.window.zone());
    RowQueue queue(
        [&clock](const RowBlock& block) {
            datasources::Variant value, quality;
            for (std::size_t i = 0; i < block.count; ++i) {
                const QueuedRow& row = block.rows[i];
                const auto universal = platform::fromDayCount<platform::SysTime>(row.dayCount);
                block.sink->write(block.firstRow + i, universal, clock.toLocal(universal),
                                  block.valueOf(row.value, value), block.valueOf(row.quality, quality));
            }
        },
        16, 2048, std::chrono::milliseconds{options.refreshMs});
    Run run{request, plans, archive, progress, options, *output, queue};
    const int count = static_cast<int>(plans.size());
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
    try {
        const std::optional<int> named = output->finish([&progress] {
            progress.processMessages();
            return !progress.stopRequested();
        });
        if (!named) return RunEnd::Stopped;
        // A file that several entries share counts with the first of them.
        int files = *named;
        for (const Unnamed& entry : run.unnamed)
            progress.entryFinished(entry.number, entry.values, std::exchange(files, 0));
        return RunEnd::Completed;
    } catch (const std::exception& e) {
        throw ExportError(e.what());
    }
}

} // namespace exporting
