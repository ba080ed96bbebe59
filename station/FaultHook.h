#pragma once
// Arms the station's fault points from a test, wherever the station runs: in this process natively,
// inside TarvelloStation.dll, behind ADO, in the Windows build.
#include "station/Faults.h"

namespace station::hook {

void arm(faults::Point point, int nth, unsigned long code);
void disarmAll();
int calls(faults::Point point);

} // namespace station::hook
