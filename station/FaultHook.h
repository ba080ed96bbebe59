#pragma once
// Reaches the station from a test or a benchmark, wherever the station runs: in this process natively,
// inside TarvelloStation.dll, behind ADO, in the Windows build. Arms its fault points and reads its
// counters.
#include "station/Faults.h"

namespace station::hook {

void arm(faults::Point point, int nth, unsigned long code);
void disarmAll();
int calls(faults::Point point);

// How many statements the station has run on its SQLite files.
long long statementsExecuted();

// How many IDispatch calls the station's ADO objects have answered; -1 where there is no ADO.
long long dispatchCalls();

// What keeps TarvelloStation.dll loaded: its COM objects alive (class factories included) and the
// server locks its clients hold; -1 where there is no ADO.
long liveObjects();
long serverLocks();

} // namespace station::hook
