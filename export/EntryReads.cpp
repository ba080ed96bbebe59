#include "export/EntryReads.h"

#include <chrono>

namespace exporting {
namespace {

using platform::SysTime;
using std::chrono::seconds;

// The bound after `at`: a fixed number of seconds on, or a number of local days on.
SysTime nextBound(SysTime at, const Aggregation& a, ZoneClock& clock) {
    if (!a.localDays) return at + seconds{a.seconds};
    return clock.toUniversal(clock.toLocal(at) + seconds{a.seconds});
}

} // namespace

std::vector<SysTime> periodBounds(const HalfOpenWindow& window, const Aggregation& aggregation,
                                  const platform::Zone& zone) {
    std::vector<SysTime> bounds;
    if (window.end <= window.start) return bounds;
    ZoneClock clock(zone);
    for (SysTime at = window.start; at < window.end; at = nextBound(at, aggregation, clock))
        bounds.push_back(at);
    bounds.push_back(window.end);
    return bounds;
}

SysTime lastWholePeriodEnd(SysTime start, SysTime limit, const Aggregation& aggregation,
                           const platform::Zone& zone) {
    if (limit <= start) return start;
    if (!aggregation.localDays) {
        const platform::Milliseconds period = seconds{aggregation.seconds};
        return start + (limit - start) / period * period;
    }
    ZoneClock clock(zone);
    SysTime end = start;
    for (SysTime next = nextBound(end, aggregation, clock); next <= limit;
         next = nextBound(end, aggregation, clock))
        end = next;
    return end;
}

std::vector<EntryRead> entryReads(std::string_view entry, const HalfOpenWindow& window,
                                  const std::optional<Aggregation>& aggregation, const platform::Zone& zone) {
    if (!aggregation) return {{archiveCommand(entry, window.start, window.end), window}};
    // Periods of one length at a time: a stretch of them is one command.
    const std::vector<SysTime> bounds = periodBounds(window, *aggregation, zone);
    std::vector<EntryRead> reads;
    for (std::size_t first = 0; first + 1 < bounds.size();) {
        const platform::Milliseconds length = bounds[first + 1] - bounds[first];
        std::size_t last = first + 1;
        while (last + 1 < bounds.size() && bounds[last + 1] - bounds[last] == length)
            ++last;
        Aggregation stretch = *aggregation;
        stretch.seconds = std::chrono::duration_cast<seconds>(length).count();
        const HalfOpenWindow w{bounds[first], bounds[last]};
        reads.push_back({archiveCommand(entry, w.start, w.end + seconds{1}) + timeStepArgument(stretch), w});
        first = last;
    }
    return reads;
}

std::vector<EntryRead> entryReads(std::string_view entry, const TimeWindow& window,
                                  const std::optional<Aggregation>& aggregation) {
    if (!aggregation) return {{archiveCommand(entry, window), std::nullopt}};
    return entryReads(entry, wholeSeconds(window), aggregation, window.zone());
}

} // namespace exporting
