// Reads every row of a tag with 10 million values through the stand-in station, as the export run
// does (time stamp, value, next row), and prints rows per second and peak memory.
//
// The station is made once and kept in build/bench-station (or TARVELLO_BENCH_STATION); the first
// Windows run without it writes it through ODBC, which takes minutes: run the native bench first.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/StationBackend.h"
#include "platform/DateTime.h"
#include "station/Builder.h"
#include "station/HostPath.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

constexpr std::int64_t kRows = 10'000'000;
const char* const kProject = "CC_Bench_R";

double peakMegabytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
#endif
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void makeStation(const std::filesystem::path& folder) {
    std::printf("making the bench station in %s ...\n", station::utf8FromPath(folder).c_str());
    std::filesystem::create_directories(folder);
    const std::string host = station::hostPath(folder);
    const std::int64_t start = platform::daysFromCivil(2024, 1, 1) * platform::kMsPerDay;
    station::Builder builder(host, kProject);
    builder.addTag("Bench", "Tag1");
    station::Builder::Values values = builder.values("Bench", "Tag1");
    for (std::int64_t i = 0; i < kRows; ++i) {
        station::Value v{start + i * 1000};
        if (i % 10'007 != 5'000) v.value = std::round(500.0 * std::sin(static_cast<double>(i) / 900.0)) / 8.0;
        values.add(v);
    }
    builder.commit();
}

} // namespace

int main() {
    try {
        const char* configured = std::getenv("TARVELLO_BENCH_STATION");
        const std::filesystem::path folder = configured ? configured : "build/bench-station";
        if (!std::filesystem::exists(folder / (std::string(kProject) + ".sqlite"))) makeStation(folder);

        datasources::StationBackend backend(station::hostPath(folder));
        datasources::Connection connection("ADOConnection_ArchiveData", &backend);
        datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
        datasources::DataSet data("ADODataSet_ArchiveData");
        connection.setConnectionString(
            L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Bench_R;");
        command.setText(L"TAG:R,'Bench\\Tag1',2024-01-01 00:00:00.000,2025-01-01 00:00:00.000");

        const auto begin = std::chrono::steady_clock::now();
        data.attach(connection.firstCommand().execute());
        const std::int64_t count = data.rowCount();
        const auto firstRow = std::chrono::steady_clock::now();
        std::int64_t rows = 0;
        double sum = 0;
        for (; !data.atEnd(); data.moveNext()) {
            const datasources::Variant time = data.field(1);
            const datasources::Variant value = data.field(2);
            sum += time.realValue() * 1e-9 + (value.isNull() ? 0.0 : value.realValue());
            ++rows;
        }
        const auto end = std::chrono::steady_clock::now();
        if (rows != kRows || count != kRows) {
            std::fprintf(stderr, "station_bench: expected %lld rows, row count %lld, read %lld\n",
                         static_cast<long long>(kRows), static_cast<long long>(count),
                         static_cast<long long>(rows));
            return 1;
        }
        std::printf(
            "station_bench: %lld rows in %.2f s = %.2f million rows/s (execute and row count %.2f s); "
            "peak memory %.1f MB (checksum %.6g)\n",
            static_cast<long long>(rows), seconds(end - begin),
            static_cast<double>(rows) / seconds(end - begin) / 1e6, seconds(firstRow - begin),
            peakMegabytes(), sum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station_bench: %s\n", e.what());
        return 1;
    }
}
