#pragma once
// The program: initialise, create Form1 (which runs FormCreate), show it (FormShow), run the message
// loop until the window closes. Returns the process's exit code.
namespace app {

int run(int showCommand);

} // namespace app
