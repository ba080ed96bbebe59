#pragma once
// The user's regional settings that the system formats with: one character each, the first
// character of the setting, or ':' and '.' when the setting cannot be read.
#include "platform/DateTime.h"

#include <string>

namespace platform {

struct Separators {
    char time = ':';
    char decimal = '.';
    char list = ','; // between the fields of a list, as CSV files take them
};

// The settings as they are now (reads the system each call).
Separators readSeparators();

// The settings read at start and refreshed whenever the system announces a change. The window's
// thread refreshes them while an export's writing thread may be reading them: they are kept as one
// atomic word.
Separators separators();
void refreshSeparators();

// A local date in the user's short format, as the system writes it (on POSIX, which has no such
// setting: yyyy-MM-dd).
std::wstring shortDateText(LocalTime t);

} // namespace platform
