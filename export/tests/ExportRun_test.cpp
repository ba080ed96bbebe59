#include "export/ExportRun.h"

#include "datasources/tests/ScriptedBackend.h"
#include "export/tests/ExportHarness.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"

#include <fstream>
#include <gtest/gtest.h>

#include <utility>

using exporting::testing::run;
using platform::SysTime;
using platform::testing::fileNames;
using platform::testing::linesOf;

namespace {
using platform::testing::utc;

const SysTime kStart = utc(2008, 11, 5, 7, 0, 0);

std::vector<station::FixtureValue> valuesFrom(SysTime start, int count) {
    std::vector<station::FixtureValue> values;
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back({start + platform::Milliseconds{i * 1000LL}, static_cast<double>(i), 0x80, 0});
    return values;
}

class ExportRunTest : public testing::Test {
  protected:
    void SetUp() override {
        view_.path = folder_.path().string();
        view_.window = exporting::testing::daysFrom(kStart, 99);
    }
    void TearDown() override { platform::faults::disarmAll(); }

    void makeStation(std::vector<station::FixtureTag> tags) {
        station_.reset(); // first, so that it gives TARVELLO_STATION back before the new one takes it
        station_ = std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {}, .projects = {{L"CC_P_1R", {{L"Arc", std::move(tags)}}}}});
    }
    std::vector<std::string> lines(const std::string& name) const { return linesOf(folder_.path() / name); }
    std::vector<std::string> files() const { return fileNames(folder_.path()); }
    // The same file as the program names it.
    std::string exported(const std::string& name) const { return view_.path + "\\" + name; }
    // A value line for row n of valuesFrom(kStart), three hours east, with the locale's time separator.
    static std::string valueLine(int n) {
        return std::to_string(n) + " " + exporting::testing::stamps(kStart + std::chrono::seconds{n - 1}) +
               " " + std::to_string(n - 1);
    }

    platform::testing::TempFolder folder_;
    exporting::testing::RecordingView view_;
    std::unique_ptr<station::TempStation> station_;
};

const char* const kHeader = "\"\xCD\xEE\xEC\xE5\xF0\"  \"UTC \xE2\xF0\xE5\xEC\xFF\"  "
                            "\"\xCB\xEE\xEA\xE0\xEB\xFC\xED\xEE\xE5 \xE2\xF0\xE5\xEC\xFF( GMT(+03:00) )\"  "
                            "\"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\"";

TEST_F(ExportRunTest, SplitsEvery65000ValuesAndNumbersRowsOnAcrossFiles) {
    const exporting::testing::SplitCase cases[] = {
        {2 * 65000 + 1,
         true,
         {{"Arc#T1 - c.txt", 65000}, {"Arc#T1 - c#_1.txt", 65000}, {"Arc#T1 - c#_2.txt", 1}}},
        {2 * 65000 + 1, false, {{"Arc#T1 - c.txt", 2 * 65000 + 1}}},
        {65000, true, {{"Arc#T1 - c.txt", 65000}}},
    };
    for (const exporting::testing::SplitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.split ? " split" : " whole"));
        folder_.clear();
        makeStation({{L"T1", L"c", valuesFrom(kStart, c.rows)}});
        view_.split = c.split;
        ASSERT_EQ(run({"Arc\\T1 - c"}, view_), "");
        int row = 1;
        std::vector<std::string> names;
        for (const auto& [name, count] : c.files) {
            names.push_back(name);
            const std::vector<std::string> got = lines(name);
            ASSERT_EQ(got.size(), static_cast<size_t>(count) + 1) << name;
            EXPECT_EQ(got.front(), kHeader) << name;
            EXPECT_EQ(got[1], valueLine(row)) << name;
            EXPECT_EQ(got.back(), valueLine(row + count - 1)) << name;
            row += count;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(files(), names);
        EXPECT_EQ(view_.written, c.rows);
        EXPECT_EQ(view_.steps.back(), exporting::kEntrySteps);
        EXPECT_FALSE(view_.progressAstray);
    }
}

TEST_F(ExportRunTest, EntryWithoutRowsLeavesNoFileAndTheRunGoesOn) {
    makeStation({{L"Empty", L"none", {}}, {L"T1", L"c", valuesFrom(kStart, 3)}});
    ASSERT_EQ(run({"Arc\\Empty - none", "Arc\\T1 - c"}, view_), "");
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(view_.panel, (std::vector<std::string>{"1 / 2", "2 / 2"}));
}

