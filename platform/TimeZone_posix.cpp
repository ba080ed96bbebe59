#include "platform/TimeZone.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {
std::unique_ptr<Zone> zoneFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return zoneFromTzif(bytes.str());
}

// As the C library reads TZ: unset means the system setting, a name is a file of the tz database, and
// anything else is tried as a POSIX rule; what cannot be read is universal time.
std::unique_ptr<Zone> loadMachineZone() {
    const char* tz = std::getenv("TZ");
    std::unique_ptr<Zone> zone;
    if (!tz) {
        zone = zoneFromFile("/etc/localtime");
    } else {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty()) zone = namedZone(name);
        if (!zone && !name.empty()) zone = zoneFromPosixRule(name);
    }
    return zone ? std::move(zone) : zoneFromPosixRule("UTC0");
}
} // namespace

std::unique_ptr<Zone> namedZone(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name[0] == '/') return zoneFromFile(name);
    if (name.find("..") != std::string::npos) return nullptr;
    const char* dir = std::getenv("TZDIR");
    return zoneFromFile(std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name);
}

const Zone& machineZone() {
    static const std::unique_ptr<Zone> zone = loadMachineZone();
    return *zone;
}

TimeZoneInformation readTimeZoneInformation() {
    const SysTime now = std::chrono::floor<Milliseconds>(std::chrono::system_clock::now());
    return {loadMachineZone()->offsetAt(now).offset.bias};
}

} // namespace platform
