#pragma once
// The program: read the command line (the server), initialise, create Form1 (which runs FormCreate),
// show it (FormShow), run the message loop until the window closes. Returns the process's exit code:
// 2 for a command line it refuses.
#include <string>
#include <vector>

namespace app {

// args: the command line's arguments after the program's name (platform::commandLineArguments()).
int run(int showCommand, const std::vector<std::string>& args = {});

} // namespace app
