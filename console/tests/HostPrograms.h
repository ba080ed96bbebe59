#pragma once
// What the tests that kill TarvelloExport.exe share: programs of the host started from a Windows test,
// the optimised tarvello-station tool, the script that kills a program with no chance to clean up, and
// the program started with a stall point of its own.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/tests/Program.h"
#include "datasources/Connection.h"
#include "datasources/VariantText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "station/HostPath.h"

namespace console::testing {

// A program of the host, started from this Windows one: Wine runs it as the host's own, and its handle
// tells nothing of its end.
inline void startOnHost(const std::string& commandLine) {
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        throw std::runtime_error("cannot start " + commandLine + ": error " + std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The build's folder: a test program is in a folder of it.
inline std::filesystem::path buildFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path().parent_path();
}

// The tarvello-station tool of the optimised native build, beside this build's folder, as the host's
// path.
inline std::filesystem::path stationTool() {
    return std::filesystem::path(station::hostPath(buildFolder().parent_path() / L"native-release" /
                                                   L"station" / L"tarvello-station"));
}

// kill.sh PROGRAM TOKEN DONE sends SIGKILL to the processes of TarvelloExport (their Wine processes) or
// of tarvello-station live whose command line holds TOKEN, then creates DONE.
inline void writeKillScript(const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary)
        << "case \"$1\" in export) program=TarvelloExport ;; *) program='tarvello-station live' ;; esac\n"
           "for p in /proc/[0-9]*; do\n"
           "  case \"$(tr '\\000' ' ' < $p/cmdline)\" in\n"
           "    *\"$program\"*\"$2\"*) kill -9 ${p#/proc/} ;;\n"
           "  esac\n"
           "done 2>/dev/null\n"
           "touch \"$3\"\n";
}

// Standard output and error to nowhere, as a scheduled task's go.
struct Nowhere {
    HANDLE nul;
    Nowhere() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    }
    ~Nowhere() { CloseHandle(nul); }
    STARTUPINFOW startup() const {
        STARTUPINFOW start{};
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdOutput = start.hStdError = nul;
        return start;
    }
};

// The child takes the stall variable from this process's environment when it starts.
inline STARTUPINFOW withStall(const char* variable, const std::string& stall, STARTUPINFOW start) {
    SetEnvironmentVariableA(variable, stall.empty() ? nullptr : stall.c_str());
    return start;
}

// TarvelloExport.exe started with a stall point in the variable (TARVELLO_STALL for the files,
// TARVELLO_DB_STALL for the database): it creates the marker file and waits there, to be killed.
class StalledExport : private Nowhere, public StartedProgram {
  public:
    StalledExport(const char* variable, const std::vector<std::wstring>& args, const std::string& stall)
        : StartedProgram(args, 0, withStall(variable, stall, startup()), true) {
        SetEnvironmentVariableA(variable, nullptr);
    }
};

// Sleeps into the next second: each incremental run then has a second more of the archive to export.
inline void sleepIntoNextSecond() {
    const auto now = std::chrono::system_clock::now();
    Sleep(static_cast<DWORD>(
        (std::chrono::ceil<std::chrono::seconds>(now) - std::chrono::floor<std::chrono::milliseconds>(now))
            .count() +
        20));
}

// Waits until the program stalls (its marker is there), ends, or ms pass; true while it runs on.
inline bool waitForStall(StartedProgram& program, const std::filesystem::path& marker, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (program.running() && !std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until)
        Sleep(5);
    return program.running();
}

// The station's time stamps of Arc\tag of the project CC_P_1R in [from, to), read through ADO as the
// program reads them, with how often each came.
inline std::map<std::string, int> archived(const std::string& tag, platform::SysTime from,
                                           platform::SysTime to) {
    datasources::Connection archive("archive", nullptr, datasources::CursorLocation::Server);
    archive.setConnectionString(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_P_1R;");
    const auto rows =
        archive.execute(platform::fromAnsi("TAG:R,'Arc\\" + tag + "'," + platform::isoText(from) + "," +
                                           platform::isoText(to)),
                        datasources::CommandType::Unknown);
    std::map<std::string, int> times;
    for (; !rows->atEnd(); rows->moveNext()) {
        const auto t = platform::fromDayCount<platform::SysTime>(datasources::toDateTime(rows->field(1)));
        if (t < to) ++times[platform::isoText(t)];
    }
    archive.close();
    return times;
}

} // namespace console::testing
