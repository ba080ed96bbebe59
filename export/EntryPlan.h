#pragma once
// What a run does for each entry, decided before it starts and in one place for the window and the
// command line: the tag it reads, the label its files are named after, its half-open window and the
// commands that read it, and its files' base name. The run then only carries the plans out.
#include "export/EntryReads.h"
#include "export/ExportRequest.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace exporting {

// What identifies a tag, whatever its comment says: the server (empty for this machine's), the
// project's runtime database, the archive and the tag's name. 8-bit text in the ANSI code page.
struct TagReference {
    std::string server;
    std::string project;
    std::string archive;
    std::string tag;
    friend auto operator<=>(const TagReference&, const TagReference&) = default;
};

// The tag that a selection entry ("ARCHIVE\TAG - comment") names in a project of a server (its name,
// empty for this machine's).
TagReference tagOf(const std::string& server, const std::string& project, std::string_view entry);

struct EntryPlan {
    TagReference tag;
    std::string label;            // the selection entry, as the list shows it
    HalfOpenWindow window;        // the instants whose values it exports; its progress runs over them
    std::vector<EntryRead> reads; // the archive commands, in order, and the rows each keeps
    std::string baseName;         // its files' name, before a part's number and the extension
    // A window of its own (an incremental run): its start is in the files' names, and a run that repeats
    // the window replaces every part that an earlier try of it wrote.
    bool ownWindow = false;
};

// The plans of a run over the request's time window: each entry in list order.
std::vector<EntryPlan> planEntries(const ExportRequest& request);

// The plan of one entry of the request over a window of its own, whose start and end are whole
// seconds; with an aggregation, whole periods from its start.
EntryPlan planOwnWindow(const ExportRequest& request, const std::string& entry, const HalfOpenWindow& window);

// A universal time as file names carry it: yyyyMMddTHHmmssZ.
std::string fileNameTime(platform::SysTime at);
// A local time as file names carry it: yyyy-MM-dd HH-mm.
std::string fileNameTime(platform::LocalTime at);

} // namespace exporting
