/*
 * Checks parseArchiveRead on TAG:R commands, which name an archive and a tag in quotes, a begin
 * time, an end time and an optional quoted TIMESTEP argument. A valid command must give a read
 * with those parts. A malformed one must give no read, an error text and the position where
 * parsing stopped. Times are compared as isoText strings, so a mismatch prints readable times
 * rather than clock ticks. Commands are passed through toAnsi only so that gtest can print them in
 * failure messages.
 */
#include "station/ArchiveRead.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"

#include <gtest/gtest.h>

namespace station {
namespace {

using namespace std::chrono_literals;
using platform::SysTime;
using platform::testing::utc;

TEST(ArchiveRead, ValidCommands) {
    struct Case {
        std::wstring command;
        std::wstring archive, tag;
        SysTime begin, end;
    };
    // The begin shared by most cases, so that each expected end can be written as an offset from
    // it.
    const SysTime b = utc(2008, 11, 5, 7, 0, 0);
    const Case cases[] = {
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", L"TagArchive", L"T1", b,
         b + 24h},
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 08:30:00.000", L"TagArchive", L"T1", b,
         utc(2008, 11, 5, 8, 30, 0)},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-00 00:15:00.000", L"A", L"T", b, b + 15min},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-00 99:00:00.000", L"A", L"T", b, b + 99h},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-99 00:99:99.999", L"A", L"T", b,
         b + 99 * 24h + 99min + 99'999ms},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-00 00:00:00.000", L"A", L"T", b, b},
        {L"tag:r,'A\\T',2000-02-29 23:59:59.999,1999-01-01 00:00:00.000", L"A", L"T",
         utc(2000, 2, 29, 23, 59, 59, 999),
         utc(1999, 1, 1, 0, 0, 0)}, // an end before the begin is the provider's to answer with no rows
        {L"TAG:R,'Padded \\T - x\\y',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", L"Padded ",
         L"T - x\\y", b, b + 24h},
        // Times in single quotes, as the provider's manual writes them, each or both.
        {L"TAG:R,'Archive\\Tag','2004-07-09 09:03:00.000','0000-00-00 00:10:00.000'", L"Archive", L"Tag",
         utc(2004, 7, 9, 9, 3, 0), utc(2004, 7, 9, 9, 13, 0)},
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000',2008-11-05 08:30:00.000", L"A", L"T", b,
         utc(2008, 11, 5, 8, 30, 0)},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,'2008-11-05 08:30:00.000'", L"A", L"T", b,
         utc(2008, 11, 5, 8, 30, 0)},
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000','0000-00-99 00:99:99.999'", L"A", L"T", b,
         b + 99 * 24h + 99min + 99'999ms},
    };
    // ASSERT_TRUE ends the test at the first failed parse, because the checks after it dereference
    // p.read; the streamed p.error says why the parse failed.
    for (const Case& c : cases) {
        const ArchiveReadParse p = parseArchiveRead(c.command);
        ASSERT_TRUE(p.read) << platform::toAnsi(c.command) << ": " << p.error;
        EXPECT_EQ(p.read->archive, c.archive);
        EXPECT_EQ(p.read->tag, c.tag);
        EXPECT_EQ(platform::isoText(p.read->begin), platform::isoText(c.begin))
            << platform::toAnsi(c.command);
        EXPECT_EQ(platform::isoText(p.read->end), platform::isoText(c.end)) << platform::toAnsi(c.command);
    }
}

