#pragma once
// The archive provider's read command: TAG:R,'<archive>\<tag>',<begin>,<end>, times in UTC, each in
// single quotes (as the provider's manual writes them) or without.
//   begin: yyyy-MM-dd HH:mm:ss.fff
//   end:   the same form, absolute; or 0000-00-DD HH:MM:SS.fff, a span after begin in which every
//          field is a count (99 hours, 99 minutes).
// An optional last argument, 'TIMESTEP=x,y', asks for aggregate y over periods of x seconds.
#include "station/Aggregates.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace station {

struct ArchiveRead {
    std::wstring archive;
    std::wstring tag;
    platform::SysTime begin{};
    platform::SysTime end{}; // a relative end is already added to begin; the station's end setting
                             // says whether the provider includes it
    std::optional<TimeStep> step;
};

struct ArchiveReadParse {
    std::optional<ArchiveRead> read;
    std::string error;        // what is wrong; empty when read holds the command
    std::size_t position = 0; // 1-based character where the fault was found
};

// Pure: no I/O, no exceptions.
ArchiveReadParse parseArchiveRead(std::wstring_view command);

} // namespace station
