#include "station/Aggregates.h"

#include <algorithm>

namespace station {
namespace {

using enum TimeStep::Aggregate;

// The line through two values, at t.
double line(const ArchivePoint& from, const ArchivePoint& to, std::int64_t t) {
    const double share = static_cast<double>(t - from.time) / static_cast<double>(to.time - from.time);
    return *from.value + (*to.value - *from.value) * share;
}

// The area under the line from (t0, v0) to (t1, v1).
double area(std::int64_t t0, double v0, std::int64_t t1, double v1) {
    return (v0 + v1) / 2 * static_cast<double>(t1 - t0);
}

// How many periods of step milliseconds the window from begin to end holds: the last may be shorter.
// With the end included, a window of length 0 is one period; with it excluded, none. An end before
// the begin has none.
std::int64_t periodCount(std::int64_t begin, std::int64_t end, std::int64_t step, bool endIncluded) {
    if (!endIncluded) return end <= begin ? 0 : (end - begin + step - 1) / step;
    return end < begin ? 0 : std::max<std::int64_t>(1, (end - begin + step - 1) / step);
}

} // namespace

bool isAggregate(int code) {
    const int base = code > TimeStep::kInterpolated ? code - TimeStep::kInterpolated : code;
    return base >= kFirst && base <= kCount;
}

struct Aggregator::Period {
    std::int64_t count = 0;
    double sum = 0, min = 0, max = 0;
    double area = 0; // under the line from the first value inside to the last
    ArchivePoint first, last;

    void add(const ArchivePoint& p) {
        const double v = *p.value;
        if (count == 0) {
            first = p;
            min = max = v;
        } else {
            area += station::area(last.time, *last.value, p.time, v);
            min = std::min(min, v);
            max = std::max(max, v);
        }
        last = p;
        sum += v;
        ++count;
    }
};

Aggregator::Aggregator(std::int64_t begin, std::int64_t end, TimeStep step, PointReader& points,
                       bool endIncluded)
    : begin_(begin), end_(end), step_(step.seconds * 1000),
      periods_(periodCount(begin, end, step_, endIncluded)),
      aggregate_(step.aggregate % TimeStep::kInterpolated),
      interpolate_(step.aggregate > TimeStep::kInterpolated), endIncluded_(endIncluded), points_(points) {}

// Null values take no part in any aggregate, nor do values outside the window: before its begin, or
// past its end (at the end too when the end is excluded). The points come in time order.
bool Aggregator::readValue(ArchivePoint& point) {
    while (!exhausted_) {
        if (!points_.read(point) || point.time > end_ || (!endIncluded_ && point.time == end_)) {
            exhausted_ = true;
            break;
        }
        if (point.value && point.time >= begin_) return true;
    }
    return false;
}

// The values before bound, or up to and with it in the last period when the end is included; the first
// one past it waits.
void Aggregator::take(Period& period, std::int64_t bound, bool last) {
    const auto inside = [&](const ArchivePoint& p) {
        return last && endIncluded_ ? p.time <= bound : p.time < bound;
    };
    if (pending_) {
        if (!inside(*pending_)) return;
        period.add(*pending_);
        pending_.reset();
    }
    ArchivePoint p;
    while (readValue(p)) {
        if (!inside(p)) {
            if (!last) pending_ = p;
            return;
        }
        period.add(p);
    }
}

bool Aggregator::next(AggregateRow& row) {
    while (k_ < periods_) {
        if (!interpolate_) {
            // Empty periods give no row: go straight to the period of the next value.
            ArchivePoint p;
            if (!pending_) {
                if (!readValue(p)) break;
                pending_ = p;
            }
            k_ = std::max(k_, std::min(periods_ - 1, (pending_->time - begin_) / step_));
        }
        const std::int64_t a = begin_ + k_ * step_;
        const bool last = k_ == periods_ - 1;
        const std::int64_t b = last ? end_ : a + step_;
        Period period;
        take(period, b, last);
        row.period = k_;
        row.start = a;
        row.value = interpolate_ ? interpolated(period, a, b) : plain(period);
        if (period.count > 0) before_ = period.last;
        ++k_;
        if (interpolate_ || period.count > 0) return true;
    }
    k_ = periods_;
    return false;
}

std::optional<double> Aggregator::plain(const Period& p) const {
    if (p.count == 0) return std::nullopt;
    switch (aggregate_) {
    case kFirst:
        return p.first.value;
    case kLast:
        return p.last.value;
    case kMin:
        return p.min;
    case kMax:
        return p.max;
    case kAvg:
        return p.sum / static_cast<double>(p.count);
    case kSum:
        return p.sum;
    case kCount:
        return static_cast<double>(p.count);
    }
    return std::nullopt;
}

// Over the part of [a, b] that the line through the values reaches: it starts at a when a value lies
// before the period, and ends at b when one lies after it; otherwise at the first and last value inside.
std::optional<double> Aggregator::interpolated(const Period& p, std::int64_t a, std::int64_t b) const {
    const ArchivePoint* after = pending_ ? &*pending_ : nullptr;
    if (p.count == 0 && !(before_ && after)) return std::nullopt;
    std::int64_t t0 = p.first.time, t1 = p.last.time;
    double v0 = p.count ? *p.first.value : 0, v1 = p.count ? *p.last.value : 0;
    if (before_ && (p.count == 0 || p.first.time > a)) {
        t0 = a;
        v0 = line(*before_, p.count ? p.first : *after, a);
    }
    if (after && (p.count == 0 || p.last.time < b)) {
        t1 = b;
        v1 = line(p.count ? p.last : *before_, *after, b);
    }
    switch (aggregate_) {
    case kFirst:
        return v0;
    case kLast:
        return v1;
    case kMin:
        return std::min({v0, v1, p.count ? p.min : v0});
    case kMax:
        return std::max({v0, v1, p.count ? p.max : v0});
    case kAvg: {
        if (t1 == t0) return v0;
        const double total = p.count ? area(t0, v0, p.first.time, *p.first.value) + p.area +
                                           area(p.last.time, *p.last.value, t1, v1)
                                     : area(t0, v0, t1, v1);
        return total / static_cast<double>(t1 - t0);
    }
    case kSum:
        return p.sum;
    case kCount:
        return static_cast<double>(p.count);
    }
    return std::nullopt;
}

} // namespace station
