#include "station/HostPath.h"

#include "datasources/Unicode.h"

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
    std::string result = datasources::toUtf8(absolute);
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

} // namespace station
