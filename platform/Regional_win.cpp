#include "platform/Regional.h"

#include <windows.h>

namespace platform {
namespace {
char firstChar(LCTYPE type, char fallback) {
    char buffer[8] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1 ? buffer[0] : fallback;
}
} // namespace

Separators readSeparators() {
    return {firstChar(LOCALE_STIME, ':'), firstChar(LOCALE_SDECIMAL, '.'), firstChar(LOCALE_SLIST, ',')};
}

} // namespace platform
