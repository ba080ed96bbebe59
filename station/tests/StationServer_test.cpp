// TarvelloStation.dll as a COM server: what keeps it loaded, the class factory that the data layer keeps
// while an AdoScope lives, and a registration that gives back what it found.
// (Windows build only.)
#ifdef _WIN32
#include "datasources/AdoBackend.h"
#include "datasources/Connection.h"
#include "platform/tests/CivilTimes.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace station {
namespace {

const wchar_t* const kStationClsid = L"{6E1F3C52-7A0B-4B7E-9C55-0D2A51A7C0B1}";
const wchar_t* const kDescription = L"Tarvello stand-in station (ADODB.Connection for tests)";
// What Wine's own ADO registers.
const wchar_t* const kAdoClsid = L"{00000514-0000-0010-8000-00AA006D2EA4}";

// The DLL beside this test program, which the build puts in the same folder.
std::filesystem::path builtStation() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"TarvelloStation.dll";
}

// A module of its own: a copy of the DLL under another name, so that its counters and fault points are
// this test's alone, whatever COM has loaded in this process.
class StationCopy {
  public:
    StationCopy() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path_ = std::filesystem::path(folder) /
                (L"TarvelloStation-copy-" + std::to_wstring(GetCurrentProcessId()) + L".dll");
        std::filesystem::copy_file(builtStation(), path_, std::filesystem::copy_options::overwrite_existing);
        module_ = LoadLibraryW(path_.c_str());
        EXPECT_NE(module_, nullptr) << "cannot load " << path_;
    }
    ~StationCopy() {
        if (module_) FreeLibrary(module_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    StationCopy(const StationCopy&) = delete;
    StationCopy& operator=(const StationCopy&) = delete;

    const std::filesystem::path& path() const { return path_; }
    template <class F> F exported(const char* name) const {
        const auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    HRESULT canUnloadNow() const { return exported<HRESULT(WINAPI*)()>("DllCanUnloadNow")(); }
    HRESULT registerServer() const { return exported<HRESULT(WINAPI*)()>("DllRegisterServer")(); }
    HRESULT unregisterServer() const { return exported<HRESULT(WINAPI*)()>("DllUnregisterServer")(); }
    // The nth registry change from now on fails with code; 0 disarms.
    void failChange(int nth, unsigned long code) const {
        exported<void(WINAPI*)(int, int, unsigned long)>("TarvelloStationArmFault")(
            static_cast<int>(faults::Point::Register), nth, code);
    }
    int changes() const {
        return exported<int(WINAPI*)(int)>("TarvelloStationFaultCalls")(
            static_cast<int>(faults::Point::Register));
    }

  private:
    std::filesystem::path path_;
    HMODULE module_ = nullptr;
};

// DllCanUnloadNow says S_OK only when nothing of the module is in a client's hands: no object, no class
// factory, no server lock, whichever factory took the lock.
TEST(StationServer, UnloadsOnlyWithNoObjectFactoryOrLockLeft) {
    const StationCopy dll;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(kStationClsid, &clsid), S_OK);
    const auto getClassObject =
        dll.exported<HRESULT(WINAPI*)(const CLSID&, const IID&, void**)>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    IClassFactory* another = nullptr;
    IDispatch* connection = nullptr;
    const auto take = [&](IClassFactory*& f) {
        ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    };
    const struct {
        const char* step;
        std::function<void()> run;
        HRESULT canUnload;
    } steps[] = {
        {"loaded", [] {}, S_OK},
        {"a factory taken", [&] { take(factory); }, S_FALSE},
        {"a connection made",
         [&] {
             EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&connection)),
                       S_OK);
         },
         S_FALSE},
        {"the server locked", [&] { EXPECT_EQ(factory->LockServer(TRUE), S_OK); }, S_FALSE},
        {"the factory released", [&] { factory->Release(); }, S_FALSE},
        {"the connection released", [&] { connection->Release(); }, S_FALSE},
        {"another factory taken", [&] { take(another); }, S_FALSE},
        {"unlocked through it", [&] { EXPECT_EQ(another->LockServer(FALSE), S_OK); }, S_FALSE},
        {"an unlock too many refused", [&] { EXPECT_EQ(another->LockServer(FALSE), E_UNEXPECTED); }, S_FALSE},
        {"that factory released", [&] { another->Release(); }, S_OK},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.run();
        EXPECT_EQ(dll.canUnloadNow(), s.canUnload);
    }
}

