#include "station/FaultHook.h"

namespace station::hook {

void arm(faults::Point point, int nth, unsigned long code) {
    faults::arm(point, nth, code);
}
void disarmAll() {
    faults::disarmAll();
}
int calls(faults::Point point) {
    return faults::calls(point);
}
long long dispatchCalls() {
    return -1;
}

} // namespace station::hook