// The code 257 is 256 + 1, the same Interpolated + First that the aggregate tests use. The
// accepted codes are 1 to 7, plain or plus 256, as the error text in the malformed cases states.
TEST(ArchiveRead, TheTimeStepArgumentNamesPeriodAndAggregate) {
    const struct {
        std::wstring argument;
        TimeStep step;
    } cases[] = {
        {L"", {}},
        {L",'TIMESTEP=60,257'", {60, 257}},
        {L",'timestep=3600,5'", {3600, 5}},
        {L",'TIMESTEP=1,1'", {1, 1}},
        {L",'TIMESTEP=999999999,263'", {999'999'999, 263}},
    };
    // Every argument case runs after both unquoted and quoted times, so a TIMESTEP argument must
    // also parse after a time's closing quote.
    for (const wchar_t* times : {L"2004-07-09 09:03:00.000,0000-00-00 00:10:00.000",
                                 L"'2004-07-09 09:03:00.000','0000-00-00 00:10:00.000'"})
        for (const auto& c : cases) {
            // An empty argument leaves the command ending at the end time; that is the case where
            // no step may be parsed.
            const std::wstring command = L"TAG:R,'A\\T'," + std::wstring(times) + c.argument;
            const ArchiveReadParse p = parseArchiveRead(command);
            ASSERT_TRUE(p.read) << platform::toAnsi(command) << ": " << p.error;
            // value_or(TimeStep{}) lets the empty case compare against a default TimeStep without
            // dereferencing an absent optional.
            EXPECT_EQ(p.read->step.value_or(TimeStep{}), c.step) << platform::toAnsi(command);
            // Parsing a step equal to the default is not enough: the optional must be empty
            // exactly when no argument was given.
            EXPECT_EQ(p.read->step.has_value(), !c.argument.empty());
        }
}

