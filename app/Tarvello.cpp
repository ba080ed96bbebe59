#include "app/Tarvello.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <exception>
#include <string>
#include <vector>

#include "app/Preview.h"
#include "app/StartOptions.h"
#include "app/Unit1.h"
#include "datasources/AdoBackend.h"
#include "platform/ComApartment_win.h"
#include "ui/Application.h"

namespace app {

int run(int showCommand, const std::vector<std::string>& args) {
    // A server option that names no server rightly is refused before anything is opened; what the
    // command line holds besides is ignored.
    datasources::Server server;
    try {
        server = startServer(args);
    } catch (const std::exception& e) {
        ui::showError(std::string("Tarvello: ") + e.what());
        return 2;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = 1;
    try {
        // COM serves ADO and the shell's folder browser.
        const platform::ComApartment com;
        const datasources::AdoScope ado;
        // After the window and its previews have gone, their reads end before COM does.
        struct ReadsEnded {
            ~ReadsEnded() { finishPreviewReads(); }
        } readsEnded;
        TForm1 form;
        form.setServer(server);
        Form1 = &form;
        form.show(showCommand);
        exitCode = ui::runMessageLoop();
        Form1 = nullptr;
    } catch (const std::exception& e) {
        Form1 = nullptr;
        ui::showError(e.what());
    }
    return exitCode;
}

} // namespace app
