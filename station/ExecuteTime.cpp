#include "station/ExecuteTime.h"

#include "datasources/DataError.h"
#include "station/HostPath.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace station {
namespace {

const char* const kSlowFile = "slow.txt";

// DB_E_ABORTLIMITREACHED, with the text SQL Server's provider gives it:
// https://docs.devart.com/sdac/devart.sdac.tmssql.commandtimeout.htm
constexpr std::uint32_t kTimeoutCode = 0x80040E31;
const char* const kTimeoutText = "Query timeout expired";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<double> parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > kMostSlowSeconds)
        return std::nullopt;
    return seconds;
}

double slowSetting(const std::string& hostFolder) {
    const std::filesystem::path file = localPath(hostFolder) / kSlowFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view setting = trimmed(text);
    const std::optional<double> seconds = parseSeconds(setting);
    if (!seconds)
        throw datasources::DataError("The station's slow setting " + hostFolder + "/" + kSlowFile +
                                     " holds no number of seconds from 0 to 86400: \"" +
                                     std::string(setting) + "\"");
    return *seconds;
}

void writeSlowSetting(const std::filesystem::path& folder, double seconds) {
    const std::filesystem::path file = folder / kSlowFile;
    if (seconds == 0) {
        std::filesystem::remove(file);
        return;
    }
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    if (error != std::errc()) throw std::runtime_error("cannot write " + std::to_string(seconds));
    // Written beside and renamed, so that a station being read never sees half a setting.
    std::filesystem::path draft = file;
    draft += ".new";
    {
        std::ofstream out(draft, std::ios::binary | std::ios::trunc);
        out << std::string_view(text, static_cast<std::size_t>(end - text)) << "\n";
        out.close();
        if (!out) throw std::runtime_error(utf8FromPath(draft) + ": cannot be written");
    }
    std::filesystem::rename(draft, file);
}

// CommandTimeout: an Execute that outlasts it is cancelled with an error; 0 waits without limit.
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/commandtimeout-property-ado
void waitForExecute(double delaySeconds, std::chrono::seconds timeout) {
    using Seconds = std::chrono::duration<double>;
    const bool timesOut = timeout.count() > 0 && delaySeconds > static_cast<double>(timeout.count());
    std::this_thread::sleep_for(timesOut ? Seconds(timeout) : Seconds(delaySeconds));
    if (timesOut) throw datasources::providerError(kTimeoutText, kTimeoutCode);
}

} // namespace station
