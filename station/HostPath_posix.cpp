/*
 * Natively the SQLite library sees this program's own paths, so hostPath only makes a path
 * absolute and localPath turns UTF-8 back into a path.
 */
#include "station/HostPath.h"

#include <cstdlib>

namespace station {

std::string hostPath(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).string();
}

std::filesystem::path localPath(const std::string& host) {
    return pathFromUtf8(host);
}

std::string stationFolderSetting() {
    const char* folder = std::getenv("TARVELLO_STATION");
    return folder ? folder : "";
}

} // namespace station
