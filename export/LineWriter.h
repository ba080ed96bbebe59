#pragma once
// Writes one export file: the header, then value lines, formatted straight into the buffer of a
// platform::BufferedFile. A value line costs no allocation and no locale look-up for the usual values
// (reals, integers, Null); the separators come in once, at construction.
#include "datasources/Variant.h"
#include "export/ExportFormat.h"
#include "platform/BufferedFile.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

class LineWriter {
  public:
    static constexpr std::size_t kDefaultBufferSize = platform::BufferedFile::kDefaultCapacity;

    // The buffer holds at least two lines of numbers, whatever bufferSize says.
    explicit LineWriter(platform::Separators separators, std::size_t bufferSize = kDefaultBufferSize);

    // Closes the open file, if any, then creates (or empties) the file at an ANSI path. A path of 260
    // characters or more is refused with PathTooLongError before anything is created.
    void create(const std::string& path);
    void writeHeader(std::string_view caption);
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value);
    // Writes what is buffered and closes the file; failures are platform::FileError.
    void close() { file_.close(); }
    // Deletes a file that close() has not completed, without writing what is buffered.
    void abandon() { file_.abandon(); }
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }

  private:
    LineFormatter lines_;
    platform::BufferedFile file_;
};

} // namespace exporting
