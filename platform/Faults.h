#pragma once
// Fault injection for tests: the seam's operations ask here before they touch the system, so that a
// test can make the Nth create, write, close or fetch fail with a chosen error code.

namespace platform::faults {

enum class Point { FileCreate, FileWrite, FileClose, StationQuery, StationFetch, Count };

// The nth call (1-based) at the point from now on fails with code; 0 disarms the point.
void arm(Point point, int nth, unsigned long code);
void disarmAll();

// Called by the seam: true when this call is to fail, with its code.
bool shouldFail(Point point, unsigned long& code);

// How many calls reached the point since the last arm/disarm (to size fault loops).
int calls(Point point);

} // namespace platform::faults
