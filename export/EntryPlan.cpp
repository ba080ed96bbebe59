/*
 * Turns an export request into per-entry plans. tagOf splits an entry's tag reference into archive
 * and tag, and planEntries gives every entry the request's whole window. planOwnWindow gives one
 * entry a window of its own and puts that window's start into its base name, and fileNameTime
 * formats such instants.
 */
#include "export/EntryPlan.h"

#include "datasources/SelectionEntry.h"
#include "export/ExportFormat.h"
#include "platform/TimeFormat.h"

namespace exporting {

TagReference tagOf(const std::string& server, const std::string& project, std::string_view entry) {
    std::string reference = datasources::tagReference(entry);
    // An entry that yields no tag reference is taken as the reference itself.
    if (reference.empty()) reference = entry;
    const std::size_t slash = reference.find('\\');
    // Without a backslash the archive is empty; with several, the first one splits, so "A\B\C"
    // gives archive "A" and tag "B\C".
    if (slash == std::string::npos) return {server, project, {}, reference};
    return {server, project, reference.substr(0, slash), reference.substr(slash + 1)};
}

std::vector<EntryPlan> planEntries(const ExportRequest& request) {
    const HalfOpenWindow span{request.window.universalStart(), request.window.universalEnd()};
    std::vector<EntryPlan> plans;
    plans.reserve(request.entries.size());
    for (const std::string& entry : request.entries)
        plans.push_back({tagOf(request.server.name(), request.project, entry), entry, span,
                         entryReads(entry, request.window, request.aggregation), baseName(entry)});
    return plans;
}

EntryPlan planOwnWindow(const ExportRequest& request, const std::string& entry,
                        const HalfOpenWindow& window) {
    return {tagOf(request.server.name(), request.project, entry),
            entry,
            window,
            entryReads(entry, window, request.aggregation, request.window.zone()),
            baseName(entry) + " " + fileNameTime(window.start),
            true};
}

std::string fileNameTime(platform::SysTime at) {
    return platform::TimeFormatter<"yyyyMMdd'T'HHmmss'Z'">().text(at);
}

std::string fileNameTime(platform::LocalTime at) {
    return platform::TimeFormatter<"yyyy-MM-dd HH-mm">().text(at);
}

} // namespace exporting
