#include "console/ConsoleRun.h"

#include "catalogue/DataModule.h"
#include "catalogue/ProjectDiscovery.h"
#include "catalogue/Selection.h"
#include "console/CommandLine.h"
#include "console/DatabaseRun.h"
#include "console/ErrorHint.h"
#include "console/Incremental.h"
#include "datasources/Connection.h"
#include "export/ExportFormat.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Staging.h"
#include "platform/Text.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace console {

namespace {

using platform::fromAnsi;

// What a run did, for its line in the log.
struct RunReport {
    std::optional<exporting::HalfOpenWindow> window; // from the earliest start to the latest end
    int entries = 0;
    std::int64_t values = 0;
    int files = 0;
    bool intoDatabase = false;
    std::wstring error;

    void cover(const exporting::HalfOpenWindow& w) {
        window =
            window ? exporting::HalfOpenWindow{std::min(window->start, w.start), std::max(window->end, w.end)}
                   : w;
    }
};

// The export run's progress on standard error.
class ConsoleProgress : public exporting::ExportProgress {
  public:
    ConsoleProgress(Console& console, const std::vector<exporting::EntryPlan>& plans, RunReport& report,
                    std::function<void(int, std::int64_t)> onFinished)
        : console_(console), plans_(plans), shown_(console.showsProgress()), report_(report),
          onFinished_(std::move(onFinished)) {}

    void entryStarted(int number, int count) override {
        endLine();
        number_ = number;
        count_ = count;
    }
    void rowsStarted() override { show(0); }
    void rowsWritten(std::int64_t, int step) override { show(step * 100 / exporting::kEntrySteps); }
    void processMessages() override {}
    // Ctrl+C takes the run's own way to stop: after the row being written, its file deleted.
    bool stopRequested() override { return console_.stopRequested(); }
    void entryFinished(int number, std::int64_t values, int files) override {
        report_.values += values;
        report_.files += files;
        if (onFinished_) onFinished_(number, values);
    }
    // Ends the progress line, if one is shown.
    void endLine() {
        if (percent_ >= 0) console_.err(L"\n");
        percent_ = -1;
    }

  private:
    // Entry i / n, the entry and its percentage, over the line before.
    void show(int percent) {
        if (!shown_ || percent == percent_) return;
        percent_ = percent;
        console_.err(L"\r" + std::to_wstring(number_) + L" / " + std::to_wstring(count_) + L" " +
                     fromAnsi(plans_[static_cast<size_t>(number_ - 1)].label) + L" " +
                     std::to_wstring(percent) + L"%");
    }

    Console& console_;
    const std::vector<exporting::EntryPlan>& plans_;
    bool shown_;
    RunReport& report_;
    std::function<void(int, std::int64_t)> onFinished_; // the entry's files have their final names
    int number_ = 0;
    int count_ = 0;
    int percent_ = -1;
};

// An error on standard error, every line headed by the program's name, as scheduled tasks log it.
void error(Console& console, std::wstring_view text, RunReport& report) {
    report.error = text;
    std::wstring lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(L'\n', at), text.size());
        lines += L"TarvelloExport: ";
        lines += text.substr(at, end - at);
        lines += L"\n";
        at = end + 1;
    }
    console.err(withHint(lines));
}

int noProject(Console& console, RunReport& report) {
    error(console, catalogue::kNoProjectMessage, report);
    return kFailed;
}

int list(const Arguments& args, Console& console, RunReport& report) {
    catalogue::DataModule data(args.server.value_or(datasources::Server()));
    if (!args.project) {
        const std::vector<std::string> projects = data.projects();
        if (projects.empty()) return noProject(console, report);
        for (const std::string& p : projects)
            console.out(fromAnsi(p) + L"\n");
        return kDone;
    }
    const std::optional<std::string> project = data.chooseProject(args.project);
    if (!project) return noProject(console, report);
    // The names as the station holds them: a console shows them whatever its code page.
    std::wstring text;
    for (const auto& [name, labels] : data.readHeldTexts(*project)) {
        text += name + L"\n";
        for (const std::wstring& label : labels)
            text += L"  " + label + L"\n";
    }
    console.out(text);
    return kDone;
}

