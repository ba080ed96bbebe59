// TarvelloExport.exe killed with no chance to clean up (SIGKILL to its Wine process) at points spread
// over its runs, as a scheduled task's time limit, a crash or a power cut ends it, against an archive
// that grows while it runs. After every kill no file under a final name is cut off and the next run
// starts; at the end no temporary file is left, and the files together hold every value of the
// station from the first --from up to the last run's end exactly once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/Incremental.h"
#include "console/tests/HostPrograms.h"
#include "datasources/Connection.h"
#include "datasources/VariantText.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/TimeZone.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "station/HostPath.h"

namespace console {
namespace {

namespace fs = std::filesystem;
using platform::SysTime;
using platform::testing::fileNames;
using platform::testing::readFile;

using testing::archived;
using testing::startOnHost;
using testing::stationTool;

// TarvelloExport.exe started with a stall point of the files (TARVELLO_STALL).
struct Export : testing::StalledExport {
    Export(const std::vector<std::wstring>& args, const std::string& stall)
        : StalledExport("TARVELLO_STALL", args, stall) {}
};

class KillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tool_ = stationTool();
        if (!fs::exists(tool_)) GTEST_SKIP() << "no " << tool_ << ": bash scripts/build.sh builds it";
        fs::create_directories(out());
        fs::create_directories(logs());
        testing::writeKillScript(folder_.path() / "kill.sh");
    }

    fs::path out() const { return folder_.path() / "out"; }
    fs::path logs() const { return folder_.path() / "logs"; }

    // The station, and the archive growing from its first value on: ten values a second to each tag.
    void liveStation(SysTime first) {
        station_ = std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {},
            .projects = {{L"CC_P_1R",
                          {{L"Arc", {{L"T1", L"one", {{first, 1.0}}}, {L"T2", L"two", {{first, 2.0}}}}}}}}});
        startOnHost(station::hostPath(tool_) + " live " + station_->stationPath() +
                    " --project CC_P_1R --archive Arc --tags T1,T2 --rate 10 --until +120");
    }
    void TearDown() override {
        if (station_) killOnHost("live", station_->stationPath());
    }

    // Runs kill.sh and waits until it is done.
    void killOnHost(const std::string& program, const std::string& token) {
        const fs::path done = folder_.path() / ("killed-" + std::to_string(++kills_));
        startOnHost("/bin/sh " + station::hostPath(folder_.path() / "kill.sh") + " " + program + " " + token +
                    " " + station::hostPath(done));
        for (int i = 0; i < 2000 && !fs::exists(done); ++i)
            Sleep(5);
        EXPECT_TRUE(fs::exists(done)) << "kill.sh did not run";
    }

    // TarvelloExport started with a stall point (none: it runs through), with a log of its own whose
    // name marks its command line.
    struct Launched {
        int number;
        fs::path marker;
        std::unique_ptr<Export> program;
    };
    Launched launch(const std::vector<std::wstring>& args, const std::string& stall) {
        ++runs_;
        Launched l{runs_, folder_.path() / ("stalled-" + std::to_string(runs_)), nullptr};
        std::vector<std::wstring> all = args;
        all.insert(all.end(), {L"--log", (logs() / logName(l.number)).wstring()});
        l.program = std::make_unique<Export>(all, stall.empty() ? "" : stall + ":" + l.marker.string());
        EXPECT_TRUE(l.program->started());
        return l;
    }
    static std::string logName(int number) { return "run-" + std::to_string(number) + ".log"; }
    std::string logged(int number) const { return readFile(logs() / logName(number)); }

    static bool waitForStall(const Launched& l, int ms) {
        return testing::waitForStall(*l.program, l.marker, ms);
    }

    void kill(const Launched& l) {
        killOnHost("export", logName(l.number));
        EXPECT_NE(l.program->status(20'000), 259u) << "the killed run lives on";
        ++killed_;
    }

    // A run that stops at the stall point and is killed there; killAfterMs kills it after that long
    // instead, wherever it is. Returns its exit status, 259 for a run that was killed.
    DWORD run(const std::vector<std::wstring>& args, const std::string& stall, int killAfterMs = 60'000) {
        testing::sleepIntoNextSecond();
        const Launched l = launch(args, stall);
        if (!waitForStall(l, killAfterMs)) return l.program->status(0);
        kill(l);
        return 259;
    }

    // Every CSV file under a final name is whole: its header, then rows numbered from 1, each with its
    // four cells and its line end, their times rising.
    void expectNoFileCutOff() {
        for (const std::string& name : fileNames(out())) {
            if (fs::path(name).extension() != ".csv") continue;
            SCOPED_TRACE(name);
            const std::string text = readFile(out() / name);
            ASSERT_GE(text.size(), 2u);
            ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "cut off";
            const std::vector<std::string> lines = platform::testing::lines(text, name);
            ASSERT_EQ(lines[0].substr(0, 6), "\xEF\xBB\xBFRow");
            std::string last;
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const std::vector<std::string> cells = split(lines[i]);
                ASSERT_EQ(cells.size(), 4u) << lines[i];
                ASSERT_EQ(cells[0], std::to_string(i));
                ASSERT_EQ(cells[1].size(), 23u) << lines[i];
                ASSERT_GT(cells[1], last);
                last = cells[1];
            }
        }
    }

    // The UTC time stamps of every row of a tag's files, and how often each came.
    std::map<std::string, int> exported(const std::string& tag) const {
        std::map<std::string, int> times;
        for (const std::string& name : fileNames(out()))
            if (name.rfind("Arc#" + tag + " ", 0) == 0 && fs::path(name).extension() == ".csv") {
                const std::vector<std::string> lines = platform::testing::linesOf(out() / name);
                for (std::size_t i = 1; i < lines.size(); ++i)
                    ++times[time(split(lines[i])[1])];
            }
        return times;
    }

    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> cells;
        const char separator = line[line.find_first_of(";,\t")];
        for (std::size_t at = 0;;) {
            const std::size_t end = line.find(separator, at);
            cells.push_back(line.substr(at, end - at));
            if (end == std::string::npos) return cells;
            at = end + 1;
        }
    }
    // A CSV time as the station's text: the fraction after whatever decimal separator.
    static std::string time(const std::string& cell) { return cell.substr(0, 19) + "." + cell.substr(20); }

    platform::testing::TempFolder folder_;
    fs::path tool_;
    std::unique_ptr<station::TempStation> station_;
    int runs_ = 0;
    int kills_ = 0;
    int killed_ = 0;
};

