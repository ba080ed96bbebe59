// The export run without a window, from the bench station to a file: 10 million value lines. Prints
// its rate beside the rate of only reading the same rows through the station (under Wine through ADO:
// EOF, two Values and MoveNext a row, with the IDispatch calls a row and the ns a row), and peak memory.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "export/ExportRun.h"
#include "station/FaultHook.h"
#include "station/StationBackend.h"

#include <cstdio>

namespace {

void useStation(const std::string& hostPath) {
#ifdef _WIN32
    _putenv_s("TARVELLO_STATION", hostPath.c_str());
#else
    setenv("TARVELLO_STATION", hostPath.c_str(), 1);
#endif
    station::useAsDefaultBackend();
}

const wchar_t* const kCommand = L"TAG:R,'Bench\\Tag1',2024-01-01 00:00:00.000,2025-01-01 00:00:00.000";

struct Rates {
    double wall = 0; // rows per second of the clock
    double cpu = 0;  // rows per second of this process's CPU time
    double callsPerRow = -1;
};

Rates rates(std::int64_t rows, std::chrono::steady_clock::time_point begin, double cpuBegin) {
    return {static_cast<double>(rows) / bench::seconds(std::chrono::steady_clock::now() - begin),
            static_cast<double>(rows) / (bench::cpuSeconds() - cpuBegin)};
}

Rates readRate() {
    datasources::Connection connection("ADOConnection_ArchiveData");
    datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
    datasources::DataSet data("ADODataSet_ArchiveData");
    connection.setConnectionString(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Bench_R;");
    command.setText(kCommand);
    const auto begin = std::chrono::steady_clock::now();
    const double cpu = bench::cpuSeconds();
    data.attach(command.execute());
    const long long callsBefore = station::hook::dispatchCalls();
    std::int64_t rows = 0;
    for (; !data.atEnd(); data.moveNext(), ++rows) {
        (void)data.field(1);
        (void)data.field(2);
    }
    Rates r = rates(rows, begin, cpu);
    if (callsBefore >= 0)
        r.callsPerRow =
            static_cast<double>(station::hook::dispatchCalls() - callsBefore) / static_cast<double>(rows);
    return r;
}

} // namespace

int main() {
    try {
        useStation(station::hostPath(bench::benchStation()));
        exporting::fillTimeZoneInfo();
        std::filesystem::create_directories("build/bench-export");

        const Rates read = readRate();

        datasources::Connection connection("ADOConnection_ArchiveData");
        datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
        datasources::DataSet data("ADODataSet_ArchiveData");
        exporting::TimeWindow window;
        window.universalStart = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        window.endMode = exporting::EndMode::Absolute;
        window.universalEnd = std::chrono::sys_days{std::chrono::year{2025} / 1 / 1};
        window.zone = &platform::machineZone();
        const exporting::ExportRequest request =
            bench::headlessRequest(bench::kProject, "Bench\\Tag1 - bench", "build/bench-export", window);
        bench::HeadlessView view;
        const auto begin = std::chrono::steady_clock::now();
        const double cpu = bench::cpuSeconds();
        exporting::runExport(request, {connection, data}, view);
        const Rates rate = rates(view.rows, begin, cpu);
        const auto size = std::filesystem::file_size("build/bench-export/Bench#Tag1 - bench.txt");
        std::filesystem::remove_all("build/bench-export");
        if (view.rows != bench::kRows) {
            std::fprintf(stderr, "export_bench: wrote %lld rows, expected %lld\n",
                         static_cast<long long>(view.rows), static_cast<long long>(bench::kRows));
            return 1;
        }
        if (read.callsPerRow >= 0)
            std::printf("export_bench: reading through ADO: %.3f IDispatch calls a row, %.0f ns a row\n",
                        read.callsPerRow, 1e9 / read.wall);
        std::printf(
            "export_bench: %lld rows (%.0f MB). Read only: %.2f million rows/s (%.2f per CPU second). "
            "Export: %.2f million rows/s (%.2f per CPU second) = %.2f x the read rate (%.2f x by CPU time). "
            "Peak memory %.1f MB\n",
            static_cast<long long>(view.rows), static_cast<double>(size) / 1e6, read.wall / 1e6,
            read.cpu / 1e6, rate.wall / 1e6, rate.cpu / 1e6, rate.wall / read.wall, rate.cpu / read.cpu,
            bench::peakMegabytes());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_bench: %s\n", e.what());
        return 1;
    }
}
