#pragma once
// The stand-in WinCC station: a folder with master.sqlite and one SQLite file per database of the
// instance, read through the SQLite ODBC driver (see station/README.md). It serves the connection
// strings the program uses:
//   Provider=SQLOLEDB.1;...;Initial Catalog=<database>;Data Source=.\WINCC   SQL, translated
//   Provider=WinCCOLEDBProvider.1;Data Source=.\WinCC;Catalog=<project>;     archive reads
// Every connection is read-only.
#include "datasources/Backend.h"

#include <string>
#include <string_view>

namespace datasources {

// What a connection string asks for: SQL against a database of the instance, or the archive
// provider over a project's runtime database. Throws DataError when the string names another
// provider or server, or no usable database.
struct StationSource {
    bool archive = false;
    std::wstring database; // "master" for the master catalogue
};
StationSource resolveStationSource(std::wstring_view connectionString);

class StationBackend : public Backend {
  public:
    // folder: the station's folder as the SQLite driver sees it (a POSIX path under Wine), UTF-8.
    explicit StationBackend(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<Session> open(const std::wstring& connectionString) override;

  private:
    std::string folder_;
};

} // namespace datasources
