// TarvelloExport --incremental on stand-in stations, in this process: runs one after another export each
// value once, bounds included; the state file, the log, the file names; and the mistakes that stop a run
// before it exports anything.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "console/ConsoleRun.h"
#include "console/Incremental.h"
#include "console/tests/FakeConsole.h"
#include "export/CsvWriter.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "station/HostPath.h"
#include "station/Settings.h"

namespace console {
namespace {

using platform::SysTime;
using platform::testing::fileNames;
using platform::testing::linesOf;
using platform::testing::readFile;
using platform::testing::utc;
using testing::FakeConsole;

// T1: a value every minute from 07:00 to 10:00 universal (10:00 to 13:00 three hours east); T2: three.
const SysTime kStart = utc(2008, 11, 5, 7);
// Builds count values one minute apart from kStart, the i-th holding i + 0.5: minutes(181) ends
// with i = 180 at 10:00 universal, and minutes(3) holds 07:00, 07:01 and 07:02.
std::vector<station::FixtureValue> minutes(int count) {
    std::vector<station::FixtureValue> values;
    for (int i = 0; i < count; ++i)
        values.push_back({kStart + std::chrono::minutes{i}, i + 0.5});
    return values;
}
// One project CC_A_1R with archive Arc: T1 under comment c with 181 values, and T2 with no comment
// and 3 values, which the file names show as No Comment.
station::FixtureStation plant() {
    return {.databases = {L"master"},
            .projects = {
                {L"CC_A_1R", {{L"Arc", {{L"T1", L"c", minutes(181)}, {L"T2", std::nullopt, minutes(3)}}}}}}};
}

// Each test gets a fresh temporary folder as the export folder and one fake console, which is
// reset at each run so that its text holds only that run's output.
class Incremental : public ::testing::Test {
  protected:
    std::string out() const { return platform::toAnsi(folder_.path().wstring()); }
    // The state file's whole text, compared before and after runs to show whether a run left it as
    // it was.
    std::string state() const { return readFile(folder_.path() / kStateFileName); }

    // A run at the universal time now, with the export folder as --out.
    int runAt(SysTime now, std::vector<std::string> args) {
        console_ = {};
        // --out goes after the test's own arguments, so every run of a test writes into the same
        // folder.
        args.insert(args.end(), {"--out", out()});
        // Every run uses the three-hours-east zone, so the local now is three hours ahead: a run
        // at 09:00 universal logs itself at 12:00, and --from 10:00 local is kStart.
        const auto& zone = exporting::testing::threeHoursEast();
        return run(args, console_, exporting::ZoneClock(zone).toLocal(now), now, zone);
    }

    // The value lines' time stamps ("UTC local") in every file of the folder, with how often each came.
    std::map<std::string, int> stampsExported(const std::string& tag,
                                              const std::string& archive = "Arc") const {
        // Counts stamps over every file of the tag, so a value exported twice, in one file or in
        // two, shows a count of 2.
        std::map<std::string, int> stamps;
        for (const std::string& name : fileNames(folder_.path())) {
            // The name must begin with archive#tag and a space, so T1 does not take in the files
            // of a tag whose name only starts with T1.
            if (name.rfind(archive + "#" + tag + " ", 0) != 0) continue;
            const std::vector<std::string> lines = linesOf(folder_.path() / name);
            // Starts at 1 to skip the header line.
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const std::size_t first = lines[i].find(' ');
                // Keeps the text between a line's first and last space, dropping the row number
                // before it and the value after it.
                ++stamps[lines[i].substr(first + 1, lines[i].rfind(' ') - first - 1)];
            }
        }
        return stamps;
    }
    // The stamps of T1's values from kStart up to (not with) end.
    static std::map<std::string, int> stampsBefore(SysTime end) {
        // Lists each minute from kStart once, stopping before end and after 10:00, T1's last
        // value: end 08:00 gives the 60 stamps 07:00 to 07:59, and end 09:30:59 gives 151, up to
        // 09:30.
        std::map<std::string, int> stamps;
        for (SysTime t = kStart; t < end && t <= kStart + std::chrono::minutes{180};
             t += std::chrono::minutes{1})
            stamps[exporting::testing::stamps(t)] = 1;
        return stamps;
    }

