#include "platform/SysError.h"

namespace platform {

// The native build stands in for Windows: the few codes the system meets, with Windows' texts.
std::string systemErrorText(unsigned long code) {
    switch (code) {
    case 2:
        return "The system cannot find the file specified.";
    case 3:
        return "The system cannot find the path specified.";
    case 4:
        return "The system cannot open the file.";
    case 5:
        return "Access is denied.";
    case 32:
        return "The process cannot access the file because it is being used by another process.";
    case 112:
        return "There is not enough space on the disk.";
    default:
        return {};
    }
}

} // namespace platform
