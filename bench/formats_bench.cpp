// The export's formats against the text files: CSV files of the bench station's 10 million values
// against the text file of the same values (at least 0.9 x its rate), and one wide CSV of ten tags of
// a million values each against their ten text files (at most 1.5 x their time, peak memory under
// 64 MB). The wide file is measured first, so that the peak is its own. Each pair runs in turn three
// times and keeps the best of each, so that a busy moment of the machine does not decide the ratio.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"

#include <cstdio>

namespace {

const char* const kFolder = "build/bench-formats";

struct Run {
    double seconds = 0;
    double cpu = 0;
    std::int64_t rows = 0;
};

// The whole of 2024, universal, in the machine's zone.
exporting::TimeWindow year2024() {
    const platform::Zone& zone = platform::machineZone();
    exporting::ZoneClock clock(zone);
    return exporting::TimeWindow(clock.toLocal(std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}),
                                 clock.toLocal(std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}), zone);
}

Run exportAs(const char* project, std::vector<std::string> entries, exporting::FileFormat format) {
    std::filesystem::remove_all(kFolder);
    std::filesystem::create_directories(kFolder);
    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    exporting::ExportRequest request =
        bench::headlessRequest(project, std::move(entries), kFolder, year2024());
    request.format = format;
    request.widePath = std::string(kFolder) + "/wide.csv";
    bench::HeadlessView view;
    std::int64_t rows = 0;
    const auto begin = std::chrono::steady_clock::now();
    const double cpu = bench::cpuSeconds();
    exporting::runExport(request, archive, view);
    Run r{bench::seconds(std::chrono::steady_clock::now() - begin), bench::cpuSeconds() - cpu, 0};
    for (const auto& file : std::filesystem::directory_iterator(kFolder))
        rows += static_cast<std::int64_t>(file.file_size());
    r.rows = rows; // bytes written, for the line below
    std::filesystem::remove_all(kFolder);
    return r;
}

// The best of three turns of a and b, run one after the other.
template <class A, class B> std::pair<Run, Run> bestOfThree(A a, B b) {
    Run bestA = a(), bestB = b();
    for (int turn = 1; turn < 3; ++turn) {
        const Run ra = a(), rb = b();
        if (ra.seconds < bestA.seconds) bestA = ra;
        if (rb.seconds < bestB.seconds) bestB = rb;
    }
    return {bestA, bestB};
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        const std::vector<std::string> ten(10, "Million\\Tag1 - bench");

        double widePeak = 0;
        const auto [wide, tenTexts] = bestOfThree(
            [&] {
                const Run r = exportAs(bench::kMillionProject, ten, exporting::FileFormat::WideCsv);
                if (widePeak == 0) widePeak = bench::peakMegabytes();
                return r;
            },
            [&] { return exportAs(bench::kMillionProject, ten, exporting::FileFormat::Text); });
        std::printf(
            "formats_bench: 10 tags x 1 million values: one wide CSV %.2f s (%.0f MB), ten text files "
            "%.2f s: %.2f x their time (at most 1.5 x, through the stand-in); peak memory %.1f MB "
            "(under 64 MB, the stand-in's included)\n",
            wide.seconds, static_cast<double>(wide.rows) / 1e6, tenTexts.seconds,
            wide.seconds / tenTexts.seconds, widePeak);

        const auto [text, csv] = bestOfThree(
            [] { return exportAs(bench::kProject, {"Bench\\Tag1 - bench"}, exporting::FileFormat::Text); },
            [] { return exportAs(bench::kProject, {"Bench\\Tag1 - bench"}, exporting::FileFormat::Csv); });
        const double rows = static_cast<double>(bench::kRows);
        std::printf(
            "formats_bench: 10 million values: text %.2f million rows/s (%.2f per CPU second), CSV %.2f "
            "million rows/s (%.2f per CPU second) = %.2f x the text rate (%.2f x by CPU time; at least "
            "0.9 x, through the stand-in)\n",
            rows / text.seconds / 1e6, rows / text.cpu / 1e6, rows / csv.seconds / 1e6, rows / csv.cpu / 1e6,
            text.seconds / csv.seconds, text.cpu / csv.cpu);
        const bool met =
            wide.seconds <= 1.5 * tenTexts.seconds && widePeak < 64 && text.seconds / csv.seconds >= 0.9;
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "formats_bench: %s\n", e.what());
        return 1;
    }
}
