/*
 * Natively the station runs in this process, so each hook goes straight to the process's fault
 * table or ODBC statement counter, and the three ADO counters report -1.
 */
#include "station/FaultHook.h"

#include "station/Odbc.h"

namespace station::hook {

void arm(faults::Point point, int nth, unsigned long code) {
    faults::points().arm(point, nth, code);
}
void disarmAll() {
    faults::points().disarmAll();
}
int calls(faults::Point point) {
    return faults::points().calls(point);
}
long long statementsExecuted() {
    return odbc::statementsExecuted();
}
long long dispatchCalls() {
    return -1;
}
long liveObjects() {
    return -1;
}
long serverLocks() {
    return -1;
}

} // namespace station::hook
