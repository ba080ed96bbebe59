#pragma once
// Fault injection for tests: the seam's operations ask here before they touch the system, so that a
// test can make the Nth create, write or close fail with a chosen error code.
#include <array>
#include <cstddef>
#include <mutex>
#include <string>

namespace platform::faults {

// Armed fault points of one enumeration (its last value is Count): the Nth call at a point fails with
// its code. The stand-in station keeps a table of its own points.
template <class Point> class Table {
  public:
    // The nth call (1-based) at the point from now on fails with code; 0 disarms the point.
    void arm(Point point, int nth, unsigned long code) {
        const std::lock_guard lock(mutex_);
        armed_[index(point)] = {nth, 0, code};
    }
    void disarmAll() {
        const std::lock_guard lock(mutex_);
        armed_ = {};
    }
    // True when this call is to fail, with its code.
    bool shouldFail(Point point, unsigned long& code) {
        const std::lock_guard lock(mutex_);
        Armed& a = armed_[index(point)];
        ++a.seen;
        if (a.nth == 0 || a.seen != a.nth) return false;
        code = a.code;
        return true;
    }
    // How many calls reached the point since the last arm/disarm (to size fault loops).
    int calls(Point point) const {
        const std::lock_guard lock(mutex_);
        return armed_[index(point)].seen;
    }

  private:
    struct Armed {
        int nth = 0;
        int seen = 0;
        unsigned long code = 0;
    };
    static std::size_t index(Point point) { return static_cast<std::size_t>(point); }
    // Calls come from any thread: the stand-in's objects live in their callers' apartments.
    mutable std::mutex mutex_;
    std::array<Armed, static_cast<std::size_t>(Point::Count)> armed_{};
};

// FileCheck: a look at a file that is to be replaced (checkReplaceable); FileStat: whether a file is
// there (isThere); FileRemove: a deletion. StateJournal and StateFold: two steps of an incremental
// run's state, a journal line written and not yet flushed, and a state written anew whose journal is
// not yet removed.
enum class Point {
    FileCreate,
    FileWrite,
    FileClose,
    FileOpen,
    FileRead,
    FileFlush,
    FileRename,
    FileCheck,
    FileStat,
    FileRemove,
    StateJournal,
    StateFold,
    Count
};

void arm(Point point, int nth, unsigned long code);
void disarmAll();

// For tests that kill a program at a chosen point, with no chance to clean up: the nth call at the
// point creates the file `marker`, then waits for ever. disarmAll() does not undo it.
void stallAt(Point point, int nth, const std::string& marker);
// Arms the stall that TARVELLO_STALL=<point>:<n>:<marker> asks for, the point one of create, write,
// flush, close, rename, open, read, check, stat, remove, journal, fold. False when the variable is set
// but malformed.
bool stallFromEnvironment();
// Called by the seam: true when this call is to fail, with its code.
bool shouldFail(Point point, unsigned long& code);
int calls(Point point);

} // namespace platform::faults
