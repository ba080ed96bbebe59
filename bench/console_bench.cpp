// TarvelloExport.exe beside the export run without a window, on the bench station: 1 million value
// lines of one tag, the program timed from its start to its end as a scheduled task would start it
// (its output to pipes), the run in this process over the same window. Prints both times and their
// ratio; fails above 1.1.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "console/CommandLine.h"
#include "console/tests/Program.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kValues = 1'000'000;
constexpr int kTurns = 5;
// The tag has no comment: the entry that the window and the program build for it.
const char* const kEntry = "Bench\\Tag1 - No Comment";
const char* const kFile = "Bench#Tag1 - No Comment.txt";

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    return x && y && std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

// yyyy-MM-dd HH:mm:ss of a local time, as --from and --to take it.
std::string argumentText(platform::LocalTime t) {
    const platform::CivilFields c = platform::civilFields(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return text;
}

double headlessSeconds(const exporting::TimeWindow& window, const fs::path& folder, std::int64_t& rows) {
    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    const exporting::ExportRequest request =
        bench::headlessRequest(bench::kProject, {kEntry}, folder.string(), window);
    bench::HeadlessView view;
    const auto begin = std::chrono::steady_clock::now();
    exporting::runExport(request, archive, view);
    const double s = bench::seconds(std::chrono::steady_clock::now() - begin);
    rows = view.rows;
    return s;
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        const fs::path headlessFolder = "build/bench-console/headless";
        const fs::path programFolder = "build/bench-console/program";
        fs::create_directories(headlessFolder);
        fs::create_directories(programFolder);

        // The first million values, 2024-01-01 00:00:00 universal on, one a second, named in local time.
        const platform::SysTime first = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        exporting::ZoneClock clock(platform::machineZone());
        const std::vector<std::string> args{
            "--project", bench::kProject,
            "--tag",     "Bench\\Tag1",
            "--from",    argumentText(clock.toLocal(first)),
            "--to",      argumentText(clock.toLocal(first + std::chrono::seconds{kValues - 1})),
            "--out",     programFolder.string()};
        const exporting::TimeWindow window =
            console::timeWindow(console::parseArguments(args), {}, platform::machineZone());

        std::vector<std::wstring> wide;
        for (const std::string& a : args)
            wide.push_back(platform::fromAnsi(a));
        // The machine is shared and Wine's clock is noisy: the first headless run warms the system's file
        // cache, then the program and the headless run take turns, and the fastest run of each counts.
        std::int64_t rows = 0;
        double headless = headlessSeconds(window, headlessFolder, rows);
        double program = 1e9;
        console::testing::Ran ran;
        for (int turn = 0; turn < kTurns; ++turn) {
            ran = console::testing::runProgram(console::testing::programPath(), wide);
            program = std::min(program, ran.seconds);
            headless = std::min(headless, headlessSeconds(window, headlessFolder, rows));
        }
        const auto size = fs::file_size(headlessFolder / kFile);
        const bool same = ran.status == 0 && sameBytes(programFolder / kFile, headlessFolder / kFile);
        fs::remove_all("build/bench-console");
        if (rows != kValues || !same) {
            std::fprintf(stderr, "console_bench: %lld rows, the program's status %lu, its file %s: %s\n",
                         static_cast<long long>(rows), ran.status,
                         same ? "the same" : "differs or is missing", ran.err.c_str());
            return 1;
        }
        std::printf("console_bench: %lld rows (%.0f MB). Headless %.2f s, TarvelloExport.exe %.2f s: %.3f x "
                    "(at most 1.1 x, through the stand-in)\n",
                    static_cast<long long>(rows), static_cast<double>(size) / 1e6, headless, program,
                    program / headless);
        return program / headless <= 1.1 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "console_bench: %s\n", e.what());
        return 1;
    }
}
