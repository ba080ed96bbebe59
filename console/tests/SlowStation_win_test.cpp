// TarvelloExport.exe against a slow station, through ADO as on a real one: the archive provider takes
// as long as the station's slow setting says for each Execute, and ADO gives a command 30 seconds.
// The run takes over half a minute.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "console/tests/Program.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/ExecuteTime.h"
#include "station/Fixture.h"

namespace console {
namespace {

using platform::testing::utc;
using testing::Ran;

std::vector<station::FixtureValue> threeValues() {
    const platform::SysTime t = utc(2008, 11, 5, 7);
    return {{t, 1.5}, {t + std::chrono::seconds{1}, 2.5}, {t + std::chrono::seconds{2}, 3.5}};
}

// Two tags: the first is written whole while the provider keeps within ADO's time; with a slower
// provider the run ends at the first Execute with ADO's words, the file and the entry named, and no
// file is left.
TEST(SlowStation, AProviderSlowerThanTheCommandTimeoutEndsTheRunWithAdosWords) {
    station::TempStation station(
        {.projects = {
             {L"CC_P_1R",
              {{L"TagArchive", {{L"T1", L"first", threeValues()}, {L"T2", L"second", threeValues()}}}}}}});
    platform::testing::TempFolder folder;
    const std::string out = folder.path().string();
    const struct {
        double seconds;
        DWORD status;
        std::string err;
        std::vector<std::string> files;
    } cases[] = {
        {5, 0, "", {"TagArchive#T1 - first.txt", "TagArchive#T2 - second.txt"}},
        {60,
         1,
         "TarvelloExport: Query timeout expired. File: " + out +
             "\\TagArchive#T1 - first.txt. Entry: TagArchive\\T1 - first.\r\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        folder.clear();
        station::writeSlowSetting(station.folder(), c.seconds);
        const auto begin = std::chrono::steady_clock::now();
        const Ran ran =
            testing::runProgram(testing::programPath(), {L"--tag", L"TagArchive", L"--from", L"2008-11-05",
                                                         L"--out", folder.path().wstring()});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(platform::testing::fileNames(folder.path()), c.files);
        // One Execute a tag while each keeps within its time (a third would take 15 s); the first one's
        // whole time-out otherwise, ended well before the station would have answered.
        EXPECT_GE(seconds, c.status == 0 ? 2 * c.seconds : 30.0);
        EXPECT_LT(seconds, c.status == 0 ? 3 * c.seconds : 45.0);
    }
}

} // namespace
} // namespace console
