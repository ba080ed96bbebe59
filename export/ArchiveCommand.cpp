/*
 * Builds the strings passed to the archive provider: the connection string, the TAG:R command for
 * one tag between a start and an end, and the TIMESTEP argument for aggregates. Absolute times go
 * through a fixed-pattern formatter. A relative end is written as a zero date with the span count
 * in its unit's field. The TimeWindow overload picks the span or the absolute universal end.
 */
#include "export/ArchiveCommand.h"

#include "datasources/SelectionEntry.h"
#include "platform/TimeFormat.h"

#include <cstdio>
#include <cstdlib>

namespace exporting {
namespace {

// "yyyy-MM-dd HH:mm:ss" followed by ".000": the milliseconds are dropped.
std::string providerTime(platform::SysTime t) {
    return platform::TimeFormatter<"yyyy-MM-dd HH':'mm':'ss'.000'">().text(t);
}

// The span count with at least two digits, as the pattern "00" prints it.
std::string twoDigits(int n) {
    char text[16];
    // 5 gives "05", -3 gives "-03", and 123 keeps its three digits.
    std::snprintf(text, sizeof text, n < 0 ? "-%02d" : "%02d", std::abs(n));
    return text;
}

// An hour span of 5 gives "0000-00-00 05:00:00.000". SpanUnit::None gives an empty end.
std::string relativeEnd(const RelativeSpan& span) {
    const std::string nn = twoDigits(span.count);
    switch (span.unit) {
    case SpanUnit::Minute:
        return "0000-00-00 00:" + nn + ":00.000";
    case SpanUnit::Hour:
        return "0000-00-00 " + nn + ":00:00.000";
    case SpanUnit::Day:
        return "0000-00-" + nn + " 00:00:00.000";
    case SpanUnit::None:
        break;
    }
    return {};
}

} // namespace

std::string archiveConnectionString(std::string_view projectName, const datasources::Server& server) {
    return "Provider=WinCCOLEDBProvider.1;Data Source=" + server.archiveDataSource() +
           ";Catalog=" + std::string(projectName) + ";";
}

std::string archiveCommand(std::string_view entry, platform::SysTime start, const WindowEnd& end) {
    // The tag reference goes in single quotes, and the start is followed by the comma before the
    // end.
    std::string command = "TAG:R,'" + datasources::tagReference(entry) + "'," + providerTime(start) + ",";
    if (const auto* absolute = std::get_if<platform::SysTime>(&end))
        command += providerTime(*absolute);
    else
        command += relativeEnd(std::get<RelativeSpan>(end));
    return command;
}

std::string archiveCommand(std::string_view entry, const TimeWindow& window) {
    // A span end is forwarded as the span itself; otherwise the window's universal end is used.
    const auto* span = std::get_if<RelativeSpan>(&window.end());
    return span ? archiveCommand(entry, window.universalStart(), *span)
                : archiveCommand(entry, window.universalStart(), window.universalEnd());
}

std::string timeStepArgument(const Aggregation& aggregation) {
    // seconds 3600 with an interpolated Avg gives code 5 + 256 = 261, producing
    // ",'TIMESTEP=3600,261'".
    return ",'TIMESTEP=" + std::to_string(aggregation.seconds) + "," + std::to_string(aggregation.code()) +
           "'";
}

} // namespace exporting
