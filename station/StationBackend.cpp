/*
 * Opens stations and runs their commands. openStation resolves the connection string, picks the
 * station folder or its servers subfolder, opens the database file through ODBC, and wraps it in
 * the archive or the SQL provider. A StationSession runs each command through openCursor, passing
 * it a callable that asks the provider again, so a cursor can rerun the command.
 * environmentBackend serves the station that TARVELLO_STATION names, and useAsDefaultBackend
 * installs it natively.
 */
#include "station/StationBackend.h"

#include "datasources/DataError.h"
#include "station/ConnectionString.h"
#include "station/ExecuteTime.h"
#include "station/HostPath.h"
#include "station/Provider.h"
#include "station/Unicode.h"

#include <filesystem>

namespace station {

using datasources::DataError;
using datasources::Session;

StationSession::StationSession(std::shared_ptr<Provider> provider, datasources::CursorLocation location)
    : provider_(std::move(provider)), location_(location) {}

StationSession::~StationSession() = default;

std::unique_ptr<Rows> StationSession::query(const std::wstring& text, datasources::CursorLocation location,
                                            std::chrono::seconds timeout) {
    // The lambda holds its own copy of the provider and of the text, so a cursor can rerun the
    // command after the session is gone.
    return openCursor(location,
                      [provider = provider_, text, timeout] { return provider->execute(text, timeout); });
}

std::unique_ptr<datasources::ResultSet> StationSession::execute(const std::wstring& text,
                                                                datasources::CommandType) {
    // Uses the location the session was opened with and ADO's default timeout.
    return query(text, location_, kDefaultCommandTimeout);
}

std::unique_ptr<StationSession> openStation(const std::string& localFolder,
                                            const std::wstring& connectionString,
                                            datasources::CursorLocation location) {
    const StationSource source = resolveStationSource(connectionString);
    const std::string folder =
        source.server.empty() ? localFolder : localFolder + "/servers/" + toUtf8(source.server);
    // A server with no folder counts as unreachable. The local station's folder is not checked
    // here, and opening its file fails instead.
    if (!source.server.empty() && !std::filesystem::is_directory(localPath(folder))) unreachable();
    // Only master is matched without regard to case: "MASTER" opens master.sqlite, while any other
    // database keeps its spelling in the file name.
    const std::wstring file = lowerAscii(source.database) == L"master" ? L"master" : source.database;
    const std::string path = folder + "/" + toUtf8(file) + ".sqlite";
    std::shared_ptr<odbc::Connection> db;
    try {
        db = std::make_shared<odbc::Connection>(odbc::sqliteConnectionString(path, true));
    } catch (const DataError&) {
        // Any open failure through ODBC is reported by cannotOpen with the database name and the
        // file path.
        cannotOpen(source.database, path);
    }
    std::shared_ptr<Provider> provider;
    // An archive source serves the project named as its database, reading its settings from the
    // same folder.
    if (source.archive)
        provider = archiveProvider(std::move(db), source.database, folder);
    else
        provider = sqlProvider(std::move(db));
    return std::make_unique<StationSession>(std::move(provider), location);
}

std::unique_ptr<StationSession> openEnvironmentStation(const std::wstring& connectionString,
                                                       datasources::CursorLocation location) {
    const std::string folder = stationFolderSetting();
    // An unset or empty setting fails here, before any connection string is parsed.
    if (folder.empty()) throw DataError("TARVELLO_STATION is not set: the stand-in station needs its folder");
    return openStation(folder, connectionString, location);
}

datasources::Backend& environmentBackend() {
    class Environment : public datasources::Backend {
      public:
        std::unique_ptr<Session> open(const std::wstring& connectionString,
                                      datasources::CursorLocation location) override {
            return openEnvironmentStation(connectionString, location);
        }
    };
    // A function-local static, built on the first call and then shared by every caller for the
    // life of the process.
    static Environment backend;
    return backend;
}

void useAsDefaultBackend() {
#ifndef _WIN32
    // Only the native build changes the default; in the Windows build this does nothing.
    datasources::setDefaultBackend(&environmentBackend());
#endif
}

} // namespace station
