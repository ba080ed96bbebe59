// TarvelloExport.exe --db as a scheduled task runs it, through Wine's odbc32, unixODBC and Debian's
// PostgreSQL driver into the tests' own PostgreSQL: killed with no chance to clean up at points spread
// over incremental runs against an archive that grows while they run; two runs at once; the server
// stopped in the middle of a run; a wrong password. After each, the database holds every value of the
// station from --from up to where the state says once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "console/tests/HostPrograms.h"
#include "database/tests/TestDatabaseName.h"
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
using platform::testing::readFile;

using testing::archived;
using testing::startOnHost;
using testing::stationTool;

// TarvelloExport.exe started with a stall point of the database (TARVELLO_DB_STALL).
struct Export : testing::StalledExport {
    Export(const std::vector<std::wstring>& args, const std::string& stall)
        : StalledExport("TARVELLO_DB_STALL", args, stall) {}
};

class DatabaseProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = database::testing::freshDatabase();
        fs::create_directories(logs());
        testing::writeKillScript(folder_.path() / "kill.sh");
    }
    void TearDown() override {
        if (!live_.empty())
            onHost("/bin/sh " + station::hostPath(folder_.path() / "kill.sh") + " live " + live_);
    }

    fs::path logs() const { return folder_.path() / "logs"; }
    std::vector<std::wstring> withDb(std::vector<std::wstring> args) const {
        args.insert(args.end(), {L"--db", platform::fromAnsi(db_)});
        return args;
    }

    // Runs a host command line with a last argument, the file it creates when done, and waits for it.
    void onHost(const std::string& commandLine) {
        const fs::path done = folder_.path() / ("done-" + std::to_string(++hostRuns_));
        startOnHost(commandLine + " " + station::hostPath(done));
        for (int i = 0; i < 6000 && !fs::exists(done); ++i)
            Sleep(5);
        ASSERT_TRUE(fs::exists(done)) << commandLine << " did not end";
    }

  public:
    // cmake/postgres.sh halt|resume, on the tests' server; resume when it runs already does nothing.
    void server(const std::string& action) {
        if (action == "resume" && running_) return;
        running_ = action == "resume";
        const std::string dir = std::getenv("TARVELLO_POSTGRES");
        const std::string folder = dir.substr(0, dir.rfind('/'));
        const std::string script =
            station::hostPath(fs::path(std::getenv("TARVELLO_SOURCE_DIR")) / "cmake" / "postgres.sh");
        std::ofstream(folder_.path() / "server.sh", std::ios::binary)
            << "sh " << script << " " << action << " " << folder << "; touch \"$1\"\n";
        onHost("/bin/sh " + station::hostPath(folder_.path() / "server.sh"));
    }

  protected:
    struct Launched {
        int number;
        fs::path marker;
        std::unique_ptr<Export> program;
    };
    // The program started, with a stall point of the database seam (none: it runs through) and a log of
    // its own, whose name marks its command line.
    Launched launch(const std::vector<std::wstring>& args, const std::string& stall) {
        ++runs_;
        Launched l{runs_, folder_.path() / ("stalled-" + std::to_string(runs_)), nullptr};
        std::vector<std::wstring> all = withDb(args);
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
        onHost("/bin/sh " + station::hostPath(folder_.path() / "kill.sh") + " export " + logName(l.number));
        EXPECT_NE(l.program->status(20'000), 259u) << "the killed run lives on";
    }
    // A run killed at its stall point, or after killAfterMs; its exit status, 259 when killed.
    DWORD run(const std::vector<std::wstring>& args, const std::string& stall, int killAfterMs = 60'000) {
        testing::sleepIntoNextSecond();
        const Launched l = launch(args, stall);
        if (!waitForStall(l, killAfterMs)) return l.program->status(0);
        kill(l);
        return 259;
    }

    // What the database holds of a tag: its time stamps and how often each came.
    std::map<std::string, int> stored(const std::string& tag) const {
        std::map<std::string, int> times;
        for (const auto& r :
             database::testing::rows(db_,
                                     "SELECT to_char(v.utc AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') "
                                     "FROM tarvello_values v "
                                     "JOIN tarvello_tags t ON t.tag_id = v.tag_id WHERE t.tag = '" +
                                         tag + "'",
                                     1))
            ++times[*r[0]];
        return times;
    }
    std::optional<SysTime> exportedTo(const std::string& tag) const {
        const auto r = database::testing::rows(db_,
                                               "SELECT to_char(s.exported_to AT TIME ZONE 'UTC', 'YYYY-MM-DD "
                                               "HH24:MI:SS.MS') FROM tarvello_state s "
                                               "JOIN tarvello_tags t ON t.tag_id = s.tag_id WHERE t.tag = '" +
                                                   tag + "'",
                                               1);
        if (r.empty()) return std::nullopt;
        return platform::parseIsoText(*r[0][0]);
    }
    // Every value of the station's tag from `from` to its exported_to, in the database once.
    void expectEachValueOnce(const std::string& tag, SysTime from, std::size_t least) {
        SCOPED_TRACE(tag);
        const std::optional<SysTime> end = exportedTo(tag);
        ASSERT_TRUE(end);
        const std::map<std::string, int> want = archived(tag, from, *end), got = stored(tag);
        EXPECT_GE(want.size(), least);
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

    platform::testing::TempFolder folder_;
    std::string db_;
    bool running_ = true; // the server
    std::string live_;    // the live station's folder, while tarvello-station live runs on it
    int runs_ = 0;
    int hostRuns_ = 0;
};

TEST_F(DatabaseProgram, RunsKilledAnywhereLoseNoValueAndDoubleNone) {
    const fs::path tool = stationTool();
    if (!fs::exists(station::localPath(tool.string())))
        GTEST_SKIP() << "no " << tool << ": bash scripts/build.sh builds it";
    const SysTime first = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                          std::chrono::seconds{600};
    station::TempStation station(station::FixtureStation{
        .databases = {},
        .projects = {
            {L"CC_P_1R", {{L"Arc", {{L"T1", L"one", {{first, 1.0}}}, {L"T2", L"two", {{first, 2.0}}}}}}}}});
    startOnHost(tool.string() + " live " + station.stationPath() +
                " --project CC_P_1R --archive Arc --tags T1,T2 --rate 10 --until +120");
    live_ = station.stationPath();
    exporting::ZoneClock clock(platform::machineZone());
    const std::wstring from = platform::fromAnsi(platform::isoText(clock.toLocal(first)).substr(0, 19));
    const std::vector<std::wstring> args = {L"--tag", L"Arc", L"--incremental", L"--from", from,
                                            L"--lag", L"1s"};
    Sleep(1000);

    // Stall and kill at the database calls in turn, until a run goes past the last one.
    int stalls = 0;
    for (const auto& [call, step] : {std::pair{"execute", 4}, std::pair{"commit", 1}})
        for (int n = 1; n < 60; n += step) {
            SCOPED_TRACE(std::string(call) + ":" + std::to_string(n));
            const DWORD status = run(args, std::string(call) + ":" + std::to_string(n));
            if (status != 259) {
                EXPECT_EQ(status, 0u) << "the run after a kill failed: " << logged(runs_);
                break;
            }
            ++stalls;
        }
    // And at moments that no call marks.
    for (int ms : {40, 100, 250, 400, 700}) {
        SCOPED_TRACE("after " + std::to_string(ms) + " ms");
        const DWORD status = run(args, "", ms);
        EXPECT_TRUE(status == 0 || status == 259) << status << " " << logged(runs_);
    }
    Sleep(1200);
    ASSERT_EQ(run(args, ""), 0u) << logged(runs_);
    for (const std::string tag : {"T1", "T2"})
        expectEachValueOnce(tag, first, 3000);
    std::cout << "kill points: " << stalls << " at database calls, " << runs_ << " runs in all\n";
    EXPECT_GE(stalls, 10) << "the runs stalled at too few points";
}

// A plain station of two tags with 20,000 values each, one a second, with milliseconds, Nulls and
// quality codes, from eight hours ago: the windows from an hour before them to a lag before now are each
// one piece.
SysTime plainStart() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::hours{8};
}
station::FixtureStation twoTags(SysTime start) {
    std::vector<station::FixtureValue> values;
    for (int i = 0; i < 20'000; ++i)
        values.push_back({start + std::chrono::seconds{i} + std::chrono::milliseconds{i % 1000},
                          i % 10 == 0 ? std::nullopt : std::optional(i * 0.5), i % 3});
    return {.databases = {},
            .projects = {{L"CC_P_1R", {{L"Arc", {{L"T1", L"one", values}, {L"T2", L"two", values}}}}}}};
}

std::vector<std::wstring> incremental(SysTime start) {
    exporting::ZoneClock clock(platform::machineZone());
    return {
        L"--tag", L"Arc", L"--incremental", L"--from",
        platform::fromAnsi(platform::isoText(clock.toLocal(start - std::chrono::hours{1})).substr(0, 19))};
}

// The tables and the tags' rows are made by a plain run over an empty window first. Each run after it
// commits the session, the tables' check, each tag's row and its state (six commits), then each piece.
TEST_F(DatabaseProgram, TwoRunsAtOnceStoreEachValueOnce) {
    const SysTime start = plainStart();
    const std::vector<std::wstring> kIncremental = incremental(start);
    station::TempStation station(twoTags(start));
    ASSERT_EQ(run({L"--tag", L"Arc", L"--from", L"2020-01-01", L"--span", L"1m"}, ""), 0u) << logged(runs_);
    // The first run holds its first piece open, its state row claimed; the second starts meanwhile.
    const Launched first = launch(kIncremental, "commit:7");
    ASSERT_TRUE(waitForStall(first, 60'000)) << logged(first.number);
    const Launched second = launch(kIncremental, "");
    Sleep(1500);
    fs::remove(first.marker);
    EXPECT_EQ(first.program->status(60'000), 0u) << logged(first.number);
    EXPECT_EQ(second.program->status(60'000), 0u) << logged(second.number);
    for (const std::string tag : {"T1", "T2"})
        expectEachValueOnce(tag, start - std::chrono::hours{1}, 20'000);
}

TEST_F(DatabaseProgram, TheServerStoppedInTheMiddleFailsTheRunKeepsWhatWasCommittedAndTheNextRunCatchesUp) {
    const SysTime start = plainStart();
    const std::vector<std::wstring> kIncremental = incremental(start);
    station::TempStation station(twoTags(start));
    ASSERT_EQ(run({L"--tag", L"Arc", L"--from", L"2020-01-01", L"--span", L"1m"}, ""), 0u) << logged(runs_);
    // Held before the second tag's piece commits; the server stops; the run goes on.
    const Launched l = launch(kIncremental, "commit:8");
    ASSERT_TRUE(waitForStall(l, 60'000)) << logged(l.number);
    server("halt");
    struct Resumed {
        DatabaseProgram& test;
        ~Resumed() { test.server("resume"); }
    } resumed{*this};
    fs::remove(l.marker);
    EXPECT_EQ(l.program->status(60'000), 1u);
    server("resume");
    const std::string log = logged(l.number);
    EXPECT_NE(log.find("exit 1: 2 tags, 20000 values into the database"), std::string::npos) << log;
    EXPECT_NE(log.find("; SQLSTATE "), std::string::npos) << log;
    EXPECT_NE(log.find(". Tag: Arc\\T2 - two. Piece: " +
                       platform::isoText(start - std::chrono::hours{1}).substr(0, 19)),
              std::string::npos)
        << log;
    EXPECT_EQ(stored("T1").size(), 20'000u);
    EXPECT_EQ(stored("T2").size(), 0u);
    ASSERT_EQ(run(kIncremental, ""), 0u) << logged(runs_);
    for (const std::string tag : {"T1", "T2"})
        expectEachValueOnce(tag, start - std::chrono::hours{1}, 20'000);
}

TEST_F(DatabaseProgram, AWrongPasswordFailsAndThePasswordIsNowhere) {
    station::TempStation station(twoTags(plainStart()));
    const std::string part = database::testing::serverPart();
    const std::string wrong = "Driver={PostgreSQL Unicode};" + part.substr(0, part.find("Pwd=")) +
                              "Pwd={N0tThe;Pa55}}word};Database=plant";
    const fs::path log = logs() / "wrong.log";
    const testing::Ran ran =
        testing::runProgram(testing::programPath(), {L"--tag", L"Arc", L"--from", L"2024-01-01", L"--db",
                                                     platform::fromAnsi(wrong), L"--log", log.wstring()});
    EXPECT_EQ(ran.status, 1u);
    EXPECT_NE(ran.err.find("TarvelloExport: The database cannot be opened: SQLSTATE 08001"),
              std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("password authentication failed"), std::string::npos) << ran.err;
    for (const std::string& text : {ran.out, ran.err, readFile(log)})
        for (const char* part : {"N0tThe", "Pa55", "}word"})
            EXPECT_EQ(text.find(part), std::string::npos) << text;
}

} // namespace
} // namespace console
