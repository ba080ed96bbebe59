#include "datasources/Backend.h"

#include "datasources/DataError.h"
#include "datasources/StationBackend.h"

#include <cstdlib>

namespace datasources {
namespace {

// Here the stand-in station is the only source there is.
class EnvironmentBackend : public Backend {
  public:
    std::unique_ptr<Session> open(const std::wstring& connectionString) override {
        const char* folder = std::getenv("TARVELLO_STATION");
        if (!folder || !*folder)
            throw DataError(
                "TARVELLO_STATION is not set: without ADO the stand-in station is the only data source");
        return StationBackend(folder).open(connectionString);
    }
};

} // namespace

Backend& defaultBackend() {
    static EnvironmentBackend backend;
    return backend;
}

} // namespace datasources
