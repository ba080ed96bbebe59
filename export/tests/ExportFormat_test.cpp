/*
 * Checks the text pieces of an export: the folder and file names built from a path and an entry,
 * the path length limit, the code page 1251 header line, the date and time text, and the value
 * lines. Names come from exportDirectory and baseName, which are then joined by firstFileName and
 * continuationFileName. Times are checked three ways: one at a time through formatTime, through a
 * TextTimeFormatter that keeps state across calls, and against the reference formatter over random
 * day counts.
 */
#include "export/ExportFormat.h"
#include "export/tests/LineText.h"
#include "export/tests/ReferenceTime.h"
#include "platform/tests/CivilTimes.h"

#include "datasources/VariantText.h"
#include "platform/CodePage.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

using datasources::Variant;
using platform::LocalTime;
using platform::SysTime;

namespace {
using namespace std::chrono_literals;

// An archive and a tag joined by a backslash; baseName turns that backslash into '#'.
const char* const kEntry = "TagArchive\\T1 - Boiler temperature";

// The path goes to exportDirectory and the entry to baseName, and the last two fields are the
// names expected for the first file and for continuation 1.
struct NameCase {
    const char* path;
    const char* entry;
    const char* first;
    const char* continuation1;
};

// Lets gtest print a failing case as its path and entry instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << "[" << c.path << "] " << c.entry;
}

class FileNames : public testing::TestWithParam<NameCase> {};

// Builds the directory and base once and reuses them for both names, so the two expected names
// differ only by "#_1" before ".txt".
TEST_P(FileNames, FirstAndContinuationFiles) {
    const NameCase& c = GetParam();
    const std::string directory = exporting::exportDirectory(c.path);
    const std::string base = exporting::baseName(c.entry);
    EXPECT_EQ(exporting::firstFileName(directory, base), c.first);
    EXPECT_EQ(exporting::continuationFileName(directory, base, 1), c.continuation1);
}

// An empty path or one of three characters or fewer, such as "C:" or "abc", is put straight in
// front of the base name with no separator added.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileNames,
    testing::Values(NameCase{"C:\\", kEntry, "C:\\TagArchive#T1 - Boiler temperature.txt",
                             "C:\\TagArchive#T1 - Boiler temperature#_1.txt"},
                    NameCase{"D:\\Data", kEntry, "D:\\Data\\TagArchive#T1 - Boiler temperature.txt",
                             "D:\\Data\\TagArchive#T1 - Boiler temperature#_1.txt"},
                    // Longer than 3 characters: one more "\" even after one; 3 or fewer: unchanged.
                    NameCase{"D:\\Data\\", kEntry, "D:\\Data\\\\TagArchive#T1 - Boiler temperature.txt",
                             "D:\\Data\\\\TagArchive#T1 - Boiler temperature#_1.txt"},
                    NameCase{"", kEntry, "TagArchive#T1 - Boiler temperature.txt",
                             "TagArchive#T1 - Boiler temperature#_1.txt"},
                    NameCase{"C:", kEntry, "C:TagArchive#T1 - Boiler temperature.txt",
                             "C:TagArchive#T1 - Boiler temperature#_1.txt"},
                    NameCase{"abc", "A\\T", "abcA#T.txt", "abcA#T#_1.txt"},
                    NameCase{"abcd", "A\\T", "abcd\\A#T.txt", "abcd\\A#T#_1.txt"},
                    // Every character that a file name cannot hold becomes '#'; the rest stays.
                    NameCase{"C:\\", "A\\S - Setpoint: max", "C:\\A#S - Setpoint# max.txt",
                             "C:\\A#S - Setpoint# max#_1.txt"},
                    NameCase{"C:\\", "a\\b/c*d:e>f<g?h|i\"j.k l'm#n", "C:\\a#b#c#d#e#f#g#h#i#j.k l'm#n.txt",
                             "C:\\a#b#c#d#e#f#g#h#i#j.k l'm#n#_1.txt"}));

