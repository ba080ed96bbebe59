#pragma once
// The command that asks the archive provider for one tag's values in a time window.
#include "datasources/Server.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"

#include <string>
#include <string_view>
#include <variant>

namespace exporting {

// The window's end: an absolute universal time, or a span after the start.
using WindowEnd = std::variant<platform::SysTime, RelativeSpan>;

std::string archiveConnectionString(std::string_view projectName, const datasources::Server& server = {});

// TAG:R,'<tag reference>',<start>.000,<end>. The provider reads times in one fixed format, so they
// are printed with ":" whatever the user's time separator is; milliseconds are dropped.
std::string archiveCommand(std::string_view entry, platform::SysTime start, const WindowEnd& end);

// The command for an entry over a time window: its universal start, and its universal end or its span.
std::string archiveCommand(std::string_view entry, const TimeWindow& window);

} // namespace exporting
