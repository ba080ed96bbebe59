/*
 * Checks the archive read command that the export sends for one entry. The tag reference is cut
 * from the entry text at its first " - ", and the start is written as a universal time. The end is
 * written either as a universal time or as a span in the relative form: years, months, days, then
 * the time of day. A table test gives universal times directly. A second test goes through
 * TimeWindow in a fixed-offset zone, and a third checks the connection string built from a project
 * name.
 */
#include "export/ArchiveCommand.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "station/ArchiveRead.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using platform::testing::local;
using platform::testing::utc;

using exporting::RelativeSpan;
using exporting::SpanUnit;
using platform::SysTime;

// One table row: the entry text as the list shows it, the universal start, the end, and the
// expected command.
struct CommandCase {
    const char* entry;
    SysTime start;
    exporting::WindowEnd end;
    const char* command;
};

TEST(ArchiveCommand, Table) {
    // The start is already universal, so these cases need no zone.
    const SysTime start = utc(2008, 11, 5, 7, 0, 0);
    // Spans fill the field of their unit: 15 minutes gives 00:15:00, 99 days gives 0000-00-99, and
    // 0 hours gives all zeros. A span without a unit leaves the end empty after the comma.
    const CommandCase cases[] = {
        {"TagArchive\\T1 - Boiler temperature", start, RelativeSpan{1, SpanUnit::Day},
         "TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000"},
        {"TagArchive\\T1 - Boiler temperature", start, utc(2008, 11, 5, 8, 30, 0),
         "TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 08:30:00.000"},
        {"A\\T - c", start, RelativeSpan{15, SpanUnit::Minute},
         "TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-00 00:15:00.000"},
        {"A\\T - c", start, RelativeSpan{0, SpanUnit::Hour},
         "TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-00 00:00:00.000"},
        {"A\\T - c", start, RelativeSpan{99, SpanUnit::Day},
         "TAG:R,'A\\T',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000"},
        {"A\\T - c", start, RelativeSpan{1, SpanUnit::None}, "TAG:R,'A\\T',2008-11-05 07:00:00.000,"},
        // The first " - " ends the reference, even inside a tag name.
        {"A\\Pump - 1 - Pressure", start, RelativeSpan{1, SpanUnit::Hour},
         "TAG:R,'A\\Pump',2008-11-05 07:00:00.000,0000-00-00 01:00:00.000"},
        {"no dash here", start, RelativeSpan{1, SpanUnit::Hour},
         "TAG:R,'',2008-11-05 07:00:00.000,0000-00-00 01:00:00.000"},
        // Milliseconds are dropped, not rounded; an end before the start goes out unchanged.
        {"A\\T - c", utc(2008, 11, 5, 7, 0, 59, 999), utc(2008, 11, 4, 0, 0, 0, 500),
         "TAG:R,'A\\T',2008-11-05 07:00:59.000,2008-11-04 00:00:00.000"},
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(exporting::archiveCommand(c.entry, c.start, c.end), c.command);
}

// A zone three hours east without summer time (Bias -180): 10:00 local is 07:00 universal in summer as
// in winter, with the end a span or a local time.
TEST(ArchiveCommand, AZoneWithoutSummerTimeShiftsByItsBiasAllYear) {
    // A rule with a fixed offset and no summer part, so the shift is the same in July and in
    // November.
    const std::unique_ptr<platform::Zone> zone = platform::zoneFromPosixRule("<+03>-3");
    const struct {
        platform::LocalTime start;
        exporting::TimeWindow::End end;
        const char* command;
    } cases[] = {
        {local(2008, 11, 5, 10), RelativeSpan{1, SpanUnit::Day},
         "TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000"},
        {local(2008, 7, 1, 10), RelativeSpan{1, SpanUnit::Day},
         "TAG:R,'TagArchive\\T1',2008-07-01 07:00:00.000,0000-00-01 00:00:00.000"},
        {local(2008, 11, 5, 10), local(2008, 11, 5, 11, 30),
         "TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 08:30:00.000"},
        {local(2008, 7, 1, 10), local(2008, 7, 1, 11, 30),
         "TAG:R,'TagArchive\\T1',2008-07-01 07:00:00.000,2008-07-01 08:30:00.000"},
    };
    // Each case goes through a TimeWindow, so the command sees the window's universal start and,
    // for a local end, its universal end.
    for (const auto& c : cases)
        EXPECT_EQ(exporting::archiveCommand("TagArchive\\T1 - Boiler temperature",
                                            exporting::TimeWindow(c.start, c.end, *zone)),
                  c.command);
}

TEST(ArchiveCommand, ConnectionStringNamesTheProject) {
    // The project name is passed through as the catalog; the rest of the string stays the same
    // whatever the name.
    EXPECT_EQ(exporting::archiveConnectionString("CC_Plant_12_03_01_09_30_00R"),
              "Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Plant_12_03_01_09_30_00R;");
}

} // namespace
