// The export run without a window, from the bench station to a file: 10 million value lines of one tag,
// read forward-only through the server-side cursor as the run reads them. Prints its rate beside the
// rate of only reading the same rows forward-only (under Wine through ADO: EOF, two Values and MoveNext
// a row, with the IDispatch calls a row and the ns a row), the seconds from the run's start (its Open
// and Execute) to the first value line in the file, and peak memory. Then the same export through a
// client-side cursor, which fetches every row before Execute returns: its peak memory and its first
// line, to show what the forward-only read saves. TARVELLO_BENCH_CLIENT=0 leaves that run out.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "station/FaultHook.h"
#include "station/StationBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const wchar_t* const kCommand = L"TAG:R,'Bench\\Tag1',2024-01-01 00:00:00.000,2025-01-01 00:00:00.000";
const char* const kFolder = "build/bench-export";
const char* const kFile = "build/bench-export/Bench#Tag1 - bench.txt";

struct Rates {
    double wall = 0; // rows per second of the clock
    double cpu = 0;  // rows per second of this process's CPU time
    double callsPerRow = -1;
};

Rates rates(std::int64_t rows, std::chrono::steady_clock::time_point begin, double cpuBegin) {
    return {static_cast<double>(rows) / bench::seconds(std::chrono::steady_clock::now() - begin),
            static_cast<double>(rows) / (bench::cpuSeconds() - cpuBegin)};
}

// Reading only, forward-only, as the run reads.
Rates readRate() {
    datasources::Connection connection("ADOConnection_ArchiveData", nullptr,
                                       datasources::CursorLocation::Server);
    connection.setConnectionString(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Bench_R;");
    const auto begin = std::chrono::steady_clock::now();
    const double cpu = bench::cpuSeconds();
    const std::unique_ptr<datasources::ResultSet> data =
        connection.execute(kCommand, datasources::CommandType::Unknown);
    const long long callsBefore = station::hook::dispatchCalls();
    std::int64_t rows = 0;
    for (; !data->atEnd(); data->moveNext(), ++rows) {
        (void)data->field(1);
        (void)data->field(2);
    }
    Rates r = rates(rows, begin, cpu);
    if (callsBefore >= 0)
        r.callsPerRow =
            static_cast<double>(station::hook::dispatchCalls() - callsBefore) / static_cast<double>(rows);
    return r;
}

struct Export {
    Rates rate;
    double firstLine = -1; // seconds from the run's start
    std::int64_t rows = 0;
    std::uintmax_t bytes = 0;
};

Export exportWith(datasources::CursorLocation location) {
    std::filesystem::remove_all(kFolder);
    std::filesystem::create_directories(kFolder);
    datasources::Connection archive("ADOConnection_ArchiveData", nullptr, location);
    // 2024 in universal time, written in the machine's zone.
    const platform::Zone& zone = platform::machineZone();
    exporting::ZoneClock clock(zone);
    const exporting::TimeWindow window(clock.toLocal(std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}),
                                       clock.toLocal(std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}),
                                       zone);
    const exporting::ExportRequest request =
        bench::headlessRequest(bench::kProject, {"Bench\\Tag1 - bench"}, kFolder, window);
    bench::HeadlessView view;
    Export e;
    const auto begin = std::chrono::steady_clock::now();
    const double cpu = bench::cpuSeconds();
    bench::FirstLineWatch firstLine(kFolder);
    exporting::runExport(request, archive, view);
    e.rate = rates(view.rows, begin, cpu);
    e.firstLine = firstLine.seconds();
    e.rows = view.rows;
    e.bytes = std::filesystem::file_size(kFile);
    std::filesystem::remove_all(kFolder);
    return e;
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;

        const Rates read = readRate();
        const Export forward = exportWith(datasources::CursorLocation::Server);
        const double forwardPeak = bench::peakMegabytes();
        if (forward.rows != bench::kRows) {
            std::fprintf(stderr, "export_bench: wrote %lld rows, expected %lld\n",
                         static_cast<long long>(forward.rows), static_cast<long long>(bench::kRows));
            return 1;
        }
        if (read.callsPerRow >= 0)
            std::printf("export_bench: reading through ADO: %.3f IDispatch calls a row, %.0f ns a row\n",
                        read.callsPerRow, 1e9 / read.wall);
        std::printf(
            "export_bench: %lld rows (%.0f MB), forward-only, through the stand-in station. Read only: "
            "%.2f million rows/s (%.2f per CPU second). Export: %.2f million rows/s (%.2f per CPU second) = "
            "%.2f x the read rate (%.2f x by CPU time; at least 0.8 x, through the stand-in). First line "
            "%.3f s after the start (at most 0.5 s, through the stand-in). Peak memory %.1f MB (under 64 MB, "
            "the stand-in's included)\n",
            static_cast<long long>(forward.rows), static_cast<double>(forward.bytes) / 1e6, read.wall / 1e6,
            read.cpu / 1e6, forward.rate.wall / 1e6, forward.rate.cpu / 1e6, forward.rate.wall / read.wall,
            forward.rate.cpu / read.cpu, forward.firstLine, forwardPeak);
        const bool met = forward.rate.wall / read.wall >= 0.8 && forward.firstLine >= 0 &&
                         forward.firstLine <= 0.5 && forwardPeak < 64;

        const char* client = std::getenv("TARVELLO_BENCH_CLIENT");
        if (!client || std::strcmp(client, "0") != 0) {
            const Export held = exportWith(datasources::CursorLocation::Client);
            std::printf(
                "export_bench: the same export through a client-side cursor: %.2f million rows/s, first "
                "line %.1f s after the start, peak memory %.1f MB\n",
                held.rate.wall / 1e6, held.firstLine, bench::peakMegabytes());
        }
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_bench: %s\n", e.what());
        return 1;
    }
}
