// Fault loops over a whole export run: the 1st, 2nd, ... create, write, close and fetch fails in turn
// until the run goes through untouched. After every failure the files on disk are byte-identical to a
// clean run's or missing, never partial, and the error names the cause, the file and the entry.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "export/ExportRun.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/TimeZone.h"
#include "station/Fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using platform::SysTime;
using platform::faults::Point;

namespace {

const SysTime kStart{platform::msFromCivil({2008, 11, 5, 7, 0, 0, 0})};

// Rows past one split: the big entry writes a full first file and a continuation file of two rows.
constexpr int kBigRows = 65002;

std::vector<station::FixtureValue> values(int count) {
    std::vector<station::FixtureValue> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back({kStart.addMs(i * 1000LL + i % 1000), i == 1 ? std::nullopt : std::optional(i * 0.25)});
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

using Files = std::map<std::string, std::string>; // name to bytes

// What the window was shown.
struct View : exporting::ExportView {
    std::string path;
    exporting::TimeWindow window;
    std::vector<int> started; // entry numbers, from 1
    std::int64_t rowCount = -1;
    std::int64_t written = 0;
    bool rowsBeyondCount = false;

    std::string exportPath() override { return path; }
    exporting::TimeWindow timeWindow() override { return window; }
    std::string timeZoneCaption() override { return " GMT(+03:00) "; }
    bool splitFiles() override { return true; }
    void entryStarted(int number, int count) override {
        EXPECT_EQ(count, static_cast<int>(kEntries.size()));
        started.push_back(number);
    }
    void rowsStarted(std::int64_t n) override {
        rowCount = n;
        written = 0;
    }
    void rowsWritten(std::int64_t n) override {
        if (n > rowCount || n < written) rowsBeyondCount = true;
        written = n;
    }
    void processMessages() override {}
};

class ExportFaults : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        zone_ = platform::zoneFromPosixRule("<+03>-3");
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
        exporting::selectZone(*zone_);
        // Test processes run in parallel: a random number keeps their folders apart.
        dir_ = fs::temp_directory_path() / ("tarvello-faults-" + std::to_string(std::random_device()()));
        fs::remove_all(dir_);
        platform::faults::disarmAll();
        reference_ = cleanRun();
    }
    void TearDown() override {
        platform::faults::disarmAll();
        fs::remove_all(dir_);
    }

    // Runs the export into an emptied folder; returns the error text, empty when the run completed.
    std::string run(View& view) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        view.path = dir_.string();
        view.window.universalStart = kStart;
        view.window.endMode = exporting::EndMode::Relative;
        view.window.spanCount = 9;
        view.window.spanUnit = exporting::SpanUnit::Day;
        datasources::Connection connection("ADOConnection_ArchiveData");
        datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
        datasources::DataSet rows("ADODataSet_ArchiveData");
        std::vector<std::string> entries;
        for (const Entry& e : kEntries)
            entries.push_back(e.text);
        try {
            exporting::runExport("CC_P_1R", entries, {connection, rows}, view);
        } catch (const exporting::ExportError& e) {
            return e.what();
        }
        return {};
    }

    Files onDisk() const {
        Files files;
        for (const auto& f : fs::directory_iterator(dir_)) {
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            files[f.path().filename().string()] = s.str();
        }
        return files;
    }

    Files cleanRun() {
        View view;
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
    // the entries after it were not started; every file on disk is whole; only the failing entry's
    // files may be missing.
    void checkFailure(const View& view, const std::string& error, const std::string& cause) {
        ASSERT_FALSE(view.started.empty()) << error;
        const int failing = view.started.back() - 1;
        std::vector<int> want;
        for (int i = 1; i <= failing + 1; ++i)
            want.push_back(i);
        EXPECT_EQ(view.started, want) << "entries started";
        EXPECT_FALSE(view.rowsBeyondCount) << "progress beyond the entry's row count";
        const Entry& entry = kEntries[static_cast<size_t>(failing)];

        bool named = false;
        for (const std::string& name : entry.files)
            named = named || error == cause + ". File: " + view.path + "\\" + name + ". Entry: " + entry.text;
        EXPECT_TRUE(named) << error;

        const Files files = onDisk();
        for (const auto& [name, bytes] : files) {
            const auto ref = reference_.find(name);
            ASSERT_NE(ref, reference_.end()) << "unexpected file " << name;
            EXPECT_TRUE(bytes == ref->second)
                << name << " is partial: " << bytes.size() << " of " << ref->second.size() << " bytes";
        }
        for (int i = 0; i < static_cast<int>(kEntries.size()); ++i)
            for (const std::string& name : kEntries[static_cast<size_t>(i)].files) {
                if (i < failing) {
                    EXPECT_TRUE(files.count(name)) << name << " was lost";
                } else if (i > failing) {
                    EXPECT_FALSE(files.count(name)) << name << " written after the error";
                }
            }
    }

    // Fails the nth call at the point for n = 1, 2, ... until the run completes; returns the number
    // of failures tried.
    int loop(Point point, unsigned long code, const std::string& cause) {
        for (int n = 1; n < 1000; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " code " + std::to_string(code));
            platform::faults::arm(point, n, code);
            View view;
            const std::string error = run(view);
            platform::faults::disarmAll();
            if (error.empty()) {
                EXPECT_EQ(onDisk(), reference_) << "a run past every fault differs from the clean run";
                return n - 1;
            }
            checkFailure(view, error, cause);
            if (HasFatalFailure()) return n;
        }
        ADD_FAILURE() << "the run never completed";
        return 0;
    }

    static inline std::unique_ptr<platform::Zone> zone_;
    static inline station::TempStation* station_ = nullptr;
    fs::path dir_;
    Files reference_;
};

// Codes 5 and 32 and 112 as a station meets them, and one without a text of its own.
const unsigned long kFileCodes[] = {5, 32, 112, 1117};

TEST_F(ExportFaults, EveryFileCreateWriteAndCloseFailureLeavesOnlyWholeFiles) {
    int tried = 0;
    for (Point point : {Point::FileCreate, Point::FileWrite, Point::FileClose})
        for (unsigned long code : kFileCodes) {
            SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)));
            tried += loop(point, code, platform::fileErrorText(code));
        }
    std::cout << "file fault points tried: " << tried << "\n";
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
    for (int n : points) {
        SCOPED_TRACE("fetch " + std::to_string(n));
        platform::faults::arm(Point::StationFetch, n, code);
        View view;
        const std::string error = run(view);
        platform::faults::disarmAll();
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
    std::cout << "fetch fault points tried: " << tried << "\n";
}

// A fetch fails while the first file's lines are still buffered, and writing them out on the way
// to deleting the file fails too (a full disk): the file must still go, and the error is the fetch's.
TEST_F(ExportFaults, FailedFlushAfterAFetchErrorStillRemovesThePartialFile) {
    const unsigned long code = 0x80004005;
    platform::faults::arm(Point::StationFetch, 10, code);
    platform::faults::arm(Point::FileWrite, 1, 112);
    View view;
    const std::string error = run(view);
    platform::faults::disarmAll();
    checkFailure(view, error, datasources::errorText("", code));
    EXPECT_TRUE(onDisk().empty()) << "a partial file stayed";
}

} // namespace
