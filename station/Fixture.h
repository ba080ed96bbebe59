#pragma once
// Small stand-in stations for tests, built from a description:
//
//     station::TempStation station({
//         .databases = {L"master", L"CC_Old_1"},  // listed first, in this order
//         .projects = {{L"CC_Plant_1R",
//                       {{L"TagArchive",
//                         {{L"T1", L"Boiler temperature",
//                           station::everySecond(start, {12.5, std::nullopt, 13.0})},
//                          {L"T2", std::nullopt, {}}}}}}},  // comment Null, no values
//     });
//     // TARVELLO_STATION now names station.folder(); every Connection reaches the stand-in.
//
// A project's two databases (CC_Plant_1 and CC_Plant_1R) are added to the master catalogue after the
// names in `databases`, unless listed there. Works in both builds: natively through SQLite, in the
// Windows build through the SQLite ODBC driver.
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

constexpr std::int64_t kGoodQuality = 0x80;

struct FixtureValue {
    platform::SysTime time;
    std::optional<double> value = {}; // nullopt: Null
    std::int64_t quality = kGoodQuality;
    std::int64_t flags = 0;
};

struct FixtureTag {
    std::wstring name;
    std::optional<std::wstring> comment = {}; // nullopt: Null
    std::vector<FixtureValue> values = {};    // any order; one value per time stamp
};

struct FixtureArchive {
    std::wstring name;
    std::vector<FixtureTag> tags = {};
};

struct FixtureProject {
    std::wstring name; // the runtime database's name: CC_..._R
    std::vector<FixtureArchive> archives = {};
};

struct FixtureStation {
    std::vector<std::wstring> databases = {}; // extra rows of the master catalogue, first and in order
    std::vector<FixtureProject> projects = {};
};

// Values one second apart from start.
std::vector<FixtureValue> everySecond(platform::SysTime start,
                                      const std::vector<std::optional<double>>& values);

// Builds the station in folder, which must not hold a station yet (it is created when missing).
// folder is a path of this program (a Windows path in the Windows build).
void buildStation(const std::string& folder, const FixtureStation& station);

// A station in a fresh temporary folder, named by TARVELLO_STATION while the object lives. The
// destructor restores TARVELLO_STATION and removes the folder.
class TempStation {
  public:
    explicit TempStation(const FixtureStation& station);
    ~TempStation();
    TempStation(const TempStation&) = delete;
    TempStation& operator=(const TempStation&) = delete;

    const std::string& folder() const { return folder_; }          // this program's path
    const std::string& stationPath() const { return hostFolder_; } // as TARVELLO_STATION holds it

  private:
    std::string folder_;
    std::string hostFolder_;
    std::optional<std::string> previous_;
};

} // namespace station
