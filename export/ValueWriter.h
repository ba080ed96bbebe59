#pragma once
// What the export run writes an entry's values through, whatever the file's format.
#include "datasources/Variant.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

class ValueWriter {
  public:
    virtual ~ValueWriter() = default;
    // Closes the open file, if any, then creates (or empties) the file at an ANSI path. A path of 260
    // characters or more is refused with PathTooLongError before anything is created.
    virtual void create(const std::string& path) = 0;
    // caption: the time zone's, for the formats whose header names it.
    virtual void writeHeader(std::string_view caption) = 0;
    // quality: written only by a writer made to write it.
    virtual void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                                const datasources::Variant& value, const datasources::Variant& quality) = 0;
    // Writes what is buffered and closes the file; failures are platform::FileError.
    virtual void close() = 0;
    // Deletes a file that close() has not completed, without writing what is buffered.
    virtual void abandon() = 0;
};

} // namespace exporting
