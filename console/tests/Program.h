#pragma once
// Runs TarvelloExport.exe as a scheduled task would start it: its standard output and error go to
// pipes, read back when it ends.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace console::testing {

struct Ran {
    DWORD status = 0;
    std::string out;
    std::string err;
    double seconds = 0; // from the start to the end of the process
};

// TarvelloExport.exe in the build's console folder, seen from a program in a folder beside it (the
// tests' console/, the benchmarks' bench/).
inline std::wstring programPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path().parent_path() / L"console" / L"TarvelloExport.exe")
        .wstring();
}

inline std::string readAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    CloseHandle(pipe);
    return text;
}

// Runs the program with the arguments, each quoted (none may end in a backslash).
inline Ran runProgram(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& a : args)
        line += L" \"" + a + L"\"";

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const auto begin = std::chrono::steady_clock::now();
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &start, &process);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        throw std::runtime_error("cannot start TarvelloExport.exe: error " + std::to_string(GetLastError()));
    }
    Ran ran;
    // The program's output is small: its standard output, then its error, fit the pipes' buffers.
    ran.out = readAll(outRead);
    ran.err = readAll(errRead);
    WaitForSingleObject(process.hProcess, INFINITE);
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    GetExitCodeProcess(process.hProcess, &ran.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ran;
}

// TarvelloExport.exe started and not waited for: whether it runs, its exit status, and its end when the
// test ends first. inheritHandles: start's standard handles go to it.
class StartedProgram {
  public:
    StartedProgram(const std::vector<std::wstring>& args, DWORD flags, STARTUPINFOW start = {},
                   bool inheritHandles = false) {
        const std::wstring program = programPath();
        std::wstring line = L"\"" + program + L"\"";
        for (const std::wstring& a : args)
            line += L" \"" + a + L"\"";
        start.cb = sizeof start;
        started_ = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inheritHandles, flags,
                                  nullptr, nullptr, &start, &process_);
    }
    ~StartedProgram() {
        if (!started_) return;
        if (running()) TerminateProcess(process_.hProcess, 9);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started() const { return started_; }
    bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD id() const { return process_.dwProcessId; }
    // Its exit status once it has ended within ms; 259 (STILL_ACTIVE) while it runs on.
    DWORD status(DWORD ms) const {
        DWORD code = 259;
        if (WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

} // namespace console::testing
