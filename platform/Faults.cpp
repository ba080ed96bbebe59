#include "platform/Faults.h"

namespace platform::faults {
namespace {
Table<Point>& table() {
    static Table<Point> t;
    return t;
}
} // namespace

void arm(Point point, int nth, unsigned long code) {
    table().arm(point, nth, code);
}
void disarmAll() {
    table().disarmAll();
}
bool shouldFail(Point point, unsigned long& code) {
    return table().shouldFail(point, code);
}
int calls(Point point) {
    return table().calls(point);
}

} // namespace platform::faults
