#pragma once
// Incremental exports: each entry's window starts where the last run into the same folder ended for it,
// as the folder's state file says, and ends a lag before the run's start. Windows are half-open, so
// runs one after another export each value once.
#include "export/ArchiveCommand.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"
#include "platform/Staging.h"
#include "platform/TimeZone.h"

#include <chrono>
#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace console {

// In the export folder: what each entry has been exported up to, and the lock of the run under way.
inline constexpr const char* kStateFileName = "TarvelloExport.state";
inline constexpr const char* kLockFileName = "TarvelloExport.lock";

// An entry as the state knows it: its server (empty for this machine's), its project and its text.
// 8-bit text in the ANSI code page.
struct EntryKey {
    std::string server;
    std::string project;
    std::string entry;
    friend auto operator<=>(const EntryKey&, const EntryKey&) = default;
};

// A state file that cannot be read or understood; its text names the file and the line.
class StateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The state file: for each entry, the end of the last window exported.
class ExportState {
  public:
    // Reads the file at path; a missing file is an empty state. Throws StateError.
    static ExportState read(const std::string& path);
    // The state as the file holds it, read from its text; file names it in errors. Throws StateError.
    static ExportState parse(std::string_view text, const std::string& file);

    bool empty() const { return ends_.empty(); }
    std::optional<platform::SysTime> end(const EntryKey& key) const;
    void setEnd(const EntryKey& key, platform::SysTime end);

    // The file's text: UTF-8, a comment that says what it is, then a line per entry.
    std::string text() const;
    // Writes the file whole at path: under a temporary name beside it, then renamed.
    void write(const std::string& path, platform::Staging& staging) const;

  private:
    std::vector<std::pair<EntryKey, platform::SysTime>> ends_; // in the order first seen
};

// An entry's next window: from start (whole seconds) to the run's start less the lag, cut to the whole
// second, and with an aggregation cut to a whole number of its periods, local days in zone. Nothing when
// it holds no instant.
std::optional<exporting::HalfOpenWindow> nextWindow(platform::SysTime start, platform::SysTime runStart,
                                                    std::chrono::seconds lag,
                                                    const std::optional<exporting::Aggregation>& aggregation,
                                                    const platform::Zone& zone);

} // namespace console
