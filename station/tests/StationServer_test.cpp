// TarvelloStation.dll as a COM server: what keeps it loaded, and the class factory that the data layer
// keeps while an AdoScope lives.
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

#include <filesystem>
#include <functional>
#include <string>

namespace station {
namespace {

const wchar_t* const kStationClsid = L"{6E1F3C52-7A0B-4B7E-9C55-0D2A51A7C0B1}";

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

} // namespace
} // namespace station
#endif
