// TarvelloExport's run on stand-in stations, in this process: the projects and the tree it lists, the
// tags it resolves, the files it writes, its exit statuses and messages, Ctrl+C and the progress.
#include <gtest/gtest.h>

#include <memory>

#include "catalogue/ProjectDiscovery.h"
#include "console/ConsoleRun.h"
#include "console/ErrorHint.h"
#include "console/Incremental.h"
#include "console/tests/FakeConsole.h"
#include "export/CsvWriter.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/Faults.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"

#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace console {
namespace {

using platform::testing::fileNames;
using platform::testing::linesOf;
using testing::FakeConsole;

using platform::testing::local;
using platform::testing::utc;

// Values one minute apart from 07:00 universal, 10:00 three hours east.
const platform::SysTime kStart = utc(2008, 11, 5, 7);
std::vector<station::FixtureValue> minutes(int count) {
    std::vector<station::FixtureValue> values;
    for (int i = 0; i < count; ++i)
        values.push_back({kStart + std::chrono::minutes{i}, i + 0.5});
    return values;
}

// Two projects: CC_A_1R, listed first, and CC_B_2R.
station::FixtureStation twoProjects(int values = 181) {
    return {.databases = {L"master"},
            .projects = {{L"CC_A_1R",
                          {{L"Arc",
                            {{L"T1", L"c", minutes(values)},
                             {L"T2", std::nullopt, minutes(3)},
                             {L"Empty", L"nothing", {}}}},
                           {L"Bare", {}}}},
                         {L"CC_B_2R", {{L"Other", {{L"X", L"x: y", minutes(2)}}}}}}};
}

class ConsoleRun : public ::testing::Test {
  protected:
    std::string out() const { return platform::toAnsi(folder_.path().wstring()); }
    // Runs with the export folder appended as --out.
    int exportTo(std::vector<std::string> args, const exporting::ExportOptions& options = {}) {
        args.insert(args.end(), {"--out", out()});
        return run(args, console_, now_, exporting::testing::threeHoursEast(), options);
    }
    std::vector<std::string> files() const { return fileNames(folder_.path()); }
    std::vector<std::string> lines(const std::string& name) const { return linesOf(folder_.path() / name); }

