/*
 * Builds test stations from a FixtureStation description and gives them a temporary home.
 * buildStation writes the master catalogue first, then uses one Builder per project to add
 * archives, tags, comments and time-sorted values before committing. TempStation picks a unique
 * temporary folder, builds the station there, points TARVELLO_STATION at it while the object lives
 * and selects the default backend. Its destructor restores the earlier variable and deletes the
 * folder.
 */
#include "station/Fixture.h"

#include "station/Builder.h"
#include "station/HostPath.h"
#include "station/StationBackend.h"
#include "station/Unicode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace station {
namespace {

std::optional<std::string> getEnvironment(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

// A nullopt value removes the variable, so restoring a TARVELLO_STATION that was unset before
// leaves it unset again.
void setEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name, value ? value->c_str() : ""); // "" removes it
    // The data layer reads the wide copy of the environment.
    const std::wstring wideName = station::fromUtf8(name);
    _wputenv_s(wideName.c_str(), value ? station::fromUtf8(*value).c_str() : L"");
#else
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
#endif
}

} // namespace

std::vector<FixtureValue> everySecond(platform::SysTime start,
                                      const std::vector<std::optional<double>>& values) {
    std::vector<FixtureValue> out;
    // Example: values {12.5, nullopt, 13.0} get the stamps start, start+1s and start+2s, and the
    // middle one is Null.
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back({start + std::chrono::seconds{static_cast<std::int64_t>(i)}, values[i]});
    return out;
}

void buildStation(const std::string& folder, const FixtureStation& station) {
    std::filesystem::create_directories(pathFromUtf8(folder));
    const std::string host = hostPath(pathFromUtf8(folder));
    // The check comes after the folder is created, so an existing empty folder is accepted but a
    // folder holding a built station is refused.
    if (std::filesystem::exists(pathFromUtf8(folder) / "master.sqlite"))
        throw std::runtime_error("buildStation: " + folder + " holds a station already");
    {
        // The master catalogue has its own scope, so its Builder is committed and destroyed before
        // any project's Builder is made.
        Builder master(host, "");
        for (const std::wstring& name : station.databases)
            master.addDatabase(toUtf8(name));
        master.commit();
    }
    for (const FixtureProject& project : station.projects) {
        Builder builder(host, toUtf8(project.name));
        for (const FixtureArchive& archive : project.archives) {
            const std::string archiveName = toUtf8(archive.name);
            builder.addArchive(archiveName);
            for (const FixtureTag& tag : archive.tags) {
                const std::string tagName = toUtf8(tag.name);
                builder.addTag(archiveName, tagName);
                builder.setComment(archiveName, tagName,
                                   tag.comment ? std::optional<std::string>(toUtf8(*tag.comment))
                                               : std::nullopt);
                Builder::Values values = builder.values(archiveName, tagName);
                // Descriptions may list values in any order. They are added sorted by time, and
                // stable_sort keeps entries with equal stamps in their given order.
                std::vector<FixtureValue> sorted = tag.values;
                std::stable_sort(
                    sorted.begin(), sorted.end(),
                    [](const FixtureValue& a, const FixtureValue& b) { return a.time < b.time; });
                for (const FixtureValue& v : sorted)
                    values.add({v.time, v.value, v.quality, v.flags});
            }
        }
        builder.commit();
    }
}

TempStation::TempStation(const FixtureStation& station) {
    // Tests run in parallel processes: the clock and a random number keep their folders apart.
    static std::atomic<unsigned> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarvello-station-" + std::to_string(stamp) + "-" + std::to_string(std::random_device()()) + "-" +
         std::to_string(++serial));
    // folder_ is this program's path, used for removal. hostFolder_ is the driver's view of it,
    // which TARVELLO_STATION must hold.
    folder_ = utf8FromPath(folder);
    buildStation(folder_, station);
    hostFolder_ = hostPath(folder);
    previous_ = getEnvironment("TARVELLO_STATION");
    setEnvironment("TARVELLO_STATION", hostFolder_);
    useAsDefaultBackend();
}

TempStation::~TempStation() {
    setEnvironment("TARVELLO_STATION", previous_);
    std::error_code ignored;
    // Removal errors are ignored, so the destructor never throws.
    std::filesystem::remove_all(pathFromUtf8(folder_), ignored);
}

} // namespace station
