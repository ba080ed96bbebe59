/*
 * In the Windows build the station lives in the DLL registered for ADODB.Connection. Each hook
 * looks up one of that module's exports by name and calls it, so arming and counting act on the
 * same fault table and counters that COM-created objects use. The module is found and loaded on
 * the first hook call, and any failed lookup throws std::runtime_error.
 */
#include "station/FaultHook.h"

#include "station/Unicode.h"

#include <windows.h>
// after windows.h
#include <objbase.h>

#include <stdexcept>
#include <string>

namespace station::hook {
namespace {

// The module that serves ADODB.Connection in this prefix, loaded here and kept: COM loads the same
// file, so both share one fault table.
HMODULE stationModule() {
    // A function-local static runs the registry lookup and LoadLibraryW once, and the handle is
    // never freed, so the DLL stays loaded. If the lambda throws, the static stays uninitialised
    // and the next call tries again.
    static const HMODULE module = [] {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(L"ADODB.Connection", &clsid)))
            throw std::runtime_error("ADODB.Connection is not registered: register TarvelloStation.dll");
        wchar_t guid[64];
        StringFromGUID2(clsid, guid, 64);
        const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
        wchar_t path[MAX_PATH];
        // RegGetValueW takes the buffer's size in bytes, not characters: MAX_PATH wide characters
        // here.
        DWORD size = sizeof path;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
            ERROR_SUCCESS)
            throw std::runtime_error("ADODB.Connection has no in-process server");
        const HMODULE m = LoadLibraryW(path);
        if (!m) throw std::runtime_error("cannot load " + station::toUtf8(path));
        return m;
    }();
    return module;
}

template <typename F> F exported(const char* name) {
    // GetProcAddress gives null for a missing export, which the next line turns into an error
    // naming that export.
    const auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(stationModule(), name)));
    if (!f) throw std::runtime_error(std::string("ADODB.Connection is not the stand-in station: no ") + name);
    return f;
}

} // namespace

void arm(faults::Point point, int nth, unsigned long code) {
    exported<void(WINAPI*)(int, int, unsigned long)>("TarvelloStationArmFault")(static_cast<int>(point), nth,
                                                                                code);
}
void disarmAll() {
    exported<void(WINAPI*)()>("TarvelloStationDisarmFaults")();
}
int calls(faults::Point point) {
    return exported<int(WINAPI*)(int)>("TarvelloStationFaultCalls")(static_cast<int>(point));
}
long long statementsExecuted() {
    return exported<long long(WINAPI*)()>("TarvelloStationStatements")();
}
long long dispatchCalls() {
    return exported<long long(WINAPI*)()>("TarvelloStationDispatchCalls")();
}
long liveObjects() {
    return exported<long(WINAPI*)()>("TarvelloStationLiveObjects")();
}
long serverLocks() {
    return exported<long(WINAPI*)()>("TarvelloStationServerLocks")();
}

} // namespace station::hook
