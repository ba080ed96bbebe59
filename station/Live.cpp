#include "station/Live.h"

#include "station/Builder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace station {
namespace {

using Clock = std::chrono::system_clock;

// Readers see new values within this, and a fast rate writes a batch this long at a time.
constexpr std::int64_t kBatchMs = 100;
// The most rows a transaction adds while the run catches up, so that readers wait little for it.
constexpr std::int64_t kBatchRows = 10'000;
// The most values a run fills in before now: more would keep the station busy for long.
constexpr std::int64_t kMostGap = 100'000'000;

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void stopLive(int signal) {
    stopSignal = signal;
}

// Ctrl-C and SIGTERM end the run between two batches, while the run lasts.
class StopOnSignal {
  public:
    StopOnSignal() {
        stopSignal = 0;
        int_ = std::signal(SIGINT, stopLive);
        term_ = std::signal(SIGTERM, stopLive);
    }
    ~StopOnSignal() {
        if (int_ != SIG_ERR) std::signal(SIGINT, int_);
        if (term_ != SIG_ERR) std::signal(SIGTERM, term_);
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

  private:
    void (*int_)(int);
    void (*term_)(int);
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::int64_t unixMs(platform::SysTime t) {
    return t.time_since_epoch().count();
}

// Multiple k of 1/rate second since 1970 is stamped at k * 1000 / rate milliseconds, rounded down.
struct Multiples {
    std::int64_t rate;
    platform::SysTime at(std::int64_t k) const {
        return platform::SysTime{platform::Milliseconds{floorDiv(k * 1000, rate)}};
    }
    // The last multiple stamped at or before t.
    std::int64_t atOrBefore(platform::SysTime t) const { return floorDiv((unixMs(t) + 1) * rate - 1, 1000); }
};

platform::SysTime now() {
    return std::chrono::floor<platform::Milliseconds>(Clock::now());
}

struct LiveTag {
    Builder::Values sink;
    std::int64_t next; // the multiple to write next
};

} // namespace

double liveValue(platform::SysTime t) {
    constexpr std::int64_t kModulus = 1'000'003;
    const std::int64_t ms = unixMs(t);
    return static_cast<double>((ms % kModulus + kModulus) % kModulus) / 1000.0;
}

int runLive(const LiveRun& run) {
    const StopOnSignal stop;
    const Multiples multiples{run.rate};
    Builder builder(run.hostFolder, run.project);
    std::vector<LiveTag> tags;
    const platform::SysTime start = now();
    std::int64_t gap = 0;
    for (const std::string& name : run.tags) {
        builder.addTag(run.archive, name);
        Builder::Values sink = builder.values(run.archive, name);
        // After the tag's last value, or from the multiple of now.
        const std::int64_t next =
            sink.lastTime() ? multiples.atOrBefore(*sink.lastTime()) + 1 : multiples.atOrBefore(start);
        gap += std::max<std::int64_t>(0, multiples.atOrBefore(std::min(start, run.until)) - next + 1);
        tags.push_back({std::move(sink), next});
    }
    if (gap > kMostGap)
        throw std::runtime_error("live: the values missing up to now are " + std::to_string(gap) + " at " +
                                 std::to_string(run.rate) + " a second, more than " +
                                 std::to_string(kMostGap) + " to fill in");
    builder.commitBatch();

    const std::int64_t last = multiples.atOrBefore(run.until);
    for (;;) {
        const platform::SysTime clock = now();
        const std::int64_t due = multiples.atOrBefore(std::min(clock, run.until));
        std::int64_t room = kBatchRows;
        if (std::any_of(tags.begin(), tags.end(), [&](const LiveTag& t) { return t.next <= due; })) {
            builder.beginBatch();
            for (LiveTag& tag : tags)
                for (; tag.next <= due && room > 0; ++tag.next, --room) {
                    const platform::SysTime t = multiples.at(tag.next);
                    tag.sink.add({t, liveValue(t)});
                }
            builder.commitBatch();
        }
        if (std::all_of(tags.begin(), tags.end(), [&](const LiveTag& t) { return t.next > last; })) return 0;
        if (stopSignal) return 128 + stopSignal;
        if (room == 0) continue; // catching up: the next batch at once
        // Until the next value is due, and no sooner than a batch's time after this one.
        platform::SysTime nextDue = platform::SysTime::max();
        for (const LiveTag& tag : tags)
            if (tag.next <= last) nextDue = std::min(nextDue, multiples.at(tag.next));
        const platform::SysTime wake = std::max(clock + platform::Milliseconds{kBatchMs}, nextDue);
        while (!stopSignal && Clock::now() < wake)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(wake - Clock::now(), std::chrono::milliseconds{50}));
    }
}

} // namespace station