// The directory is passed in as given, with no exportDirectory step, so "D:\\Data\\" gets no
// second backslash. Numbers are plain decimal with no padding.
TEST(FileNames, ContinuationNumbersInDecimal) {
    EXPECT_EQ(exporting::continuationFileName("D:\\Data\\", "A#T", 2), "D:\\Data\\A#T#_2.txt");
    EXPECT_EQ(exporting::continuationFileName("D:\\Data\\", "A#T", 10), "D:\\Data\\A#T#_10.txt");
    EXPECT_EQ(exporting::continuationFileName("D:\\Data\\", "A#T", 123456), "D:\\Data\\A#T#_123456.txt");
}

// 3 + 252 + 4 = 259 characters passes. One more 'x' makes 260, which must throw PathTooLongError
// carrying the full path and the message.
TEST(FileNames, PathsOf260CharactersAreRefused) {
    const std::string ok = "C:\\" + std::string(252, 'x') + ".txt"; // 259 characters
    ASSERT_EQ(ok.size(), 259u);
    EXPECT_NO_THROW(exporting::checkPathLength(ok));
    const std::string tooLong = "C:\\" + std::string(253, 'x') + ".txt";
    try {
        exporting::checkPathLength(tooLong);
        FAIL() << "a path of 260 characters was accepted";
    } catch (const exporting::PathTooLongError& e) {
        EXPECT_EQ(e.path(), tooLong);
        EXPECT_EQ(std::string(e.what()),
                  "The export file path has 260 characters; a path must stay below 260: " + tooLong);
    }
}

// Builds the expected header from wide text converted to code page 1251, then checks the same
// layout again as spelled-out bytes.
TEST(Header, BytesInOrder) {
    const std::string want =
        "\"" + platform::toCodePage(L"\x041D\x043E\x043C\x0435\x0440", 1251) + "\"  \"UTC " +
        platform::toCodePage(L"\x0432\x0440\x0435\x043C\x044F", 1251) + "\"  \"" +
        platform::toCodePage(L"\x041B\x043E\x043A\x0430\x043B\x044C\x043D\x043E\x0435 "
                             L"\x0432\x0440\x0435\x043C\x044F(",
                             1251) +
        " GMT(+03:00) )\"  \"" +
        platform::toCodePage(L"\x0417\x043D\x0430\x0447\x0435\x043D\x0438\x0435", 1251) + "\"\r\n";
    // The zone text is placed between "(" and ")" exactly as given, spaces included. The four
    // quoted fields are set apart by two spaces, and the line ends in CRLF.
    EXPECT_EQ(exporting::headerLine(" GMT(+03:00) "), want);
    // Spelled out, so that a wrong byte shows where it is.
    EXPECT_EQ(
        exporting::headerLine(" GMT -05:00 "),
        "\"\xCD\xEE\xEC\xE5\xF0\"  \"UTC \xE2\xF0\xE5\xEC\xFF\"  \"\xCB\xEE\xEA\xE0\xEB\xFC\xED\xEE\xE5 "
        "\xE2\xF0\xE5\xEC\xFF( GMT -05:00 )\"  \"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\"\r\n");
}

// formatTime writes into a buffer of kTimeTextMax characters and returns how many it used, so only
// that many are read back.
std::string timeText(platform::SysTime t, char separator = ':') {
    char buffer[exporting::kTimeTextMax];
    return std::string(buffer, exporting::testing::formatTime(t, separator, buffer));
}

// Builds a UTC instant from its calendar fields.
platform::SysTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return platform::testing::utc(y, mo, d, h, mi, s, ms);
}

// Milliseconds since the day counts' day zero: the provider's day counts are these over 86400000.
std::int64_t sinceDayZero(platform::SysTime t) {
    return platform::sinceDayCountEpoch(t).count();
}
// The inverse of sinceDayZero: 0 gives 30.12.1899 00:00:00.0, and -1 gives the last millisecond of
// the day before.
platform::SysTime fromSinceDayZero(std::int64_t ms) {
    return platform::fromDayCountEpoch<platform::SysTime>(platform::Milliseconds{ms});
}

