#pragma once
// How long an Execute of the archive provider takes, and the command timeout that bounds it. A station
// may be slow: its folder's slow setting (`tarvello-station slow DIR SECONDS`) makes every Execute of
// the archive provider take that long, while the catalogue's SQL still answers at once.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace station {

// ADO's default CommandTimeout. Natively there is no such property: every command has the default.
constexpr std::chrono::seconds kDefaultCommandTimeout{30};

// The longest slow setting: a day.
constexpr double kMostSlowSeconds = 86400;

// A number of seconds from 0 to kMostSlowSeconds, in C++'s or Python's notation ("2", "0.25", "1e-3").
std::optional<double> parseSeconds(std::string_view text);

// The slow setting of the station in hostFolder (as the SQLite driver sees it), read now; 0 when there
// is none. A DataError when the setting holds anything but a number of seconds.
double slowSetting(const std::string& hostFolder);

// Stores the slow setting in a station folder of this program; 0 removes it.
void writeSlowSetting(const std::filesystem::path& folder, double seconds);

// Waits as an Execute that takes delaySeconds under a command timeout (0: none): the whole delay when it
// is within the timeout; otherwise the timeout, and then fails as the provider does (a DataError with
// DB_E_ABORTLIMITREACHED).
void waitForExecute(double delaySeconds, std::chrono::seconds timeout);

} // namespace station