    platform::testing::TempFolder folder_;
    FakeConsole console_;
};

// The provider's manual does not say whether the command's end is read: both ways, each value once.
class IncrementalEitherEnd : public Incremental, public ::testing::WithParamInterface<bool> {
  protected:
    // Writes the test's parameter into the station's folder as its end setting, so each test runs
    // once with the end bound included and once without.
    void setEnd(const station::TempStation& station) {
        station::writeEndSetting(station::pathFromUtf8(station.folder()), GetParam());
    }
};
INSTANTIATE_TEST_SUITE_P(ProviderEnd, IncrementalEitherEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "included" : "excluded"; });

// --from 10:00 local is 07:00 universal, T1's first value; --lag 60m ends each window an hour
// before the run's now, cut to the second.
const std::vector<std::string> kArgs = {"--tag",  "Arc\\T1",          "--tag", "Arc\\T2", "--incremental",
                                        "--from", "2008-11-05 10:00", "--lag", "60m"};

TEST_P(IncrementalEitherEnd, RunsOneAfterAnotherExportEachValueOnceWithTheValuesOnTheBounds) {
    station::TempStation station(plant());
    setEnd(station);
    const std::string log = out() + "\\runs.log";
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), {"--log", log});
    // The runs go in order into one folder: the first, at 09:00:00.400, ends at 08:00:00 and
    // exports T1's 60 values from 07:00 to 07:59 plus T2's 3, the 63 values that are logged.
    const struct {
        SysTime now;
        std::vector<std::string> newFiles;
        SysTime end; // of T1's window: the last run's start less the lag, to the second
    } runs[] = {
        // 08:00:00 is a value of T1: the next run's.
        {utc(2008, 11, 5, 9, 0, 0, 400),
         {"Arc#T1 - c 20081105T070000Z.txt", "Arc#T2 - No Comment 20081105T070000Z.txt"},
         utc(2008, 11, 5, 8)},
        // Within the same second: nothing new, no file, no error.
        {utc(2008, 11, 5, 9, 0, 0, 900), {}, utc(2008, 11, 5, 8)},
        // T2 has no values left: no file, and nothing written to the state, so its window stays.
        {utc(2008, 11, 5, 10, 30, 59, 999), {"Arc#T1 - c 20081105T080000Z.txt"}, utc(2008, 11, 5, 9, 30, 59)},
        {utc(2008, 11, 5, 12), {"Arc#T1 - c 20081105T093059Z.txt"}, utc(2008, 11, 5, 11)},
    };
    // Grows with each run's new files; the folder must hold exactly these plus the state, lock and
    // log files, sorted to match fileNames' list.
    std::vector<std::string> files;
    for (const auto& r : runs) {
        SCOPED_TRACE(platform::isoText(r.now));
        ASSERT_EQ(runAt(r.now, args), kDone) << console_.errText();
        files.insert(files.end(), r.newFiles.begin(), r.newFiles.end());
        std::vector<std::string> expected = files;
        expected.insert(expected.end(), {kStateFileName, kLockFileName, "runs.log"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fileNames(folder_.path()), expected);
        EXPECT_EQ(stampsExported("T1"), stampsBefore(r.end));
        // Skips the heading up to the first line that starts with the year; T1's end follows each
        // run, while T2's stays at 08:00.
        EXPECT_EQ(state().substr(state().find("\r\n2008") + 2),
                  platform::isoText(r.end) + "\t.\tCC_A_1R\tArc\tT1\r\n" +
                      platform::isoText(utc(2008, 11, 5, 8)) + "\t.\tCC_A_1R\tArc\tT2\r\n");
    }
    EXPECT_EQ(stampsExported("T2").size(), 3u);
    EXPECT_EQ(linesOf(folder_.path() / "Arc#T1 - c 20081105T080000Z.txt")[1].substr(0, 2), "1 ")
        << "each window's file counts its rows from 1";
    const std::vector<std::string> logged = linesOf(folder_.path() / "runs.log");
    // The log is checked for the first three runs only; the third ends at 10:30:59.999 less an
    // hour, cut to 09:30:59, so it exports T1's minutes 08:00 to 09:30, the 91 values logged, in
    // one file.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], "2008-11-05 12:00:00 exit 0: 2 tags, 63 values in 2 files, window 2008-11-05 "
                         "07:00:00 to 2008-11-05 08:00:00 UTC");
    // The second run falls within the first run's second, so it logs 12:00:00 local, with nothing
    // exported and no window.
    EXPECT_EQ(logged[1], "2008-11-05 12:00:00 exit 0: 0 tags, 0 values in 0 files");
    EXPECT_EQ(logged[2], "2008-11-05 13:30:59 exit 0: 2 tags, 91 values in 1 files, window 2008-11-05 "
                         "08:00:00 to 2008-11-05 09:30:59 UTC");
}

