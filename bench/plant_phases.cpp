// Per tag, where a plain run over a plant's tags goes: the query (from the command sent to the first
// answer), the rows and the files (read, formatted, written, flushed and named), and the state (the
// journal's line an incremental run makes durable after each tag). Run by bench/plant_bench.sh on its
// station (TARVELLO_STATION) in UTC.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "catalogue/DataModule.h"
#include "catalogue/Selection.h"
#include "console/Incremental.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

// The moments the run shows: an entry starts once the provider has answered its first command, and
// ends once its files have their names.
struct PhaseView : bench::HeadlessView {
    Clock::time_point last = Clock::now();
    double query = 0, rows = 0;
    void entryStarted(int, int) override {
        const auto now = Clock::now();
        query += bench::seconds(now - last);
        last = now;
    }
    void entryFinished(int, std::int64_t, int) override {
        const auto now = Clock::now();
        rows += bench::seconds(now - last);
        last = now;
    }
};

} // namespace

int main() {
    try {
        const bench::AdoThread ado;
        const std::filesystem::path folder = "build/bench-plant-phases";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const platform::Zone& zone = platform::machineZone();
        exporting::ZoneClock clock(zone);
        const platform::SysTime start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        const exporting::TimeWindow window(clock.toLocal(start), clock.toLocal(start + std::chrono::hours{1}),
                                           zone);
        catalogue::DataModule data{datasources::Server()};
        const std::vector<std::string> entries =
            catalogue::entriesForNames(data.readTree("CC_Plant_R"), {"Plant"});
        const exporting::ExportRequest request =
            bench::headlessRequest("CC_Plant_R", entries, folder.string(), window);
        datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                        datasources::CursorLocation::Server);
        PhaseView view;
        const auto began = Clock::now();
        const std::vector<exporting::EntryPlan> plans = exporting::planEntries(request);
        const double planning = bench::seconds(Clock::now() - began);
        view.last = Clock::now();
        exporting::runExport(request, plans, archive, view);
        const double run = bench::seconds(Clock::now() - began);

        const auto stateBegan = Clock::now();
        {
            console::IncrementalFolder state(folder.string());
            for (const exporting::EntryPlan& plan : plans)
                state.exported(plan.tag, plan.window.end);
            state.fold();
        }
        const double stateSeconds = bench::seconds(Clock::now() - stateBegan);
        std::filesystem::remove_all(folder);
        const double n = static_cast<double>(plans.size());
        std::printf(
            "plant_phases: %zu tags, a plain run of %.2f s; per tag: planning %.3f ms, the query %.2f "
            "ms, the rows and files %.2f ms; the state of an incremental run %.3f ms (the journal's "
            "line, flushed, and a share of the fold)\n",
            plans.size(), run, planning * 1000 / n, view.query * 1000 / n, view.rows * 1000 / n,
            stateSeconds * 1000 / n);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plant_phases: %s\n", e.what());
        return 1;
    }
}
