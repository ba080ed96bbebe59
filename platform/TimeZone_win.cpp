#include "platform/TimeZone.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <windows.h>

#include "platform/SysError.h"

namespace platform {
namespace {
// The record's change dates: wYear 0 means the wDay-th (5 = last) wDayOfWeek of the month, otherwise
// wDay is the day of the month in that year.
ChangeDate changeDate(const SYSTEMTIME& t) {
    ChangeDate d;
    d.month = t.wMonth;
    if (t.wYear == 0) {
        d.week = t.wDay;
        d.weekday = t.wDayOfWeek;
    } else {
        d.day = t.wDay;
    }
    d.timeOfDay = std::chrono::hours{t.wHour} + std::chrono::minutes{t.wMinute} +
                  std::chrono::seconds{t.wSecond} + Milliseconds{t.wMilliseconds};
    return d;
}

YearRule yearRule(const TIME_ZONE_INFORMATION& tzi, bool summerTime) {
    YearRule r;
    r.bias = std::chrono::minutes{tzi.Bias + tzi.StandardBias};
    if (!summerTime || tzi.StandardDate.wMonth == 0 || tzi.DaylightDate.wMonth == 0) return r;
    r.daylightBias = std::chrono::minutes{tzi.DaylightBias - tzi.StandardBias};
    r.daylightStart = changeDate(tzi.DaylightDate);
    r.standardStart = changeDate(tzi.StandardDate);
    return r;
}

TIME_ZONE_INFORMATION currentRecord() {
    TIME_ZONE_INFORMATION tzi{};
    if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) {
        const DWORD code = GetLastError();
        throw std::runtime_error("Could not read the time zone (error " + std::to_string(code) +
                                 "): " + systemErrorText(code));
    }
    return tzi;
}

// Each year's rule as the system's year-by-year data gives it for a zone key (the machine's zone when
// key is null); the fallback record where the system has none for that year.
std::unique_ptr<Zone> yearlyZone(const DYNAMIC_TIME_ZONE_INFORMATION* key, bool summerTime,
                                 const TIME_ZONE_INFORMATION& fallback) {
    std::optional<DYNAMIC_TIME_ZONE_INFORMATION> copy;
    if (key) copy = *key;
    return std::make_unique<RuleZone>([copy, summerTime, fallback](int year) mutable {
        TIME_ZONE_INFORMATION tzi{};
        const auto y = static_cast<USHORT>(std::clamp(year, 1601, 30827));
        if (!GetTimeZoneInformationForYear(y, copy ? &*copy : nullptr, &tzi)) tzi = fallback;
        return yearRule(tzi, summerTime);
    });
}

// The machine's zone. When the user has turned automatic summer time off, there is none.
std::unique_ptr<Zone> loadMachineZone() {
    DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
    const bool summerTime = GetDynamicTimeZoneInformation(&dynamic) == TIME_ZONE_ID_INVALID ||
                            !dynamic.DynamicDaylightTimeDisabled;
    return yearlyZone(nullptr, summerTime, currentRecord());
}
} // namespace

TimeZoneInformation readTimeZoneInformation() {
    return {std::chrono::minutes{currentRecord().Bias}};
}

std::unique_ptr<Zone> namedZone(const std::string& name) {
    DYNAMIC_TIME_ZONE_INFORMATION key{};
    if (name.empty() || name.size() >= std::size(key.TimeZoneKeyName)) return nullptr;
    for (size_t i = 0; i < name.size(); ++i) {
        if (static_cast<unsigned char>(name[i]) > 0x7F) return nullptr; // key names are plain ASCII
        key.TimeZoneKeyName[i] = static_cast<WCHAR>(name[i]);
    }
    // A key the system does not hold has no data for any year.
    TIME_ZONE_INFORMATION now{};
    SYSTEMTIME today{};
    GetSystemTime(&today);
    if (!GetTimeZoneInformationForYear(today.wYear, &key, &now)) return nullptr;
    return yearlyZone(&key, true, now);
}

const Zone& machineZone() {
    static const std::unique_ptr<Zone> zone = loadMachineZone();
    return *zone;
}

} // namespace platform
