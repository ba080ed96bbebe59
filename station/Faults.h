#pragma once
// The stand-in's own fault points, so that tests can make a source fail as a real one would: the Nth
// command (Query) or the Nth move to the next row (Fetch) fails with a chosen code; in
// TarvelloStation.dll the Nth change to the registry that (un)registration makes (Register) fails with
// it as its LSTATUS. The table lives wherever the station runs; tests reach it through
// station/FaultHook.h, or a DLL's export TarvelloStationArmFault.
#include "platform/Faults.h"

namespace station::faults {

enum class Point { Query, Fetch, Register, Count };

platform::faults::Table<Point>& points();

} // namespace station::faults
