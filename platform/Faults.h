#pragma once
// Fault injection for tests: the seam's operations ask here before they touch the system, so that a
// test can make the Nth create, write or close fail with a chosen error code.
#include <cstddef>
#include <vector>

namespace platform::faults {

// Armed points, numbered from 0: the Nth call at a point fails with its code. Other fault points
// (the stand-in station's) keep a table of their own.
class Table {
  public:
    explicit Table(std::size_t points) : armed_(points) {}
    // The nth call (1-based) at the point from now on fails with code; 0 disarms the point.
    void arm(std::size_t point, int nth, unsigned long code) { armed_.at(point) = {nth, 0, code}; }
    void disarmAll() { armed_.assign(armed_.size(), Armed{}); }
    // True when this call is to fail, with its code.
    bool shouldFail(std::size_t point, unsigned long& code);
    // How many calls reached the point since the last arm/disarm (to size fault loops).
    int calls(std::size_t point) const { return armed_.at(point).seen; }

  private:
    struct Armed {
        int nth = 0;
        int seen = 0;
        unsigned long code = 0;
    };
    std::vector<Armed> armed_;
};

enum class Point { FileCreate, FileWrite, FileClose, Count };

void arm(Point point, int nth, unsigned long code);
void disarmAll();
// Called by the seam: true when this call is to fail, with its code.
bool shouldFail(Point point, unsigned long& code);
int calls(Point point);

} // namespace platform::faults
