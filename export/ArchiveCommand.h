#pragma once
// The command that asks the archive provider for one tag's values in a time window.
#include "datasources/Server.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace exporting {

// The window's end: an absolute universal time, or a span after the start.
using WindowEnd = std::variant<platform::SysTime, RelativeSpan>;

// One value per period of the window, which the archive provider computes from the archived values.
struct Aggregation {
    enum Kind { First = 1, Last, Min, Max, Avg, Sum, Count };
    static constexpr int kInterpolated = 256;
    std::int64_t seconds = 3600; // the period, counted from the window's start
    Kind kind = Avg;
    bool interpolated = false; // over the line through the values, with a value for every period
    // Periods of local calendar days: seconds is then a whole number of days, and a day 23 or 25 hours
    // long where summer time begins or ends.
    bool localDays = false;
    int code() const { return kind + (interpolated ? kInterpolated : 0); }
};

// The units of a step, in the order of the window's list, with the letter the command line takes.
struct StepUnit {
    char letter;
    std::int64_t seconds;
};
inline constexpr StepUnit kStepUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
// The unit of a letter; seconds for a letter that names none.
constexpr const StepUnit& stepUnitOf(char letter) {
    for (const StepUnit& u : kStepUnits)
        if (u.letter == letter) return u;
    return kStepUnits[0];
}

// The aggregates, in the order of the window's list, with the name the command line takes.
struct AggregateName {
    const char* name;
    Aggregation::Kind kind;
};
inline constexpr AggregateName kAggregates[] = {{"first", Aggregation::First}, {"last", Aggregation::Last},
                                                {"min", Aggregation::Min},     {"max", Aggregation::Max},
                                                {"avg", Aggregation::Avg},     {"sum", Aggregation::Sum},
                                                {"count", Aggregation::Count}};

// One value per `count` of a unit: a step in days is one of local calendar days.
inline Aggregation stepAggregation(std::int64_t count, const StepUnit& unit, Aggregation::Kind kind,
                                   bool interpolated) {
    return {count * unit.seconds, kind, interpolated, unit.letter == 'd'};
}

std::string archiveConnectionString(std::string_view projectName, const datasources::Server& server = {});

// TAG:R,'<tag reference>',<start>.000,<end>. The provider reads times in one fixed format, so they
// are printed with ":" whatever the user's time separator is; milliseconds are dropped.
std::string archiveCommand(std::string_view entry, platform::SysTime start, const WindowEnd& end);

// The command for an entry over a time window: its universal start, and its universal end or its span.
std::string archiveCommand(std::string_view entry, const TimeWindow& window);

// The provider's last argument for aggregates: ,'TIMESTEP=<seconds>,<aggregate>'.
std::string timeStepArgument(const Aggregation& aggregation);

} // namespace exporting
