// "Connect" on a station of 100 archives with 1,000 tags each: the time from the click to the tree
// painted, and the process's memory afterwards (peak and current working set).
//
// The station is made once and kept in build/bench-connect-station (or TARVELLO_BENCH_CONNECT_STATION).
// The native build of this bench makes it (through ODBC under Wine that takes far too long); bench/run.sh
// runs the native benches first. The Windows build measures Connect.
#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <psapi.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "station/Builder.h"
#include "station/Db.h"
#include "station/HostPath.h"
#ifdef _WIN32
#include "app/Unit1.h"
#include "datasources/AdoBackend.h"
#include "platform/CodePage.h"
#include "platform/ComApartment_win.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#endif

namespace {

constexpr int kArchives = 100;
constexpr int kTagsPerArchive = 1000;
const char* const kProject = "CC_Connect_Bench_R";

std::filesystem::path benchStation() {
    const char* configured = std::getenv("TARVELLO_BENCH_CONNECT_STATION");
    const std::filesystem::path folder = configured ? configured : "build/bench-connect-station";
    return std::filesystem::absolute(folder);
}

bool stationMade(const std::filesystem::path& folder) {
    return std::filesystem::exists(folder / (std::string(kProject) + ".sqlite"));
}

#ifdef _WIN32

// An error of the handler ends the bench instead of waiting in a message box.
class EndOnError : public ui::Dialogs {
  public:
    void stopBox(HWND, const ui::StopBox& box) override {
        std::fprintf(stderr, "connect_bench: %s\n", platform::toAnsi(box.text).c_str());
        std::exit(1);
    }
    std::wstring browseFolder(HWND, const std::wstring&) override { return {}; }
    bool askYesNo(HWND, const std::wstring&, const std::wstring&) override { return false; }
};

double megabytes(SIZE_T bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

PROCESS_MEMORY_COUNTERS memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

#endif

} // namespace

#ifdef _WIN32

int main() {
    try {
        const platform::ComApartment com;
        const datasources::AdoScope ado;
        const std::filesystem::path folder = benchStation();
        if (!stationMade(folder)) {
            std::fprintf(stderr, "connect_bench: no station in %s; run the native connect_bench first\n",
                         station::utf8FromPath(folder).c_str());
            return 1;
        }
        const std::wstring station = platform::fromAnsi(station::hostPath(folder));
        if (_wputenv_s(L"TARVELLO_STATION", station.c_str()) != 0) throw std::runtime_error("putenv");

        EndOnError dialogs;
        ui::setDialogs(&dialogs);
        app::TForm1 form;
        form.show();
        ui::processMessages();
        if (form.ComboBox_Arcives.count() != 1) throw std::runtime_error("the bench project is not listed");
        const PROCESS_MEMORY_COUNTERS before = memory();

        const auto start = std::chrono::steady_clock::now();
        SendMessageW(form.Button_Connect.handle(), BM_CLICK, 0, 0);
        UpdateWindow(form.handle());
        RedrawWindow(form.TreeView_Tag_Logging.handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ui::processMessages();
        const auto painted = std::chrono::steady_clock::now();

        const int nodes = form.TreeView_Tag_Logging.count();
        if (nodes != kArchives * (kTagsPerArchive + 1)) {
            std::fprintf(stderr, "connect_bench: the tree holds %d nodes, expected %d\n", nodes,
                         kArchives * (kTagsPerArchive + 1));
            return 1;
        }
        const PROCESS_MEMORY_COUNTERS after = memory();
        std::printf(
            "connect_bench: %d archives, %d tags: click to tree painted %.2f s; memory after: working "
            "set %.1f MB (peak %.1f MB); before Connect %.1f MB\n",
            kArchives, kArchives * kTagsPerArchive, std::chrono::duration<double>(painted - start).count(),
            megabytes(after.WorkingSetSize), megabytes(after.PeakWorkingSetSize),
            megabytes(before.WorkingSetSize));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "connect_bench: %s\n", e.what());
        return 1;
    }
}

#else

namespace {

std::string archiveName(int a) {
    return "Archive_" + std::to_string(a);
}

// The project and its archives through the station's Builder; the tags straight into the configuration
// database in one transaction (the Builder checks each tag against all before it, which 100,000 tags
// make quadratic).
void makeStation(const std::filesystem::path& folder) {
    std::printf("making the connect bench station in %s ...\n", station::utf8FromPath(folder).c_str());
    std::filesystem::create_directories(folder);
    const std::string host = station::hostPath(folder);
    {
        station::Builder builder(host, kProject);
        for (int a = 0; a < kArchives; ++a)
            builder.addArchive(archiveName(a));
        builder.commit();
    }
    std::unique_ptr<station::Db> config =
        station::openDb(host + "/" + station::configurationName(kProject) + ".sqlite");
    config->exec("BEGIN");
    auto insert = config->prepare("INSERT INTO \"PDE#TAGs\" (VARNAME, COMMENTS, ARCNAME) VALUES (?, ?, ?)");
    for (int a = 0; a < kArchives; ++a) {
        for (int t = 0; t < kTagsPerArchive; ++t) {
            insert->bind(1, "Tag_" + std::to_string(a) + "_" + std::to_string(t));
            // Every tenth comment is Null, the others have blanks and a line break to clean.
            if (t % 10 == 0)
                insert->bindNull(2);
            else
                insert->bind(2, " Measured value " + std::to_string(t) + "\r\nunit bar");
            insert->bind(3, archiveName(a));
            insert->step();
            insert->reset();
        }
    }
    config->exec("COMMIT");
}

} // namespace

int main() {
    try {
        const std::filesystem::path folder = benchStation();
        if (!stationMade(folder)) makeStation(folder);
        std::printf("connect_bench: the station for the Windows build is in %s\n",
                    station::utf8FromPath(folder).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "connect_bench: %s\n", e.what());
        return 1;
    }
}

#endif
