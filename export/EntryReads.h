#pragma once
// How the run reads one entry: the archive commands it sends, in order, and the rows of each that it
// keeps.
//
// Aggregates are read over half-open windows, [start, end), cut into periods that hold their start and
// not their end, so that windows one after the other count each value once. The provider's manual does
// not say whether a command's end is included, nor does it know local days: each command asks for a
// stretch of periods of one length, one second past its end, and the rows from the end on are dropped.
// The stretch's last period is then one like any other, whichever way the provider treats its end.
#include "export/ArchiveCommand.h"
#include "export/TimeWindow.h"
#include "platform/TimeZone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exporting {

struct EntryRead {
    std::string command;
    std::optional<HalfOpenWindow> keep; // the rows outside it are dropped; none: every row is kept
    friend bool operator==(const EntryRead&, const EntryRead&) = default;
};

// The bounds of the periods of an aggregation over [start, end): start, then each period's end; the
// last period ends at end and may be shorter. Periods of local days follow the zone's calendar: 23 or
// 25 hours across a change of summer time. The k-th bound of N days is the start's local wall time
// k·N days on, resolved to an instant as ZoneClock::toUniversal does (a wall time that the spring
// change skips with the offset before the change, one the autumn change repeats at its first
// occurrence), each from the start and none from the bound before it. No bounds for a window without
// instants.
std::vector<platform::SysTime> periodBounds(const HalfOpenWindow& window, const Aggregation& aggregation,
                                            const platform::Zone& zone);

// The end of the last whole period that ends by limit, counting from start as periodBounds does; start
// when none does.
platform::SysTime lastWholePeriodEnd(platform::SysTime start, platform::SysTime limit,
                                     const Aggregation& aggregation, const platform::Zone& zone);

// The reads of an entry over a half-open window, whose start and end are whole seconds.
std::vector<EntryRead> entryReads(std::string_view entry, const HalfOpenWindow& window,
                                  const std::optional<Aggregation>& aggregation, const platform::Zone& zone);

// The reads of an entry over the time window: every value as the window's command asks for it, or
// the aggregates over the window from its start to its end, both to the whole second. Local days count
// from the window's local start as it was set, even where that wall time lies in a spring gap.
std::vector<EntryRead> entryReads(std::string_view entry, const TimeWindow& window,
                                  const std::optional<Aggregation>& aggregation);

} // namespace exporting
