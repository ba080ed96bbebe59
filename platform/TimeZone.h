#pragma once
// The machine's time zone: its record as the system reports it, and the offset from universal time in
// force at any instant, split into the year's standard bias and the summer-time shift.
//
// Biases are minutes in the Windows sense: universal time = local time + bias (-180 three hours east
// of Greenwich, 300 five hours west).
//
// Summer time holds strictly between its two changes: at the very millisecond of the spring change
// the clocks still read standard time, and at the very millisecond of the autumn change they read
// standard time again. The station has always counted the summer period that way.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/DateTime.h"

namespace platform {

// The machine zone's record as the system reports it now. Only the bias is used: the standard bias
// of the zone as it is this year.
struct TimeZoneInformation {
    std::chrono::minutes bias{0};
};

// GetTimeZoneInformation on Windows; on POSIX the standard offset of the zone that TZ (or the system
// setting) names, as the tz database gives it today.
TimeZoneInformation readTimeZoneInformation();

struct ZoneOffset {
    std::chrono::minutes bias{0};          // the standard bias in force in that year
    std::chrono::minutes daylightShift{0}; // 0, or in summer the daylight bias (-60 for one hour)
    std::chrono::minutes total() const { return bias + daylightShift; } // universal = local + total()
    friend bool operator==(const ZoneOffset&, const ZoneOffset&) = default;
};

// One offset and the universal instants over which it holds: from <= u < to. The bounds are
// kSpanMin/kSpanMax where the offset holds without end.
struct OffsetSpan {
    ZoneOffset offset;
    SysTime from;
    SysTime to;
};
constexpr SysTime kSpanMin = SysTime::min();
constexpr SysTime kSpanMax = SysTime::max();

class Zone {
  public:
    virtual ~Zone() = default;
    // The offset in force at the universal instant u, and the span that contains u.
    virtual OffsetSpan offsetAt(SysTime u) const = 0;
};

// A day of the year on which the clocks change, as the Windows record gives it: the week-th weekday of
// the month (week 5 = the last one), or, with week 0, a fixed day of the month (days past the month's
// end run on into the following months). The time of day is wall-clock time and may lie outside
// 0..24 h, as the tz database allows.
struct ChangeDate {
    int month = 0;   // 1..12; 0 = no change
    int week = 0;    // 1..5, or 0 for a fixed day
    int weekday = 0; // 0 = Sunday
    int day = 0;     // with week 0
    Milliseconds timeOfDay{0};
};

// One year's rule in the Windows style. The change to summer time is given in standard time, the
// change back in summer time. When summer time starts later in the year than it ends (the southern
// hemisphere), the summer runs across the new year.
struct YearRule {
    std::chrono::minutes bias{0};         // standard bias
    std::chrono::minutes daylightBias{0}; // added in summer: -60 for one hour
    ChangeDate daylightStart;
    ChangeDate standardStart;
    bool hasSummerTime() const {
        return daylightBias != std::chrono::minutes{0} && daylightStart.month != 0 &&
               standardStart.month != 0;
    }
};

// The wall-clock time at which the clocks change on a change date in a given year.
LocalTime changeTime(int year, const ChangeDate& date);

// A zone of yearly rules. A year here is the calendar year of local standard time. The rules of each
// year asked for are kept. One zone may be asked from several threads at once (the window's and a
// preview's): each answer is made under a lock, which also guards the kept rules.
class RuleZone : public Zone {
  public:
    explicit RuleZone(std::function<YearRule(int year)> ruleOfYear);
    OffsetSpan offsetAt(SysTime u) const override;

  private:
    const YearRule& rule(int year) const;     // under the lock
    std::function<YearRule(int)> ruleOfYear_; // called under the lock: it need not be thread-safe
    mutable std::mutex lock_;
    mutable std::map<int, YearRule> rules_;
};

// A zone of the POSIX TZ form ("CET-1CEST,M3.5.0,M10.5.0/3", "<+03>-3"), the rule that the tz database
// applies after its last recorded change. Null when the text is not such a rule.
std::unique_ptr<Zone> zoneFromPosixRule(const std::string& rule);

// A zone from the bytes of a tz database file (TZif, versions 1 to 4). Null when they are not one.
std::unique_ptr<Zone> zoneFromTzif(const std::string& bytes);

// A zone by name: on POSIX a zone of the tz database ("Europe/Moscow"), on Windows a zone key of the
// system's time-zone data ("Russian Standard Time"), with that key's rule for each year. Null where
// there is no such zone.
std::unique_ptr<Zone> namedZone(const std::string& name);

// The machine's zone: on Windows the system's rule for each year (GetTimeZoneInformationForYear); on
// POSIX the tz database's zone that TZ or the system setting names. Read on first use.
const Zone& machineZone();

} // namespace platform
