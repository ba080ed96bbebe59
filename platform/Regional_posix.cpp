#include "platform/Regional.h"

#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace platform {

Separators readSeparators() {
    Separators result;
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!locale) return result;
    if (const char* radix = nl_langinfo_l(RADIXCHAR, locale); radix && *radix) result.decimal = radix[0];
    // The time separator is what follows the hour in the locale's time format, "%H:%M:%S" or "%H.%M.%S".
    if (const char* format = nl_langinfo_l(T_FMT, locale)) {
        const char* hour = std::strstr(format, "%H");
        if (!hour) hour = std::strstr(format, "%I");
        if (hour && hour[2] && hour[2] != '%') result.time = hour[2];
    }
    freelocale(locale);
    // POSIX locales have no list separator: Windows' is ";" where the decimal separator is ",".
    result.list = result.decimal == ',' ? ';' : ',';
    return result;
}

namespace {
std::wstring widened(const char* text, int length) {
    return std::wstring(text, text + (length > 0 ? length : 0));
}
} // namespace

std::wstring shortDateText(LocalTime t) {
    const CivilFields c = civilFields(t);
    char text[32];
    return widened(text, std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day));
}

} // namespace platform
