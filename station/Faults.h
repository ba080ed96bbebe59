#pragma once
// The stand-in's own fault points, so that tests can make a source fail as a real one would: the Nth
// command (Query) or the Nth move to the next row (Fetch) fails with a chosen code. The table lives
// wherever the station runs; tests reach it through station/FaultHook.h.
#include "platform/Faults.h"

namespace station::faults {

enum class Point { Query, Fetch, Count };

platform::faults::Table<Point>& points();

} // namespace station::faults
