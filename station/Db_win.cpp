// The Windows build has no SQLite library: it writes through the SQLite ODBC driver.
#include "station/Db.h"

namespace station {

std::unique_ptr<Db> openDb(const std::string& path) {
    return openOdbcDb(path);
}

} // namespace station
