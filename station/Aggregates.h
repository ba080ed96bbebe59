#pragma once
// The archive provider's aggregates ('TIMESTEP=x,y'): one result per period of x seconds counted from
// the command's start, computed while the tag's values stream past, in memory that does not grow with
// them. docs/aggregates.md defines each aggregate.
#include <cstdint>
#include <optional>

namespace station {

// 1 FIRST, 2 LAST, 3 MIN, 4 MAX, 5 AVG, 6 SUM, 7 COUNT; plus kInterpolated for the same over the line
// through the values.
struct TimeStep {
    enum Aggregate { kFirst = 1, kLast, kMin, kMax, kAvg, kSum, kCount };
    static constexpr int kInterpolated = 256;
    std::int64_t seconds = 0;
    int aggregate = 0;
    friend bool operator==(const TimeStep&, const TimeStep&) = default;
};

bool isAggregate(int code);

// A value as the archive holds it: its time in milliseconds, and nothing for a Null.
struct ArchivePoint {
    std::int64_t time = 0;
    std::optional<double> value;
};

class PointReader {
  public:
    virtual ~PointReader() = default;
    // The next value in ascending time; false after the last.
    virtual bool read(ArchivePoint& point) = 0;
};

struct AggregateRow {
    std::int64_t period = 0;     // counted from 0
    std::int64_t start = 0;      // the period's start, in the points' milliseconds
    std::optional<double> value; // nothing where the line does not reach the period
};

class Aggregator {
  public:
    // Periods [begin + k x, begin + (k + 1) x) up to end, which the last one includes unless the end is
    // excluded. A value past the end takes no part.
    Aggregator(std::int64_t begin, std::int64_t end, TimeStep step, PointReader& points,
               bool endIncluded = true);

    // The next result; false when there is none. Without interpolation an empty period has none.
    bool next(AggregateRow& row);

  private:
    struct Period; // the values inside one period, summed up as they pass
    bool readValue(ArchivePoint& point);
    void take(Period& period, std::int64_t bound, bool last);
    std::optional<double> plain(const Period& period) const;
    std::optional<double> interpolated(const Period& period, std::int64_t a, std::int64_t b) const;

    std::int64_t begin_;
    std::int64_t end_;
    std::int64_t step_;
    std::int64_t periods_;
    int aggregate_;
    bool interpolate_;
    bool endIncluded_;
    PointReader& points_;
    std::int64_t k_ = 0;
    // The last value before the current period, and the first one read past it.
    std::optional<ArchivePoint> before_;
    std::optional<ArchivePoint> pending_;
    bool exhausted_ = false;
};

} // namespace station