TEST_F(KillTest, RunsKilledAnywhereLoseNoValueAndDoubleNone) {
    const SysTime first = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                          std::chrono::seconds{900};
    liveStation(first);
    exporting::ZoneClock clock(platform::machineZone());
    const std::string from = platform::isoText(clock.toLocal(first)).substr(0, 19);
    const std::vector<std::wstring> args = {
        L"--tag", L"Arc",      L"--incremental", L"--from", platform::fromAnsi(from), L"--lag",
        L"1s",    L"--format", L"csv",           L"--out",  out().wstring()};
    // The archive fills the quarter of an hour up to now: the first run's files take more than one
    // write each, so that a kill can cut one.
    Sleep(2000);

    // Stall and kill at each file operation in turn, until a run goes past the last one.
    int stalls = 0;
    // journal: an entry's end written to the journal and not yet flushed; fold: the state written anew
    // and its journal not yet removed, at a run's start (after a kill) or end.
    for (const char* point : {"write", "flush", "rename", "create", "close", "journal", "fold"}) {
        int atPoint = 0;
        for (int n = 1; n < 20; ++n) {
            SCOPED_TRACE(std::string(point) + ":" + std::to_string(n));
            const DWORD status = run(args, std::string(point) + ":" + std::to_string(n));
            // The stall point fired: the run made its marker before it waited to be killed.
            const bool stalled = fs::exists(folder_.path() / ("stalled-" + std::to_string(runs_)));
            expectNoFileCutOff();
            if (!stalled) {
                EXPECT_EQ(status, 0u) << "the run after a kill failed";
                break;
            }
            EXPECT_EQ(status, 259u) << "a stalled run ended";
            ++atPoint;
        }
        // A point that no run reaches kills nothing: the step it marks is gone.
        EXPECT_GT(atPoint, 0) << "no run stalled at " << point;
        stalls += atPoint;
    }
    // And at moments that no file operation marks.
    for (int ms : {30, 60, 120, 200, 300, 450, 600, 800}) {
        SCOPED_TRACE("after " + std::to_string(ms) + " ms");
        const DWORD status = run(args, "", ms);
        EXPECT_TRUE(status == 0 || status == 259) << status;
        expectNoFileCutOff();
    }
    Sleep(1500);
    ASSERT_EQ(run(args, ""), 0u);
    expectNoFileCutOff();

    for (const std::string& name : fileNames(out()))
        EXPECT_EQ(name.rfind("~Tarvello-", 0), std::string::npos) << name << " left behind";
    const ExportState state = ExportState::read((out() / kStateFileName).string());
    for (const std::string tag : {"T1", "T2"}) {
        SCOPED_TRACE(tag);
        const std::optional<SysTime> end = state.end({"", "CC_P_1R", "Arc", tag});
        ASSERT_TRUE(end);
        const std::map<std::string, int> want = archived(tag, first, *end);
        EXPECT_GT(want.size(), 3000u);
        EXPECT_TRUE(want.count(platform::isoText(*end - std::chrono::seconds{1})))
            << "a value lies on a window's bound";
        const std::map<std::string, int> got = exported(tag);
        int lost = 0, doubled = 0;
        for (const auto& [t, n] : want)
            lost += got.count(t) == 0;
        for (const auto& [t, n] : got)
            doubled += n > 1 || !want.count(t);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(doubled, 0);
        std::cout << tag << ": " << want.size() << " values, " << lost << " lost, " << doubled
                  << " doubled\n";
    }
    std::cout << "kill points: " << stalls << " at file operations, " << killed_ << " kills in all\n";
    EXPECT_GE(stalls, 8) << "the runs stalled at too few points";
}

