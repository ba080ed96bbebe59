#include "app/Tarvello.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <vector>

#include "app/StartOptions.h"
#include "app/Unit1.h"
#include "ui/Application.h"

namespace app {

int run(int showCommand, const std::vector<std::string>& args) {
    // A command line that names no server rightly is refused before anything is opened.
    datasources::Server server;
    try {
        server = startServer(args);
    } catch (const std::exception& e) {
        ui::showError(std::string("Tarvello: ") + e.what());
        return 2;
    }
    // COM serves ADO and the shell's folder browser.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = 1;
    try {
        TForm1 form;
        form.setServer(server);
        Form1 = &form;
        form.show(showCommand);
        exitCode = ui::runMessageLoop();
    } catch (const std::exception& e) {
        ui::showError(e.what());
    }
    Form1 = nullptr;
    if (SUCCEEDED(com)) CoUninitialize();
    return exitCode;
}

} // namespace app