TEST_P(IncrementalEitherEnd, AggregatesCountWholePeriodsFromTheStartAndEachValueOnce) {
    station::TempStation station(plant());
    setEnd(station);
    std::vector<std::string> args = kArgs;
    // Counts per 10-minute period; each CSV row holds a row number, the period's start in
    // universal and local time, and the count.
    args.insert(args.end(), {"--step", "10m", "--aggregate", "count", "--format", "csv"});
    // 08:05 is cut to 08:00, the end of the sixth period: the value at 08:00 is the next run's.
    ASSERT_EQ(runAt(utc(2008, 11, 5, 9, 5), args), kDone) << console_.errText();
    // A run at 10:00:30 ends at 09:00:30, which is cut to 09:00: it counts the periods 08:00 to
    // 08:50, each of ten values, and none of them was counted by the first run.
    ASSERT_EQ(runAt(utc(2008, 11, 5, 10, 0, 30), args), kDone) << console_.errText();
    const auto rows = [&](const std::string& name) {
        std::vector<std::string> lines = linesOf(folder_.path() / name);
        // Drops the header line, so only value rows are compared.
        lines.erase(lines.begin());
        return lines;
    };
    // The separator follows the machine's separator settings, so the expected rows are built with
    // the same one.
    const char s = exporting::csvSeparator(platform::separators());
    const auto row = [&](int n, int minute) {
        // minute / 60 is the hour after 07:00 and minute % 60 / 10 is the tens of minutes: row(2,
        // 70) gives 2, 2008-11-05 08:10:00.000, 2008-11-05 11:10:00.000 and the count 10.
        const std::string hh = std::to_string(7 + minute / 60), mm = std::to_string(minute % 60 / 10);
        return std::to_string(n) + s + "2008-11-05 0" + hh + ":" + mm + "0:00.000" + s + "2008-11-05 " +
               std::to_string(10 + minute / 60) + ":" + mm + "0:00.000" + s + "10";
    };
    std::vector<std::string> first, second;
    for (int k = 0; k < 6; ++k) {
        first.push_back(row(k + 1, 10 * k));
        second.push_back(row(k + 1, 60 + 10 * k));
    }
    EXPECT_EQ(rows("Arc#T1 - c 20081105T070000Z.csv"), first);
    EXPECT_EQ(rows("Arc#T1 - c 20081105T080000Z.csv"), second);
}

