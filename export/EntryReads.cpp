#include "export/EntryReads.h"

#include <chrono>

namespace exporting {
namespace {

using platform::LocalTime;
using platform::SysTime;
using std::chrono::seconds;

// The bounds of the periods of an aggregation from a window's start: the k-th is k periods on. Local
// days count from the window's local origin: the k-th bound is the origin's wall time k periods on,
// resolved once to an instant as ZoneClock::toUniversal resolves one (a wall time that the spring
// change skips with the offset before the change, one that the autumn change repeats at its first
// occurrence). Each bound is taken from the origin, never from the bound before it, so that a day whose
// wall time falls into a gap moves that bound alone and not every one after it.
class Bounds {
  public:
    Bounds(SysTime start, LocalTime origin, const Aggregation& a, const platform::Zone& zone)
        : start_(start), origin_(origin), period_(a.seconds), localDays_(a.localDays), clock_(zone) {}
    // Days from the start's own local time.
    Bounds(SysTime start, const Aggregation& a, const platform::Zone& zone)
        : Bounds(start, ZoneClock(zone).toLocal(start), a, zone) {}

    SysTime at(std::int64_t k) const {
        if (k == 0) return start_;
        if (!localDays_) return start_ + k * period_;
        return clock_.toUniversal(origin_ + k * period_);
    }
    // A first guess of the bounds that lie before t: exact for fixed periods, within one for days.
    std::int64_t countBefore(SysTime t) const { return (t - start_) / period_; }
    // Periods without length (no caller asks for them): none but the window itself, never a loop.
    bool none() const { return period_ <= seconds{0}; }

  private:
    SysTime start_;
    LocalTime origin_;
    seconds period_;
    bool localDays_;
    ZoneClock clock_;
};

std::vector<SysTime> boundsOver(const HalfOpenWindow& window, const Bounds& b) {
    std::vector<SysTime> bounds;
    if (window.end <= window.start) return bounds;
    bounds.push_back(window.start);
    for (std::int64_t k = 1; !b.none(); ++k) {
        const SysTime at = b.at(k);
        if (at >= window.end) break;
        if (at > bounds.back()) bounds.push_back(at);
    }
    bounds.push_back(window.end);
    return bounds;
}

std::vector<EntryRead> readsOver(std::string_view entry, const HalfOpenWindow& window,
                                 const Aggregation& aggregation, const Bounds& b) {
    // Periods of one length at a time: a stretch of them is one command.
    const std::vector<SysTime> bounds = boundsOver(window, b);
    std::vector<EntryRead> reads;
    for (std::size_t first = 0; first + 1 < bounds.size();) {
        const platform::Milliseconds length = bounds[first + 1] - bounds[first];
        std::size_t last = first + 1;
        while (last + 1 < bounds.size() && bounds[last + 1] - bounds[last] == length)
            ++last;
        Aggregation stretch = aggregation;
        stretch.seconds = std::chrono::duration_cast<seconds>(length).count();
        const HalfOpenWindow w{bounds[first], bounds[last]};
        reads.push_back({archiveCommand(entry, w.start, w.end + seconds{1}) + timeStepArgument(stretch), w});
        first = last;
    }
    return reads;
}

} // namespace

std::vector<SysTime> periodBounds(const HalfOpenWindow& window, const Aggregation& aggregation,
                                  const platform::Zone& zone) {
    return boundsOver(window, Bounds(window.start, aggregation, zone));
}

SysTime lastWholePeriodEnd(SysTime start, SysTime limit, const Aggregation& aggregation,
                           const platform::Zone& zone) {
    if (limit <= start) return start;
    const Bounds b(start, aggregation, zone);
    if (b.none()) return start;
    std::int64_t k = b.countBefore(limit);
    while (k > 0 && b.at(k) > limit)
        --k;
    while (b.at(k + 1) <= limit)
        ++k;
    return b.at(k);
}

std::vector<EntryRead> entryReads(std::string_view entry, const HalfOpenWindow& window,
                                  const std::optional<Aggregation>& aggregation, const platform::Zone& zone) {
    if (!aggregation) return {{archiveCommand(entry, window.start, window.end), window}};
    return readsOver(entry, window, *aggregation, Bounds(window.start, *aggregation, zone));
}

std::vector<EntryRead> entryReads(std::string_view entry, const TimeWindow& window,
                                  const std::optional<Aggregation>& aggregation) {
    if (!aggregation) return {{archiveCommand(entry, window), std::nullopt}};
    // Days count from the local start as the user set it, to the whole second: a start in a spring gap
    // stands for its wall time, which the days after it keep.
    const HalfOpenWindow w = wholeSeconds(window);
    const LocalTime origin = std::chrono::floor<seconds>(window.start());
    return readsOver(entry, w, *aggregation, Bounds(w.start, origin, *aggregation, window.zone()));
}

} // namespace exporting
