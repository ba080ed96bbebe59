#include "station/Faults.h"

#include "platform/Faults.h"

namespace station::faults {
namespace {
platform::faults::Table& table() {
    static platform::faults::Table t(static_cast<std::size_t>(Point::Count));
    return t;
}
std::size_t index(Point point) {
    return static_cast<std::size_t>(point);
}
} // namespace

void arm(Point point, int nth, unsigned long code) {
    table().arm(index(point), nth, code);
}
void disarmAll() {
    table().disarmAll();
}
bool shouldFail(Point point, unsigned long& code) {
    return table().shouldFail(index(point), code);
}
int calls(Point point) {
    return table().calls(index(point));
}

} // namespace station::faults