TEST_F(Incremental, AFailedRunLeavesTheEarlierFileAndTheStateAsTheyWereAndTheNextRunCatchesUp) {
    station::TempStation station(plant());
    ASSERT_EQ(runAt(utc(2008, 11, 5, 9), kArgs), kDone) << console_.errText();
    const std::string before = state();
    // What a run killed after its file's rename and before the state's would leave: a file of the next
    // window's name.
    const std::string next = "Arc#T1 - c 20081105T080000Z.txt";
    // The file's text is checked after the failed run, which must leave it as it was.
    std::ofstream(folder_.path() / next, std::ios::binary) << "earlier\r\n";
    // Makes the next run's first file write fail with error 112, which the run reports with the
    // file's final name and the entry.
    platform::faults::arm(platform::faults::Point::FileWrite, 1, 112);
    EXPECT_EQ(runAt(utc(2008, 11, 5, 10), kArgs), kFailed);
    // Disarmed before any further run, so the retry below writes normally.
    platform::faults::disarmAll();
    EXPECT_EQ(console_.errText(),
              "TarvelloExport: I/O error 112. File: " + out() + "\\" + next + ". Entry: Arc\\T1 - c.\n");
    EXPECT_EQ(readFile(folder_.path() / next), "earlier\r\n");
    // The state still ends T1 at 08:00, so the retry exports the window from 08:00 to 09:00 again.
    EXPECT_EQ(state(), before);

    // Same now as the failed run: with the first run's window, every minute from 07:00 to 08:59
    // appears exactly once.
    ASSERT_EQ(runAt(utc(2008, 11, 5, 10), kArgs), kDone) << console_.errText();
    EXPECT_EQ(stampsExported("T1"), stampsBefore(utc(2008, 11, 5, 9)));
}

