// CSV files for spreadsheets: the separator the user's settings choose, fields quoted as RFC 4180
// writes them, UTF-8 with a byte-order mark, three-digit milliseconds after the decimal separator.
#include "export/CsvWriter.h"

#include "export/ExportFormat.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace exporting {
namespace {

using datasources::Variant;
using platform::testing::local;
using platform::testing::readFile;
using platform::testing::utc;

// A separator that a time or a number cell holds would split the cell in two columns; a quote or a
// line break would break the rows.
TEST(CsvSeparator, IsTheListSeparatorUnlessItSplitsACell) {
    // Each case gives the time, decimal and list separators, then the separator expected.
    const struct {
        platform::Separators separators;
        char expected;
    } cases[] = {
        {{':', ',', ';'}, ';'},                           // de_DE
        {{':', '.', ','}, ','},                           // en_US
        {{'.', ',', ';'}, ';'},                           // fi_FI
        {{'.', ',', '\t'}, '\t'},                         // a tab splits nothing
        {{':', '.', '|'}, '|'},   {{':', ',', ','}, ';'}, // the decimal separator: every real in two
        {{':', '.', '.'}, ';'},   {{':', ';', ';'}, ','}, // the decimal separator, where it is ";"
        {{':', ',', '.'}, ';'},                           // the time and date cells' own
        {{':', ',', ':'}, ';'},   {{'.', ';', ':'}, ','},  {{':', ',', '-'}, ';'},
        {{':', ',', ' '}, ';'},   {{':', '.', '0'}, ';'},  {{':', '.', '5'}, ';'},
        {{':', ',', '9'}, ';'},   {{':', '.', 'E'}, ';'}, // 1E-5
        {{':', ',', 'N'}, ';'},                           // NAN, INF
        {{':', ',', '"'}, ';'},                           // the quotes around a field
        {{':', ',', '\n'}, ';'},  {{':', ',', '\r'}, ';'}, {{':', ',', '\0'}, ';'},
    };
    // std::to_string of a char gives its code, so a tab or NUL list separator appears as a number
    // in the trace. The decimal separator is appended as a character.
    for (const auto& c : cases) {
        SCOPED_TRACE("list " + std::to_string(c.separators.list) + ", decimal " + c.separators.decimal);
        EXPECT_EQ(csvSeparator(c.separators), c.expected);
    }
}

TEST(CsvField, IsQuotedOnlyWhenItHoldsTheSeparatorAQuoteOrALineBreak) {
    const struct {
        const char* field;
        char separator;
        const char* expected;
    } cases[] = {
        {"plain", ';', "plain"},
        {"", ';', ""},
        {"a;b", ';', "\"a;b\""},
        {"a;b", ',', "a;b"},
        {"a,b", ',', "\"a,b\""},
        {"say \"hi\"", ';', "\"say \"\"hi\"\"\""},
        {"two\r\nlines", ';', "\"two\r\nlines\""},
        {"line\n", ',', "\"line\n\""},
        {"\"", ',', "\"\"\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The output starts as "x" to show that appendCsvField appends to the string rather than
        // replacing it.
        std::string out = "x";
        appendCsvField(out, c.field, c.separator);
        EXPECT_EQ(out, std::string("x") + c.expected);
    }
}

TEST(CsvWriter, WritesTheFileAsASpreadsheetInEitherLocaleReadsIt) {
    // Universal and local times three hours apart, with 5 ms so that the decimal separator and the
    // three-digit milliseconds show.
    const platform::SysTime at = utc(2008, 11, 5, 7, 0, 0, 5);
    const platform::LocalTime localAt = local(2008, 11, 5, 10, 0, 0, 5);
    // A text outside ASCII, which the file must hold as UTF-8.
    const std::wstring cyrillic = L"\u0414\u0430";
    const struct {
        const char* locale;
        platform::Separators separators;
        bool quality;
        std::string expected;
    } cases[] = {
        {"de_DE",
         {':', ',', ';'},
         false,
         "\xEF\xBB\xBFRow;UTC;Local;Value\r\n"
         "1;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;12,5\r\n"
         "2;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;\r\n"
         "3;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;-7\r\n"
         "4;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;\"a;\"\"b\"\"\"\r\n"
         "5;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;\xD0\x94\xD0\xB0\r\n"
         "6;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;1E-20\r\n"},
        {"fi_FI: the time separator is '.', the times keep their colons",
         {'.', ',', ';'},
         true,
         "\xEF\xBB\xBFRow;UTC;Local;Value;Quality\r\n"
         "1;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;12,5;128\r\n"
         "2;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;;\r\n"
         "3;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;-7;128\r\n"
         "4;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;\"a;\"\"b\"\"\";128\r\n"
         "5;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;\xD0\x94\xD0\xB0;128\r\n"
         "6;2008-11-05 07:00:00,005;2008-11-05 10:00:00,005;1E-20;72\r\n"},
        {"en_US",
         {':', '.', ','},
         true,
         "\xEF\xBB\xBFRow,UTC,Local,Value,Quality\r\n"
         "1,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,12.5,128\r\n"
         "2,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,,\r\n"
         "3,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,-7,128\r\n"
         "4,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,\"a;\"\"b\"\"\",128\r\n"
         "5,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,\xD0\x94\xD0\xB0,128\r\n"
         "6,2008-11-05 07:00:00.005,2008-11-05 10:00:00.005,1E-20,72\r\n"},
    };
    // The values cover a real that takes the decimal separator, a null that leaves an empty cell,
    // an integer, a text holding a semicolon and quotes, non-Latin text, and a real in exponent
    // form.
    const Variant values[] = {Variant::real(12.5),       Variant::null(),         Variant::int32(-7),
                              Variant::text(L"a;\"b\""), Variant::text(cyrillic), Variant::real(1e-20)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::testing::TempFolder folder;
        CsvWriter writer(c.separators, c.quality);
        writer.create(folder.file("a.csv"));
        writer.writeHeader();
        std::uint64_t row = 0;
        for (const Variant& v : values) {
            ++row;
            // Each non-null value gets quality 128, except the sixth, which gets 72. A null value
            // gets a null quality, so its Quality cell is empty too.
            writer.writeValueLine(row, at, localAt, v,
                                  v.isNull() ? Variant::null() : Variant::int32(row == 6 ? 72 : 128));
        }
        writer.close();
        // The whole file is compared byte for byte: the byte-order mark, the header in the chosen
        // separator, and the CRLF line ends.
        EXPECT_EQ(readFile(folder.file("a.csv")), c.expected);
    }
}

TEST(CsvWriter, PrintsMillisecondsInThreeDigitsAcrossDays) {
    platform::testing::TempFolder folder;
    // writeHeader is never called, yet the expected file starts with the byte-order mark, so the
    // mark does not come with the header.
    CsvWriter writer({':', '.', ','}, false, 1);
    writer.create(folder.file("t.csv"));
    // The last millisecond of a year, a day's start, 50 ms printed as 050, and a leap day with 7
    // ms printed as 007.
    const struct {
        platform::SysTime at;
        const char* text;
    } cases[] = {
        {utc(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999"},
        {utc(2000, 1, 1), "2000-01-01 00:00:00.000"},
        {utc(2000, 1, 1, 0, 0, 0, 50), "2000-01-01 00:00:00.050"},
        {utc(2024, 2, 29, 13, 5, 9, 7), "2024-02-29 13:05:09.007"},
    };
    std::string expected = "\xEF\xBB\xBF";
    std::uint64_t row = 0;
    for (const auto& c : cases) {
        // The local time reuses the universal time's count unchanged, so both time columns print
        // the same text.
        writer.writeValueLine(++row, c.at, platform::LocalTime{c.at.time_since_epoch()}, Variant::int32(1));
        expected += std::to_string(row) + "," + c.text + "," + c.text + ",1\r\n";
    }
    writer.close();
    EXPECT_EQ(readFile(folder.file("t.csv")), expected);
}

} // namespace
} // namespace exporting