// Each chosen entry's plan over a window of its own, from its tag's end in the folder's state or from
// `from`; the entries with nothing new are left out. Throws UsageError for a tag that the state does not
// know without from.
std::vector<exporting::EntryPlan> incrementalPlans(const exporting::ExportRequest& request,
                                                   const IncrementalFolder& folder,
                                                   std::optional<platform::SysTime> from,
                                                   platform::SysTime runStart, std::chrono::seconds lag,
                                                   RunReport& report) {
    std::vector<exporting::EntryPlan> plans;
    for (const std::string& entry : request.entries) {
        const TagReference tag = exporting::tagOf(request.server.name(), request.project, entry);
        const std::optional<platform::SysTime> start = folder.end(tag) ? folder.end(tag) : from;
        if (!start)
            throw UsageError("--from is needed for a tag that " + folder.statePath() +
                             " does not know: " + entry);
        const auto window = nextWindow(*start, runStart, lag, request.aggregation, request.window.zone());
        if (!window) continue;
        report.cover(*window);
        plans.push_back(exporting::planOwnWindow(request, entry, *window));
    }
    return plans;
}

int exportTags(const Arguments& args, Console& console, const exporting::TimeWindow& window,
               platform::SysTime runStart, IncrementalFolder* incremental, RunReport& report,
               const exporting::ExportOptions& options) {
    exporting::ExportRequest request{.window = window, .server = args.server.value_or(datasources::Server())};
    catalogue::DataModule data(request.server);
    const std::optional<std::string> project = data.chooseProject(args.project);
    if (!project) return noProject(console, report);
    request.project = *project;
    request.entries = catalogue::entriesForNames(data.readTree(*project), args.tags);
    request.exportPath = args.out.value_or(std::string());
    request.widePath = args.wide.value_or(std::string());
    request.splitFiles = args.split;
    request.format = args.format;
    request.aggregation = args.aggregation;
    request.quality = args.quality;
    std::vector<exporting::EntryPlan> plans;
    if (incremental) {
        // --from as given, to the whole second: periods of aggregates count from there.
        const std::optional<platform::SysTime> from =
            args.from ? std::optional(std::chrono::floor<std::chrono::seconds>(window.universalStart()))
                      : std::nullopt;
        plans = incrementalPlans(request, *incremental, from, runStart, args.lag, report);
    } else {
        plans = exporting::planEntries(request);
        report.cover({window.universalStart(), window.universalEnd()});
    }
    report.entries = static_cast<int>(plans.size());
    if (console.stopRequested()) return kStopped;

    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    std::function<void(int, std::int64_t)> finished;
    // An entry that exported no value leaves its tag's end where it was: the state is not written.
    if (incremental)
        finished = [&](int number, std::int64_t values) {
            const exporting::EntryPlan& plan = plans[static_cast<std::size_t>(number - 1)];
            if (values > 0) incremental->exported(plan.tag, plan.window.end);
        };
    ConsoleProgress view(console, plans, report, finished);
    exporting::RunEnd end = exporting::RunEnd::Completed;
    try {
        end = exporting::runExport(request, plans, archive, view, options);
    } catch (...) {
        view.endLine();
        throw;
    }
    view.endLine();
    if (incremental) incremental->fold();
    // A Ctrl+C after the last file has closed finds every file whole: the run has completed.
    return end == exporting::RunEnd::Stopped ? kStopped : kDone;
}

// The folder that the files go to: --out, or the one that holds the --wide file, as its staging finds it,
// without a separator at its end but for a drive's or the root's.
std::string exportFolder(const Arguments& args) {
    if (!args.wide) return *args.out;
    std::string folder = platform::folderOf(*args.wide);
    if (folder.empty()) return ".";
    const char last = folder.back();
    if (folder.size() > 1 && (last == '\\' || last == '/') && folder[folder.size() - 2] != ':')
        folder.pop_back();
    return folder;
}

// The time window of an export, as the window starts with it: before the station is read.
exporting::TimeWindow checkedTimeWindow(const Arguments& args, platform::LocalTime now,
                                        const platform::Zone& zone) {
    exporting::TimeWindow window = timeWindow(args, now, zone);
    const auto* end = std::get_if<platform::LocalTime>(&window.end());
    if (end && *end < window.start()) throw UsageError("--to is before --from");
    return window;
}

} // namespace