TEST_F(ExportRunTest, ARunThatWritesNothingStillRemovesWhatADeadRunLeft) {
    makeStation({{L"Empty", L"none", {}}});
    for (const char* name : {"~Tarvello-dead-1.tmp", "~Tarvello-dead.lock"})
        std::ofstream(folder_.path() / name) << "left";
    ASSERT_EQ(run({"Arc\\Empty - none"}, view_), "");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ExportRunTest, SameEntryTwiceWritesOneFileAndTwelveEntriesEndAt12Of12) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 5)}});
    ASSERT_EQ(run(std::vector<std::string>(12, "Arc\\T1 - c"), view_), "");
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(lines("Arc#T1 - c.txt").size(), 6u);
    ASSERT_EQ(view_.panel.size(), 12u);
    EXPECT_EQ(view_.panel.back(), "12 / 12");
}

TEST_F(ExportRunTest, OnlyTheWindowsRowsAreWritten) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 600)}});
    view_.window = exporting::TimeWindow(
        platform::localAt(kStart + std::chrono::minutes{1}, std::chrono::hours{-3}),
        exporting::RelativeSpan{2, exporting::SpanUnit::Minute}, exporting::testing::threeHoursEast());
    ASSERT_EQ(run({"Arc\\T1 - c"}, view_), "");
    const std::vector<std::string> got = lines("Arc#T1 - c.txt");
    ASSERT_EQ(got.size(), 1u + 121u); // both ends included
    EXPECT_EQ(got[1].substr(0, 23), "1 05.11.2008 07" + std::string(1, platform::separators().time) + "01" +
                                        std::string(1, platform::separators().time) + "00.0");
}

