#pragma once
// What serves a station connection: the SQL session over one database of the instance, or the archive
// provider over a project's runtime database. Each runs a command, each time it is asked to, into a
// stream of its rows; a command without a result set gives none (nullptr).
#include "station/Cursors.h"
#include "station/Odbc.h"

#include <chrono>
#include <memory>
#include <string>

namespace station {

class Provider {
  public:
    virtual ~Provider() = default;
    virtual std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds timeout) = 0;
};

// SQL Server's dialect, translated for the station's database. It answers at once.
std::shared_ptr<Provider> sqlProvider(std::shared_ptr<odbc::Connection> db);

// The archive provider over a project's runtime database, in the station's folder: each execution
// takes the station's slow setting, bounded by the command timeout, and reads the values its lag
// setting lets it (station/Settings.h).
std::shared_ptr<Provider> archiveProvider(std::shared_ptr<odbc::Connection> db, std::wstring project,
                                          std::string folder);

} // namespace station
