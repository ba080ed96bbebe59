#pragma once
// What Tarvello.exe takes on its command line: the WinCC server to read, as /server NAME or
// --server NAME (or --server=NAME), the option's name in any case. With nothing given it reads this
// machine's. Anything else is ignored, as by a program without a command line: a shortcut or a file
// dropped on the program passes paths, and the window opens all the same.
#include "datasources/Server.h"

#include <string>
#include <vector>

namespace app {

// The arguments after the program's name, in the ANSI code page. Throws std::invalid_argument, saying
// why, for a server option without a name, a text that cannot name a server, or a second server.
datasources::Server startServer(const std::vector<std::string>& args);

} // namespace app