namespace {

// Where a run's values went.
std::string destination(const RunReport& report) {
    return report.intoDatabase ? "into the database" : "in " + std::to_string(report.files) + " files";
}

// What a run exported, in the log and on standard output: "12 tags, 43200 values in 12 files, window
// 2026-12-13 12:50:00 to 2026-12-13 13:50:00 UTC".
std::string exported(const RunReport& report) {
    std::string text = std::to_string(report.entries) + " tags, " + std::to_string(report.values) +
                       " values " + destination(report);
    if (report.window)
        text += ", window " + platform::isoText(report.window->start).substr(0, 19) + " to " +
                platform::isoText(report.window->end).substr(0, 19) + " UTC";
    return text;
}

// The run's line in the log: its start (local time), its status, and what it exported.
std::string logLine(platform::LocalTime start, int status, const RunReport& report) {
    std::string line =
        platform::isoText(start).substr(0, 19) + " exit " + std::to_string(status) + ": " + exported(report);
    if (!report.error.empty()) {
        std::string error = platform::toAnsi(report.error);
        for (char& c : error)
            if (c == '\r' || c == '\n') c = ' ';
        line += "; " + error;
    }
    return line + "\r\n";
}

int runParsed(const Arguments& parsed, const std::optional<exporting::TimeWindow>& window, Console& console,
              platform::SysTime runStart, RunReport& report, const exporting::ExportOptions& options) {
    if (parsed.help) {
        console.out(fromAnsi(kUsage));
        return kDone;
    }
    if (parsed.version) {
        console.out(fromAnsi(kVersionText) + L"\n");
        return kDone;
    }
    if (window && !parsed.db) {
        const std::string folder = exportFolder(parsed);
        if (!platform::isFolder(folder)) {
            error(console, L"The export folder does not exist: " + fromAnsi(folder), report);
            return kFailed;
        }
    }
    try {
        if (parsed.list) return list(parsed, console, report);
        if (parsed.db) {
            // The log counts what the committed pieces hold, whatever ends the run.
            DatabaseReport db;
            struct Told {
                DatabaseReport& db;
                RunReport& report;
                ~Told() {
                    report.entries = db.entries;
                    report.values = db.values;
                    report.intoDatabase = true;
                    if (db.window) report.cover(*db.window);
                }
            } told{db, report};
            return exportIntoDatabase(parsed, *window, console, runStart, db);
        }
        std::optional<IncrementalFolder> incremental;
        if (parsed.incremental) {
            incremental.emplace(*parsed.out);
            if (incremental->knowsNothing() && !parsed.from)
                throw UsageError("--from is needed for the first incremental run into a folder");
        }
        return exportTags(parsed, console, *window, runStart, incremental ? &*incremental : nullptr, report,
                          options);
    } catch (const UsageError& e) {
        error(console, fromAnsi(e.what()) + L"\n--help shows the options.", report);
        return kUsageError;
    } catch (const std::exception& e) {
        error(console, fromAnsi(platform::errorDisplayText(e.what())), report);
        return kFailed;
    }
}

} // namespace

int run(const std::vector<std::string>& args, Console& console, platform::LocalTime now,
        platform::SysTime universalNow, const platform::Zone& zone, const exporting::ExportOptions& options) {
    RunReport report;
    Arguments parsed;
    std::optional<exporting::TimeWindow> window;
    try {
        parsed = parseArguments(args);
        if (!parsed.help && !parsed.version && !parsed.list) window = checkedTimeWindow(parsed, now, zone);
    } catch (const UsageError& e) {
        error(console, fromAnsi(e.what()) + L"\n--help shows the options.", report);
        return kUsageError;
    }
    const int status = runParsed(parsed, window, console, universalNow, report, options);
    // An export that is done says what it wrote, as its line in the log does.
    if (status == kDone && window && !parsed.quiet) console.out(fromAnsi(exported(report)) + L"\n");
    if (parsed.log) {
        try {
            platform::appendToFile(*parsed.log, logLine(now, status, report));
        } catch (const platform::FileError& e) {
            console.err(L"TarvelloExport: the log " + fromAnsi(*parsed.log) + L" cannot be written: " +
                        fromAnsi(e.what()) + L"\n");
        }
    }
    return status;
}

int run(const std::vector<std::string>& args, Console& console, platform::LocalTime now,
        const platform::Zone& zone, const exporting::ExportOptions& options) {
    return run(args, console, now, exporting::ZoneClock(zone).toUniversal(now), zone, options);
}

} // namespace console