    platform::testing::TempFolder folder_;
    FakeConsole console_;
    platform::LocalTime now_ = local(2008, 11, 5, 13); // 10:00 universal
};

TEST_F(ConsoleRun, ListsTheProjectsAndTheTreeAsTheWindowShowsThem) {
    station::TempStation station(twoProjects());
    EXPECT_EQ(run({"--list"}, console_, now_, exporting::testing::threeHoursEast()), kDone);
    EXPECT_EQ(console_.outText(), "CC_A_1R\nCC_B_2R\n");

    console_ = {};
    EXPECT_EQ(run({"--list", "--project", "CC_A_1R"}, console_, now_, exporting::testing::threeHoursEast()),
              kDone);
    EXPECT_EQ(console_.outText(), "Arc\n  T1 - c\n  T2 - No Comment\n  Empty - nothing\nBare\n");
    EXPECT_EQ(console_.errText(), "");
}

// Under a code page without Cyrillic (1252, de_DE) too: console_tests runs this again there.
TEST_F(ConsoleRun, ListShowsTheNamesAsTheStationHoldsThemOnAnyCodePage) {
    const std::wstring pressure = L"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435: max";
    station::TempStation station(
        {.databases = {L"master"},
         .projects = {{L"CC_A_1R", {{L"Arc", {{L"T1", pressure, minutes(1)}, {L"T2", L"\u00f6l\t", {}}}}}}}});
    EXPECT_EQ(run({"--list", "--project", "CC_A_1R"}, console_, now_, exporting::testing::threeHoursEast()),
              kDone);
    EXPECT_EQ(console_.out_, L"Arc\n  T1 - " + pressure + L"\n  T2 - \u00f6l\n");
}

TEST_F(ConsoleRun, ExportsTheEntriesThatDoubleClicksWouldAddNamedAsTheWindowNamesThem) {
    station::TempStation station(twoProjects());
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files; // sorted
        int t1Lines = 0;                // value lines of Arc#T1 - c.txt
    } cases[] = {
        // The first project listed by default; the span is the window's relative range.
        {{"--tag", "Arc\\T1", "--from", "2008-11-05 10:00", "--span", "1h"}, {"Arc#T1 - c.txt"}, 61},
        // An archive alone: every tag in tree order; the one without values writes no file.
        {{"--tag", "Arc", "--from", "2008-11-05 10:00", "--span", "99d"},
         {"Arc#T1 - c.txt", "Arc#T2 - No Comment.txt"},
         181},
        // The whole entry text names the tag too; an absolute end.
        {{"--tag", "Arc\\T1 - c", "--from", "2008-11-05 10:30", "--to", "2008-11-05 10:39:59"},
         {"Arc#T1 - c.txt"},
         10},
        {{"--project", "CC_B_2R", "--tag", "Other\\X", "--from", "2008-11-05"}, {"Other#X - x# y.txt"}},
        // Relative starts, back from 13:00 local.
        {{"--tag", "Arc\\T1", "--from", "-2h", "--span", "1h"}, {"Arc#T1 - c.txt"}, 61},
        {{"--tag", "Arc\\T1", "--from", "-150m", "--to", "-1h"}, {"Arc#T1 - c.txt"}, 91},
        {{"--tag", "Arc\\T1", "--from", "today", "--span", "1d"}, {"Arc#T1 - c.txt"}, 181},
        {{"--tag", "Arc\\T1", "--from", "yesterday", "--span", "1d"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        folder_.clear();
        console_ = {};
        EXPECT_EQ(exportTo(c.args), kDone) << console_.errText();
        EXPECT_EQ(console_.errText(), "");
        EXPECT_EQ(files(), c.files);
        if (c.t1Lines == 0) continue;
        const std::vector<std::string> got = lines("Arc#T1 - c.txt");
        ASSERT_EQ(got.size(), static_cast<size_t>(c.t1Lines) + 1);
        EXPECT_EQ(got.front().substr(0, 1), "\"");
    }
}

// A run that is done says on standard output what it wrote, as its line in the log does; --quiet
// leaves that out, and a run that fails or is stopped says nothing there.
TEST_F(ConsoleRun, ADoneExportSaysWhatItWroteUnlessQuiet) {
    station::TempStation station(twoProjects());
    const std::string wide = out() + "/all.csv";
    const std::string window = ", window 2008-11-05 07:00:00 to 2008-11-05 08:00:00 UTC\n";
    const struct {
        std::vector<std::string> args;
        int stopAt; // Ctrl+C at this ask; 0: never
        int status;
        std::string out;
    } cases[] = {
        // T1 61 values, T2 3, Empty none and no file.
        {{"--out", out()}, 0, kDone, "3 tags, 64 values in 2 files" + window},
        {{"--out", out(), "--quiet"}, 0, kDone, ""},
        {{"--quiet", "--out", out(), "--format", "csv"}, 0, kDone, ""},
        // The wide file is the run's one file.
        {{"--wide", wide}, 0, kDone, "3 tags, 64 values in 1 files" + window},
        {{"--out", out()}, 2, kStopped, ""},
        {{"--out", out() + "/missing"}, 0, kFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        folder_.clear();
        console_ = {};
        console_.stopAt = c.stopAt;
        std::vector<std::string> args = {"--tag", "Arc", "--from", "2008-11-05 10:00", "--span", "1h"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args, console_, now_, exporting::testing::threeHoursEast(), {.refreshMs = 0}), c.status)
            << console_.errText();
        EXPECT_EQ(console_.outText(), c.out);
        if (c.status == kDone) {
            EXPECT_EQ(console_.errText(), "");
            EXPECT_FALSE(files().empty());
        }
    }
}

TEST_F(ConsoleRun, TheFromMinusTwoHoursStartsTwoHoursBeforeNowInLocalTime) {
    station::TempStation station(twoProjects());
    EXPECT_EQ(exportTo({"--tag", "Arc\\T1", "--from", "-2h", "--span", "1h"}), kDone);
    const std::vector<std::string> got = lines("Arc#T1 - c.txt");
    ASSERT_EQ(got.size(), 62u);
    // 13:00 local less two hours is 11:00 local, 08:00 universal: the 61st value, row 1.
    EXPECT_EQ(got[1], "1 " + exporting::testing::stamps(utc(2008, 11, 5, 8)) + " 60" +
                          platform::separators().decimal + "5");
    EXPECT_EQ(got.back().substr(0, 3), "61 ");
}

TEST_F(ConsoleRun, UnknownNamesAndNoProjectEndWithStatus1NamingThemAndWriteNothing) {
    station::TempStation station(twoProjects());
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--project", "CC_X_9R", "--tag", "Arc"}, "TarvelloExport: Project not found: CC_X_9R.\n"},
        // A project's configuration database is not a project.
        {{"--project", "CC_A_1", "--tag", "Arc"}, "TarvelloExport: Project not found: CC_A_1.\n"},
        // A known tag before the unknown one is not exported either: names are checked first.
        {{"--tag", "Arc\\T1", "--tag", "Arc\\T9"}, "TarvelloExport: Tag not found: Arc\\T9.\n"},
        {{"--tag", "Nope"}, "TarvelloExport: Archive not found: Nope.\n"},
        {{"--tag", "Nope\\T1"}, "TarvelloExport: Archive not found: Nope.\n"},
        {{"--tag", "Arc\\"}, "TarvelloExport: Tag not found: Arc\\.\n"},
        // An archive without tags exports nothing: a mistake, as a scheduled task would never show it.
        {{"--tag", "Bare"}, "TarvelloExport: Archive has no tags: Bare.\n"},
        {{"--tag", "Arc", "--tag", "Bare"}, "TarvelloExport: Archive has no tags: Bare.\n"},
        // Names match exactly, as the archive provider matches; one in another case names what is there.
        {{"--tag", "arc\\T1"}, "TarvelloExport: Tag not found: arc\\T1 (there is Arc\\T1)\n"},
        {{"--tag", "Arc\\t1"}, "TarvelloExport: Tag not found: Arc\\t1 (there is Arc\\T1)\n"},
        {{"--tag", "bare"}, "TarvelloExport: Archive not found: bare (there is Bare)\n"},
        {{"--project", "CC_B_2R", "--tag", "Arc\\T1"}, "TarvelloExport: Archive not found: Arc.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        console_ = {};
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--from", "2008-11-05 10:00"});
        EXPECT_EQ(exportTo(args), kFailed);
        EXPECT_EQ(console_.errText(), c.err);
        EXPECT_EQ(console_.outText(), "");
        EXPECT_TRUE(files().empty());
    }
    console_ = {};
    EXPECT_EQ(run({"--list", "--project", "CC_X_9R"}, console_, now_, exporting::testing::threeHoursEast()),
              kFailed);
    EXPECT_EQ(console_.errText(), "TarvelloExport: Project not found: CC_X_9R.\n");

    // A server without projects: the window's start-up message.
    station::TempStation none({.databases = {L"master", L"CC_A_1"}, .projects = {}});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--tag", "Arc"}, {"--list"}, {"--list", "--project", "CC_A_1R"}}) {
        SCOPED_TRACE(args.front());
        console_ = {};
        EXPECT_EQ(args.front() == "--tag" ? exportTo(args)
                                          : run(args, console_, now_, exporting::testing::threeHoursEast()),
                  kFailed);
        EXPECT_EQ(console_.err_, L"TarvelloExport: " + std::wstring(catalogue::kNoProjectMessage) + L"\n");
    }
}

TEST_F(ConsoleRun, AMissingFolderOrAnEndBeforeTheStartIsRefusedBeforeTheStationIsRead) {
    // No station at all: reading one would end with another message.
    const std::string missing = out() + "\\missing";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--out", missing}, kFailed, "TarvelloExport: The export folder does not exist: " + missing + "\n"},
        {{"--wide", missing + "\\all.csv"},
         kFailed,
         "TarvelloExport: The export folder does not exist: " + missing + "\n"},
        {{"--out", out(), "--to", "2008-11-05 09:59:59"},
         kUsageError,
         "TarvelloExport: --to is before --from\nTarvelloExport: --help shows the options.\n"},
        // Both: the mistake in the options first.
        {{"--out", missing, "--to", "2008-11-04"}, kUsageError, "TarvelloExport: --to is before --from\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        console_ = {};
        std::vector<std::string> args{"--tag", "Arc\\T1", "--from", "2008-11-05 10:00"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args, console_, now_, exporting::testing::threeHoursEast()), c.status);
        EXPECT_EQ(console_.errText().substr(0, c.err.size()), c.err);
        EXPECT_TRUE(files().empty());
    }
    // An end equal to the start is an empty window, not a mistake.
    station::TempStation station(twoProjects());
    EXPECT_EQ(exportTo({"--tag", "Arc\\T1", "--from", "2008-11-05 10:00", "--to", "2008-11-05 10:00"}), kDone)
        << console_.errText();
}

