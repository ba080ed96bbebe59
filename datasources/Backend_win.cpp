#include "datasources/Backend.h"

#include "datasources/AdoBackend.h"
#include "datasources/StationBackend.h"
#include "datasources/Unicode.h"

#include <cstdlib>

namespace datasources {
namespace {

// TARVELLO_STATION, when set, routes every connection to the stand-in station; read at each open.
class EnvironmentBackend : public Backend {
  public:
    std::unique_ptr<Session> open(const std::wstring& connectionString) override {
        const wchar_t* folder = _wgetenv(L"TARVELLO_STATION");
        if (folder && *folder) return StationBackend(toUtf8(folder)).open(connectionString);
        return adoBackend().open(connectionString);
    }
};

} // namespace

Backend& defaultBackend() {
    static EnvironmentBackend backend;
    return backend;
}

} // namespace datasources
