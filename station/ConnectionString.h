#pragma once
// The connection strings the station serves, and SQL Server's words when one cannot be served.
#include <string>
#include <string_view>

namespace station {

// What a connection string asks for: SQL against a database of an instance WINCC, or the archive
// provider over a project's runtime database. Throws DataError when the string names another provider
// or instance, or no usable database. The station of another server NAME is the folder servers/NAME
// inside this machine's.
struct StationSource {
    bool archive = false;
    std::wstring database; // "master" for the master catalogue
    std::wstring server;   // empty for this machine
};
StationSource resolveStationSource(std::wstring_view connectionString);

// SQL Server's words for a server that cannot be reached.
[[noreturn]] void unreachable();
// SQL Server's words for a database that cannot be opened, with the station file looked for (UTF-8).
[[noreturn]] void cannotOpen(std::wstring_view database, const std::string& file = {});

// ASCII letters in lower case; other characters as they are.
std::wstring lowerAscii(std::wstring_view text);

} // namespace station
