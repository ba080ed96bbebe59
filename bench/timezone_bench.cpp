// Universal to local time per exported row, and local to universal per archive command.
#include <chrono>
#include <cstdio>

#include "export/TimeWindow.h"

namespace {
using Clock = std::chrono::steady_clock;

double nsPer(Clock::duration d, long long n) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / n;
}

platform::YearRule european(int) {
    const platform::ChangeDate spring{3, 5, 0, 0, 2 * 3'600'000LL}, autumn{10, 5, 0, 0, 3 * 3'600'000LL};
    return platform::YearRule{-60, -60, spring, autumn};
}
} // namespace

int main() {
    const platform::RuleZone zone(european);
    const long long rows = 10'000'000;
    const std::int64_t start = platform::msFromCivil({2024, 1, 1, 0, 0, 0, 0});
    const std::int64_t step = 3'000; // 10 million rows 3 s apart: a year, across both changes

    for (int pass = 0; pass < 2; ++pass) {
        const char* name = pass == 0 ? "ZoneClock::toLocal" : "exporting::toLocal (selected zone)";
        exporting::ZoneClock clock(zone);
        exporting::selectZone(zone);
        std::int64_t sum = 0;
        const auto t0 = Clock::now();
        for (long long k = 0; k < rows; ++k) {
            const platform::SysTime u{start + k * step};
            sum += pass == 0 ? clock.toLocal(u).ms : exporting::toLocal(u).ms;
        }
        const auto t1 = Clock::now();
        std::printf("%-40s %6.2f ns/row  (%lld rows, checksum %lld)\n", name, nsPer(t1 - t0, rows), rows,
                    static_cast<long long>(sum % 1000003));
    }

    const long long commands = 100'000;
    std::int64_t sum = 0;
    const auto t0 = Clock::now();
    for (long long k = 0; k < commands; ++k)
        sum += exporting::toUniversal(platform::LocalTime{start + k * 317'000}).ms;
    const auto t1 = Clock::now();
    std::printf("%-40s %6.0f ns/call (checksum %lld)\n", "exporting::toUniversal", nsPer(t1 - t0, commands),
                static_cast<long long>(sum % 1000003));
}
