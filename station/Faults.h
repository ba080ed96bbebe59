#pragma once
// The stand-in's own fault points, so that tests can make a source fail as a real one would: the Nth
// command (Query) or the Nth move to the next row (Fetch) fails with a chosen code. The state lives
// wherever the station runs; tests reach it through station/FaultHook.h.

namespace station::faults {

enum class Point { Query, Fetch, Count };

// The nth call (1-based) at the point from now on fails with code; 0 disarms the point.
void arm(Point point, int nth, unsigned long code);
void disarmAll();

// Called by the station: true when this call is to fail, with its code.
bool shouldFail(Point point, unsigned long& code);

// How many calls reached the point since the last arm/disarm (to size fault loops).
int calls(Point point);

} // namespace station::faults
