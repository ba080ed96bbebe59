#include "preview/Curve.h"

#include "datasources/DataSet.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/EntryReads.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace preview {
namespace {

using exporting::Aggregation;
using exporting::HalfOpenWindow;
using platform::Milliseconds;
using platform::SysTime;

// Progress every so many rows: often enough for a bar, rare enough to cost nothing per row.
constexpr std::int64_t kProgressRows = 4096;

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// A value that can be drawn; none for Null, and for NaN and the infinities, which have no place on an
// axis and are left out as Null is.
std::optional<double> drawable(const datasources::Variant& v) {
    if (v.type() == datasources::VarType::Empty || v.isNull()) return std::nullopt;
    const std::optional<double> d = datasources::numberOf(v);
    if (!d) throw datasources::conversionError(v.typeName(), "Double");
    if (!std::isfinite(*d)) return std::nullopt;
    return d;
}

// The reads of one curve, and the rows they have brought so far.
struct Reader {
    datasources::Connection& archive;
    std::string_view entry;
    const platform::Zone& zone;
    CurveProgress& progress;
    std::int64_t rows = 0;

    void goOn() {
        if (progress.cancelled()) throw Cancelled{rows};
    }

    // Hands each kept row's time stamp and value to take, in the order the provider sends them, until
    // take answers false: the rest is left unread.
    template <class Take>
    void read(const char* what, const std::optional<Aggregation>& aggregation, const HalfOpenWindow& window,
              Take take) {
        for (const exporting::EntryRead& r : exporting::entryReads(entry, window, aggregation, zone)) {
            goOn();
            progress.reading(what, rows);
            datasources::DataSet set("ADODataSet_Preview");
            set.attach(archive.execute(platform::fromAnsi(r.command), datasources::CommandType::Unknown));
            while (!set.atEnd()) {
                const auto at = platform::fromDayCount<SysTime>(datasources::toDateTime(set.field(1)));
                const bool more = (r.keep && !r.keep->holds(at)) || take(at, set.field(2));
                if (++rows % kProgressRows == 0) progress.reading(what, rows);
                if (!more) return;
                set.moveNext();
                if (!set.atEnd()) goOn();
            }
        }
    }
};

} // namespace

Columns columnsFor(const HalfOpenWindow& window, int width) {
    const std::int64_t length = (window.end - window.start).count();
    if (width <= 0 || length <= 0) return {};
    const std::int64_t period = std::max<std::int64_t>(1, ceilDiv(length, std::int64_t{width} * 1000));
    return {period, static_cast<int>(ceilDiv(length, period * 1000))};
}

HalfOpenWindow Curve::period(int column) const {
    const Milliseconds length = std::chrono::seconds{columns.periodSeconds};
    const auto within = [this](SysTime t) { return std::clamp(t, window.start, window.end); };
    return {within(window.start + length * column), within(window.start + length * (column + 1))};
}

std::optional<Band> Curve::bandAt(int column) const {
    if (column < 0 || column >= columns.count) return std::nullopt;
    if (!raw) return static_cast<std::size_t>(column) < bands.size() ? bands[column] : std::nullopt;
    const HalfOpenWindow p = period(column);
    const auto before = [](const Sample& s, SysTime t) { return s.at < t; };
    auto it = std::lower_bound(samples.begin(), samples.end(), p.start, before);
    std::optional<Band> band;
    for (; it != samples.end() && it->at < p.end; ++it)
        band = band ? Band{std::min(band->low, it->value), std::max(band->high, it->value)}
                    : Band{it->value, it->value};
    return band;
}

std::optional<Band> Curve::range() const {
    std::optional<Band> all;
    const auto add = [&all](const Band& b) {
        all = all ? Band{std::min(all->low, b.low), std::max(all->high, b.high)} : b;
    };
    for (const auto& b : bands)
        if (b) add(*b);
    for (const Sample& s : samples)
        add({s.value, s.value});
    return all;
}

Curve readCurve(datasources::Connection& archive, std::string_view entry, const HalfOpenWindow& window,
                int width, const platform::Zone& zone, CurveProgress& progress) {
    Curve curve;
    curve.window = window;
    curve.columns = columnsFor(window, width);
    const int count = curve.columns.count;
    if (count == 0) return curve;
    Reader reader{archive, entry, zone, progress};
    const Milliseconds period = std::chrono::seconds{curve.columns.periodSeconds};
    // An aggregate row stands at its period's start.
    const auto columnOf = [&](SysTime at) -> std::optional<std::size_t> {
        if (at < window.start) return std::nullopt;
        const auto column = static_cast<std::size_t>((at - window.start) / period);
        if (column >= static_cast<std::size_t>(count)) return std::nullopt;
        return column;
    };
    std::vector<std::optional<double>> lows(static_cast<std::size_t>(count));
    std::vector<std::optional<double>> highs(static_cast<std::size_t>(count));
    try {
        reader.read("Minimum", Aggregation{curve.columns.periodSeconds, Aggregation::Min}, window,
                    [&](SysTime at, const datasources::Variant& value) {
                        const auto column = columnOf(at);
                        const auto v = drawable(value);
                        if (!column || !v) return true;
                        auto& low = lows[*column];
                        low = low ? std::min(*low, *v) : *v;
                        return true;
                    });
        bool maxima = std::all_of(lows.begin(), lows.end(), [](const auto& v) { return v.has_value(); });
        if (!maxima) {
            // Gaps: the window may hold fewer values than columns, and then its values are the curve. They
            // are read as they come, and no further than one more than there are columns: then the
            // bands are. A provider's count would have to pass every value of the window.
            reader.read("Values", std::nullopt, window, [&](SysTime at, const datasources::Variant& value) {
                if (const auto v = drawable(value)) curve.samples.push_back({at, *v});
                return curve.samples.size() <= static_cast<std::size_t>(count);
            });
            maxima = curve.samples.size() > static_cast<std::size_t>(count);
            if (maxima) curve.samples.clear();
        }
        if (maxima) {
            reader.read("Maximum", Aggregation{curve.columns.periodSeconds, Aggregation::Max}, window,
                        [&](SysTime at, const datasources::Variant& value) {
                            const auto column = columnOf(at);
                            const auto v = drawable(value);
                            if (!column || !v) return true;
                            auto& high = highs[*column];
                            high = high ? std::max(*high, *v) : *v;
                            return true;
                        });
            curve.bands.resize(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < curve.bands.size(); ++i) {
                // A value that came into the archive between the two reads stands alone.
                const auto& low = lows[i] ? lows[i] : highs[i];
                const auto& high = highs[i] ? highs[i] : lows[i];
                if (low) curve.bands[i] = Band{std::min(*low, *high), std::max(*low, *high)};
            }
        } else {
            curve.raw = true;
            std::stable_sort(curve.samples.begin(), curve.samples.end(),
                             [](const Sample& a, const Sample& b) { return a.at < b.at; });
        }
    } catch (const std::exception& e) {
        throw CurveError(std::string(e.what()) + ". Entry: " + std::string(entry));
    }
    curve.rowsRead = reader.rows;
    return curve;
}

} // namespace preview
