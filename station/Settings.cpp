/*
 * Reads and writes the station's setting files. Each read opens the file in the folder as
 * localPath maps it, trims blanks and line ends, then parses the text, so a change shows at the
 * next read with no restart. Each write goes through writeSetting, which builds a draft and
 * renames it over the file, and a default value deletes the file. archivedUntil turns the lag
 * setting into the last stored time stamp an Execute may return.
 */
#include "station/Settings.h"

#include "datasources/DataError.h"
#include "platform/DateTime.h"
#include "station/ExecuteTime.h"
#include "station/HostPath.h"
#include "station/RuntimeTables.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace station {
namespace {

const char* const kLagFile = "lag.txt";
const char* const kEndFile = "end.txt";

std::string_view trimmed(std::string_view text) {
    // Text that is all blanks gives an empty view; " 2.5\r\n" gives "2.5".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<std::string> readSetting(const std::string& hostFolder, const char* file) {
    // Binary mode keeps any \r, which trimmed() then strips, so files written on either platform
    // read alike.
    std::ifstream in(localPath(hostFolder) / file, std::ios::binary);
    // A file that cannot be opened, such as a missing one, counts as no setting.
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::string(trimmed(text));
}

void writeSetting(const std::filesystem::path& folder, const char* file,
                  std::optional<std::string_view> text) {
    const std::filesystem::path path = folder / file;
    if (!text) {
        // Removing a file that does not exist is not an error, so clearing an unset setting does
        // nothing.
        std::filesystem::remove(path);
        return;
    }
    std::filesystem::path draft = path;
    draft += ".new";
    {
        std::ofstream out(draft, std::ios::binary | std::ios::trunc);
        out << *text << "\n";
        // The stream is closed before it is checked, so a failure while flushing the last bytes is
        // also reported.
        out.close();
        if (!out) throw std::runtime_error(utf8FromPath(draft) + ": cannot be written");
    }
    // The rename replaces any existing file, so the setting is either the old text or the whole
    // new one.
    std::filesystem::rename(draft, path);
}

double secondsSetting(const std::string& hostFolder, const char* file, const char* what) {
    const std::optional<std::string> setting = readSetting(hostFolder, file);
    // No file means 0 seconds; a file holding only blanks reaches parseSeconds as an empty string.
    if (!setting) return 0;
    const std::optional<double> seconds = parseSeconds(*setting);
    if (!seconds)
        throw datasources::DataError("The station's " + std::string(what) + " setting " + hostFolder + "/" +
                                     file + " holds no number of seconds from 0 to 86400: \"" + *setting +
                                     "\"");
    return *seconds;
}

void writeSecondsSetting(const std::filesystem::path& folder, const char* file, double seconds) {
    // Only an exact 0 removes the file, which lagSetting then reads as 0 again.
    if (seconds == 0) {
        writeSetting(folder, file, std::nullopt);
        return;
    }
    char text[64];
    // to_chars writes the shortest text that reads back as the same double: 2.5 becomes "2.5".
    const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    if (error != std::errc()) throw std::runtime_error("cannot write " + std::to_string(seconds));
    writeSetting(folder, file, std::string_view(text, static_cast<std::size_t>(end - text)));
}

double lagSetting(const std::string& hostFolder) {
    return secondsSetting(hostFolder, kLagFile, "lag");
}

void writeLagSetting(const std::filesystem::path& folder, double seconds) {
    writeSecondsSetting(folder, kLagFile, seconds);
}

std::int64_t archivedUntil(std::chrono::system_clock::time_point now, double lagSeconds) {
    // duration_cast drops any part of the lag finer than a clock tick.
    const auto archived = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::duration<double>(lagSeconds));
    // Time stamps are whole milliseconds: t <= now - lag is t <= now - lag rounded down.
    return runtime::storedTime(std::chrono::floor<platform::Milliseconds>(archived));
}

bool endIncluded(const std::string& hostFolder) {
    const std::optional<std::string> setting = readSetting(hostFolder, kEndFile);
    // The match is exact and case-sensitive after trimming: "Included" throws.
    if (!setting || *setting == "included") return true;
    if (*setting == "excluded") return false;
    throw datasources::DataError("The station's end setting " + hostFolder + "/" + kEndFile +
                                 " holds neither included nor excluded: \"" + *setting + "\"");
}

void writeEndSetting(const std::filesystem::path& folder, bool included) {
    // included passes no text, which deletes the file, so it falls back to the default.
    writeSetting(folder, kEndFile, included ? std::nullopt : std::optional<std::string_view>("excluded"));
}

} // namespace station