// Within an AdoScope the data layer looks ADODB.Connection's factory up once for all its connections and
// keeps it locked; at the scope's end it is unlocked and released. Without a scope nothing is kept.
TEST(StationServer, AnAdoScopeKeepsOneLockedFactoryUntilItEnds) {
    TempStation station({.databases = {L"master"}});
    const long objects = hook::liveObjects();
    const long locks = hook::serverLocks();
    const auto connectThrice = [] {
        for (int i = 0; i < 3; ++i) {
            datasources::Connection connection("ADOConnection_Test", nullptr);
            connection.setConnectionString(
                L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=master;Data Source=\\WINCC");
            connection.open();
        }
    };
    {
        const datasources::AdoScope ado;
        connectThrice();
        EXPECT_EQ(hook::liveObjects() - objects, 1) << "one factory, and no connection, is kept";
        EXPECT_EQ(hook::serverLocks() - locks, 1);
    }
    EXPECT_EQ(hook::liveObjects(), objects) << "the factory outlived its scope";
    EXPECT_EQ(hook::serverLocks(), locks);
    connectThrice();
    EXPECT_EQ(hook::liveObjects(), objects) << "a factory was kept without a scope";
    EXPECT_EQ(hook::serverLocks(), locks);
}

// Everything below a key: "path|value name" -> the value as text.
using Tree = std::map<std::wstring, std::wstring>;

void read(HKEY root, const std::wstring& path, Tree& tree) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    tree[path + L"|(key)"] = L"";
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256, type = 0;
        BYTE data[1024];
        DWORD dataSize = sizeof data;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        tree[path + L"|" + name] = type == REG_DWORD ? std::to_wstring(*reinterpret_cast<DWORD*>(data))
                                                     : std::wstring(reinterpret_cast<wchar_t*>(data));
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeys)
        read(root, path + L"\\" + subkey, tree);
}

// What registration touches: the ProgID's tree and the stand-in's class.
Tree registration() {
    Tree tree;
    read(HKEY_CLASSES_ROOT, L"ADODB.Connection", tree);
    read(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kStationClsid, tree);
    return tree;
}

void setText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::optional<std::wstring> text(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// HKEY_CLASSES_ROOT of this process is an empty key of its own while one lives, as installers capture a
// DLL's registration: the prefix's classes, which the other tests use, stay as they are.
class PrivateClasses {
  public:
    PrivateClasses() : name_(L"Software\\TarvelloTest\\Classes-" + std::to_wstring(GetCurrentProcessId())) {
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, key_), ERROR_SUCCESS);
        // What is written to HKEY_CLASSES_ROOT now lands here, or the test must not go on.
        setText(L"Probe", nullptr, L"1");
        HKEY probe = nullptr;
        redirected_ = RegOpenKeyExW(key_, L"Probe", 0, KEY_READ, &probe) == ERROR_SUCCESS;
        if (probe) RegCloseKey(probe);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Probe");
    }
    ~PrivateClasses() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }
    PrivateClasses(const PrivateClasses&) = delete;
    PrivateClasses& operator=(const PrivateClasses&) = delete;

    bool redirected() const { return redirected_; }

  private:
    std::wstring name_;
    HKEY key_ = nullptr;
    bool redirected_ = false;
};

// What ADODB.Connection held before the stand-in was registered.
struct Before {
    const char* what;
    std::function<void()> make;
};

const Before kBefore[] = {
    {"no ProgID", [] {}},
    {"another class's ProgID, with a version",
     [] {
         setText(L"ADODB.Connection", nullptr, L"ADODB.Connection");
         setText(L"ADODB.Connection\\CLSID", nullptr, kAdoClsid);
         setText(L"ADODB.Connection\\CurVer", nullptr, L"ADODB.Connection.6.0");
     }},
    {"a ProgID with a CLSID alone", [] { setText(L"ADODB.Connection\\CLSID", nullptr, kAdoClsid); }},
    {"a ProgID with neither", [] { setText(L"ADODB.Connection\\CurVer", nullptr, L"ADODB.Connection.6.0"); }},
};

