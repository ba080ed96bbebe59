// TarvelloExport.exe --db of the bench station's 10 million values (Bench\Tag1, one a second) into a
// PostgreSQL of the bench's own (bench/run.sh starts it; TARVELLO_POSTGRES names its connection file),
// through Wine's odbc32, unixODBC and Debian's PostgreSQL driver: the program timed from its start to
// its end, values per second, and its peak memory. Checks that the table holds every value, and leaves it
// for bench/run.sh to time psql's \copy of the same rows against. Writes the program's seconds into
// build/bench-database.seconds.
#include "bench/BenchStation.h"
#include "console/tests/Program.h"
#include "database/Odbc.h"
#include "database/tests/TestDatabase.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/TimeZone.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string argumentText(platform::LocalTime t) {
    const platform::CivilFields c = platform::civilFields(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return text;
}

struct Finished {
    DWORD status = 0;
    double seconds = 0;
    double peakMegabytes = 0;
};

// The program run to its end, its output to nowhere, its peak working set read from its handle.
Finished runProgram(const std::vector<std::wstring>& args) {
    const std::wstring program = console::testing::programPath();
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& a : args)
        line += L" \"" + a + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    const auto begin = std::chrono::steady_clock::now();
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
        throw std::runtime_error("cannot start TarvelloExport.exe");
    // Wine may have nothing to tell of a process that has ended: its memory is read while it runs.
    Finished f;
    SIZE_T peak = 0;
    do {
        PROCESS_MEMORY_COUNTERS counters{};
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
            peak = std::max({peak, counters.PeakWorkingSetSize, counters.WorkingSetSize});
    } while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT);
    f.seconds = bench::seconds(std::chrono::steady_clock::now() - begin);
    GetExitCodeProcess(process.hProcess, &f.status);
    f.peakMegabytes = static_cast<double>(peak) / (1024.0 * 1024.0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return f;
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        const std::string db = database::testing::freshDatabase("bench");
        const platform::SysTime first = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        exporting::ZoneClock clock(platform::machineZone());
        const std::vector<std::wstring> args{
            L"--project",
            platform::fromAnsi(bench::kProject),
            L"--tag",
            L"Bench\\Tag1",
            L"--from",
            platform::fromAnsi(argumentText(clock.toLocal(first))),
            L"--to",
            platform::fromAnsi(argumentText(clock.toLocal(first + std::chrono::seconds{bench::kRows}))),
            L"--db",
            platform::fromAnsi(db)};
        const Finished f = runProgram(args);
        const auto count =
            database::testing::rows(db, "SELECT count(*), count(value) FROM tarvello_values", 2);
        const long long stored = std::stoll(*count.at(0).at(0));
        if (f.status != 0 || stored != bench::kRows) {
            std::fprintf(stderr, "database_bench: the program's status %lu, %lld values stored of %lld\n",
                         f.status, stored, static_cast<long long>(bench::kRows));
            return 1;
        }
        std::ofstream("build/bench-database.seconds") << f.seconds << "\n";
        const double rate = static_cast<double>(bench::kRows) / f.seconds;
        std::printf("database_bench: %lld values into PostgreSQL in %.2f s: %.0f values/s (at least 200000); "
                    "peak memory %.1f MB (below 64 MB)\n",
                    static_cast<long long>(bench::kRows), f.seconds, rate, f.peakMegabytes);
        return rate >= 200'000 && f.peakMegabytes < 64 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database_bench: %s\n", e.what());
        return 1;
    }
}
