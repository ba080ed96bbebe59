// tarvello-station: makes stand-in WinCC stations (see station/README.md).
#include "station/Tool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return station::runTool(args, std::cout, std::cerr);
}