// Registered (twice, as each Wine session registers it again) and unregistered, the classes are as they
// were; registered, ADODB.Connection names the stand-in and its class the module in the apartment model.
TEST(StationRegistration, UnregisteringGivesBackWhatRegisteringFound) {
    const StationCopy dll;
    for (const Before& b : kBefore) {
        SCOPED_TRACE(b.what);
        const PrivateClasses classes;
        ASSERT_TRUE(classes.redirected()) << "HKEY_CLASSES_ROOT could not be redirected";
        b.make();
        const Tree before = registration();
        ASSERT_EQ(dll.registerServer(), S_OK);
        ASSERT_EQ(dll.registerServer(), S_OK);
        const std::wstring ours = std::wstring(L"CLSID\\") + kStationClsid;
        EXPECT_EQ(text(L"ADODB.Connection\\CLSID"), kStationClsid);
        EXPECT_EQ(text(L"ADODB.Connection"), kDescription);
        EXPECT_EQ(text(ours + L"\\InprocServer32"), dll.path().wstring());
        EXPECT_EQ(text(ours + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(text(ours + L"\\ProgID"), L"ADODB.Connection");
        EXPECT_EQ(dll.unregisterServer(), S_OK);
        EXPECT_EQ(registration(), before);
    }
}

// A change that fails undoes the registration: the classes are as registration found them, and it
// reports SELFREG_E_CLASS. Unregistering reports a failed change likewise; once it succeeds, the classes
// are as before registration.
TEST(StationRegistration, AFailedChangeIsUndoneOrReported) {
    const StationCopy dll;
    for (const Before& b : kBefore) {
        SCOPED_TRACE(b.what);
        for (const bool registering : {true, false}) {
            SCOPED_TRACE(registering ? "registering" : "unregistering");
            int clean = 0;
            {
                const PrivateClasses classes;
                ASSERT_TRUE(classes.redirected());
                b.make();
                dll.failChange(0, 0);
                ASSERT_EQ(dll.registerServer(), S_OK);
                if (registering) clean = dll.changes();
                dll.failChange(0, 0);
                ASSERT_EQ(dll.unregisterServer(), S_OK);
                if (!registering) clean = dll.changes();
            }
            ASSERT_GT(clean, 0);
            int fired = 0;
            for (int n = 1; n <= clean + 1; ++n) {
                SCOPED_TRACE("change " + std::to_string(n));
                const PrivateClasses classes;
                ASSERT_TRUE(classes.redirected());
                b.make();
                const Tree found = registration();
                if (!registering) {
                    ASSERT_EQ(dll.registerServer(), S_OK);
                }
                dll.failChange(n, ERROR_ACCESS_DENIED);
                const HRESULT hr = registering ? dll.registerServer() : dll.unregisterServer();
                const bool failedOne = dll.changes() >= n;
                dll.failChange(0, 0);
                if (!failedOne) {
                    EXPECT_EQ(hr, S_OK);
                    continue;
                }
                ++fired;
                EXPECT_EQ(hr, SELFREG_E_CLASS);
                if (!registering) {
                    EXPECT_EQ(dll.unregisterServer(), S_OK) << "once more";
                }
                EXPECT_EQ(registration(), found);
            }
            EXPECT_EQ(fired, clean) << "each change of a clean run failed in turn";
        }
    }
}

// The prefix's own registration, which the other tests use, unregistered and registered again by the
// built DLL: ADODB.Connection names another class or none in between, and the stand-in again after.
TEST(StationRegistration, ThePrefixsRegistrationComesBackAfterARoundTrip) {
    const std::wstring ours = std::wstring(L"CLSID\\") + kStationClsid;
    const auto registered = [&] {
        return std::vector<std::optional<std::wstring>>{
            text(L"ADODB.Connection\\CLSID"), text(L"ADODB.Connection"), text(ours + L"\\InprocServer32"),
            text(ours + L"\\InprocServer32", L"ThreadingModel"), text(ours + L"\\ProgID")};
    };
    const auto before = registered();
    ASSERT_EQ(before[0], kStationClsid) << "the session registers the stand-in";
    const HMODULE module = LoadLibraryW(builtStation().c_str());
    ASSERT_NE(module, nullptr);
    const auto call = [&](const char* name) {
        return reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, name)))();
    };
    EXPECT_EQ(call("DllUnregisterServer"), S_OK);
    EXPECT_NE(text(L"ADODB.Connection\\CLSID"), kStationClsid);
    EXPECT_EQ(text(ours + L"\\InprocServer32"), std::nullopt);
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    EXPECT_EQ(registered(), before);
    FreeLibrary(module);
}

} // namespace
} // namespace station
#endif
