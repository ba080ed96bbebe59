#pragma once
// The archive provider's read command: TAG:R,'<archive>\<tag>',<begin>,<end>, times in UTC.
//   begin: yyyy-MM-dd HH:mm:ss.fff
//   end:   the same form, absolute; or 0000-00-DD HH:MM:SS.fff, a span after begin in which every
//          field is a count (99 hours, 99 minutes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace station {

struct ArchiveRead {
    std::wstring archive;
    std::wstring tag;
    std::int64_t begin = 0; // milliseconds since 1899-12-30 00:00, UTC
    std::int64_t end = 0;   // inclusive; a relative end is already added to begin
};

struct ArchiveReadParse {
    std::optional<ArchiveRead> read;
    std::string error;        // what is wrong; empty when read holds the command
    std::size_t position = 0; // 1-based character where the fault was found
};

// Pure: no I/O, no exceptions.
ArchiveReadParse parseArchiveRead(std::wstring_view command);

} // namespace station
