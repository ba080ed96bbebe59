#pragma once
// What Tarvello.exe takes on its command line: the WinCC server to read, as /server NAME or
// --server NAME (or --server=NAME). With nothing given it reads this machine's.
#include "datasources/Server.h"

#include <string>
#include <vector>

namespace app {

// The arguments after the program's name, in the ANSI code page. Throws std::invalid_argument, saying
// why, for any other argument or a text that cannot name a server.
datasources::Server startServer(const std::vector<std::string>& args);

} // namespace app