// Two scheduled runs of the program with the tags' comments edited in between: the second run goes on
// where the first ended, into files of the new names, and the folder holds every value once.
TEST_F(KillTest, ACommentEditedBetweenScheduledRunsDoublesNoValue) {
    const SysTime first =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::hours{2};
    const auto station = [&](const wchar_t* one, const wchar_t* two) {
        std::vector<station::FixtureValue> values;
        for (int i = 0; i < 3600; ++i)
            values.push_back({first + std::chrono::seconds{i}, i * 0.25});
        return std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {},
            .projects = {{L"CC_P_1R", {{L"Arc", {{L"T1", one, values}, {L"T2", two, values}}}}}}});
    };
    exporting::ZoneClock clock(platform::machineZone());
    const std::wstring from = platform::fromAnsi(platform::isoText(clock.toLocal(first)).substr(0, 19));
    const auto args = [&](const wchar_t* lag) {
        return std::vector<std::wstring>{L"--tag",       L"Arc", L"--incremental", L"--from", from,
                                         L"--lag",       lag,    L"--format",      L"csv",    L"--out",
                                         out().wstring()};
    };
    station_ = station(L"one", L"two");
    ASSERT_EQ(run(args(L"90m"), ""), 0u);
    station_.reset(); // it puts back the variable it found
    station_ = station(L"Boiler 'one'; -- x", L"two");
    ASSERT_EQ(run(args(L"60m"), ""), 0u);
    station_.reset();

    std::vector<std::string> names;
    for (const std::string& name : fileNames(out()))
        if (name.rfind("Arc#T1 ", 0) == 0) names.push_back(name.substr(0, name.rfind(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"Arc#T1 - Boiler 'one'; -- x", "Arc#T1 - one"}));
    station_ = station(L"one", L"two");
    const ExportState state = ExportState::read((out() / kStateFileName).string());
    for (const std::string tag : {"T1", "T2"}) {
        SCOPED_TRACE(tag);
        const std::optional<SysTime> end = state.end({"", "CC_P_1R", "Arc", tag});
        ASSERT_TRUE(end);
        EXPECT_GT(*end - first, std::chrono::minutes{55});
        const std::map<std::string, int> want = archived(tag, first, *end);
        EXPECT_EQ(exported(tag), want);
    }
}

