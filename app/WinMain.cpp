/*
 * Passes the show command and the command-line arguments to app::run and returns its result as the
 * exit code.
 */
#include <windows.h>

#include "app/Tarvello.h"
#include "platform/CommandLine_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    return app::run(showCommand, platform::commandLineArguments());
}
