#include "platform/Faults.h"

namespace platform::faults {
namespace {
Table& table() {
    static Table t(static_cast<std::size_t>(Point::Count));
    return t;
}
std::size_t index(Point point) {
    return static_cast<std::size_t>(point);
}
} // namespace

bool Table::shouldFail(std::size_t point, unsigned long& code) {
    Armed& a = armed_.at(point);
    ++a.seen;
    if (a.nth == 0 || a.seen != a.nth) return false;
    code = a.code;
    return true;
}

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

} // namespace platform::faults
