// Another WinCC server through the real TarvelloExport.exe under Wine, through ADO: each server's
// station is the folder servers/NAME of the stand-in station.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ConsoleRun.h"
#include "console/tests/FakeConsole.h"
#include "console/tests/Program.h"
#include "platform/TimeZone.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"

namespace console {
namespace {

namespace fs = std::filesystem;
using platform::testing::utc;
using testing::Ran;

// A project of one archive with two tags, its values from `first` on, one a second.
station::FixtureStation plant(const wchar_t* project, double first, int count) {
    std::vector<std::optional<double>> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i * 0.25);
    const auto series = station::everySecond(utc(2008, 11, 5, 7), values);
    return {.projects = {
                {project, {{L"TagArchive", {{L"T1", L"flow", series}, {L"T2", std::nullopt, series}}}}}}};
}

std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Ran exportFrom(const std::vector<std::wstring>& server, const fs::path& out) {
    std::vector<std::wstring> args = server;
    args.insert(args.end(), {L"--tag", L"TagArchive", L"--from", L"2008-11-05", L"--out", out.wstring()});
    return testing::runProgram(testing::programPath(), args);
}

// Two servers with different data: each one's files, exported by its name, are byte for byte what a
// local export of the same data writes.
TEST(Servers, EachServersExportIsTheLocalExportOfItsData) {
    const station::FixtureStation plants[] = {plant(L"CC_Two_1R", 1.5, 5), plant(L"CC_Three_1R", -7.0, 9)};
    const wchar_t* const names[] = {L"PLANT2", L"PLANT3"};
    platform::testing::TempFolder folder;
    for (int i = 0; i < 2; ++i) {
        station::TempStation local(plants[i]);
        fs::create_directories(folder.path() / "local" / names[i]);
        const Ran ran = exportFrom({}, folder.path() / "local" / names[i]);
        ASSERT_EQ(ran.status, 0u) << ran.err;
    }
    station::TempStation station(plant(L"CC_Here_1R", 100, 3));
    for (int i = 0; i < 2; ++i)
        station::buildStation(station.folder() + "/servers/" + platform::toAnsi(names[i]), plants[i]);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(platform::toAnsi(names[i]));
        const fs::path out = folder.path() / "remote" / names[i];
        fs::create_directories(out);
        const Ran ran = exportFrom({L"--server", names[i]}, out);
        EXPECT_EQ(ran.status, 0u) << ran.err;
        const std::vector<std::string> files = platform::testing::fileNames(out);
        EXPECT_EQ(files,
                  (std::vector<std::string>{"TagArchive#T1 - flow.txt", "TagArchive#T2 - No Comment.txt"}));
        for (const std::string& file : files)
            EXPECT_EQ(bytes(out / file), bytes(folder.path() / "local" / names[i] / file)) << file;
        const Ran list = testing::runProgram(testing::programPath(), {L"--list", L"--server", names[i]});
        EXPECT_EQ(list.out, platform::toAnsi(i == 0 ? L"CC_Two_1R\r\n" : L"CC_Three_1R\r\n"));
    }
}

// A server out of reach fails with the provider's words and its name; a name that is no server's is
// refused before anything is opened.
TEST(Servers, AnUnknownServerFailsAndARefusedNameIsAUsageError) {
    station::TempStation station(plant(L"CC_Here_1R", 1, 3));
    platform::testing::TempFolder folder;
    const struct {
        std::wstring server;
        DWORD status;
        std::string err;
    } cases[] = {
        {L"PLANT9", 1,
         "TarvelloExport: [DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. "
         "Server: "
         "PLANT9.\r\n"},
        {L"PLANT9;Data Source=.\\WINCC", 2,
         "TarvelloExport: --server: \"PLANT9;Data Source=.\\WINCC\" is not a server: the computer name holds "
         "\";\", which it cannot hold\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const Ran ran = exportFrom({L"--server", c.server}, folder.path());
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.err.substr(0, c.err.size()), c.err);
        EXPECT_TRUE(platform::testing::fileNames(folder.path()).empty());
    }
}

// A server that goes away while its rows come: the run ends naming the entry and its file, and leaves
// no partial file; the entry before stays whole.
TEST(Servers, AServerThatGoesAwayDuringARunLeavesNoPartialFile) {
    station::TempStation station(plant(L"CC_Here_1R", 1, 3));
    station::buildStation(station.folder() + "/servers/PLANT2", plant(L"CC_Two_1R", 1.5, 600));
    platform::testing::TempFolder folder;
    testing::FakeConsole console;
    station::hook::arm(station::faults::Point::Fetch, 900, 0x80004005);
    const std::unique_ptr<platform::Zone> zone = platform::zoneFromPosixRule("<+03>-3");
    const int status = run({"--server", "PLANT2", "--tag", "TagArchive", "--from", "2008-11-05", "--out",
                            folder.path().string()},
                           console, platform::testing::local(2008, 11, 6), *zone);
    const int fired = station::hook::calls(station::faults::Point::Fetch);
    station::hook::disarmAll();
    EXPECT_EQ(status, kFailed);
    EXPECT_EQ(fired, 900) << "the fault fired elsewhere, or not at all";
    EXPECT_NE(console.errText().find(". File: " + folder.path().string() +
                                     "\\TagArchive#T2 - No Comment.txt. Entry: TagArchive\\T2 - No Comment."),
              std::string::npos)
        << console.errText();
    EXPECT_EQ(platform::testing::fileNames(folder.path()),
              std::vector<std::string>{"TagArchive#T1 - flow.txt"});
}

} // namespace
} // namespace console
