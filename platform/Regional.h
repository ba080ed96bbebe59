#pragma once
// The user's regional settings that the system formats with: one character each, the first
// character of the setting, or ':' and '.' when the setting cannot be read.

namespace platform {

struct Separators {
    char time = ':';
    char decimal = '.';
    char list = ','; // between the fields of a list, as CSV files take them
};

// The settings as they are now (reads the system each call).
Separators readSeparators();

// The settings read at start and refreshed whenever the system announces a change.
const Separators& separators();
void refreshSeparators();

} // namespace platform
