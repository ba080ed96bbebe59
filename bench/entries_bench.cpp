// One run of many short entries: 1,000 tags of 100 values each from the bench station, without a
// window. Prints the run's time and how many archive connections it opened (one serves the run).
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Backend.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "station/StationBackend.h"

#include <cstdio>

namespace {

// Emptied before the run and removed after it, so the file count below sees only this run's
// output.
const char* const kFolder = "build/bench-entries";

// The data layer's own backend (ADO under Wine), counting the connections opened.
struct CountingBackend : datasources::Backend {
    // Incremented on every session open, and the exit status requires exactly one.
    int opens = 0;
    std::unique_ptr<datasources::Session> open(const std::wstring& connectionString,
                                               datasources::CursorLocation location) override {
        ++opens;
        // Hands the work to the default backend, so the sessions are real and the only change is
        // the counting.
        return datasources::defaultBackend().open(connectionString, location);
    }
};

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        std::filesystem::remove_all(kFolder);
        std::filesystem::create_directories(kFolder);

        std::vector<std::string> entries;
        // Builds one entry name per tag, zero-padded to four digits: t = 7 gives "Many\T0007 -
        // bench", which fits the 32-byte buffer.
        for (int t = 1; t <= bench::kManyTags; ++t) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "Many\\T%04d - bench", t);
            entries.push_back(entry);
        }
        const platform::Zone& zone = platform::machineZone();
        exporting::ZoneClock clock(zone);
        // A one-day window starting at 2024-01-01 universal time, given in the machine zone's
        // local time.
        const exporting::TimeWindow window(
            clock.toLocal(std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}),
            exporting::RelativeSpan{1, exporting::SpanUnit::Day}, zone);
        CountingBackend backend;
        datasources::Connection archive("ADOConnection_ArchiveData", &backend,
                                        datasources::CursorLocation::Server);
        bench::HeadlessView view;
        // Only runExport is timed; the setup above and the file count below are left out.
        const auto begin = std::chrono::steady_clock::now();
        exporting::runExport(bench::headlessRequest(bench::kManyProject, entries, kFolder, window), archive,
                             view);
        const double seconds = bench::seconds(std::chrono::steady_clock::now() - begin);
        std::size_t files = 0;
        // Counts regular files only, since each entry is expected to produce one file.
        for (const auto& file : std::filesystem::directory_iterator(kFolder))
            files += file.is_regular_file() ? 1 : 0;
        std::filesystem::remove_all(kFolder);
        // Succeeds only with one file per entry and with view.rows equal to kManyValues.
        if (files != entries.size() || view.rows != bench::kManyValues) {
            std::fprintf(stderr, "entries_bench: %zu files, %lld rows in the last\n", files,
                         static_cast<long long>(view.rows));
            return 1;
        }
        // The cost per entry is seconds * 1000 / files, so 2.5 s over 1,000 files prints 2.50 ms.
        std::printf("entries_bench: %zu entries of %d values in %.2f s (%.2f ms an entry), %d archive "
                    "connection(s) opened (one)\n",
                    files, bench::kManyValues, seconds, seconds * 1000 / static_cast<double>(files),
                    backend.opens);
        // Even correct output fails the run if more than one connection was opened.
        return backend.opens == 1 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "entries_bench: %s\n", e.what());
        return 1;
    }
}
