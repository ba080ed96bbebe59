// TarvelloStation.dll: an in-process COM server that stands in for ADO's ADODB.Connection in a Wine
// prefix, for tests and demos. It is registered only by hand (regsvr32), never on a station, where
// Windows' own ADO and the real providers answer.
#include "station/Faults.h"
#include "station/Odbc.h"
#include "station/dll/Ado.h"
#include "station/dll/Dispatch.h"

#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

#include <atomic>
#include <new>
#include <string>

namespace {

using station::com::liveObjects;
using station::com::serverLocks;

// The stand-in's own class; the ProgID is ADO's.
// {6E1F3C52-7A0B-4B7E-9C55-0D2A51A7C0B1}
const CLSID kClsid = {0x6e1f3c52, 0x7a0b, 0x4b7e, {0x9c, 0x55, 0x0d, 0x2a, 0x51, 0xa7, 0xc0, 0xb1}};
const wchar_t* const kProgId = L"ADODB.Connection";
const wchar_t* const kDescription = L"Tarvello stand-in station (ADODB.Connection for tests)";
// Where registration keeps the CLSID that ADODB.Connection named before, to give it back on /u.
const wchar_t* const kPrevious = L"TarvelloStationPrevious";

HMODULE thisModule = nullptr;

// ADODB.Connection's class factory, one a DllGetClassObject. Its references, like every object's, and
// its locks keep the module loaded (DllCanUnloadNow).
class Factory final : public IClassFactory {
  public:
    Factory() { ++liveObjects; }
    ~Factory() { --liveObjects; }
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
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

  private:
    std::atomic<ULONG> refs_{1};
};

std::wstring clsidText(const CLSID& clsid) {
    wchar_t text[64];
    StringFromGUID2(clsid, text, 64);
    return text;
}

LSTATUS setValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring readValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t value[256];
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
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

// HKCR\ADODB.Connection\CLSID names this server; the CLSID it named before is kept beside it.
HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(thisModule, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    const std::wstring ours = clsidText(kClsid);
    const std::wstring progIdKey = kProgId;
    const std::wstring clsidKey = L"CLSID\\" + ours;
    const std::wstring before = readValue(HKEY_CLASSES_ROOT, progIdKey + L"\\CLSID", nullptr);
    if (!before.empty() && before != ours &&
        setValue(HKEY_CLASSES_ROOT, progIdKey, kPrevious, before) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    if (setValue(HKEY_CLASSES_ROOT, clsidKey, nullptr, kDescription) != ERROR_SUCCESS ||
        setValue(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        setValue(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") !=
            ERROR_SUCCESS ||
        setValue(HKEY_CLASSES_ROOT, clsidKey + L"\\ProgID", nullptr, kProgId) != ERROR_SUCCESS ||
        setValue(HKEY_CLASSES_ROOT, progIdKey, nullptr, kDescription) != ERROR_SUCCESS ||
        setValue(HKEY_CLASSES_ROOT, progIdKey + L"\\CLSID", nullptr, ours) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

// Removes this server and gives ADODB.Connection back to the class it named before, if any.
HRESULT WINAPI DllUnregisterServer() {
    const std::wstring ours = clsidText(kClsid);
    const std::wstring progIdKey = kProgId;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ours).c_str());
    if (readValue(HKEY_CLASSES_ROOT, progIdKey + L"\\CLSID", nullptr) == ours) {
        const std::wstring before = readValue(HKEY_CLASSES_ROOT, progIdKey, kPrevious);
        if (before.empty()) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, progIdKey.c_str());
        } else {
            setValue(HKEY_CLASSES_ROOT, progIdKey + L"\\CLSID", nullptr, before);
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, progIdKey.c_str(), kPrevious);
        }
    }
    return S_OK;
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