// A plain station of two tags with 20,000 values each, for the runs that need no live archive.
station::FixtureStation twoTags(SysTime start) {
    std::vector<station::FixtureValue> values;
    for (int i = 0; i < 20'000; ++i)
        values.push_back({start + std::chrono::seconds{i}, i * 0.5});
    return {.databases = {},
            .projects = {{L"CC_P_1R", {{L"Arc", {{L"T1", L"one", values}, {L"T2", L"two", values}}}}}}};
}
const SysTime kPlainStart = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};

TEST_F(KillTest, AWideMergeKilledLeavesTheEarlierFileAndTheNextRunRemovesWhatItLeft) {
    station::TempStation station(twoTags(kPlainStart));
    const fs::path wide = out() / "all.csv";
    std::ofstream(wide, std::ios::binary) << "earlier\r\n";
    const std::vector<std::wstring> args = {L"--tag",  L"Arc", L"--from", L"2023-12-31",
                                            L"--span", L"3d",  L"--wide", wide.wstring()};
    // The merge reads the spools: the second read is the merge's.
    ASSERT_EQ(run(args, "read:2"), 259u);
    EXPECT_TRUE(readFile(wide) == "earlier\r\n") << "the earlier wide file changed";
    int left = 0;
    for (const std::string& name : fileNames(out()))
        left += name.rfind("~Tarvello-", 0) == 0;
    EXPECT_GT(left, 0) << "the kill came after the merge";

    ASSERT_EQ(run(args, ""), 0u);
    EXPECT_EQ(platform::testing::linesOf(wide).size(), 20'001u);
    EXPECT_EQ(fileNames(out()), std::vector<std::string>{"all.csv"});
}

TEST_F(KillTest, ASecondIncrementalRunStopsAtOnceAndNoRunRemovesTheFilesOfALiveOne) {
    station::TempStation station(twoTags(kPlainStart));
    const std::vector<std::wstring> incremental = {L"--tag",      L"Arc\\T1", L"--incremental", L"--from",
                                                   L"2024-01-01", L"--out",   out().wstring()};
    const Launched first = launch(incremental, "write:1");
    ASSERT_TRUE(waitForStall(first, 60'000));
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : fileNames(out()))
            if (fs::path(name).extension() == ".tmp") names.push_back(name);
        return names;
    };
    const std::vector<std::string> held = temporaries();
    ASSERT_EQ(held.size(), 1u);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(incremental, ""), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{10});
    EXPECT_NE(
        logged(runs_).find("exit 1: 0 tags, 0 values in 0 files; Another incremental run is exporting into " +
                           platform::toAnsi(out().wstring())),
        std::string::npos)
        << logged(runs_);
    // A plain run into the same folder goes on beside it, and leaves the first run's file alone.
    EXPECT_EQ(run({L"--tag", L"Arc\\T2", L"--from", L"2024-01-01", L"--out", out().wstring()}, ""), 0u);
    EXPECT_EQ(temporaries(), held);

    kill(first);
    EXPECT_EQ(run(incremental, ""), 0u);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(KillTest, ACorruptStateStopsTheRunNamingTheFileAndTheLine) {
    station::TempStation station(twoTags(kPlainStart));
    const std::string corrupt =
        "# heading\r\n2024-01-01 05:00:00.000\t.\tCC_P_1R\tArc\\T1 - one\r\nrubbish\r\n";
    std::ofstream(out() / kStateFileName, std::ios::binary) << corrupt;
    EXPECT_EQ(
        run({L"--tag", L"Arc", L"--incremental", L"--from", L"2024-01-01", L"--out", out().wstring()}, ""),
        1u);
    EXPECT_NE(logged(runs_).find(platform::toAnsi((out() / kStateFileName).wstring()) +
                                 ", line 3: expected an end"),
              std::string::npos)
        << logged(runs_);
    EXPECT_EQ(readFile(out() / kStateFileName), corrupt);
    EXPECT_EQ(fileNames(out()), (std::vector<std::string>{kLockFileName, kStateFileName}));
}

} // namespace
} // namespace console