// A time stamp as the data layer delivers it: a day count, read through the conversions the export
// run uses.
platform::SysTime fromDayCount(double dayCount) {
    return platform::fromDayCount<platform::SysTime>(datasources::toDateTime(Variant::date(dayCount)));
}

struct TimeCase {
    const char* what;
    platform::SysTime t;
    char separator;
    const char* text;
};

// Milliseconds are written without leading zeros, so 5 gives ".5" and 70 gives ".70". A year past
// 9999 takes five digits. A day count 0.4 ms before midnight rounds up into the next day, and one
// 0.6 ms before stays on 23:59:59.999.
TEST(TimeText, Pattern) {
    const TimeCase cases[] = {
        {"whole second", at(2008, 11, 5, 7, 0, 0, 0), ':', "05.11.2008 07:00:00.0"},
        {"250 ms", at(2008, 11, 5, 7, 0, 0, 250), ':', "05.11.2008 07:00:00.250"},
        {"5 ms without leading zeros", at(2008, 11, 5, 7, 0, 0, 5), ':', "05.11.2008 07:00:00.5"},
        {"the locale's time separator", at(2008, 11, 5, 10, 9, 8, 70), '.', "05.11.2008 10.09.08.70"},
        {"day zero", fromSinceDayZero(0), ':', "30.12.1899 00:00:00.0"},
        {"before day zero", fromSinceDayZero(-1), ':', "29.12.1899 23:59:59.999"},
        {"leap day", at(2000, 2, 29, 23, 59, 59, 999), ':', "29.02.2000 23:59:59.999"},
        {"first OLE day", at(100, 1, 1, 0, 0, 0, 0), ':', "01.01.0100 00:00:00.0"},
        {"last OLE day", at(9999, 12, 31, 23, 59, 59, 999), ':', "31.12.9999 23:59:59.999"},
        {"beyond four digits", at(10000, 1, 1, 0, 0, 0, 0), ':', "01.01.10000 00:00:00.0"},
        // Day counts round to the nearest millisecond, carrying on into the date.
        {".9996 s carries",
         fromDayCount((static_cast<double>(sinceDayZero(at(2000, 1, 1, 0, 0, 0, 0))) - 0.4) / 86400000.0),
         ':', "01.01.2000 00:00:00.0"},
        {".9994 s stays",
         fromDayCount((static_cast<double>(sinceDayZero(at(2000, 1, 1, 0, 0, 0, 0))) - 0.6) / 86400000.0),
         ':', "31.12.1999 23:59:59.999"},
        {"the provider's day count", fromDayCount(39757.291666666664), ':', "05.11.2008 07:00:00.0"},
        {"a day count before the epoch", fromDayCount(-1.25), ':', "29.12.1899 06:00:00.0"},
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(timeText(c.t, c.separator), c.text) << c.what;
}

// Random instants from 1900 to 2100, each delivered as a day count up to 0.45 ms off its millisecond,
// a tenth of them just before a whole second.
TEST(TimeText, MatchesTheCalendarReference) {
    // A fixed seed makes every run draw the same 200,000 instants.
    std::mt19937_64 random(2100);
    const std::int64_t from = sinceDayZero(at(1900, 1, 1, 0, 0, 0, 0));
    const std::int64_t to = sinceDayZero(at(2100, 12, 31, 23, 59, 59, 999));
    std::uniform_int_distribution<std::int64_t> instant(from, to);
    std::uniform_real_distribution<double> offset(-0.45, 0.45);
    for (int i = 0; i < 200'000; ++i) {
        std::int64_t ms = instant(random);
        if (i % 10 == 0) ms -= ms % 1000; // lands on .9995 to .99955 of the second before
        // Dividing by 86400000 turns milliseconds into days. An offset within ±0.45 ms keeps ms as
        // the nearest millisecond, so the reference formats ms itself.
        const double dayCount = (static_cast<double>(ms) + offset(random)) / 86400000.0;
        // Alternates the separator so that both are checked over the whole range.
        const char separator = i % 2 ? ':' : '.';
        // ASSERT stops at the first mismatch instead of reporting thousands of them, and prints
        // the day count that failed.
        ASSERT_EQ(timeText(fromDayCount(dayCount), separator),
                  exporting::reference::timeText(fromSinceDayZero(ms), separator))
            << dayCount;
    }
}

// One formatter for a run of stamps, as a file's lines use it: it keeps the date of the last day.
// Consecutive stamps across midnight and a new year, then stamps that jump back and forth.
TEST(TimeText, ConsecutiveAndUnsortedStamps) {
    // The formatter keeps the date of the last day it formatted, so it is checked on a run of
    // stamps rather than one stamp at a time.
    exporting::TextTimeFormatter formatter;
    char buffer[exporting::kTimeTextMax];
    const auto check = [&](platform::SysTime t) {
        ASSERT_EQ(std::string(buffer, formatter.format(t, buffer)), exporting::reference::timeText(t, ':'))
            << platform::isoText(t);
    };
    // Steps of 997 ms change the millisecond field on every stamp while crossing midnight and the
    // new year.
    for (platform::SysTime t = at(1999, 12, 31, 22, 0, 0, 0); t < at(2000, 1, 1, 2, 0, 0, 0); t += 997ms)
        check(t);
    // Alternates between two dates so the date the formatter kept changes on every call.
    for (int i = 0; i < 1000; ++i)
        check(i % 2 ? at(2008, 11, 5, 7, 0, 0, i) : at(2008, 3, 30, 1, 59, 59, i));
}

// separators holds the time separator first and the decimal separator second.
struct LineCase {
    const char* what;
    std::uint64_t row;
    Variant value;
    platform::Separators separators;
    const char* line;
};

// A value line is the row, the UTC stamp, the local stamp and the value, each set apart by one
// space and ended by CRLF. Null and empty values leave a trailing space, true is written as -1,
// 0.00001 is written as 1E-5, and the row takes the full 64-bit range.
TEST(ValueLine, FieldsAndValues) {
    const SysTime u{at(2008, 11, 5, 7, 0, 0, 0)};
    // The local time is given separately, three hours after u; valueLine formats whatever it is
    // given and does not derive it from u.
    const LocalTime l = platform::testing::local(2008, 11, 5, 10);
    const LineCase cases[] = {
        {"decimal comma",
         7,
         Variant::real(12.5),
         {':', ','},
         "7 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 12,5\r\n"},
        {"Finnish time",
         7,
         Variant::real(12.5),
         {'.', ','},
         "7 05.11.2008 07.00.00.0 05.11.2008 10.00.00.0 12,5\r\n"},
        {"scientific",
         1,
         Variant::real(0.00001),
         {':', '.'},
         "1 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 1E-5\r\n"},
        {"null ends with the blank",
         2,
         Variant::null(),
         {':', '.'},
         "2 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 \r\n"},
        {"empty as null", 3, Variant(), {':', '.'}, "3 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 \r\n"},
        {"integer",
         65001,
         Variant::int32(-42),
         {':', ','},
         "65001 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 -42\r\n"},
        {"text as it is",
         4,
         Variant::text(L"on; off"),
         {':', '.'},
         "4 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 on; off\r\n"},
        {"Boolean by the system",
         5,
         Variant::boolean(true),
         {':', '.'},
         "5 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 -1\r\n"},
        {"largest row",
         18446744073709551615ULL,
         Variant::real(1200),
         {':', '.'},
         "18446744073709551615 05.11.2008 07:00:00.0 05.11.2008 10:00:00.0 1200\r\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(exporting::testing::valueLine(c.row, u, l, c.value, c.separators), c.line) << c.what;
}

} // namespace