// Positions count from 1 and point at the first character the parser rejected, or at the start of
// the field that is out of range. For example, in "TAG:R,'A\T',2008-11-05 07.00..." the begin time
// starts at 13, so the '.' after the hour sits at 26. With 2008-13-05, the month field starts at
// 18. The empty command reports 1.
TEST(ArchiveRead, MalformedCommandsSayWhatAndWhere) {
    struct Case {
        std::wstring command;
        std::size_t position;
        std::string error;
    };
    // Quotes cannot be escaped inside the tag reference: in 'O'Brien\T' the reference closes after
    // O, so it lacks the backslash and is reported at 8. A doubled quote before a time is read as
    // an empty quoted time, so parsing stops at 14, where a digit is expected.
    const Case cases[] = {
        {L"", 1, "the command must begin with TAG:R,"},
        {L"TAG:W,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 5,
         "the command must begin with TAG:R,"},
        {L"TAG:R,A\\T,2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 7,
         "expected ''' before the tag reference"},
        {L"TAG:R,'A\\T,2008-11-05 07:00:00.000", 7, "the tag reference has no closing quote"},
        {L"TAG:R,'AT',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 8,
         "the tag reference must be archive\\tag"},
        {L"TAG:R,'\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 8,
         "the tag reference has no archive name"},
        {L"TAG:R,'A\\',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 10,
         "the tag reference has no tag name"},
        {L"TAG:R,'O'Brien\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 8,
         "the tag reference must be archive\\tag"},
        {L"TAG:R,'A\\T'2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 12,
         "expected ',' after the tag reference"},
        {L"TAG:R,'A\\T',", 13, "the begin time is missing"},
        {L"TAG:R,'A\\T',2008-11-05 07.00.00.000,0000-00-01 00:00:00.000", 26,
         "expected ':' in the begin time (yyyy-MM-dd HH:mm:ss.fff)"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00,0000-00-01 00:00:00.000", 32,
         "expected '.' in the begin time (yyyy-MM-dd HH:mm:ss.fff)"},
        {L"TAG:R,'A\\T',2008-1-05 07:00:00.000,0000-00-01 00:00:00.000", 19,
         "expected a digit in the begin time (yyyy-MM-dd HH:mm:ss.fff)"},
        {L"TAG:R,'A\\T',2008-13-05 07:00:00.000,0000-00-01 00:00:00.000", 18,
         "month 13 out of range in the begin time"},
        {L"TAG:R,'A\\T',2007-02-29 07:00:00.000,0000-00-01 00:00:00.000", 21,
         "day 29 out of range in the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 24:00:00.000,0000-00-01 00:00:00.000", 24,
         "hour 24 out of range in the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:60:00.000,0000-00-01 00:00:00.000", 27,
         "minute 60 out of range in the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:60.000,0000-00-01 00:00:00.000", 30,
         "second 60 out of range in the begin time"},
        {L"TAG:R,'A\\T',0000-00-01 00:00:00.000,0000-00-01 00:00:00.000", 13, "year 0000 in the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000", 36, "expected ',' after the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,", 37, "the end time is missing"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-01-01 00:00:00.000", 42,
         "a relative end time has the month 00 (0000-00-DD HH:MM:SS.fff)"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,2008-11-31 00:00:00.000", 45,
         "day 31 out of range in the end time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000 ", 60,
         "expected ',' after the end time"},
        // Quoted times: a quote opened is closed, right after the time.
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 37,
         "expected ''' to close the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,'0000-00-01 00:00:00.000", 61,
         "expected ''' to close the end time"},
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000','0000-00-01 00:00:00.000 '", 63,
         "expected ''' to close the end time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000',0000-00-01 00:00:00.000", 36,
         "expected ',' after the begin time"},
        {L"TAG:R,'A\\T','',0000-00-01 00:00:00.000", 14,
         "expected a digit in the begin time (yyyy-MM-dd HH:mm:ss.fff)"},
        {L"TAG:R,'A\\T',''2008-11-05 07:00:00.000'',0000-00-01 00:00:00.000", 14,
         "expected a digit in the begin time (yyyy-MM-dd HH:mm:ss.fff)"},
        {L"TAG:R,'A\\T','", 14, "the begin time is missing"},
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000','", 40, "the end time is missing"},
        {L"TAG:R,'A\\T','2008-13-05 07:00:00.000','0000-00-01 00:00:00.000'", 19,
         "month 13 out of range in the begin time"},
        {L"TAG:R,'A\\T','0000-00-01 00:00:00.000','0000-00-01 00:00:00.000'", 14,
         "year 0000 in the begin time"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,'0000-01-01 00:00:00.000'", 43,
         "a relative end time has the month 00 (0000-00-DD HH:MM:SS.fff)"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,'2008-11-05 07:00:60.000'", 55,
         "second 60 out of range in the end time"},
        {L"TAG:R,'A\\T','2008-11-05 07:00:00.000','0000-00-01 00:00:00.000''TIMESTEP=60,1'", 64,
         "expected ',' after the end time"},
        // The aggregates' argument.
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,", 61,
         "expected ''' before the TIMESTEP argument"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'STEP=60,1'", 62,
         "the argument after the end time must be 'TIMESTEP=x,y'"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=,1'", 71,
         "expected the period in seconds in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=0,1'", 71,
         "the period must be at least 1 second in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60;1'", 73,
         "expected ',' after the period in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60,8'", 74,
         "aggregate 8 is not 1 to 7 or 257 to 263 in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60,256'", 74,
         "aggregate 256 is not 1 to 7 or 257 to 263 in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60,264'", 74,
         "aggregate 264 is not 1 to 7 or 257 to 263 in the TIMESTEP argument ('TIMESTEP=x,y')"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60,1", 75,
         "expected ''' after the TIMESTEP argument"},
        {L"TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000,'TIMESTEP=60,1',", 76,
         "unexpected text after the TIMESTEP argument"},
    };
    // Each malformed case must fail on all three counts: no read, the exact error text and the
    // exact position. A right message at the wrong position still fails the test.
    for (const Case& c : cases) {
        const ArchiveReadParse p = parseArchiveRead(c.command);
        // EXPECT rather than ASSERT, so one failing command does not hide the results of the
        // commands after it.
        EXPECT_FALSE(p.read) << platform::toAnsi(c.command);
        EXPECT_EQ(p.error, c.error) << platform::toAnsi(c.command);
        EXPECT_EQ(p.position, c.position) << platform::toAnsi(c.command);
    }
}

} // namespace
} // namespace station
