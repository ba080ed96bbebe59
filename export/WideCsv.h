#pragma once
// One CSV file with every entry's values side by side. Each entry's rows go first to a temporary file
// of its own (a spool), then one pass merges the spools by time stamp: memory stays the same whatever
// the number of rows.
#include "export/CsvWriter.h"
#include "export/Output.h"
#include "export/ValueWriter.h"
#include "platform/Regional.h"
#include "platform/Staging.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exporting {

// Writes an entry's rows into its spool: both times, and the cells that the wide file will hold for
// the entry (the value and, when asked, the quality), formatted once, here.
class SpoolWriter final : public ValueWriter {
  public:
    SpoolWriter(platform::Separators separators, bool quality);
    void create(const std::string& path) override;
    void writeHeader(std::string_view) override {}
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value, const datasources::Variant& quality) override;
    using ValueWriter::writeValueLine;

  private:
    CsvCells cells_;
};

// One column of the wide file: its heading (an ANSI entry text) and its spool, none when the entry
// had no rows.
struct WideColumn {
    std::string heading;
    std::optional<std::string> spool;
};

// Writes the wide file at path: UTC, Local, then a column per entry (and a Quality column after each
// when quality), a cell empty where the entry has no value then. Each column holds its entry's values
// in the order delivered, every one once: each row is at the earliest time stamp among the entries'
// next values and takes, of each entry, its next value when it is at that time stamp. So rows ascend
// while the entries' time stamps do; an entry's second value at one time stamp is on a row of its own
// with the same time, and where an entry's time stamps go back, so do the rows. The file is written under a
// temporary name of the staging and takes its name when whole. keepUp runs every few thousand rows; when it
// returns false the merge stops and returns false. On a stop or a failure no file of that name is touched.
bool mergeWide(const std::string& path, const std::vector<WideColumn>& columns,
               platform::Separators separators, bool quality, const std::function<bool()>& keepUp,
               platform::Staging& staging);

// The wide file as a run's output: each entry's rows go to a spool of its own beside the file, and
// finish() merges them. The spools go with the output, however the run ends.
class WideOutput final : public Output {
  public:
    // For a run of `entries` entries. The file's path and its temporary files' paths (a spool for each
    // entry, then the file) are checked for length here, before any row is read: a path of 260
    // characters or more fails with an error that names the file.
    WideOutput(std::string path, platform::Separators separators, bool quality, platform::Staging& staging,
               std::size_t entries);

    std::unique_ptr<EntrySink> entry(const EntryInfo& entry) override;
    std::optional<int> finish(const std::function<bool()>& keepUp) override;

  private:
    class Spool;
    std::string path_;
    platform::Separators separators_;
    bool quality_;
    platform::Staging& staging_;
    platform::StagedFiles spools_; // never published: removed with the output
    std::vector<WideColumn> columns_;
};

} // namespace exporting
