// Each aggregate at the edges of its periods: values on a bound, empty periods, a single value, the
// last short period, Null values in the series, and periods the interpolating line does not reach.
#include "station/Aggregates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace station {
namespace {

constexpr double kNull = NAN; // a Null value in the series, a Null result in the rows

// Times in seconds.
struct Point {
    double at;
    double value;
};
struct Row {
    double start;
    double value;
};

class Points : public PointReader {
  public:
    explicit Points(const std::vector<Point>& points) : points_(points) {}
    bool read(ArchivePoint& p) override {
        if (next_ == points_.size()) return false;
        const Point& q = points_[next_++];
        p.time = static_cast<std::int64_t>(q.at * 1000);
        p.value = std::isnan(q.value) ? std::nullopt : std::optional<double>(q.value);
        return true;
    }

  private:
    const std::vector<Point>& points_;
    std::size_t next_ = 0;
};

std::string show(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& r : rows)
        text += "(" + std::to_string(r.start) + ", " +
                (std::isnan(r.value) ? "Null" : std::to_string(r.value)) + ") ";
    return text;
}

std::vector<Row> aggregate(const std::vector<Point>& points, double end, int code, bool endIncluded) {
    Points reader(points);
    Aggregator aggregator(0, static_cast<std::int64_t>(end * 1000), TimeStep{10, code}, reader, endIncluded);
    std::vector<Row> rows;
    AggregateRow r;
    while (aggregator.next(r))
        rows.push_back({static_cast<double>(r.start) / 1000, r.value.value_or(kNull)});
    return rows;
}

enum { First = 1, Last, Min, Max, Avg, Sum, Count, Interpolated = 256 };

// Periods of 10 s from 0. A: the line through the values is y = t up to 40 s, then flat; a value on
// the bounds 10 and 40, two empty periods, a Null, and a last period that ends at 50 with the values
// ending at 45. C: values from 15 s to 25 s only, periods up to 40 s. D: one value. E: a Null first.
const std::vector<Point> A = {{0, 0}, {5, 5}, {10, 10}, {12, kNull}, {40, 40}, {45, 40}};
const std::vector<Point> C = {{15, 1}, {25, 3}};
const std::vector<Point> D = {{15, 7}};
const std::vector<Point> E = {{0, kNull}, {3, 2}, {6, 4}};

