#pragma once
// TarvelloExport --db: the chosen tags' values into the plant's database, each value once. Each tag's
// window is written in pieces, a transaction each: at most a day, and shorter where a day holds many
// values. Incremental, a piece moves the tag's exported_to on in the same transaction, from where the
// run read it; plain, a piece replaces the tag's values of its window.
#include "console/CommandLine.h"
#include "console/ConsoleRun.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>

namespace console {

// What the run did, for its line in the log.
struct DatabaseReport {
    std::optional<exporting::HalfOpenWindow> window; // from the earliest start to the latest end
    int entries = 0;
    std::int64_t values = 0;
};

// Values per piece that the pieces' lengths aim at.
inline constexpr std::int64_t kPieceValues = 100'000;

// Exports into the database that args.db names and returns the exit status. The database is reached
// before the station is read. Throws UsageError, and std::runtime_error for a failure, which names the
// tag and the piece's window where one was being written; the pieces committed before stay.
int exportIntoDatabase(const Arguments& args, const exporting::TimeWindow& window, Console& console,
                       platform::SysTime runStart, DatabaseReport& report);

} // namespace console
