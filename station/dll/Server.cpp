// TarvelloStation.dll: an in-process COM server that stands in for ADO's ADODB.Connection in a Wine
// prefix, for tests and demos. It is registered only by hand (regsvr32), never on a station, where
// Windows' own ADO and the real providers answer.
#include "station/Faults.h"
#include "station/Odbc.h"
#include "station/dll/Ado.h"
#include "station/dll/ComObject.h"
#include "station/dll/Dispatch.h"

#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>

namespace {

using station::com::liveObjects;
using station::com::serverLocks;

// The stand-in's own class; the ProgID is ADO's.
// {6E1F3C52-7A0B-4B7E-9C55-0D2A51A7C0B1}
const CLSID kClsid = {0x6e1f3c52, 0x7a0b, 0x4b7e, {0x9c, 0x55, 0x0d, 0x2a, 0x51, 0xa7, 0xc0, 0xb1}};
const wchar_t* const kProgId = L"ADODB.Connection";
const wchar_t* const kDescription = L"Tarvello stand-in station (ADODB.Connection for tests)";

HMODULE thisModule = nullptr;

// ADODB.Connection's class factory, one a DllGetClassObject. Its references, like every object's, and
// its locks keep the module loaded (DllCanUnloadNow).
class Factory final : public station::com::ComObject<IClassFactory, IID_IClassFactory> {
  public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IDispatch* connection = nullptr;
        try {
            connection = station::com::newConnection();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
        const HRESULT hr = connection->QueryInterface(iid, out);
        connection->Release();
        return hr;
    }
    // The locks are the server's, whichever factory took them. An unlock without a lock is refused: the
    // count must not fall below what the clients hold.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ++serverLocks;
            return S_OK;
        }
        long held = serverLocks;
        do {
            if (held == 0) return E_UNEXPECTED;
        } while (!serverLocks.compare_exchange_weak(held, held - 1));
        return S_OK;
    }
};

std::wstring clsidText(const CLSID& clsid) {
    wchar_t text[64];
    StringFromGUID2(clsid, text, 64);
    return text;
}

// Registration under HKEY_CLASSES_ROOT. Each change passes through one of the functions below, where the
// station's Register fault point can fail it. A key or value already gone is no failure.
LSTATUS injectedFault() {
    unsigned long code = 0;
    return station::faults::points().shouldFail(station::faults::Point::Register, code)
               ? static_cast<LSTATUS>(code)
               : ERROR_SUCCESS;
}

LSTATUS setText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    if (const LSTATUS fault = injectedFault()) return fault;
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS setNumber(const std::wstring& key, const wchar_t* name, DWORD value) {
    if (const LSTATUS fault = injectedFault()) return fault;
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_DWORD, &value, sizeof value);
}

