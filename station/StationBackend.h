#pragma once
// The stand-in WinCC station: a folder with master.sqlite and one SQLite file per database of the
// instance, read through the SQLite ODBC driver (see station/README.md). It serves the connection
// strings the program uses:
//   Provider=SQLOLEDB.1;...;Initial Catalog=<database>;Data Source=.\WINCC   SQL, translated
//   Provider=WinCCOLEDBProvider.1;Data Source=.\WinCC;Catalog=<project>;     archive reads
// Every connection is read-only. TarvelloStation.dll serves it through ADO's object model; natively
// the core's tests reach it as a data-layer backend.
#include "datasources/Backend.h"

#include <string>
#include <string_view>
#include <vector>

namespace station {

// What a connection string asks for: SQL against a database of the instance, or the archive
// provider over a project's runtime database. Throws DataError when the string names another
// provider or server, or no usable database.
struct StationSource {
    bool archive = false;
    std::wstring database; // "master" for the master catalogue
};
StationSource resolveStationSource(std::wstring_view connectionString);

// ADO's DataTypeEnum values of the columns that the station returns.
enum class ColumnType : int {
    SmallInt = 2,   // adSmallInt
    Integer = 3,    // adInteger
    Double = 5,     // adDouble
    Date = 7,       // adDate
    BigInt = 20,    // adBigInt
    VarWChar = 202, // adVarWChar
};

struct Column {
    std::wstring name;
    ColumnType type;
};

// A command's rows, with what ADO's Fields collection tells of the columns.
class Rows : public datasources::ResultSet {
  public:
    virtual const std::vector<Column>& columns() const = 0;
};

class StationSession : public datasources::Session {
  public:
    virtual std::unique_ptr<Rows> query(const std::wstring& text) = 0;
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring& text,
                                                    datasources::CommandType) override {
        return query(text);
    }
};

// folder: the station's folder as the SQLite driver sees it (a POSIX path under Wine), UTF-8.
std::unique_ptr<StationSession> openStation(const std::string& folder, const std::wstring& connectionString);

// The station in one folder.
class StationBackend : public datasources::Backend {
  public:
    explicit StationBackend(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<datasources::Session> open(const std::wstring& connectionString,
                                               datasources::CursorLocation) override {
        return openStation(folder_, connectionString);
    }

  private:
    std::string folder_;
};

// The station that TARVELLO_STATION names, read at each open; a DataError when it is unset.
std::unique_ptr<StationSession> openEnvironmentStation(const std::wstring& connectionString);
datasources::Backend& environmentBackend();

// Natively there is no ADO: this makes environmentBackend() the data layer's default. In the Windows
// build ADO is the default and reaches the station through TarvelloStation.dll; this does nothing.
void useAsDefaultBackend();

} // namespace station
