#pragma once
// A station folder's settings for its archive provider: small text files that tarvello-station writes
// and each Execute of the archive provider reads, by the DLL and natively. No file is the default.
//   slow.txt  the seconds each Execute takes (station/ExecuteTime.h)
//   lag.txt   the seconds by which the archive lags behind the clock: younger values are not yet
//             readable, as on a busy server
//   end.txt   "excluded": the command's end time is not part of what it returns; included without it
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace station {

// The file's text without surrounding blanks and line ends; nothing when there is no file.
std::optional<std::string> readSetting(const std::string& hostFolder, const char* file);

// Writes text and a line end to the file, beside it first and then renamed over it, so that a station
// being read never sees half a setting; nothing removes the file.
void writeSetting(const std::filesystem::path& folder, const char* file,
                  std::optional<std::string_view> text);

// A setting of seconds from 0 to 86400 (parseSeconds); 0 when there is none. A DataError that names
// the setting (what: "slow", "lag") when its file holds anything else.
double secondsSetting(const std::string& hostFolder, const char* file, const char* what);

// Stores a setting of seconds; 0 removes it.
void writeSecondsSetting(const std::filesystem::path& folder, const char* file, double seconds);

// The lag setting of the station in hostFolder (as the SQLite driver sees it), read now; 0 when there
// is none. A DataError when the setting holds anything but a number of seconds from 0 to 86400.
double lagSetting(const std::string& hostFolder);

// Stores the lag setting in a station folder of this program; 0 removes it.
void writeLagSetting(const std::filesystem::path& folder, double seconds);

// The last time stamp (as runtime::storedTime) that an Execute at now reads under a lag: values later
// than now - lag are not archived yet.
std::int64_t archivedUntil(std::chrono::system_clock::time_point now, double lagSeconds);

// Whether the station's archive provider includes the command's end, read now; true when there is no
// setting. A DataError when the setting holds anything but included or excluded.
bool endIncluded(const std::string& hostFolder);

// Stores the end setting; included removes it.
void writeEndSetting(const std::filesystem::path& folder, bool included);

} // namespace station
