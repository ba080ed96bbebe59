#pragma once
// What a preview draws for one entry over a time window: per pixel column the band from the
// smallest to the largest value of the column's period, as the archive provider computes them
// (MIN and MAX per period), so that a window of any length costs two small reads and never its raw
// values. A window that holds fewer values than the plot has columns is read raw instead, and drawn
// as points joined by lines.
#include "datasources/Connection.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"
#include "platform/TimeZone.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// The periods of a window for a plot of some width: the provider takes whole seconds, so the period
// is the window's length divided by the width, rounded up to a whole second, and there are as many
// columns as periods (the last one may be shorter). No columns for a window without instants.
struct Columns {
    std::int64_t periodSeconds = 0;
    int count = 0;
    friend bool operator==(const Columns&, const Columns&) = default;
};
Columns columnsFor(const exporting::HalfOpenWindow& window, int width);

struct Band {
    double low = 0;
    double high = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

struct Sample {
    platform::SysTime at;
    double value = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Curve {
    exporting::HalfOpenWindow window; // whole seconds
    Columns columns;                  // what the bands were read for
    // One per column, or none where the column's period holds no value: a gap. Empty for a raw curve.
    std::vector<std::optional<Band>> bands;
    std::vector<Sample> samples; // a raw curve's values, in time order; Null values left out
    bool raw = false;
    std::int64_t rowsRead = 0; // rows the provider sent, of every read

    // The smallest and largest value drawn; none for a curve without values.
    std::optional<Band> range() const;
    // The column's band (none in a gap, or when x is outside); for a raw curve, the values whose time
    // falls in the column's period.
    std::optional<Band> bandAt(int column) const;
    // The period of a column: [start, end), the last one cut at the window's end.
    exporting::HalfOpenWindow period(int column) const;
};

// Told how the reading goes, and asked whether to go on, between rows; a read that is no longer
// wanted ends with Cancelled.
class CurveProgress {
  public:
    virtual ~CurveProgress() = default;
    // What is being read ("Minimum", "Maximum", "Values") and the rows read so far in all.
    virtual void reading(std::string_view what, std::int64_t rows) = 0;
    virtual bool cancelled() = 0;
};
struct Cancelled {
    std::int64_t rowsRead = 0; // the rows read until then, of every read
};

// A read that failed: the cause, then ". Entry: " and the entry.
class CurveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads an entry's curve over a half-open window on an archive connection (open or not): the minima
// per column first; where every column holds a value, the maxima; otherwise the window's values, read
// until there are more of them than columns: then the maxima, else those values are the curve. Errors (tag
// not found, a Null time stamp, the provider's time-out) come as exceptions naming the entry.
Curve readCurve(datasources::Connection& archive, std::string_view entry,
                const exporting::HalfOpenWindow& window, int width, const platform::Zone& zone,
                CurveProgress& progress);

} // namespace preview
