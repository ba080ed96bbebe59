#include "station/HostPath.h"

#include "station/Unicode.h"

#include <windows.h>

namespace station {

std::string hostPath(const std::filesystem::path& path) {
    const std::wstring absolute = std::filesystem::absolute(path).wstring();
    // Wine's kernel32 maps its drives back to the host's paths; on Windows itself there is no host.
    using UnixName = char*(CDECL*)(const WCHAR*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName) {
        if (char* name = unixName(absolute.c_str())) {
            std::string result(name);
            HeapFree(GetProcessHeap(), 0, name);
            return result;
        }
    }
    std::string result = station::toUtf8(absolute);
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

std::filesystem::path localPath(const std::string& host) {
    using DosName = WCHAR*(CDECL*)(const char*);
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (dosName) {
        if (WCHAR* name = dosName(host.c_str())) {
            std::filesystem::path result(name);
            HeapFree(GetProcessHeap(), 0, name);
            return result;
        }
    }
    return pathFromUtf8(host);
}

std::string stationFolderSetting() {
    // The process's own block: the C runtime's copy of a DLL may not see what the program put there.
    wchar_t folder[32768];
    const DWORD n = GetEnvironmentVariableW(L"TARVELLO_STATION", folder, 32768);
    return n == 0 || n >= 32768 ? std::string() : station::toUtf8(std::wstring_view(folder, n));
}

} // namespace station