TEST(Aggregates, EachAggregateAtThePeriodEdges) {
    const struct {
        const char* what;
        const std::vector<Point>& series;
        double end;
        int code;
        std::vector<Row> rows;
        bool endExcluded = false;
    } cases[] = {
        // Values inside each period; none for an empty one.
        {"A first", A, 50, First, {{0, 0}, {10, 10}, {40, 40}}},
        {"A last", A, 50, Last, {{0, 5}, {10, 10}, {40, 40}}},
        {"A min", A, 50, Min, {{0, 0}, {10, 10}, {40, 40}}},
        {"A max", A, 50, Max, {{0, 5}, {10, 10}, {40, 40}}},
        {"A avg", A, 50, Avg, {{0, 2.5}, {10, 10}, {40, 40}}},
        {"A sum", A, 50, Sum, {{0, 5}, {10, 10}, {40, 80}}},
        {"A count", A, 50, Count, {{0, 2}, {10, 1}, {40, 2}}},
        {"a value at the end belongs to the last period", A, 45, Count, {{0, 2}, {10, 1}, {40, 2}}},
        {"a value past the end takes no part", A, 44, Sum, {{0, 5}, {10, 10}, {40, 40}}},
        {"a short last period ends at the end", C, 25, Last, {{10, 1}, {20, 3}}},
        {"a value past a short end takes no part", C, 22, Last, {{10, 1}}},
        {"one value", D, 30, Avg, {{10, 7}}},
        {"a Null first", E, 9, First, {{0, 2}}},
        {"Nulls are not counted", E, 9, Count, {{0, 2}}},
        {"Nulls are not averaged", E, 9, Avg, {{0, 3}}},
        {"Nulls alone give no row", {{{5, kNull}}}, 9, Count, {}},
        {"an end before the start", A, -1, Count, {}},
        {"a window of length 0 is one period", A, 0, Count, {{0, 1}}},
        {"a value on a whole number of periods' end is in the last",
         A,
         40,
         Count,
         {{0, 2}, {10, 1}, {30, 1}}},
        // The end excluded: a value on it belongs to no period, and no period starts on it.
        {"with the end excluded, a value on it takes no part",
         A,
         45,
         Count,
         {{0, 2}, {10, 1}, {40, 1}},
         true},
        {"with the end excluded, a value on the last period's end is in none",
         A,
         40,
         Count,
         {{0, 2}, {10, 1}},
         true},
        {"with the end excluded, a window of length 0 has no period", A, 0, Count, {}, true},
        // The line through the values, at every period; Null where it does not reach.
        {"A first, interpolated",
         A,
         50,
         Interpolated + First,
         {{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}},
        {"A last, interpolated",
         A,
         50,
         Interpolated + Last,
         {{0, 10}, {10, 20}, {20, 30}, {30, 40}, {40, 40}}},
        {"A min, interpolated", A, 50, Interpolated + Min, {{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}},
        {"A max, interpolated", A, 50, Interpolated + Max, {{0, 10}, {10, 20}, {20, 30}, {30, 40}, {40, 40}}},
        {"A avg, interpolated", A, 50, Interpolated + Avg, {{0, 5}, {10, 15}, {20, 25}, {30, 35}, {40, 40}}},
        {"A sum, interpolated", A, 50, Interpolated + Sum, {{0, 5}, {10, 10}, {20, 0}, {30, 0}, {40, 80}}},
        {"A count, interpolated", A, 50, Interpolated + Count, {{0, 2}, {10, 1}, {20, 0}, {30, 0}, {40, 2}}},
        {"C first, interpolated", C, 40, Interpolated + First, {{0, kNull}, {10, 1}, {20, 2}, {30, kNull}}},
        {"C last, interpolated", C, 40, Interpolated + Last, {{0, kNull}, {10, 2}, {20, 3}, {30, kNull}}},
        {"C min, interpolated", C, 40, Interpolated + Min, {{0, kNull}, {10, 1}, {20, 2}, {30, kNull}}},
        {"C max, interpolated", C, 40, Interpolated + Max, {{0, kNull}, {10, 2}, {20, 3}, {30, kNull}}},
        {"C avg, interpolated", C, 40, Interpolated + Avg, {{0, kNull}, {10, 1.5}, {20, 2.5}, {30, kNull}}},
        {"C count, interpolated", C, 40, Interpolated + Count, {{0, kNull}, {10, 1}, {20, 1}, {30, kNull}}},
        {"one value, interpolated", D, 30, Interpolated + Avg, {{0, kNull}, {10, 7}, {20, kNull}}},
        {"Nulls alone, interpolated", {{{5, kNull}}}, 9, Interpolated + First, {{0, kNull}}},
        {"the line up to a value on the end",
         A,
         40,
         Interpolated + First,
         {{0, 0}, {10, 10}, {20, 20}, {30, 30}}},
        {"the line without a value on an excluded end",
         A,
         40,
         Interpolated + First,
         {{0, 0}, {10, 10}, {20, kNull}, {30, kNull}},
         true},
        {"a value past the end does not draw the line",
         A,
         35,
         Interpolated + Last,
         {{0, 10}, {10, 10}, {20, kNull}, {30, kNull}}},
    };
    for (const auto& c : cases) {
        const std::vector<Row> got = aggregate(c.series, c.end, c.code, !c.endExcluded);
        EXPECT_EQ(show(got), show(c.rows)) << c.what;
    }
}

} // namespace
} // namespace station
