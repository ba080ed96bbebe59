#include "station/HostPath.h"

namespace station {

std::string hostPath(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).string();
}

} // namespace station
