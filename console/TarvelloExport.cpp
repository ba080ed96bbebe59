// TarvelloExport.exe: the window's export from a command line, for scheduled tasks. The work is in
// ConsoleRun; here are the console's streams, Ctrl+C and the clock.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "console/ConsoleRun.h"
#include "database/Odbc.h"
#include "datasources/AdoBackend.h"
#include "platform/CodePage.h"
#include "platform/ComApartment_win.h"
#include "platform/CommandLine_win.h"
#include "platform/Faults.h"
#include "platform/SystemTime_win.h"

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_finished = nullptr; // set when the run has cleaned up

// Runs on a thread of its own. Ctrl+C and Ctrl+Break ask the run to stop at its next check, which
// deletes the file being written. Closing the console, logging off and shutting down end the process
// when this returns, so it waits a while for the run to clean up.
BOOL WINAPI onControl(DWORD type) {
    g_stop = true;
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) WaitForSingleObject(g_finished, 4000);
    return TRUE;
}

class WindowsConsole : public console::Console {
  public:
    WindowsConsole() : out_(GetStdHandle(STD_OUTPUT_HANDLE)), err_(GetStdHandle(STD_ERROR_HANDLE)) {
        DWORD mode = 0;
        errIsConsole_ = GetConsoleMode(err_, &mode) != 0;
    }
    void out(const std::wstring& text) override { write(out_, text); }
    void err(const std::wstring& text) override { write(err_, text); }
    bool showsProgress() override { return errIsConsole_; }
    bool stopRequested() override { return g_stop; }

  private:
    // A console takes wide text; a file or a pipe gets the ANSI code page's bytes, as the export files.
    static void write(HANDLE h, const std::wstring& text) {
        DWORD mode = 0;
        DWORD written = 0;
        if (GetConsoleMode(h, &mode)) {
            WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        std::string bytes = platform::toAnsi(text);
        for (size_t at = 0, nl; (nl = bytes.find('\n', at)) != std::string::npos; at = nl + 2)
            bytes.insert(nl, 1, '\r');
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

    HANDLE out_;
    HANDLE err_;
    bool errIsConsole_ = false;
};

} // namespace

int main() {
    const platform::LocalTime now = platform::localNow();
    const auto universalNow = std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
    WindowsConsole console;
    int status = console::kFailed;
    try {
        // COM serves ADO.
        const platform::ComApartment com;
        const datasources::AdoScope ado;
        // Tests stop the program at a chosen file operation, to kill it there.
        if (!platform::faults::stallFromEnvironment())
            throw std::runtime_error("TARVELLO_STALL is malformed");
        if (!database::faults::fromEnvironment())
            throw std::runtime_error("TARVELLO_DB_FAULT or TARVELLO_DB_STALL is malformed");
        status = console::run(platform::commandLineArguments(), console, now, universalNow,
                              platform::machineZone());
    } catch (const std::exception& e) {
        console.err(L"TarvelloExport: " + platform::fromAnsi(e.what()) + L"\n");
    }
    SetEvent(g_finished);
    return status;
}