TEST_F(ConsoleRun, CtrlCStopsAfterTheRowBeingWrittenWithStatus130AndNoErrorText) {
    // Arc holds T1 (840 values in the window), T2 and Empty. The run asks once before the first entry,
    // then every 256 rows (refreshing at once), then between entries: asks 2 to 4 fall inside T1's
    // file, ask 5 after it, ask 6 after T2, and none after the last entry.
    station::TempStation station(twoProjects(1000));
    const struct {
        int stopAt;
        std::vector<std::string> files;
    } cases[] = {
        {1, {}},
        {2, {}},
        {4, {}},
        {5, {"Arc#T1 - c.txt"}},
        {0, {"Arc#T1 - c.txt", "Arc#T2 - No Comment.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        folder_.clear();
        console_ = {};
        console_.stopAt = c.stopAt;
        const int status = exportTo({"--tag", "Arc", "--from", "2008-11-05"}, {.refreshMs = 0});
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(console_.errText(), "");
        if (c.stopAt == 0) {
            EXPECT_EQ(status, kDone);
            EXPECT_EQ(console_.asks, 6); // so the Ctrl+C cases above fire where they say
            continue;
        }
        EXPECT_EQ(status, kStopped);
        EXPECT_GE(console_.asks, c.stopAt);
    }
    EXPECT_EQ(lines("Arc#T2 - No Comment.txt").size(), 4u);

    // Ctrl+C once the last file is closed, as its 100% shows: every file is whole, the run completed.
    folder_.clear();
    console_ = {};
    console_.progress = true;
    console_.pressOnErr = L"3 / 3 Arc\\Empty - nothing 100%";
    EXPECT_EQ(exportTo({"--tag", "Arc", "--from", "2008-11-05"}, {.refreshMs = 0}), kDone);
    EXPECT_TRUE(console_.pressed);
    EXPECT_EQ(files(), (std::vector<std::string>{"Arc#T1 - c.txt", "Arc#T2 - No Comment.txt"}));
    EXPECT_EQ(console_.errText().find("TarvelloExport:"), std::string::npos) << console_.errText();
}

// The file format, the quality and the provider's aggregates, as the options choose them.
TEST_F(ConsoleRun, FormatQualityAndStepShapeTheFiles) {
    station::TempStation station(twoProjects());
    const platform::Separators regional = platform::separators();
    const std::string s(1, exporting::csvSeparator(regional));
    const auto real = [&](std::string text) {
        std::replace(text.begin(), text.end(), '.', regional.decimal);
        return text;
    };
    const std::string good = std::to_string(station::kGoodQuality);
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> lines; // the first lines, or with a step every one, after the header
        std::string ending;             // what each of those ends with
    } cases[] = {
        {{"--format", "csv"},
         "Arc#T1 - c.csv",
         {"\xEF\xBB\xBFRow" + s + "UTC" + s + "Local" + s + "Value",
          "1" + s + "2008-11-05 07:00:00.000" + s + "2008-11-05 10:00:00.000" + s + real("0.5")},
         ""},
        {{"--format", "csv", "--quality"},
         "Arc#T1 - c.csv",
         {"\xEF\xBB\xBFRow" + s + "UTC" + s + "Local" + s + "Value" + s + "Quality",
          "1" + s + "2008-11-05 07:00:00.000" + s + "2008-11-05 10:00:00.000" + s + real("0.5") + s + good},
         ""},
        // The text file: the value, then the quality after a blank.
        {{"--quality"}, "Arc#T1 - c.txt", {}, real(" 0.5 ") + good},
        // Quarter hours from 07:00 universal; the value at the end, 08:00, is the next window's.
        {{"--step", "15m"}, "Arc#T1 - c.txt", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        folder_.clear();
        console_ = {};
        std::vector<std::string> args = {"--tag", "Arc\\T1", "--from", "2008-11-05 10:00", "--span", "1h"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(exportTo(args), kDone) << console_.errText();
        EXPECT_EQ(files(), std::vector<std::string>{c.file});
        const std::vector<std::string> got = lines(c.file);
        for (std::size_t i = 0; i < c.lines.size() && i < got.size(); ++i)
            EXPECT_EQ(got[i], c.lines[i]);
        if (!c.ending.empty()) {
            EXPECT_TRUE(got[1].ends_with(c.ending)) << got[1];
        }
    }
    // The averages of the quarter hours, one line each.
    const std::vector<std::string> quarters = lines("Arc#T1 - c.txt");
    ASSERT_EQ(quarters.size(), 5u);
    const char* const averages[] = {" 7.5", " 22.5", " 37.5", " 52.5"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(quarters[i + 1].ends_with(real(averages[i]))) << quarters[i + 1];
}

// --wide: every tag in one CSV file, one row per time stamp, a cell empty where a tag has no value
// then; the temporary files go whatever the end, and a failure leaves no wide file.
TEST_F(ConsoleRun, WideWritesTheTagsSideBySideInOneFile) {
    const auto at = [](int minute, std::optional<double> value) {
        return station::FixtureValue{kStart + std::chrono::minutes{minute}, value};
    };
    station::TempStation station({.databases = {L"master"},
                                  .projects = {{L"CC_A_1R",
                                                {{L"Arc",
                                                  {{L"A", L"a", {at(0, 1.5), at(1, 2.5), at(2, 3.5)}},
                                                   {L"B", L"b;c", {at(1, -1.0), at(3, std::nullopt)}},
                                                   {L"C", std::nullopt, {}}}}}}}});
    const platform::Separators regional = platform::separators();
    const std::string s(1, exporting::csvSeparator(regional));
    const auto real = [&](std::string text) {
        std::replace(text.begin(), text.end(), '.', regional.decimal);
        return text;
    };
    const auto time = [&](int minute) {
        const std::string m = std::to_string(minute);
        return "2008-11-05 07:0" + m + ":00.000" + s + "2008-11-05 10:0" + m + ":00.000";
    };
    const std::string heading = s == ";" ? "\"Arc\\B - b;c\"" : "Arc\\B - b;c";
    const std::string wide = out() + "/all.csv";
    const std::vector<std::string> args = {"--tag",  "Arc", "--from", "2008-11-05 10:00",
                                           "--span", "1h",  "--wide", wide};

    EXPECT_EQ(run(args, console_, now_, exporting::testing::threeHoursEast()), kDone) << console_.errText();
    EXPECT_EQ(files(), std::vector<std::string>{"all.csv"});
    const std::vector<std::string> expected = {
        "\xEF\xBB\xBFUTC" + s + "Local" + s + "Arc\\A - a" + s + heading + s + "Arc\\C - No Comment",
        time(0) + s + real("1.5") + s + s,
        time(1) + s + real("2.5") + s + "-1" + s,
        time(2) + s + real("3.5") + s + s,
        time(3) + s + s + s,
    };
    EXPECT_EQ(lines("all.csv"), expected);

    // With quality: a Quality column after each.
    console_ = {};
    std::vector<std::string> withQuality = args;
    withQuality.push_back("--quality");
    EXPECT_EQ(run(withQuality, console_, now_, exporting::testing::threeHoursEast()), kDone);
    const std::string good = std::to_string(station::kGoodQuality);
    EXPECT_EQ(lines("all.csv")[2], time(1) + s + real("2.5") + s + good + s + "-1" + s + good + s + s);

    // A failure at any file operation: status 1, the wide file named, no file left.
    using platform::faults::Point;
    const struct {
        Point point;
        int nth;
    } faults[] = {
        {Point::FileCreate, 1}, // the first spool
        {Point::FileCreate, 3}, // the wide file
        {Point::FileOpen, 2},   // the second spool, for the merge
        {Point::FileRead, 1},   {Point::FileWrite, 1},
        {Point::FileWrite, 3},  {Point::FileClose, 3}, // the wide file's last bytes
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(static_cast<int>(f.point) * 100 + f.nth);
        folder_.clear();
        console_ = {};
        platform::faults::arm(f.point, f.nth, 5);
        EXPECT_EQ(run(args, console_, now_, exporting::testing::threeHoursEast()), kFailed);
        EXPECT_GE(platform::faults::calls(f.point), f.nth) << "the fault fired";
        platform::faults::disarmAll();
        EXPECT_NE(console_.errText().find("File access denied. File: " + wide), std::string::npos)
            << console_.errText();
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

TEST_F(ConsoleRun, SplitsEvery65000ValuesOnlyWithSplit) {
    station::TempStation station(twoProjects(65'001));
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {
        {{"--split"}, {"Arc#T1 - c#_1.txt", "Arc#T1 - c.txt"}},
        {{}, {"Arc#T1 - c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        folder_.clear();
        std::vector<std::string> args{"--tag", "Arc\\T1", "--from", "2008-11-05", "--span", "99d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(exportTo(args), kDone) << console_.errText();
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(lines("Arc#T1 - c.txt").size(), (c.files.size() == 2 ? 65'000u : 65'001u) + 1);
    }
}

TEST_F(ConsoleRun, ShowsProgressOnlyWhenStandardErrorIsAConsole) {
    station::TempStation station(twoProjects(600));
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        folder_.clear();
        console_ = {};
        console_.progress = shown;
        EXPECT_EQ(exportTo({"--tag", "Arc", "--from", "2008-11-05"}, {.refreshMs = 0}), kDone);
        if (!shown) {
            EXPECT_EQ(console_.errText(), "");
            continue;
        }
        // The archive's tags in tree order, each entry on a line of its own, its percentage rewritten in
        // place: the share of the day from 21:00 universal that its time stamps have passed. Row 256
        // stands at 11:15, 855 minutes on: 59%.
        EXPECT_EQ(console_.errText(), "\r1 / 3 Arc\\T1 - c 0%\r1 / 3 Arc\\T1 - c 59%\r1 / 3 Arc\\T1 - c 77%"
                                      "\r1 / 3 Arc\\T1 - c 100%\n"
                                      "\r2 / 3 Arc\\T2 - No Comment 0%\r2 / 3 Arc\\T2 - No Comment 100%\n"
                                      "\r3 / 3 Arc\\Empty - nothing 0%\r3 / 3 Arc\\Empty - nothing 100%\n");
    }
}

// A file held open by another program, as a reader that shares writing but not deleting holds it (the
// fault point stands in for one natively): the run fails before it reads the tag's values, and the
// console says after the code what it means. The window's text stays the code alone.
TEST_F(ConsoleRun, AFileHeldOpenFailsTheRunWithAHint) {
    station::TempStation station(twoProjects());
    const std::string held = out() + "\\Arc#T1 - c.txt";
    std::ofstream(folder_.path() / "Arc#T1 - c.txt", std::ios::binary) << "earlier";
#ifdef _WIN32
    const HANDLE reader = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
#else
    platform::faults::arm(platform::faults::Point::FileCheck, 1, 32);
#endif
    const int status = exportTo({"--tag", "Arc\\T1", "--tag", "Arc\\T2", "--from", "2008-11-05"});
#ifdef _WIN32
    CloseHandle(reader);
#else
    platform::faults::disarmAll();
#endif
    EXPECT_EQ(status, kFailed);
    EXPECT_EQ(console_.errText(),
              "TarvelloExport: I/O error 32 (the file is open in another program). File: " + held +
                  ". Entry: Arc\\T1 - c.\n");
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(platform::testing::readFile(folder_.path() / "Arc#T1 - c.txt"), "earlier");

    const struct {
        const wchar_t* text;
        const wchar_t* hinted;
    } cases[] = {
        {L"I/O error 32", L"I/O error 32 (the file is open in another program)"},
        {L"Cannot lock D:\\x.lock: I/O error 32. Sharing violation.",
         L"Cannot lock D:\\x.lock: I/O error 32 (the file is open in another program). Sharing violation."},
        {L"I/O error 320. File: a. I/O error 3.", L"I/O error 320. File: a. I/O error 3."},
        {L"I/O error 112", L"I/O error 112"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withHint(c.text), c.hinted);
}

// The lock of an incremental run that cannot be taken, its name held by a folder: the error names the
// file and the operation.
TEST_F(ConsoleRun, ALockThatCannotBeTakenIsNamed) {
    std::filesystem::create_directory(folder_.path() / kLockFileName);
    EXPECT_EQ(exportTo({"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05"}), kFailed);
    const std::string says =
        "TarvelloExport: Cannot lock " + out() + "\\" + kLockFileName + ": File access denied. ";
    EXPECT_EQ(console_.errText().substr(0, says.size()), says) << console_.errText();
    EXPECT_EQ(console_.errText().back(), '\n');
}

} // namespace
} // namespace console
