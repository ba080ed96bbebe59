#include <windows.h>

#include "app/Tarvello.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    return app::run(showCommand, app::commandLineArguments());
}
