#pragma once
// What TarvelloExport.exe does with its command line: list the projects or a project's archives and
// tags, or export the chosen tags as the window's EXPORT >> does, through the same data components.
#include "export/ExportRun.h"
#include "platform/DateTime.h"
#include "platform/TimeZone.h"

#include <string>
#include <string_view>
#include <vector>

namespace console {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kStopped = 130; // Ctrl+C: the file being written is deleted, nothing is printed

// The console as the run sees it.
class Console {
  public:
    virtual ~Console() = default;
    virtual void out(const std::wstring& text) = 0; // standard output
    virtual void err(const std::wstring& text) = 0; // standard error
    // Progress is shown only when standard error is a console.
    virtual bool showsProgress() = 0;
    // True once Ctrl+C (or Ctrl+Break, or closing the console) asked the run to stop.
    virtual bool stopRequested() = 0;
};

// Runs the command line (the arguments after the program's name, in the ANSI code page) and returns
// the exit status. now is the local time at the program's start in zone, the zone whose local times
// the command line names and the files write.
int run(const std::vector<std::string>& args, Console& console, platform::LocalTime now,
        const platform::Zone& zone, const exporting::ExportOptions& options = {});
// As above, with the universal time of the program's start, from which incremental windows end.
int run(const std::vector<std::string>& args, Console& console, platform::LocalTime now,
        platform::SysTime universalNow, const platform::Zone& zone,
        const exporting::ExportOptions& options = {});

} // namespace console
