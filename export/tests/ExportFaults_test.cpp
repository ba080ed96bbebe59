// Fault loops over a whole export run: the 1st, 2nd, ... create, write, flush, close, rename and fetch
// fails in turn until the run goes through untouched. Every run writes into a folder that holds an
// earlier export's files of the same names. After every failure the entries finished before hold the
// clean run's bytes, the others the earlier bytes, untouched; no other file is left; and the error
// names the cause, the file and the entry.
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "export/EntryFiles.h"
#include "export/ExportRun.h"
#include "export/tests/ExportHarness.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

using exporting::testing::RecordingView;
using platform::SysTime;
using platform::faults::Point;
using platform::testing::Files;
using platform::testing::filesIn;

namespace {

const SysTime kStart = platform::testing::utc(2008, 11, 5, 7);

// Rows past one split: the big entry writes a full first file and a continuation file of two rows.
constexpr int kBigRows = 65002;

std::vector<station::FixtureValue> values(int count) {
    std::vector<station::FixtureValue> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back({kStart + platform::Milliseconds{i * 1000LL + i % 1000},
                       i == 1 ? std::nullopt : std::optional(i * 0.25)});
    return out;
}

// The entries in list order, and the files each one writes.
struct Entry {
    std::string text;
    std::vector<std::string> files;
};
const std::vector<Entry> kEntries = {
    {"Arc\\Big - split", {"Arc#Big - split.txt", "Arc#Big - split#_1.txt"}},
    {"Arc\\Empty - no rows", {}},
    {"Arc\\Small - few", {"Arc#Small - few.txt"}},
    {"Arc\\Last - end", {"Arc#Last - end.txt"}},
};

// Status panel 2 once entries 1 to `last` of kEntries have started.
std::vector<std::string> panelUpTo(int last) {
    std::vector<std::string> panel;
    for (int i = 1; i <= last; ++i)
        panel.push_back(std::to_string(i) + " / " + std::to_string(kEntries.size()));
    return panel;
}

const Point kFilePoints[] = {Point::FileCreate, Point::FileWrite, Point::FileFlush, Point::FileClose,
                             Point::FileRename};

class ExportFaults : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        station_ = new station::TempStation(
            station::FixtureStation{.databases = {},
                                    .projects = {{L"CC_P_1R",
                                                  {{L"Arc",
                                                    {{L"Big", L"split", values(kBigRows)},
                                                     {L"Empty", L"no rows", {}},
                                                     {L"Small", L"few", values(3)},
                                                     {L"Last", L"end", values(2)}}}}}}});
    }
    static void TearDownTestSuite() {
        delete station_;
        station_ = nullptr;
    }

    void SetUp() override {
        disarmAll();
        reference_ = cleanRun();
        for (Point point : kFilePoints)
            cleanCalls_[point] = platform::faults::calls(point);
        cleanFetches_ = station::hook::calls(station::faults::Point::Fetch);
    }
    void TearDown() override { disarmAll(); }

    static void disarmAll() {
        platform::faults::disarmAll();
        station::hook::disarmAll();
    }

    // The bytes of an earlier export's file.
    static std::string earlier(const std::string& name) { return "earlier " + name + "\r\n"; }

    // Runs the export into a folder that holds only an earlier export's files; returns the error text,
    // empty when the run completed. Every run starts its entries in list order and announces their count.
    std::string run(RecordingView& view) {
        folder_.clear();
        for (const Entry& e : kEntries)
            for (const std::string& name : e.files)
                std::ofstream(folder_.path() / name, std::ios::binary) << earlier(name);
        view.path = folder_.path().string();
        view.window = exporting::testing::daysFrom(kStart, 9);
        std::vector<std::string> entries;
        for (const Entry& e : kEntries)
            entries.push_back(e.text);
        const std::string error = exporting::testing::run(entries, view);
        EXPECT_EQ(view.panel, panelUpTo(static_cast<int>(view.panel.size()))) << "entries started";
        return error;
    }

    Files onDisk() const { return filesIn(folder_.path()); }

    // The file that a failed run's error names (its final name), or "" when it names none of the
    // entries' files.
    static std::string fileNamed(const RecordingView& view, const std::string& error,
                                 const std::string& cause) {
        for (const Entry& e : kEntries)
            for (const std::string& name : e.files)
                if (error == cause + ". File: " + view.path + "\\" + name + ". Entry: " + e.text) return name;
        return "";
    }

    Files cleanRun() {
        RecordingView view;
        const std::string error = run(view);
        EXPECT_EQ(error, "") << "the clean run failed";
        Files files = onDisk();
        std::vector<std::string> names;
        for (const Entry& e : kEntries)
            names.insert(names.end(), e.files.begin(), e.files.end());
        std::vector<std::string> got;
        for (const auto& [name, bytes] : files)
            got.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(got, names);
        return files;
    }

    // Checks one failed run: the error names the cause, one of the failing entry's files and that entry;
    // the entries after it were not started; the entries before it hold the clean run's bytes, those
    // after it the earlier export's; every file is whole, and nothing else is left.
    void checkFailure(const RecordingView& view, const std::string& error, const std::string& cause) {
        ASSERT_FALSE(view.panel.empty()) << error;
        const int failing = static_cast<int>(view.panel.size()) - 1; // run() checked the order
        EXPECT_FALSE(view.progressAstray) << "progress went back or beyond the entry's end";
        const Entry& entry = kEntries[static_cast<size_t>(failing)];

        bool named = false;
        for (const std::string& name : entry.files)
            named = named || error == cause + ". File: " + view.path + "\\" + name + ". Entry: " + entry.text;
        EXPECT_TRUE(named) << error;

        const Files files = onDisk();
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(reference_.count(name)) << "left behind: " << name;
        for (int i = 0; i < static_cast<int>(kEntries.size()); ++i)
            for (const std::string& name : kEntries[static_cast<size_t>(i)].files) {
                const auto got = files.find(name);
                ASSERT_NE(got, files.end()) << name << " was lost";
                const bool clean = got->second == reference_.at(name), old = got->second == earlier(name);
                if (i < failing) {
                    EXPECT_TRUE(clean) << name << " is not the clean run's";
                } else if (i > failing) {
                    EXPECT_TRUE(old) << name << " is not the earlier export's";
                } else {
                    // The failing entry's files take their names one by one: a rename can fail
                    // between two, leaving each file whole.
                    EXPECT_TRUE(clean || old) << name << " is partial: " << got->second.size() << " bytes";
                }
            }
    }

    // Fails the nth call at the point for n = 1, 2, ... until the run completes; returns the number
    // of failures tried, which must be the number of calls the clean run made: each one fired.
    int loop(Point point, unsigned long code, const std::string& cause) {
        for (int n = 1; n < 1000; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " code " + std::to_string(code));
            platform::faults::arm(point, n, code);
            RecordingView view;
            const std::string error = run(view);
            platform::faults::disarmAll();
            if (error.empty()) {
                EXPECT_EQ(onDisk(), reference_) << "a run past every fault differs from the clean run";
                EXPECT_EQ(n - 1, cleanCalls_[point]) << "faults fired";
                // A point that no call reaches fails nothing: the step it guards is gone.
                EXPECT_GT(n - 1, 0) << "no call reached the point";
                return n - 1;
            }
            checkFailure(view, error, cause);
            if (HasFatalFailure()) return n;
        }
        ADD_FAILURE() << "the run never completed";
        return 0;
    }

    static inline station::TempStation* station_ = nullptr;
    platform::testing::TempFolder folder_;
    Files reference_;
    std::map<Point, int> cleanCalls_; // calls at each file point in the clean run
    int cleanFetches_ = 0;
};

