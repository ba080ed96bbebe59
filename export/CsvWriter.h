#pragma once
// CSV files that a spreadsheet opens with a double-click in the user's own locale: UTF-8 with a
// byte-order mark, CR LF, fields separated by the user's list separator, a header row of column
// names, times as yyyy-MM-dd HH:mm:ss and the milliseconds after the user's decimal separator, and
// values with it: a spreadsheet reads the times as date-times (a German one takes "06:00:00.250" for
// text, and "06:00:00,250" for a time) and the values as numbers.
#include "datasources/Variant.h"
#include "datasources/VariantText.h"
#include "export/ValueWriter.h"
#include "platform/BufferedFile.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/TimeFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

// The field separator: the user's list separator; "," when it cannot be read. One that a time or a
// number cell holds (a digit, ".", ":", "-", a blank, the E of an exponent, a letter of INF or NAN,
// the decimal separator) would split those cells, and a double quote or a line break the rows: then
// ";", or "," where the decimal separator is ";".
char csvSeparator(const platform::Separators& separators);

// Appends a field, in double quotes (each one inside doubled) when it holds the separator, a double
// quote, CR or LF, as RFC 4180 writes fields.
void appendCsvField(std::string& out, std::string_view field, char separator);

// A row's value cell and, when asked, its quality cell: numbers with the decimal separator, other
// values' text in UTF-8 quoted as needed, Null and Empty as empty cells. Both are formatted before
// either is written, so that a conversion error leaves no part of a row behind.
class CsvCells {
  public:
    CsvCells(platform::Separators separators, bool quality);
    char separator() const { return separator_; }
    bool withQuality() const { return quality_; }
    // The cells stay valid until the next call.
    void format(const datasources::Variant& value, const datasources::Variant& quality);
    std::string_view value() const { return value_; }
    std::string_view quality() const { return qualityCell_; }

  private:
    std::string_view cell(const datasources::Variant& v, char* number, std::string& text) const;

    char decimal_;
    char separator_;
    bool quality_;
    char numbers_[2][datasources::kNumberTextMax];
    std::string valueText_, qualityText_;
    std::string_view value_, qualityCell_;
};

// The byte-order mark that tells a spreadsheet the file is UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// "yyyy-MM-dd HH:mm:ss", the colons fixed whatever the user's settings, then the decimal separator and
// the milliseconds in three digits.
using CsvTimeFormatter = platform::TimeFormatter<"yyyy-MM-dd HH':'mm':'ss,fff">;

class CsvWriter final : public ValueWriter {
  public:
    // quality: a last column with each value's quality code.
    CsvWriter(platform::Separators separators, bool quality,
              std::size_t bufferSize = platform::BufferedFile::kDefaultCapacity);

    // Closes the open file, if any, then creates (or empties) the file at an ANSI path and writes the
    // byte-order mark. A path of 260 characters or more is refused with PathTooLongError first.
    void create(const std::string& path) override;
    // Row, UTC, Local, Value [, Quality]. The time zone shows only in the local times.
    void writeHeader();
    void writeHeader(std::string_view) override { writeHeader(); }
    // A Null value, or a Null quality, is an empty field.
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value, const datasources::Variant& quality) override;
    using ValueWriter::writeValueLine;

  private:
    CsvCells cells_;
    CsvTimeFormatter universal_;
    CsvTimeFormatter local_;
};

} // namespace exporting