LSTATUS removeValue(const std::wstring& key, const wchar_t* name) {
    if (const LSTATUS fault = injectedFault()) return fault;
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LSTATUS removeKey(const std::wstring& key) {
    if (const LSTATUS fault = injectedFault()) return fault;
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool done(LSTATUS status) {
    return status == ERROR_SUCCESS;
}

std::optional<std::wstring> readText(const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

std::optional<DWORD> readNumber(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool keyExists(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// What registration finds at the ProgID, and saves there to give back: the key's default value (the
// class's name) and the CLSID it names.
const std::wstring kProgIdKey = kProgId;
const std::wstring kProgIdClsid = kProgIdKey + L"\\CLSID";
const wchar_t* const kSavedName = L"TarvelloStationPreviousName";
const wchar_t* const kSavedClsid = L"TarvelloStationPrevious"; // the one value older versions saved
const wchar_t* const kSaved = L"TarvelloStationSaved";         // which of the others registration saved
constexpr DWORD kMadeKey = 1, kHadName = 2, kHadClsid = 4;

struct ProgIdState {
    bool exists = false;
    std::optional<std::wstring> name;
    std::optional<std::wstring> clsid;
};

ProgIdState progIdState() {
    return {keyExists(kProgIdKey), readText(kProgIdKey, nullptr), readText(kProgIdClsid, nullptr)};
}

// The ProgID's name and CLSID as they were; nullopt: none.
bool putBack(const std::optional<std::wstring>& name, const std::optional<std::wstring>& clsid) {
    const bool nameBack = done(name ? setText(kProgIdKey, nullptr, *name) : removeValue(kProgIdKey, nullptr));
    return nameBack && done(clsid ? setText(kProgIdClsid, nullptr, *clsid) : removeKey(kProgIdClsid));
}

bool removeSaved() {
    return done(removeValue(kProgIdKey, kSavedName)) && done(removeValue(kProgIdKey, kSavedClsid)) &&
           done(removeValue(kProgIdKey, kSaved));
}

// HKCR\ADODB.Connection\CLSID names this server, which CLSID\{ours} describes; what the ProgID held
// before is saved beside it. Registering again keeps what the first registration saved. When a step
// fails, what it found comes back.
HRESULT registerServer() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(thisModule, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    const std::wstring ours = clsidText(kClsid);
    const std::wstring clsidKey = L"CLSID\\" + ours;
    const ProgIdState before = progIdState();
    const bool again = before.clsid == ours;
    const bool ourKeyExisted = keyExists(clsidKey);
    bool ok = true;
    if (!again) {
        DWORD saved = before.exists ? 0 : kMadeKey;
        if (before.name) {
            ok = done(setText(kProgIdKey, kSavedName, *before.name));
            saved |= kHadName;
        }
        if (ok && before.clsid) {
            ok = done(setText(kProgIdKey, kSavedClsid, *before.clsid));
            saved |= kHadClsid;
        }
        ok = ok && done(setNumber(kProgIdKey, kSaved, saved));
    }
    ok = ok && done(setText(clsidKey, nullptr, kDescription)) &&
         done(setText(clsidKey + L"\\InprocServer32", nullptr, path)) &&
         done(setText(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment")) &&
         done(setText(clsidKey + L"\\ProgID", nullptr, kProgId)) &&
         done(setText(kProgIdKey, nullptr, kDescription)) && done(setText(kProgIdClsid, nullptr, ours));
    if (ok) return S_OK;
    if (!ourKeyExisted) removeKey(clsidKey);
    if (!before.exists) {
        removeKey(kProgIdKey);
    } else {
        putBack(before.name, before.clsid);
        if (!again) removeSaved();
    }
    return SELFREG_E_CLASS;
}

// Gives the ProgID back what registration found there, then removes CLSID\{ours}; a ProgID that names
// another class now keeps it, losing only what this server saved there. Stops at the first change that
// fails, and can be run again: the values saved go last, once the ProgID is as it was.
HRESULT unregisterServer() {
    const std::wstring ours = clsidText(kClsid);
    const std::optional<DWORD> saved = readNumber(kProgIdKey, kSaved);
    bool ok = true;
    if (readText(kProgIdClsid, nullptr) == ours) {
        if (!saved) {
            // Registered by an older version, which saved the CLSID alone when there was one.
            const std::optional<std::wstring> clsid = readText(kProgIdKey, kSavedClsid);
            ok = clsid ? done(setText(kProgIdClsid, nullptr, *clsid)) &&
                             done(removeValue(kProgIdKey, kSavedClsid))
                       : done(removeKey(kProgIdKey));
        } else if (*saved & kMadeKey) {
            ok = done(removeKey(kProgIdKey));
        } else {
            ok = putBack(*saved & kHadName ? readText(kProgIdKey, kSavedName) : std::nullopt,
                         *saved & kHadClsid ? readText(kProgIdKey, kSavedClsid) : std::nullopt) &&
                 removeSaved();
        }
    } else if (saved || readText(kProgIdKey, kSavedClsid)) {
        // What an unregistration that failed after giving the ProgID back left, or what another class's
        // registration over this one left of it.
        ok = removeSaved();
    }
    ok = ok && done(removeKey(L"CLSID\\" + ours));
    return ok ? S_OK : SELFREG_E_CLASS;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    Factory* factory = new (std::nothrow) Factory();
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

// Unloading is safe once no object, factory or lock is left.
HRESULT WINAPI DllCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

HRESULT WINAPI DllRegisterServer() {
    try {
        return registerServer();
    } catch (...) {
        return E_OUTOFMEMORY; // the key names' strings
    }
}

HRESULT WINAPI DllUnregisterServer() {
    try {
        return unregisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The station's fault points and counters, for tests and benchmarks in the process that loaded it.
void WINAPI TarvelloStationArmFault(int point, int nth, unsigned long code) {
    if (point >= 0 && point < static_cast<int>(station::faults::Point::Count))
        station::faults::points().arm(static_cast<station::faults::Point>(point), nth, code);
}

void WINAPI TarvelloStationDisarmFaults() {
    station::faults::points().disarmAll();
}

int WINAPI TarvelloStationFaultCalls(int point) {
    if (point < 0 || point >= static_cast<int>(station::faults::Point::Count)) return 0;
    return station::faults::points().calls(static_cast<station::faults::Point>(point));
}

long long WINAPI TarvelloStationStatements() {
    return station::odbc::statementsExecuted();
}

long long WINAPI TarvelloStationDispatchCalls() {
    return station::com::dispatchCalls;
}

// What keeps the module loaded: its live objects (class factories included) and the server locks.
long WINAPI TarvelloStationLiveObjects() {
    return liveObjects;
}

long WINAPI TarvelloStationServerLocks() {
    return serverLocks;
}

} // extern "C"