// Codes 5 and 32 and 112 as a station meets them, and one without a text of its own.
const unsigned long kFileCodes[] = {5, 32, 112, 1117};

TEST_F(ExportFaults, EveryFileFailureLeavesOnlyWholeFilesAndTheEarlierOnesAsTheyWere) {
    int tried = 0;
    for (Point point : kFilePoints)
        for (unsigned long code : kFileCodes) {
            SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)));
            tried += loop(point, code, platform::fileErrorText(code));
        }
    std::cout << "file fault points tried: " << tried << "\n";
}

// A file is whole under its name after a power cut only when its bytes reached the disk before the
// rename. The nth flush to the disk fails for n = 1, 2, ...: each failure names the file being flushed,
// which still holds the earlier export's bytes (its rename is still to come), and together they name
// every file the run writes.
TEST_F(ExportFaults, EveryFileReachesTheDiskBeforeItTakesItsName) {
    const unsigned long code = 112;
    const std::string cause = platform::fileErrorText(code);
    std::vector<std::string> flushed;
    bool completed = false;
    for (int n = 1; n < 100 && !completed; ++n) {
        SCOPED_TRACE("flush " + std::to_string(n));
        platform::faults::arm(Point::FileFlush, n, code);
        RecordingView view;
        const std::string error = run(view);
        disarmAll();
        if (error.empty()) {
            completed = true;
            break;
        }
        const std::string name = fileNamed(view, error, cause);
        ASSERT_NE(name, "") << error;
        EXPECT_EQ(onDisk().at(name), earlier(name)) << name << " took its name before it was on the disk";
        flushed.push_back(name);
    }
    EXPECT_TRUE(completed) << "the run failed past its last flush";
    std::vector<std::string> written;
    for (const auto& [name, bytes] : reference_)
        written.push_back(name);
    std::sort(flushed.begin(), flushed.end());
    flushed.erase(std::unique(flushed.begin(), flushed.end()), flushed.end());
    EXPECT_EQ(flushed, written) << "files flushed to the disk";
}

