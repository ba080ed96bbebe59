#include "platform/Faults.h"

#include <array>
#include <cstddef>

namespace platform::faults {
namespace {
struct Armed {
    int nth = 0;
    int seen = 0;
    unsigned long code = 0;
};
std::array<Armed, static_cast<std::size_t>(Point::Count)> armed;
} // namespace

void arm(Point point, int nth, unsigned long code) {
    armed[static_cast<std::size_t>(point)] = {nth, 0, code};
}

void disarmAll() {
    armed = {};
}

bool shouldFail(Point point, unsigned long& code) {
    Armed& a = armed[static_cast<std::size_t>(point)];
    ++a.seen;
    if (a.nth == 0 || a.seen != a.nth) return false;
    code = a.code;
    return true;
}

int calls(Point point) {
    return armed[static_cast<std::size_t>(point)].seen;
}

} // namespace platform::faults