// One archive connection serves the whole run: opened for the first entry with the server-side cursor,
// each entry's command run once and its rows read forward only (a move back would run it again), and
// closed when the run ends, however it ends.
TEST_F(ExportRunTest, OneConnectionForTheWholeRunReadForwardOnly) {
    using datasources::Variant;
    const std::wstring commands[] = {L"TAG:R,'Arc\\A',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000",
                                     L"TAG:R,'Arc\\B',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000"};
    const auto row = [](int n) {
        return std::vector<Variant>{Variant::int32(n), Variant::date(platform::dayCount(kStart)),
                                    Variant::real(n)};
    };
    const struct {
        const char* what;
        std::vector<std::string> entries;
        std::string error; // the run's, empty when it completes
        std::vector<std::wstring> executed;
    } cases[] = {
        {"1,000 entries", std::vector<std::string>(1000, "Arc\\A - a"), "",
         std::vector<std::wstring>(1000, commands[0])},
        {"a failing entry",
         {"Arc\\A - a", "Arc\\X - x", "Arc\\B - b"},
         "Incorrect syntax near 'TAG:R,'Arc\\X',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000'. File: " +
             exported("Arc#X - x.txt") + ". Entry: Arc\\X - x",
         {commands[0], L"TAG:R,'Arc\\X',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        datasources::testing::ScriptedBackend backend;
        backend.answers[commands[0]] = {row(1), row(2)};
        backend.answers[commands[1]] = {row(3)};
        EXPECT_EQ(run(c.entries, view_, &backend), c.error);
        EXPECT_EQ(backend.opens, 1);
        EXPECT_EQ(backend.locations, std::vector{datasources::CursorLocation::Server});
        EXPECT_EQ(backend.executed, c.executed);
        EXPECT_EQ(backend.liveSessions, 0) << "the connection stayed open after the run";
    }
}

// A forward-only read has no row count: an entry's progress follows its rows' time stamps through its
// window, never goes back, and is full when the entry ends. The window catches up every 256 rows.
TEST_F(ExportRunTest, ProgressFollowsTheTimeStampsThroughTheWindow) {
    using datasources::Variant;
    const std::wstring command = L"TAG:R,'Arc\\T1',2008-11-05 07:00:00.000,0000-00-00 00:10:00.000";
    const auto at = [](std::vector<int> seconds) {
        std::vector<std::vector<Variant>> rows;
        for (int s : seconds)
            rows.push_back({Variant::int32(0),
                            Variant::date(platform::dayCount(kStart + std::chrono::seconds{s})),
                            Variant::real(s)});
        return rows;
    };
    const auto each = [](int from, int count, int step) {
        std::vector<int> s;
        for (int i = 0; i < count; ++i)
            s.push_back(from + i * step);
        return s;
    };
    std::vector<int> back = each(0, 256, 2);       // to 510 s
    const std::vector<int> then = each(0, 300, 1); // back to the start
    back.insert(back.end(), then.begin(), then.end());
    const struct {
        const char* what;
        std::vector<int> seconds; // of the rows, after the window's start
        std::vector<int> steps;
    } cases[] = {
        {"one a second over 600 s", each(0, 600, 1), {0, 425, 851, 1000}},
        {"times going back", back, {0, 850, 850, 1000}},
        {"past the window's end", each(300, 600, 1), {0, 925, 999, 1000}},
        {"no rows", {}, {0, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        datasources::testing::ScriptedBackend backend;
        backend.answers[command] = at(c.seconds);
        exporting::testing::RecordingView view;
        view.path = view_.path;
        view.window = exporting::testing::daysFrom(kStart, 1);
        view.window = exporting::TimeWindow(view.window.start(),
                                            exporting::RelativeSpan{10, exporting::SpanUnit::Minute},
                                            view.window.zone());
        exporting::RunEnd end{};
        ASSERT_EQ(run({"Arc\\T1 - c"}, view, {.refreshMs = 0}, end, &backend), "");
        EXPECT_EQ(view.steps, c.steps);
    }
}

// A view whose user asks to stop at the given pass of the message loop (counting from 1; 0 never).
// Counts the passes at which the run may ask for a stop: after rows were shown, and after an entry. The
// passes while the system writes a file out to the disk come as often as the disk is slow, and the run
// asks nothing there.
struct StoppingView : exporting::testing::RecordingView {
    int stopAtPass = 0;
    int passes = 0;
    bool shown = false;
    void rowsWritten(std::int64_t n, int step) override {
        RecordingView::rowsWritten(n, step);
        shown = true;
    }
    void processMessages() override { passes += std::exchange(shown, false); }
    bool stopRequested() override { return stopAtPass > 0 && passes >= stopAtPass; }
};

// Three entries, the second of 65300 rows split into two files. The window catches up every 256 rows
// (refresh 0 ms) and after each entry: passes 2 to 256 fall in the second entry, at rows 256 to 65280.
// A stop ends the run after the row just written: the file being written goes, files closed before
// stay, and the entries after it are not exported.
TEST_F(ExportRunTest, AStopEndsTheRunAfterTheCurrentRowKeepingOnlyWholeFiles) {
    const struct {
        int stopAtPass;
        exporting::RunEnd end;
        std::vector<std::string> files;
        size_t entriesStarted;
        std::int64_t written; // rows of the last entry started
    } cases[] = {
        {0, exporting::RunEnd::Completed, {"Arc#A - a.txt", "Arc#B - b#_1.txt", "Arc#B - b.txt"}, 3, 10},
        {1, exporting::RunEnd::Stopped, {"Arc#A - a.txt"}, 1, 10},
        {2, exporting::RunEnd::Stopped, {"Arc#A - a.txt"}, 2, 256},
        // B's first file is whole, but B's values are not: none of its files takes its name.
        {256, exporting::RunEnd::Stopped, {"Arc#A - a.txt"}, 2, 65280},
        {257, exporting::RunEnd::Stopped, {"Arc#A - a.txt", "Arc#B - b#_1.txt", "Arc#B - b.txt"}, 2, 65300},
        // Asked after the last entry, when every file is whole: the run has completed.
        {258, exporting::RunEnd::Completed, {"Arc#A - a.txt", "Arc#B - b#_1.txt", "Arc#B - b.txt"}, 3, 10},
    };
    makeStation({{L"A", L"a", valuesFrom(kStart, 10)}, {L"B", L"b", valuesFrom(kStart, 65300)}});
    for (const auto& c : cases) {
        SCOPED_TRACE("stop at pass " + std::to_string(c.stopAtPass));
        folder_.clear();
        StoppingView view;
        view.path = view_.path;
        view.window = view_.window;
        view.stopAtPass = c.stopAtPass;
        exporting::RunEnd end{};
        ASSERT_EQ(run({"Arc\\A - a", "Arc\\B - b", "Arc\\A - a"}, view, {.refreshMs = 0}, end), "");
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(view.panel.size(), c.entriesStarted);
        EXPECT_EQ(view.written, c.written);
        if (c.stopAtPass > 0) {
            EXPECT_EQ(view.passes, c.stopAtPass) << "the run went on after the stop";
        }
        EXPECT_EQ(lines("Arc#A - a.txt").size(), 11u);
        if (c.files.size() > 1) {
            EXPECT_EQ(lines("Arc#B - b.txt").size(), 65001u);
            EXPECT_EQ(lines("Arc#B - b#_1.txt").size(), 301u);
        }
    }
}

struct FaultCase {
    platform::faults::Point point;
    int nth;
    unsigned long code;
    const char* cause;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << "point " << static_cast<int>(c.point) << " call " << c.nth << " code " << c.code;
}

class ExportRunFault : public ExportRunTest, public testing::WithParamInterface<FaultCase> {};

// Two entries: the first completes, the second fails. The first entry's file stays whole; none of the
// failing entry's files takes its name, though its first part was whole when its continuation failed;
// the error names the cause, the file and the entry.
TEST_P(ExportRunFault, EndsTheRunNamesTheFileAndLeavesNoPartialFile) {
    const FaultCase c = GetParam();
    makeStation({{L"A", L"first", valuesFrom(kStart, 10)}, {L"B", L"second", valuesFrom(kStart, 65001)}});
    platform::faults::arm(c.point, c.nth, c.code);
    const std::string failed = c.nth == 3 ? "Arc#B - second#_1.txt" : "Arc#B - second.txt";
    EXPECT_EQ(run({"Arc\\A - first", "Arc\\B - second", "Arc\\A - first"}, view_),
              std::string(c.cause) + ". File: " + exported(failed) + ". Entry: Arc\\B - second")
        << "the run did not fail as it should";
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#A - first.txt"});
    EXPECT_EQ(lines("Arc#A - first.txt").size(), 11u);
    EXPECT_EQ(view_.panel.size(), 2u) << "the entries after the failing one are not exported";
}

using platform::faults::Point;
INSTANTIATE_TEST_SUITE_P(Codes, ExportRunFault,
                         testing::Values(FaultCase{Point::FileCreate, 2, 3, "Invalid filename"},
                                         FaultCase{Point::FileCreate, 2, 5, "File access denied"},
                                         FaultCase{Point::FileCreate, 2, 32, "I/O error 32"},
                                         FaultCase{Point::FileCreate, 3, 112, "I/O error 112"},
                                         FaultCase{Point::FileWrite, 2, 112, "I/O error 112"},
                                         FaultCase{Point::FileWrite, 2, 5, "File access denied"},
                                         FaultCase{Point::FileClose, 2, 32, "I/O error 32"},
                                         FaultCase{Point::FileClose, 3, 3, "Invalid filename"}));

// The rows are written on a thread of their own. Its error ends the run while the reader is in the
// middle of the entry: the writer's own cause, the file it was writing and the entry, no file of the
// entry left, and the reading ends soon after, not at the entry's last row.
TEST_F(ExportRunTest, AWritersErrorMidEntryEndsTheRunWithItsCauseAndFile) {
    const int rows = 200000;
    makeStation({{L"A", L"first", valuesFrom(kStart, 10)}, {L"B", L"second", valuesFrom(kStart, rows)}});
    const struct {
        const char* what;
        platform::faults::Point point;
        int nth;
        bool split;
        const char* file;
    } cases[] = {
        // The first buffer of B's file that goes to the disk, some ten thousand rows in.
        {"a write", Point::FileWrite, 2, false, "Arc#B - second.txt"},
        // B's first continuation file, at row 65001.
        {"a create", Point::FileCreate, 3, true, "Arc#B - second#_1.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.clear();
        view_.split = c.split;
        platform::faults::arm(c.point, c.nth, 112);
        station::hook::arm(station::faults::Point::Fetch, 0, 0); // counts the fetches from here on
        EXPECT_EQ(run({"Arc\\A - first", "Arc\\B - second"}, view_),
                  "I/O error 112. File: " + exported(c.file) + ". Entry: Arc\\B - second");
        EXPECT_EQ(platform::faults::calls(c.point), c.nth) << "the fault did not fire";
        EXPECT_LT(station::hook::calls(station::faults::Point::Fetch), rows)
            << "the reader read the entry to its end";
        platform::faults::disarmAll();
        EXPECT_EQ(files(), std::vector<std::string>{"Arc#A - first.txt"});
    }
}

TEST_F(ExportRunTest, MissingDirectoryIsInvalidFilename) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 3)}});
    view_.path = folder_.file("missing");
    EXPECT_EQ(run({"Arc\\T1 - c"}, view_),
              "Invalid filename. File: " + folder_.file("missing") + "\\Arc#T1 - c.txt. Entry: Arc\\T1 - c");
}

TEST_F(ExportRunTest, NullTimeStampEndsTheRunWithTheDateConversionError) {
    datasources::testing::ScriptedBackend backend;
    const std::wstring command = L"TAG:R,'Arc\\T1',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000";
    using datasources::Variant;
    backend.answers[command] = {
        {Variant::int32(1), Variant::date(platform::dayCount(kStart)), Variant::real(1.5)},
        {Variant::int32(2), Variant::null(), Variant::real(2.5)}};
    EXPECT_EQ(run({"Arc\\T1 - c"}, view_, &backend),
              "Could not convert variant of type (Null) into type (Date). File: " +
                  exported("Arc#T1 - c.txt") + ". Entry: Arc\\T1 - c")
        << "a Null time stamp was written";
    EXPECT_TRUE(files().empty()) << "the partial file must not stay";
    EXPECT_EQ(backend.executed, std::vector<std::wstring>{command});
}

} // namespace