TEST_F(Incremental, ARunRepeatedFromTheSameStartReplacesEveryPartItsEarlierTryWrote) {
    // 65,001 one-minute values, all before the run at 2009-01-01, so this single window needs more
    // than one part under --split.
    station::TempStation station(
        {.databases = {L"master"}, .projects = {{L"CC_A_1R", {{L"Arc", {{L"T1", L"c", minutes(65'001)}}}}}}});
    // A try of the same window that had more values than the one now, killed before the state's update.
    const std::string base = "Arc#T1 - c 20081105T070000Z";
    // Parts #_1 and #_2 of an earlier try of the same window, as if that try wrote more parts than
    // this run will.
    for (const char* part : {"#_1", "#_2"})
        std::ofstream(folder_.path() / (base + part + ".txt"), std::ios::binary) << "earlier\r\n";
    const std::vector<std::string> args = {"--tag",  "Arc\\T1",          "--incremental",
                                           "--from", "2008-11-05 10:00", "--split"};
    ASSERT_EQ(runAt(utc(2009, 1, 1), args), kDone) << console_.errText();
    // #_2 is gone because this run wrote no part of that number, and #_1 now holds a header and
    // one value line.
    EXPECT_EQ(fileNames(folder_.path()),
              (std::vector<std::string>{base + "#_1.txt", base + ".txt", kLockFileName, kStateFileName}));
    EXPECT_EQ(linesOf(folder_.path() / (base + "#_1.txt")).size(), 2u);
}

// T1 in an archive, under a comment: a value every minute from 07:00 to 10:00 universal.
station::FixtureStation oneTag(const wchar_t* archive, const wchar_t* comment) {
    return {.databases = {L"master"},
            .projects = {{L"CC_A_1R", {{archive, {{L"T1", comment, minutes(181)}}}}}}};
}

// What engineers change between two scheduled runs, and what a run that died leaves: after the second
// run, the folder holds every value of the station exactly once.
TEST_F(Incremental, WhatChangesBetweenRunsLosesNoValueAndDoublesNone) {
    const std::string journalPath = (folder_.path() / kJournalFileName).string();
    // T1 alone: the first run at 09:00 exports 07:00 to 07:59, and the second at 10:00 exports
    // 08:00 to 08:59.
    const std::vector<std::string> first = {"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05 10:00",
                                            "--lag", "60m"};
    const struct {
        const char* name;
        const wchar_t* archive;
        const wchar_t* comment;
        std::function<void()> between;  // what the folder holds before the second run
        std::vector<std::string> files; // after it
    } cases[] = {
        {"a comment changed",
         L"Arc",
         L"Boiler 'temperature'; -- x",
         {},
         {"Arc#T1 - Boiler 'temperature'; -- x 20081105T080000Z.txt", "Arc#T1 - c 20081105T070000Z.txt"}},
        // Another archive is another tag: it starts at --from.
        {"an archive renamed",
         L"Arc2",
         L"c",
         {},
         {"Arc#T1 - c 20081105T070000Z.txt", "Arc2#T1 - c 20081105T070000Z.txt"}},
        {"the state as the earlier version wrote it",
         L"Arc",
         L"c",
         [this] {
             // The older form keys T1 on the entry text Arc\T1 - c in one field; the second run
             // must read its end of 08:00 as T1's and write the state anew, which is why
             // upgraded() is false afterwards.
             std::ofstream(folder_.path() / kStateFileName, std::ios::binary)
                 << "# heading\r\n2008-11-05 08:00:00.000\t.\tCC_A_1R\tArc\\T1 - c\r\n";
         },
         {"Arc#T1 - c 20081105T070000Z.txt", "Arc#T1 - c 20081105T080000Z.txt"}},
        // Killed after its file took its name and its end went into the journal, before the fold; with
        // the line of a next entry cut off.
        {"a journal that a killed run left",
         L"Arc",
         L"c",
         [&] {
             // Saves the state, runs at 09:30 to export 08:00 to 08:29 into an 08:00 file, and
             // then puts the saved state back, so only the journal knows the 08:30 end.
             const std::string before = state();
             ASSERT_EQ(runAt(utc(2008, 11, 5, 9, 30), first), kDone) << console_.errText();
             std::ofstream(folder_.path() / kStateFileName, std::ios::binary) << before;
             const std::string line = journalLine({"", "CC_A_1R", "Arc", "T1"}, utc(2008, 11, 5, 8, 30));
             // One whole journal line with the 08:30 end, then its first 30 characters as a
             // cut-off line, which replay must ignore.
             std::ofstream(journalPath, std::ios::binary) << line << line.substr(0, 30);
         },
         {"Arc#T1 - c 20081105T070000Z.txt", "Arc#T1 - c 20081105T080000Z.txt",
          "Arc#T1 - c 20081105T083000Z.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.clear();
        {
            // The first station lives only in this scope, and the between step runs while it is
            // up; the second station then carries the case's archive and comment.
            station::TempStation before(oneTag(L"Arc", L"c"));
            ASSERT_EQ(runAt(utc(2008, 11, 5, 9), first), kDone) << console_.errText();
            if (c.between) c.between();
        }
        station::TempStation after(oneTag(c.archive, c.comment));
        std::vector<std::string> second = first;
        // Points the second run's --tag at the case's archive.
        second[1] = platform::toAnsi(c.archive) + "\\T1";
        ASSERT_EQ(runAt(utc(2008, 11, 5, 10), second), kDone) << console_.errText();

        std::vector<std::string> expected = c.files;
        expected.insert(expected.end(), {kLockFileName, kStateFileName});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fileNames(folder_.path()), expected);
        // For a renamed archive, the new archive's files must hold every minute from --from on,
        // exported once.
        EXPECT_EQ(stampsExported("T1", platform::toAnsi(c.archive)), stampsBefore(utc(2008, 11, 5, 9)));
        const ExportState state = ExportState::read((folder_.path() / kStateFileName).string());
        EXPECT_FALSE(state.upgraded());
        // T1's end under the case's archive is the second run's end, 10:00 less the lag.
        EXPECT_EQ(state.end({"", "CC_A_1R", platform::toAnsi(c.archive), "T1"}), utc(2008, 11, 5, 9));
    }
}

// A state that cannot be made durable fails the run naming the journal or the state, not the entry's
// file, which is whole and named: the next run resumes from what was durable, and no value is doubled.
TEST_F(Incremental, AStateThatCannotBeWrittenFailsTheRunNamingItAndTheNextRunResumes) {
    using platform::faults::Point;
    const std::string journal = out() + "\\" + kJournalFileName, stateFile = out() + "\\" + kStateFileName;
    const struct {
        Point point;
        int nth;
        std::string err;
    } cases[] = {
        {Point::StateJournal, 1, "TarvelloExport: Cannot flush " + journal + ": I/O error 112."},
        {Point::StateJournal, 2, "TarvelloExport: Cannot flush " + journal + ": I/O error 112."},
        {Point::StateFold, 1,
         "TarvelloExport: Cannot write " + stateFile + ": Cannot remove " + journal + ": I/O error 112."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.point)) + ":" + std::to_string(c.nth));
        folder_.clear();
        station::TempStation station(plant());
        // Makes the nth call of the point fail; nth 2 of the journal lets the first call succeed
        // before the second fails.
        platform::faults::arm(c.point, c.nth, 112);
        EXPECT_EQ(runAt(utc(2008, 11, 5, 9), kArgs), kFailed);
        EXPECT_GE(platform::faults::calls(c.point), c.nth) << "the fault never fired";
        platform::faults::disarmAll();
        EXPECT_EQ(console_.errText().substr(0, c.err.size()), c.err);
        // A run at 10:00 must resume from the ends that were durable and still export every value
        // once.
        ASSERT_EQ(runAt(utc(2008, 11, 5, 10), kArgs), kDone) << console_.errText();
        EXPECT_EQ(stampsExported("T1"), stampsBefore(utc(2008, 11, 5, 9)));
        EXPECT_EQ(stampsExported("T2").size(), 3u);
        // Checks that each T2 stamp came once, which the size check above does not.
        for (const auto& [stamp, n] : stampsExported("T2"))
            EXPECT_EQ(n, 1) << stamp;
    }
}

// A journal whose line cannot be read, with its line end, was not cut off by a kill: the run stops, and
// neither it nor the state is touched.
TEST_F(Incremental, AJournalThatCannotBeReadStopsTheRunAndStaysAsItIs) {
    station::TempStation station(plant());
    ASSERT_EQ(runAt(utc(2008, 11, 5, 9), kArgs), kDone) << console_.errText();
    const std::string before = state();
    // The first line has its line end yet fails its checksum, so it cannot pass as a cut-off last
    // line, and the valid line after it must not be applied.
    const std::string journal =
        "rubbish\r\n" + journalLine({"", "CC_A_1R", "Arc", "T1"}, utc(2008, 11, 5, 9));
    std::ofstream(folder_.path() / kJournalFileName, std::ios::binary) << journal;
    EXPECT_EQ(runAt(utc(2008, 11, 5, 10), kArgs), kFailed);
    EXPECT_EQ(console_.errText(), "TarvelloExport: " + out() + "\\" + kJournalFileName +
                                      ", line 1: a line whose checksum does not match.\n");
    // The failed run rewrites neither the journal nor the state.
    EXPECT_EQ(readFile(folder_.path() / kJournalFileName), journal);
    EXPECT_EQ(state(), before);
}

TEST_F(Incremental, MistakesStopTheRunBeforeAnythingIsExported) {
    station::TempStation station(plant());
    const std::string stateFile = out() + "\\" + kStateFileName;
    const auto with = [](std::vector<std::string> more) {
        std::vector<std::string> args = kArgs;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // No --from into an empty folder: nothing says where the first window starts.
    const std::vector<std::string> firstRun = {"--tag", "Arc\\T1", "--incremental"};
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string stateText; // the state file before the run; none when empty
        int status;
        std::string err;
    } cases[] = {
        {"first run without --from", firstRun, "", kUsageError,
         "TarvelloExport: --from is needed for the first incremental run into a folder\n"},
        {"--to", with({"--to", "2008-11-06"}), "", kUsageError,
         "TarvelloExport: --incremental ends each window"},
        {"--span", with({"--span", "1d"}), "", kUsageError, "TarvelloExport: --incremental ends each window"},
        {"--lag without --incremental",
         {"--tag", "Arc", "--lag", "5m"},
         "",
         kUsageError,
         "TarvelloExport: --lag needs --incremental\n"},
        {"a lag in days", with({"--lag", "1d"}), "", kUsageError,
         "TarvelloExport: not a lag of a whole number"},
        {"a tag the state does not know",
         {"--tag", "Arc", "--incremental"},
         "2008-11-05 08:00:00.000\t.\tCC_A_1R\tArc\\T1 - c\r\n",
         kUsageError,
         "TarvelloExport: --from is needed for a tag that " + stateFile +
             " does not know: Arc\\T2 - No Comment\n"},
        {"a state that is not one", kArgs, "# heading\r\n\r\n2008-11-05 08:00:00.000\t.\tCC_A_1R\r\n",
         kFailed,
         "TarvelloExport: " + stateFile +
             ", line 3: expected an end, a server, a project, an archive and a tag, separated by tabs.\n"},
        {"a time that is not one", kArgs, "2008-11-05 8:00\t.\tCC_A_1R\tArc\\T1 - c\r\n", kFailed,
         "TarvelloExport: " + stateFile +
             ", line 1: not a time yyyy-MM-dd HH:mm:ss.fff: \"2008-11-05 8:00\"\n"},
        {"an entry twice", kArgs,
         "2008-11-05 08:00:00.000\t.\tCC_A_1R\tArc\\T1 - c\n2008-11-05 09:00:00.000\t.\tCC_A_1R\tArc\\T1 - "
         "c\n",
         kFailed, "TarvelloExport: " + stateFile + ", line 2: a second line for the tag Arc\\T1.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.clear();
        // An empty stateText means that no state file is written before the run.
        if (!c.stateText.empty())
            std::ofstream(folder_.path() / kStateFileName, std::ios::binary) << c.stateText;
        EXPECT_EQ(runAt(utc(2008, 11, 5, 9), c.args), c.status);
        // Only the start of the message is compared, so a message with more detail after it still
        // matches.
        EXPECT_EQ(console_.errText().substr(0, c.err.size()), c.err);
        // Any file other than the state and the lock means that the run exported something before
        // it stopped.
        for (const std::string& name : fileNames(folder_.path()))
            EXPECT_TRUE(name == kStateFileName || name == kLockFileName) << name << " written";
        if (!c.stateText.empty()) {
            EXPECT_EQ(state(), c.stateText) << "the state was overwritten";
        }
    }
}

TEST_F(Incremental, ASecondRunIntoTheFolderStopsAtOnceNamingIt) {
    station::TempStation station(plant());
    // Holds the folder's lock as a live run would; the run must fail at once and leave only the
    // lock file.
    std::optional<platform::FileLock> first = platform::FileLock::tryTake(out() + "\\" + kLockFileName);
    ASSERT_TRUE(first);
    EXPECT_EQ(runAt(utc(2008, 11, 5, 9), kArgs), kFailed);
    EXPECT_EQ(console_.errText(),
              "TarvelloExport: Another incremental run is exporting into " + out() + ".\n");
    EXPECT_EQ(fileNames(folder_.path()), std::vector<std::string>{kLockFileName});
    first.reset(); // the first run ended, or died
    EXPECT_EQ(runAt(utc(2008, 11, 5, 9), kArgs), kDone) << console_.errText();
}

TEST(ExportState, KeepsAnyTagOnItsLineAndReadsItBack) {
    ExportState state;
    // A tag with a server name, a percent sign, a tab and a CR LF, all characters the line format
    // must escape.
    const TagReference odd{"PLANT2\\WINCC", "CC_A_1R", "Arc 100%", "T\t1\r\nx"};
    state.setEnd(odd, utc(2008, 11, 5, 8));
    state.setEnd({"", "CC_A_1R", "Arc", "T2"}, utc(2008, 11, 5, 9));
    // A second end for the same tag replaces the first, so only 10:00 is written.
    state.setEnd(odd, utc(2008, 11, 5, 10));
    const std::string text = state.text();
    // Percent escapes keep tabs only between fields: % becomes %25, tab %09, CR %0D and LF %0A,
    // while the server's backslash stays as it is.
    EXPECT_NE(text.find("2008-11-05 10:00:00.000\tPLANT2\\WINCC\tCC_A_1R\tArc 100%25\tT%091%0D%0Ax\r\n"),
              std::string::npos)
        << text;
    const ExportState back = ExportState::parse(text, "state");
    EXPECT_EQ(back.end(odd), utc(2008, 11, 5, 10));
    EXPECT_EQ(back.end({"", "CC_A_1R", "Arc", "T2"}), utc(2008, 11, 5, 9));
    EXPECT_FALSE(back.upgraded());
    // Writing out what was parsed gives back the same text.
    EXPECT_EQ(back.text(), text);
    // An escape cut short by the line end makes parse throw StateError.
    EXPECT_THROW(ExportState::parse("2008-11-05 08:00:00.000\t.\tCC\tArc\tT%4\r\n", "state"), StateError);
}

TEST(ExportState, ReadsTheEarlierLinesKeyedOnAnEntrysTextAsItsTag) {
    // Older lines hold the archive, tag and comment as one field; the tag is the text before the
    // first " - ", so T1 - c - d gives T1, and T%092 decodes to T, tab, 2.
    const ExportState state =
        ExportState::parse("# heading\r\n"
                           "2008-11-05 08:00:00.000\t.\tCC_A_1R\tArc\\T1 - c - d\r\n"
                           "2008-11-05 09:00:00.000\tPLANT2\tCC_A_1R\tArc\\T%092 - x\r\n",
                           "state");
    EXPECT_TRUE(state.upgraded());
    EXPECT_EQ(state.end({"", "CC_A_1R", "Arc", "T1"}), utc(2008, 11, 5, 8));
    EXPECT_EQ(state.end({"PLANT2", "CC_A_1R", "Arc", "T\t2"}), utc(2008, 11, 5, 9));
    // The text after the first dash belongs to the comment, so T1 - c is not a tag of this state.
    EXPECT_FALSE(state.end({"", "CC_A_1R", "Arc", "T1 - c"}));
}

// The journal's lines, each with its checksum: a line that a kill cut off is ignored; any other that
// cannot be read names the journal and the line.
TEST(ExportState, ReplaysTheJournalAndIgnoresOnlyALastLineCutOff) {
    const TagReference t1{"", "CC_A_1R", "Arc", "T1"}, t2{"", "CC_A_1R", "Arc", "T2"};
    const std::string l1 = journalLine(t1, utc(2008, 11, 5, 9)), l2 = journalLine(t2, utc(2008, 11, 5, 10)),
                      l3 = journalLine(t1, utc(2008, 11, 5, 11));
    // A copy of l2 with one character changed, so its checksum no longer matches.
    std::string bad = l2;
    bad[12] = '5'; // 10:00 read as 15:00
    const struct {
        const char* name;
        std::string text;
        std::optional<SysTime> t1, t2;
        std::string error; // empty: the journal is read
    } cases[] = {
        {"lines in order, the later end last", l1 + l2 + l3, utc(2008, 11, 5, 11), utc(2008, 11, 5, 10), ""},
        {"a last line cut off", l1 + l2 + l3.substr(0, 20), utc(2008, 11, 5, 9), utc(2008, 11, 5, 10), ""},
        {"a last line without its line end", l1 + l3.substr(0, l3.size() - 1), utc(2008, 11, 5, 9),
         utc(2008, 11, 5, 8), ""},
        {"zeros where a power cut left them", l1 + std::string(30, '\0'), utc(2008, 11, 5, 9),
         utc(2008, 11, 5, 8), ""},
        {"a whole line whose sum is wrong", l1 + bad + l3, {}, {}, "journal, line 2: a line whose checksum"},
        {"a line of the state's form",
         l1 + "2008-11-05 08:00:00.000\t.\tCC_A_1R\tArc\tT2\r\n",
         {},
         {},
         "journal, line 2: a line whose checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportState state;
        // t2 starts each case at 08:00, so a case in which l2 is not applied shows 08:00 for it.
        state.setEnd(t2, utc(2008, 11, 5, 8));
        // Error cases must throw StateError naming the journal and the line; reading through
        // without a throw counts as a failure.
        if (!c.error.empty()) {
            try {
                replayJournal(c.text, "journal", state);
                ADD_FAILURE() << "read";
            } catch (const StateError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
            }
            continue;
        }
        // Replay applies each whole line in turn, so a later line for a tag sets its end: l3 moves
        // T1 from 09:00 to 11:00.
        replayJournal(c.text, "journal", state);
        EXPECT_EQ(state.end(t1), c.t1);
        EXPECT_EQ(state.end(t2), c.t2);
    }
}

} // namespace
} // namespace console