// A fetch fails after the row before it was written. Every fetch of the small entries fails in turn;
// in the big one, the first rows, both sides of the split and the last rows, and every 997th between.
TEST_F(ExportFaults, FetchFailuresLeaveOnlyWholeFiles) {
    const unsigned long code = 0x80004005;
    const std::string cause = datasources::errorText("", code);
    std::vector<int> points;
    for (int n = 1; n <= 3; ++n)
        points.push_back(n);
    for (int n = 997; n < kBigRows - 3; n += 997)
        points.push_back(n);
    for (int n = 64998; n <= 65001; ++n)
        points.push_back(n);
    for (int n = kBigRows - 1; n <= kBigRows + 6; ++n)
        points.push_back(n); // the big entry's end onwards
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    int tried = 0;
    bool completed = false;
    ASSERT_GT(cleanFetches_, kBigRows);
    for (int n : points) {
        SCOPED_TRACE("fetch " + std::to_string(n));
        station::hook::arm(station::faults::Point::Fetch, n, code);
        RecordingView view;
        const std::string error = run(view);
        disarmAll();
        if (error.empty()) {
            EXPECT_EQ(onDisk(), reference_);
            completed = true;
            break;
        }
        ++tried;
        checkFailure(view, error, cause);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(completed) << "the run failed past its last fetch";
    // Every armed fetch within the clean run's fetches fired and failed the run.
    EXPECT_EQ(tried, std::count_if(points.begin(), points.end(), [&](int n) { return n <= cleanFetches_; }));
    std::cout << "fetch fault points tried: " << tried << "\n";
}

// A fetch fails while the first file's lines are still buffered, on a full disk: the file goes without
// a try to write out its lines, which would fail and could keep it open (Windows deletes no open file).
TEST_F(ExportFaults, AFetchErrorRemovesThePartialFileWithoutWritingItsBufferedLines) {
    const unsigned long code = 0x80004005;
    station::hook::arm(station::faults::Point::Fetch, 10, code);
    platform::faults::arm(Point::FileWrite, 1, 112);
    RecordingView view;
    const std::string error = run(view);
    const int writes = platform::faults::calls(Point::FileWrite);
    disarmAll();
    checkFailure(view, error, datasources::errorText("", code));
    for (const auto& [name, bytes] : onDisk())
        EXPECT_EQ(bytes, earlier(name)) << "a partial file stayed";
    EXPECT_EQ(writes, 0) << "the abandoned file's buffered lines were written";
}

// A file that cannot be replaced (held open by a program that does not share its deletion: the fault
// point stands in for one here) fails the run before its entry's values are read, naming the file.
// Each check fails in turn: the entries before keep their new files, the failing one and those after
// their earlier ones.
TEST_F(ExportFaults, AFileThatCannotBeReplacedFailsItsEntryBeforeItsValuesAreRead) {
    const int clean = platform::faults::calls(Point::FileCheck); // SetUp's clean run
    std::set<std::string> checked; // entries whose first failing check came before their values
    int n = 1;
    for (; n < 100; ++n) {
        SCOPED_TRACE("check " + std::to_string(n));
        disarmAll();
        platform::faults::arm(Point::FileCheck, n, 32);
        RecordingView view;
        const std::string error = run(view);
        const int queries = station::hook::calls(station::faults::Point::Query);
        disarmAll();
        if (error.empty()) break;
        const auto failing = std::find_if(kEntries.begin(), kEntries.end(), [&](const Entry& e) {
            return error.ends_with(". Entry: " + e.text);
        });
        ASSERT_NE(failing, kEntries.end()) << error;
        std::vector<std::string> names = failing->files;
        bool named = false;
        for (const std::string& name : names)
            named = named ||
                    error == "I/O error 32. File: " + view.path + "\\" + name + ". Entry: " + failing->text;
        EXPECT_TRUE(named) << error;
        const auto index = failing - kEntries.begin();
        Files files = onDisk();
        EXPECT_EQ(files.size(), reference_.size()) << "a file was left behind";
        for (auto e = kEntries.begin(); e != kEntries.end(); ++e)
            for (const std::string& name : e->files)
                EXPECT_EQ(files[name], e < failing ? reference_.at(name) : earlier(name)) << name;
        if (checked.insert(failing->text).second) {
            EXPECT_EQ(queries, index)
                << failing->text << ": its values were read before its file was checked";
        }
    }
    EXPECT_EQ(n - 1, clean) << "faults fired";
    // A name that the folder did not hold has no file to check: the entry without values has none.
    std::set<std::string> withFiles;
    for (const Entry& e : kEntries)
        if (!e.files.empty()) withFiles.insert(e.text);
    EXPECT_EQ(checked, withFiles);
}

// A tag's files take their final names as one step: whichever rename fails, the failing entry's files
// are all its earlier ones, never some new and some earlier.
TEST_F(ExportFaults, ARenameThatFailsLeavesAllOfTheEntrysEarlierFiles) {
    int n = 1;
    for (; n < 100; ++n) {
        SCOPED_TRACE("rename " + std::to_string(n));
        platform::faults::arm(Point::FileRename, n, 32);
        RecordingView view;
        const std::string error = run(view);
        disarmAll();
        if (error.empty()) break;
        checkFailure(view, error, platform::fileErrorText(32));
        if (HasFatalFailure()) return;
        const Files files = onDisk();
        for (const std::string& name : kEntries[view.panel.size() - 1].files)
            EXPECT_EQ(files.at(name), earlier(name)) << name << " took its new bytes alone";
    }
    EXPECT_EQ(n - 1, cleanCalls_[Point::FileRename]) << "faults fired";
}

// An incremental window that a run writes again replaces its earlier try's parts beyond its own last
// file, in the same step as it gives its files their names. A part that cannot go, or whose presence
// the system cannot tell, fails the entry naming that file, and every file of the earlier try stays as
// it was. The first file and the earlier parts are checked before the entry's values are read.
TEST_F(ExportFaults, AWindowWrittenAgainReplacesItsEarlierPartsInOneStep) {
    const std::string entry = "Arc\\Small - few", base = "Arc#Small - few " + exporting::fileNameTime(kStart);
    const std::vector<std::string> earlierTry = {base + ".txt", base + "#_1.txt", base + "#_2.txt"};
    // Writes the window again; returns how many archive commands ran, and the error in `error`.
    const auto writeAgain = [&](std::string& error) {
        folder_.clear();
        for (const std::string& name : earlierTry)
            std::ofstream(folder_.path() / name, std::ios::binary) << earlier(name);
        RecordingView view;
        view.path = folder_.path().string();
        const exporting::ExportRequest request{.project = "CC_P_1R",
                                               .entries = {entry},
                                               .exportPath = view.path,
                                               .window = exporting::testing::daysFrom(kStart, 9),
                                               .splitFiles = true};
        const std::vector<exporting::EntryPlan> plans = {
            exporting::planOwnWindow(request, entry, {kStart, kStart + std::chrono::hours{1}})};
        datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                        datasources::CursorLocation::Server);
        station::hook::disarmAll();
        error.clear();
        try {
            exporting::runExport(request, plans, archive, view, {});
        } catch (const exporting::ExportError& e) {
            error = e.what();
        }
        return station::hook::calls(station::faults::Point::Query);
    };
    std::string error;
    disarmAll();
    writeAgain(error);
    ASSERT_EQ(error, "");
    const Files rewritten = onDisk();
    ASSERT_EQ(rewritten.size(), 1u);
    EXPECT_NE(rewritten.at(base + ".txt"), earlier(base + ".txt"));
    const std::map<Point, int> clean = {{Point::FileCheck, platform::faults::calls(Point::FileCheck)},
                                        {Point::FileStat, platform::faults::calls(Point::FileStat)},
                                        {Point::FileRename, platform::faults::calls(Point::FileRename)}};
    Files before;
    for (const std::string& name : earlierTry)
        before[name] = earlier(name);
    std::vector<std::string> checkedFirst; // the files whose check failed the entry before its values
    for (const auto& [point, calls] : clean)
        for (int n = 1; n < 100; ++n) {
            SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)) + " call " + std::to_string(n));
            platform::faults::arm(point, n, 32);
            const int queries = writeAgain(error);
            disarmAll();
            if (error.empty()) {
                EXPECT_EQ(onDisk(), rewritten);
                EXPECT_EQ(n - 1, calls) << "faults fired";
                break;
            }
            std::string named;
            for (const std::string& name : {earlierTry[0], earlierTry[1], earlierTry[2], base + "#_3.txt"})
                if (error ==
                    "I/O error 32. File: " + folder_.path().string() + "\\" + name + ". Entry: " + entry)
                    named = name;
            EXPECT_NE(named, "") << error;
            EXPECT_EQ(onDisk(), before);
            if (point == Point::FileCheck && queries == 0) checkedFirst.push_back(named);
        }
    EXPECT_EQ(checkedFirst, earlierTry) << "the first file and both parts checked before the values";
}

} // namespace
