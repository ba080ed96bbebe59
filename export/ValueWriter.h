#pragma once
// What the export run writes an entry's values through, whatever the file's format.
#include "datasources/Variant.h"
#include "platform/BufferedFile.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

// The file's buffer is the writer's own: lines are formatted straight into it.
class ValueWriter {
  public:
    explicit ValueWriter(std::size_t bufferSize) : file_(bufferSize) {}
    virtual ~ValueWriter() = default;
    // Closes the open file, if any, then creates (or empties) the file at an ANSI path. A path of 260
    // characters or more is refused with PathTooLongError before anything is created.
    virtual void create(const std::string& path) = 0;
    // caption: the time zone's, for the formats whose header names it.
    virtual void writeHeader(std::string_view caption) = 0;
    // quality: written only by a writer made to write it.
    virtual void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                                const datasources::Variant& value, const datasources::Variant& quality) = 0;
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value) {
        writeValueLine(row, universal, local, value, {});
    }
    // Writes what is buffered and closes the file; failures are platform::FileError.
    void close() { file_.close(); }
    // For the files that closeToDisk() ends: see platform::BufferedFile::toDiskEvery.
    void toDiskEvery(std::size_t bytes) { file_.toDiskEvery(bytes); }
    // As close(), returning once the file's bytes are on the disk.
    void closeToDisk(const std::function<void()>& meanwhile = {}) { file_.closeToDisk(meanwhile); }
    // Deletes a file that close() has not completed, without writing what is buffered.
    void abandon() { file_.abandon(); }
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }

  protected:
    platform::BufferedFile file_;
};

} // namespace exporting
