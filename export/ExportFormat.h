#pragma once
// The export files: their names, the header line and the value lines, byte for byte. Text is 8-bit
// in the system's ANSI code page; every line ends with CR LF.
#include "datasources/Variant.h"
#include "datasources/VariantText.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/TimeFormat.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace exporting {

// The text of the export path with "\" appended when it is longer than 3 characters (even when it
// already ends in one); a drive root such as C:\, a drive C: or an empty path stays as it is.
std::string exportDirectory(std::string_view pathText);

// The selection entry with each of \ / * : > < ? | and " replaced by '#'.
std::string baseName(std::string_view entry);

// directory + base + ".txt", and directory + base + "#_" + k + ".txt" for continuation file k >= 1;
// another extension in place of ".txt" for the other formats.
std::string firstFileName(std::string_view directory, std::string_view base,
                          std::string_view extension = ".txt");
std::string continuationFileName(std::string_view directory, std::string_view base, int k,
                                 std::string_view extension = ".txt");

// A full path must stay below 260 characters (Windows' MAX_PATH with its terminating NUL).
constexpr std::size_t kMaxPathLength = 259;

class PathTooLongError : public std::runtime_error {
  public:
    PathTooLongError(std::string path, std::size_t length);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Throws PathTooLongError when the ANSI path has 260 characters or more.
void checkPathLength(const std::string& path);

// The four column titles, each in double quotes, two blanks between them, CR LF: the Russian words
// for number, "UTC" + time, local time + "(" + caption + ")" and value, as their Windows-1251 bytes.
std::string headerLine(std::string_view caption);

// Times as the export files print them: z is the milliseconds without leading zeros, each ':' is the
// time separator.
using TextTimeFormatter = platform::TimeFormatter<"dd.MM.yyyy HH:mm:ss.z">;

// Room that a time never exceeds, with what the formatter may change beyond its end.
constexpr std::size_t kTimeTextMax = TextTimeFormatter::kMax;

// Room that a line start never exceeds: a row number, two times and three blanks.
constexpr std::size_t kLineStartMax = 20 + 2 * kTimeTextMax + 3;

// Value lines with one pair of separators: row number + " " + universal time + " " + local time +
// " " + value + CR LF.
class LineFormatter {
  public:
    explicit LineFormatter(platform::Separators separators)
        : separators_(separators), universal_(separators), local_(separators) {}

    // Writes the line up to its value, with the blank before it, and returns the end.
    char* lineStart(char* out, std::uint64_t row, platform::SysTime universal, platform::LocalTime local) {
        out = datasources::formatUnsigned(row, out);
        *out++ = ' ';
        out = universal_.format(universal, out);
        *out++ = ' ';
        out = local_.format(local, out);
        *out++ = ' ';
        return out;
    }
    const platform::Separators& separators() const { return separators_; }

  private:
    platform::Separators separators_;
    TextTimeFormatter universal_;
    TextTimeFormatter local_;
};

} // namespace exporting
