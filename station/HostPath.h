#pragma once
// A folder as the SQLite driver sees it. Under Wine the driver is the host's library, so a Windows
// path of this program becomes the host's POSIX path.
#include <filesystem>
#include <string>

namespace station {

std::string hostPath(const std::filesystem::path& path); // absolute, UTF-8, with "/"
// The other way: a path as the SQLite driver sees it, as this program opens it.
std::filesystem::path localPath(const std::string& hostPath);

// TARVELLO_STATION, the station's folder as the SQLite driver sees it, read from the process's
// environment now; empty when unset.
std::string stationFolderSetting();

// Paths and UTF-8 text, both ways.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace station
