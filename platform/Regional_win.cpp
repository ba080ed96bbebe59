/*
 * Reads the user's separators and formats short dates through the Windows locale calls.
 */
#include "platform/Regional.h"

#include "platform/SystemTime_win.h"

#include <windows.h>

namespace platform {
namespace {
char firstChar(LCTYPE type, char fallback) {
    char buffer[8] = {};
    // GetLocaleInfoA counts the terminating null, so more than 1 means at least one character; a
    // failure or an empty setting gives the fallback.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1 ? buffer[0] : fallback;
}
} // namespace

Separators readSeparators() {
    return {firstChar(LOCALE_STIME, ':'), firstChar(LOCALE_SDECIMAL, '.'), firstChar(LOCALE_SLIST, ',')};
}

std::wstring shortDateText(LocalTime t) {
    const SYSTEMTIME st = systemTime(t);
    wchar_t text[96];
    const int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, 96, nullptr);
    return n > 1 ? std::wstring(text, static_cast<std::size_t>(n - 1)) : std::wstring();
}

} // namespace platform
