/*
 * Outside Windows the default backend is whichever one setDefaultBackend last installed, or else a
 * built-in one whose open always throws DataError.
 */
#include "datasources/Backend.h"

#include "datasources/DataError.h"

namespace datasources {
namespace {

// Not owned here: the caller keeps it alive while connections use it. Setting nullptr brings back
// the failing backend.
Backend* installed = nullptr;

class NoBackend : public Backend {
  public:
    std::unique_ptr<Session> open(const std::wstring&, CursorLocation) override {
        throw DataError("No data source: ADO exists only on Windows, and no other backend is set");
    }
};

} // namespace

Backend& defaultBackend() {
    static NoBackend none;
    return installed ? *installed : none;
}

void setDefaultBackend(Backend* backend) {
    installed = backend;
}

} // namespace datasources
