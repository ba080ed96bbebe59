#include "console/ConsoleRun.h"

#include "catalogue/DataModule.h"
#include "catalogue/ProjectDiscovery.h"
#include "catalogue/Selection.h"
#include "console/CommandLine.h"
#include "datasources/Connection.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

namespace console {

namespace {

using platform::fromAnsi;

// The chosen project: --project when the catalogue lists it, else the first one listed. Nothing
// when the catalogue lists no project.
std::optional<std::string> chooseProject(const Arguments& args, catalogue::DataModule& data) {
    const std::vector<std::string> projects = data.projects();
    if (projects.empty()) return std::nullopt;
    if (!args.project) return projects.front();
    for (const std::string& p : projects)
        if (p == *args.project) return p;
    throw std::runtime_error("Project not found: " + *args.project);
}

// The export run's progress on standard error.
class ConsoleProgress : public exporting::ExportProgress {
  public:
    ConsoleProgress(Console& console, const std::vector<std::string>& entries)
        : console_(console), entries_(entries), shown_(console.showsProgress()) {}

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
                     fromAnsi(entries_[static_cast<size_t>(number_ - 1)]) + L" " + std::to_wstring(percent) +
                     L"%");
    }

    Console& console_;
    const std::vector<std::string>& entries_;
    bool shown_;
    int number_ = 0;
    int count_ = 0;
    int percent_ = -1;
};

// An error on standard error, every line headed by the program's name, as scheduled tasks log it.
void error(Console& console, std::wstring_view text) {
    std::wstring lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(L'\n', at), text.size());
        lines += L"TarvelloExport: ";
        lines += text.substr(at, end - at);
        lines += L"\n";
        at = end + 1;
    }
    console.err(lines);
}

int noProject(Console& console) {
    error(console, catalogue::kNoProjectMessage);
    return kFailed;
}

int list(const Arguments& args, Console& console) {
    catalogue::DataModule data(args.server.value_or(datasources::Server()));
    if (!args.project) {
        const std::vector<std::string> projects = data.projects();
        if (projects.empty()) return noProject(console);
        for (const std::string& p : projects)
            console.out(fromAnsi(p) + L"\n");
        return kDone;
    }
    const std::optional<std::string> project = chooseProject(args, data);
    if (!project) return noProject(console);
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

int exportTags(const Arguments& args, Console& console, const exporting::TimeWindow& window,
               const exporting::ExportOptions& options) {
    exporting::ExportRequest request{.window = window, .server = args.server.value_or(datasources::Server())};
    catalogue::DataModule data(request.server);
    const std::optional<std::string> project = chooseProject(args, data);
    if (!project) return noProject(console);
    request.project = *project;
    request.entries = catalogue::entriesForNames(data.readTree(*project), args.tags);
    request.exportPath = args.out.value_or(std::string());
    request.widePath = args.wide.value_or(std::string());
    request.splitFiles = args.split;
    request.format = args.format;
    request.aggregation = args.aggregation;
    request.quality = args.quality;
    if (console.stopRequested()) return kStopped;

    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    ConsoleProgress view(console, request.entries);
    exporting::RunEnd end = exporting::RunEnd::Completed;
    try {
        end = exporting::runExport(request, archive, view, options);
    } catch (...) {
        view.endLine();
        throw;
    }
    view.endLine();
    // A Ctrl+C after the last file has closed finds every file whole: the run has completed.
    return end == exporting::RunEnd::Stopped ? kStopped : kDone;
}

// The folder that the files go to: --out, or the one that holds the --wide file.
std::string exportFolder(const Arguments& args) {
    if (!args.wide) return *args.out;
    const std::size_t slash = args.wide->find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    std::string folder = args.wide->substr(0, slash == 0 ? 1 : slash);
    if (folder.size() == 2 && folder[1] == ':') folder += '\\'; // C:\x.csv is in C:\, not in C:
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

int run(const std::vector<std::string>& args, Console& console, platform::LocalTime now,
        const platform::Zone& zone, const exporting::ExportOptions& options) {
    Arguments parsed;
    std::optional<exporting::TimeWindow> window;
    try {
        parsed = parseArguments(args);
        if (!parsed.help && !parsed.version && !parsed.list) window = checkedTimeWindow(parsed, now, zone);
    } catch (const UsageError& e) {
        error(console, fromAnsi(e.what()) + L"\n--help shows the options.");
        return kUsageError;
    }
    if (parsed.help) {
        console.out(fromAnsi(kUsage));
        return kDone;
    }
    if (parsed.version) {
        console.out(fromAnsi(kVersionText) + L"\n");
        return kDone;
    }
    if (window) {
        const std::string folder = exportFolder(parsed);
        if (!platform::isFolder(folder)) {
            error(console, L"The export folder does not exist: " + fromAnsi(folder));
            return kFailed;
        }
    }
    try {
        return parsed.list ? list(parsed, console) : exportTags(parsed, console, *window, options);
    } catch (const std::exception& e) {
        error(console, fromAnsi(platform::errorDisplayText(e.what())));
        return kFailed;
    }
}

} // namespace console
