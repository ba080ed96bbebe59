#pragma once
// Where an export run's rows go: the run asks the output for each entry's sink and hands it the rows,
// whatever the files' format.
#include "datasources/Variant.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace exporting {

// Text: the export files of old, which their users' scripts read. Csv: files that a spreadsheet opens,
// one per entry. WideCsv: one such file with every entry's values side by side.
enum class FileFormat { Text, Csv, WideCsv };

// The most value lines of one file when an entry's files are split.
constexpr std::int64_t kValuesPerFile = 65000;

// What the run knows of the entry whose rows come.
struct EntryInfo {
    const std::string& text;     // the selection entry
    int number;                  // in list order, from 1
    const std::string& baseName; // its files' name, before a part's number and the extension
    // A window of its own: a repeat of the window replaces every part an earlier try of it wrote.
    bool ownWindow = false;
};

// An entry's files once its rows have all come.
struct EntryFinish {
    int files = 0; // the files it gave
    // They have their final names; false when they take them only as the output finishes.
    bool named = true;
};

// One entry's rows.
class EntrySink {
  public:
    // Gives up what the entry wrote unless finish() completed: its files do not replace any.
    virtual ~EntrySink() = default;
    // Before the entry's rows are read: throws the error that replacing the files it knows it will
    // replace would meet now (a file held open by another program, read-only, a folder), so that the run
    // fails before it reads what it could not write. path() then names that file.
    virtual void checkReplaceable() {}
    // row counts from 1.
    virtual void write(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                       const datasources::Variant& value, const datasources::Variant& quality) = 0;
    // Every row has come: the entry's files are whole (for an entry without rows there are none).
    // meanwhile runs while the system writes the files out to the disk, which can take seconds.
    virtual EntryFinish finish(const std::function<void()>& meanwhile) = 0;
    // The file being written, or due to be: what an error names.
    virtual const std::string& path() const = 0;
};

class Output {
  public:
    virtual ~Output() = default;
    virtual std::unique_ptr<EntrySink> entry(const EntryInfo& entry) = 0;
    // After the last entry: returns how many files took their final names now. keepUp runs now and
    // then; when it answers false the output stops, leaves no file, and returns nothing. Errors name
    // the file.
    virtual std::optional<int> finish(const std::function<bool()>& keepUp) = 0;
};

} // namespace exporting
