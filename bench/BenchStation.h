#pragma once
// What the benchmarks share: the bench station (a tag of 10 million values and, in a project of its
// own, a tag of 1 million, made once and kept in build/bench-station or TARVELLO_BENCH_STATION), peak
// memory and timing.
#include "platform/DateTime.h"
#include "station/Builder.h"
#include "station/HostPath.h"
#include "station/StationBackend.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include "datasources/AdoBackend.h"
#include "platform/ComApartment_win.h"

#include <windows.h>
// after windows.h
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace bench {

constexpr std::int64_t kRows = 10'000'000;
inline const char* const kProject = "CC_Bench_R"; // Bench\Tag1: kRows values
constexpr std::int64_t kMillionRows = 1'000'000;
inline const char* const kMillionProject = "CC_Million_R"; // Million\Tag1: kMillionRows values, alone
constexpr int kManyTags = 1000;
constexpr int kManyValues = 100;
inline const char* const kManyProject = "CC_Many_R"; // Many\\T0001 to T1000: kManyValues values each

// Under Windows COM and ADO on the bench's thread while it lives, as each program's entry point holds
// them; natively nothing.
#ifdef _WIN32
struct AdoThread {
    platform::ComApartment com;
    datasources::AdoScope ado;
};
#else
struct AdoThread {
    AdoThread() {}
};
#endif

inline double peakMegabytes() {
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

inline double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of this process, user and system: steadier than the clock on a busy machine.
inline double cpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

// A project of one tag, ARCHIVE\Tag1, with one value a second from 2024-01-01 00:00:00 universal.
inline void makeProject(const std::filesystem::path& folder, const char* project, const char* archive,
                        std::int64_t rows) {
    std::printf("making %s in the bench station %s ...\n", project, station::utf8FromPath(folder).c_str());
    std::filesystem::create_directories(folder);
    const std::string host = station::hostPath(folder);
    const platform::SysTime start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    station::Builder builder(host, project);
    builder.addTag(archive, "Tag1");
    station::Builder::Values values = builder.values(archive, "Tag1");
    for (std::int64_t i = 0; i < rows; ++i) {
        station::Value v{start + std::chrono::seconds{i}};
        if (i % 10'007 != 5'000) v.value = std::round(500.0 * std::sin(static_cast<double>(i) / 900.0)) / 8.0;
        values.add(v);
    }
    builder.commit();
}

// kManyTags tags of kManyValues values each, one a second from 2024-01-01 00:00:00 universal.
inline void makeManyTags(const std::filesystem::path& folder) {
    std::printf("making %s in the bench station %s ...\n", kManyProject,
                station::utf8FromPath(folder).c_str());
    station::Builder builder(station::hostPath(folder), kManyProject);
    const platform::SysTime start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    for (int t = 1; t <= kManyTags; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "T%04d", t);
        builder.addTag("Many", name);
        station::Builder::Values values = builder.values("Many", name);
        for (int i = 0; i < kManyValues; ++i)
            values.add(station::Value{start + std::chrono::seconds{i}, i * 0.5});
    }
    builder.commit();
}

// The data layer reaches the station in hostPath: under Wine through ADO, natively directly.
inline void useStation(const std::string& hostPath) {
#ifdef _WIN32
    _putenv_s("TARVELLO_STATION", hostPath.c_str());
#else
    setenv("TARVELLO_STATION", hostPath.c_str(), 1);
#endif
    station::useAsDefaultBackend();
}

// The bench station's folder, made when missing.
inline std::filesystem::path benchStation() {
    const char* configured = std::getenv("TARVELLO_BENCH_STATION");
    const std::filesystem::path folder = configured ? configured : "build/bench-station";
    const auto present = [&](const char* project) {
        return std::filesystem::exists(folder / (std::string(project) + ".sqlite"));
    };
    if (!present(kProject)) makeProject(folder, kProject, "Bench", kRows);
    if (!present(kMillionProject)) makeProject(folder, kMillionProject, "Million", kMillionRows);
    if (!present(kManyProject)) makeManyTags(folder);
    return folder;
}

// What a benchmark's main holds while it runs on the bench station: COM and ADO on this thread under
// Wine, and the data layer pointed at the station.
struct OnBenchStation {
    AdoThread ado;
    OnBenchStation() { useStation(station::hostPath(benchStation())); }
};

} // namespace bench
