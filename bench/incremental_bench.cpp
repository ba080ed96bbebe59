// TarvelloExport.exe --incremental against a plain run over the same window and tag, on the bench
// station: the 1 million values of Million\Tag1, both programs timed from start to end as a scheduled
// task starts them, taking turns, the fastest of each counting. The incremental run starts without a
// state each turn, so that its window holds every value. Prints both times and their ratio; fails
// above 1.05.
#include "bench/BenchStation.h"
#include "console/tests/Program.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/TimeZone.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTurns = 5;

std::wstring argumentText(platform::LocalTime t) {
    return platform::fromAnsi(platform::isoText(t).substr(0, 19));
}

// Lines of the files in a folder whose names end so.
std::int64_t valueLines(const fs::path& folder) {
    std::int64_t lines = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".txt") continue;
        std::FILE* f = _wfopen(e.path().c_str(), L"rb");
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
        --lines; // the header
    }
    return lines;
}

} // namespace

int main() {
    try {
        const bench::OnBenchStation onStation;
        const fs::path plainFolder = "build/bench-incremental/plain";
        const fs::path incrementalFolder = "build/bench-incremental/incremental";
        const platform::SysTime first = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
        exporting::ZoneClock clock(platform::machineZone());
        const std::vector<std::wstring> common = {L"--project", platform::fromAnsi(bench::kMillionProject),
                                                  L"--tag",     L"Million\\Tag1",
                                                  L"--from",    argumentText(clock.toLocal(first))};
        std::vector<std::wstring> plain = common, incremental = common;
        plain.insert(plain.end(),
                     {L"--to",
                      argumentText(clock.toLocal(first + std::chrono::seconds{bench::kMillionRows - 1})),
                      L"--out", plainFolder.wstring()});
        incremental.insert(incremental.end(), {L"--incremental", L"--out", incrementalFolder.wstring()});

        double plainBest = 1e9, incrementalBest = 1e9;
        std::int64_t plainLines = 0, incrementalLines = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            for (const fs::path& f : {plainFolder, incrementalFolder}) {
                fs::remove_all(f);
                fs::create_directories(f);
            }
            const auto p = console::testing::runProgram(console::testing::programPath(), plain);
            const auto i = console::testing::runProgram(console::testing::programPath(), incremental);
            if (p.status != 0 || i.status != 0) throw std::runtime_error("a run failed: " + p.err + i.err);
            plainBest = std::min(plainBest, p.seconds);
            incrementalBest = std::min(incrementalBest, i.seconds);
            plainLines = valueLines(plainFolder);
            incrementalLines = valueLines(incrementalFolder);
        }
        fs::remove_all("build/bench-incremental");
        if (plainLines != bench::kMillionRows || incrementalLines != plainLines) {
            std::fprintf(stderr, "incremental_bench: %lld value lines plain, %lld incremental\n",
                         static_cast<long long>(plainLines), static_cast<long long>(incrementalLines));
            return 1;
        }
        std::printf(
            "incremental_bench: %lld values. Plain %.2f s, --incremental %.2f s: %.3f x (at most 1.05 x, "
            "through the stand-in)\n",
            static_cast<long long>(plainLines), plainBest, incrementalBest, incrementalBest / plainBest);
        return incrementalBest / plainBest <= 1.05 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "incremental_bench: %s\n", e.what());
        return 1;
    }
}
