#include "station/Faults.h"

namespace station::faults {

// One table per process, created on first use by a function-local static.
platform::faults::Table<Point>& points() {
    static platform::faults::Table<Point> table;
    return table;
}

} // namespace station::faults
