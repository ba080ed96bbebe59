#pragma once
// The program's arguments after its name, as the system splits the wide command line (whatever the
// compiler's entry point takes), in the ANSI code page.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace platform {

inline std::vector<std::string> commandLineArguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i)
        args.push_back(toAnsi(argv[i]));
    LocalFree(argv);
    return args;
}

} // namespace platform
