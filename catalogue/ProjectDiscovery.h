#pragma once
// The WinCC projects of the local SQL Server instance: the runtime databases that the master
// catalogue lists (names beginning with CC and ending with R).
#include <string>
#include <vector>

#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/Server.h"

namespace catalogue {

// ADOConnection1 and ADOCommand1 at design; neither changes at run time. The master catalogue of this
// machine's instance is "...;Data Source=\WINCC".
std::string masterConnectionString(const datasources::Server& server = {});
inline constexpr const char* kProjectQuery =
    "SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')";

// What the user is told when the server lists no project: "Ошибка соединения. Запустите WinCC."
// (connection error, start WinCC), in a box titled "Error". Kept as Unicode text so that it reads
// the same whatever the system's ANSI code page is.
inline constexpr const wchar_t* kNoProjectMessage =
    L"\u041e\u0448\u0438\u0431\u043a\u0430 \u0441\u043e\u0435\u0434\u0438\u043d\u0435\u043d\u0438\u044f. "
    L"\u0417\u0430\u043f\u0443\u0441\u0442\u0438\u0442\u0435 WinCC.";
inline constexpr const wchar_t* kNoProjectTitle = L"Error";

// Runs the connection's first command (the project query) with its own text, attaches its result set
// to dataSet and returns the project names, column 0 by the strict conversion, in the order the server gives
// them; empty when it gives none. The connection stays open; the archive tree closes it later.
std::vector<std::string> listProjects(datasources::Connection& connection, datasources::DataSet& dataSet);

} // namespace catalogue
