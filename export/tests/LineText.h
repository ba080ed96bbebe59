#pragma once
// Whole times and lines as text, built from the formatters that the writer uses piece by piece.
#include "datasources/VariantText.h"
#include "export/ExportFormat.h"

#include <string>

namespace exporting::testing {

template <class Clock>
char* formatTime(std::chrono::time_point<Clock, platform::Milliseconds> t, char timeSeparator, char* out) {
    return TextTimeFormatter(platform::Separators{.time = timeSeparator}).format(t, out);
}

// A whole value line: reals with the decimal separator, Null and Empty as nothing, other values by
// the lenient conversion.
inline std::string valueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                             const datasources::Variant& value, platform::Separators separators) {
    char buffer[kLineStartMax + datasources::kNumberTextMax];
    char* end = LineFormatter(separators).lineStart(buffer, row, universal, local);
    std::string text;
    if (char* plain = datasources::formatPlain(value, separators.decimal, end)) {
        text.assign(buffer, plain);
    } else {
        text.assign(buffer, end);
        text += datasources::toTextLenient(value);
    }
    return text + "\r\n";
}

} // namespace exporting::testing
