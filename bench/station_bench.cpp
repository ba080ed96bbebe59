// Reads every row of a tag with 10 million values through the stand-in station, as the export run
// does (forward-only: time stamp, value, next row), and prints rows per second and peak memory; then
// asks the provider for the hourly average of the same values (TIMESTEP=3600,5) and prints its time. Natively
// it reads the station directly; under Wine through ADO, as Tarvello.exe does.
//
// The station is made once and kept in build/bench-station (or TARVELLO_BENCH_STATION); the first
// Windows run without it writes it through ODBC, which takes minutes: run the native bench first.
#include "bench/BenchStation.h"
#include "datasources/Connection.h"
#include "station/StationBackend.h"
#include "station/Unicode.h"

#include <cstdio>

int main() {
    try {
        const bench::AdoThread ado;
        const std::filesystem::path folder = bench::benchStation();

#ifdef _WIN32
        datasources::Connection connection("ADOConnection_ArchiveData", nullptr,
                                           datasources::CursorLocation::Server); // ADO
        _wputenv_s(L"TARVELLO_STATION", station::fromUtf8(station::hostPath(folder)).c_str());
#else
        station::StationBackend backend(station::hostPath(folder));
        datasources::Connection connection("ADOConnection_ArchiveData", &backend,
                                           datasources::CursorLocation::Server);
#endif
        connection.setConnectionString(
            L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Bench_R;");

        const auto begin = std::chrono::steady_clock::now();
        const std::unique_ptr<datasources::ResultSet> data =
            connection.execute(L"TAG:R,'Bench\\Tag1',2024-01-01 00:00:00.000,2025-01-01 00:00:00.000",
                               datasources::CommandType::Unknown);
        const auto firstRow = std::chrono::steady_clock::now();
        std::int64_t rows = 0;
        double sum = 0;
        for (; !data->atEnd(); data->moveNext()) {
            const datasources::Variant time = data->field(1);
            const datasources::Variant value = data->field(2);
            sum += time.realValue() * 1e-9 + (value.isNull() ? 0.0 : value.realValue());
            ++rows;
        }
        const auto end = std::chrono::steady_clock::now();
        if (rows != bench::kRows) {
            std::fprintf(stderr, "station_bench: expected %lld rows, read %lld\n",
                         static_cast<long long>(bench::kRows), static_cast<long long>(rows));
            return 1;
        }
        std::printf("station_bench: %lld rows in %.2f s = %.2f million rows/s (open and execute %.2f s); "
                    "peak memory %.1f MB (checksum %.6g)\n",
                    static_cast<long long>(rows), bench::seconds(end - begin),
                    static_cast<double>(rows) / bench::seconds(end - begin) / 1e6,
                    bench::seconds(firstRow - begin), bench::peakMegabytes(), sum);

        const auto aggregateBegin = std::chrono::steady_clock::now();
        const std::unique_ptr<datasources::ResultSet> hours = connection.execute(
            L"TAG:R,'Bench\\Tag1',2024-01-01 00:00:00.000,2025-01-01 00:00:00.000,'TIMESTEP=3600,5'",
            datasources::CommandType::Unknown);
        std::int64_t periods = 0;
        for (; !hours->atEnd(); hours->moveNext()) {
            sum += hours->field(2).realValue();
            ++periods;
        }
        const double aggregateSeconds = bench::seconds(std::chrono::steady_clock::now() - aggregateBegin);
        std::printf("station_bench: the hourly average of the same values (TIMESTEP=3600,5): %lld rows in "
                    "%.2f s, against %.2f s for the raw rows (checksum %.6g)\n",
                    static_cast<long long>(periods), aggregateSeconds, bench::seconds(end - begin), sum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station_bench: %s\n", e.what());
        return 1;
    }
}
