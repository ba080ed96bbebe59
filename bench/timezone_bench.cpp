// Universal to local time per exported row, and local to universal per archive command.
#include <chrono>
#include <cstdio>

#include "export/TimeWindow.h"

namespace {
using Clock = std::chrono::steady_clock;

// Nanoseconds per item; for example, 25 ms over 10 million rows gives 2.5 ns. n must not be zero.
double nsPer(Clock::duration d, long long n) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / n;
}

// The year argument is ignored, so every year gets the same change rule.
platform::YearRule european(int) {
    const platform::ChangeDate spring{3, 5, 0, 0, std::chrono::hours{2}},
        autumn{10, 5, 0, 0, std::chrono::hours{3}};
    return platform::YearRule{std::chrono::minutes{-60}, std::chrono::minutes{-60}, spring, autumn};
}
} // namespace

int main() {
    const platform::RuleZone zone(european);
    const long long rows = 10'000'000;
    const std::chrono::sys_days start{std::chrono::year{2024} / 1 / 1};
    const std::chrono::seconds step{3}; // 10 million rows 3 s apart: a year, across both changes
    {
        exporting::ZoneClock clock(zone);
        // Each result is added to a sum that is printed modulo 1000003, so every conversion's
        // result is used.
        std::int64_t sum = 0;
        const auto t0 = Clock::now();
        for (long long k = 0; k < rows; ++k)
            sum += clock.toLocal(start + k * step).time_since_epoch().count();
        const auto t1 = Clock::now();
        std::printf("%-40s %6.2f ns/row  (%lld rows, checksum %lld)\n", "ZoneClock::toLocal",
                    nsPer(t1 - t0, rows), rows, static_cast<long long>(sum % 1000003));
    }

    const long long commands = 100'000;
    const exporting::ZoneClock clock(zone);
    std::int64_t sum = 0;
    const auto t0 = Clock::now();
    // 100,000 local times 317 s apart cover 31.7 million seconds, about a year, so the calls
    // spread across the zone's rule.
    for (long long k = 0; k < commands; ++k)
        sum +=
            clock.toUniversal(platform::LocalTime{start.time_since_epoch()} + std::chrono::seconds{k * 317})
                .time_since_epoch()
                .count();
    const auto t1 = Clock::now();
    // The per-call time is printed to whole nanoseconds, since each call is timed over far fewer
    // iterations than the row loop.
    std::printf("%-40s %6.0f ns/call (checksum %lld)\n", "ZoneClock::toUniversal", nsPer(t1 - t0, commands),
                static_cast<long long>(sum % 1000003));
}
