#pragma once
// The stand-in WinCC station: a folder with master.sqlite and one SQLite file per database of the
// instance, read through the SQLite ODBC driver (see station/README.md). It serves the connection
// strings the program uses:
//   Provider=SQLOLEDB.1;...;Initial Catalog=<database>;Data Source=.\WINCC   SQL, translated
//   Provider=WinCCOLEDBProvider.1;Data Source=.\WinCC;Catalog=<project>;     archive reads
// Every connection is read-only. TarvelloStation.dll serves it through ADO's object model; natively
// the core's tests reach it as a data-layer backend.
#include "datasources/Backend.h"
#include "station/ConnectionString.h"
#include "station/Cursors.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace station {

class Provider;

// A connection to one source. Its commands run as ADO's Connection.Execute runs them: with a cursor
// location and a command timeout (see station/Cursors.h and station/ExecuteTime.h).
class StationSession : public datasources::Session {
  public:
    StationSession(std::shared_ptr<Provider> provider, datasources::CursorLocation location);
    ~StationSession() override;

    std::unique_ptr<Rows> query(const std::wstring& text, datasources::CursorLocation location,
                                std::chrono::seconds timeout);
    // With the location the session was opened with, and ADO's default timeout.
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring& text,
                                                    datasources::CommandType) override;

  private:
    std::shared_ptr<Provider> provider_; // shared with the rows, which outlive the session natively
    datasources::CursorLocation location_;
};

// folder: the station's folder as the SQLite driver sees it (a POSIX path under Wine), UTF-8.
std::unique_ptr<StationSession>
openStation(const std::string& folder, const std::wstring& connectionString,
            datasources::CursorLocation location = datasources::CursorLocation::Server);

// The station in one folder.
class StationBackend : public datasources::Backend {
  public:
    explicit StationBackend(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<datasources::Session> open(const std::wstring& connectionString,
                                               datasources::CursorLocation location) override {
        return openStation(folder_, connectionString, location);
    }

  private:
    std::string folder_;
};

// The station that TARVELLO_STATION names, read at each open; a DataError when it is unset.
std::unique_ptr<StationSession>
openEnvironmentStation(const std::wstring& connectionString,
                       datasources::CursorLocation location = datasources::CursorLocation::Server);
datasources::Backend& environmentBackend();

// Natively there is no ADO: this makes environmentBackend() the data layer's default. In the Windows
// build ADO is the default and reaches the station through TarvelloStation.dll; this does nothing.
void useAsDefaultBackend();

} // namespace station
