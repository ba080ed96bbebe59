#pragma once
// What one export run is asked for, by the window or by the command line.
#include "datasources/Server.h"
#include "export/ArchiveCommand.h"
#include "export/Output.h"
#include "export/TimeWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace exporting {

// What one run exports, read once when it starts: from the window, which keeps every control that
// sets these out of reach until the run ends, or from the command line.
struct ExportRequest {
    std::string project = {};              // the runtime database, as the project list names it
    std::vector<std::string> entries = {}; // selection entries, in list order
    std::string exportPath = {};           // the export path's text
    // With the zone whose local times the files write, and whose caption their headers carry.
    TimeWindow window;
    bool splitFiles = false;         // files of at most kValuesPerFile value lines
    datasources::Server server = {}; // whose archive provider is read
    FileFormat format = FileFormat::Text;
    std::optional<Aggregation> aggregation = {}; // none: every archived value
    bool quality = false;                        // each value's quality code after it
    std::string widePath = {};                   // FileFormat::WideCsv: the one file's full path
};

} // namespace exporting
