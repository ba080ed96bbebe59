/*
 * Turns a Windows error code into the system's message text.
 */
#include "platform/SysError.h"

#include <windows.h>

namespace platform {

std::string systemErrorText(unsigned long code) {
    char buffer[512];
    DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                buffer, sizeof buffer, nullptr);
    // Trailing CR, LF and blanks are dropped, and a failed lookup returns 0, which yields an empty
    // string.
    while (size > 0 && (buffer[size - 1] == '\r' || buffer[size - 1] == '\n' || buffer[size - 1] == ' '))
        --size;
    return std::string(buffer, size);
}

} // namespace platform
