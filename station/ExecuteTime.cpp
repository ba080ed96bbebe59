/*
 * Reads and writes the "slow" setting, which is the number of seconds an Execute waits before it
 * runs, and performs that wait. parseSeconds checks the setting's text, while slowSetting and
 * writeSlowSetting read and store it as slow.txt through the Settings helpers. waitForExecute then
 * applies the delay against the command's timeout.
 */
#include "station/ExecuteTime.h"

#include "datasources/DataError.h"
#include "station/Settings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace station {
namespace {

const char* const kSlowFile = "slow.txt";

// DB_E_ABORTLIMITREACHED, with the text SQL Server's provider gives it:
// https://docs.devart.com/sdac/devart.sdac.tmssql.commandtimeout.htm
constexpr std::uint32_t kTimeoutCode = 0x80040E31;
const char* const kTimeoutText = "Query timeout expired";

} // namespace

// Accepts only text that is wholly a finite number from 0 to kMostSlowSeconds. For example, "2.5"
// gives 2.5, but "2.5s", " 2.5" and "-1" give nullopt, because from_chars stops early or the range
// check fails.
std::optional<double> parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > kMostSlowSeconds)
        return std::nullopt;
    return seconds;
}

double slowSetting(const std::string& hostFolder) {
    return secondsSetting(hostFolder, kSlowFile, "slow");
}

void writeSlowSetting(const std::filesystem::path& folder, double seconds) {
    writeSecondsSetting(folder, kSlowFile, seconds);
}

// CommandTimeout: an Execute that outlasts it is cancelled with an error; 0 waits without limit.
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/commandtimeout-property-ado
void waitForExecute(double delaySeconds, std::chrono::seconds timeout) {
    using Seconds = std::chrono::duration<double>;
    // With a delay of 45 and a timeout of 30, this sleeps 30 seconds and then throws the timeout
    // error. A timeout of 0 never times out, so the full delay is slept.
    const bool timesOut = timeout.count() > 0 && delaySeconds > static_cast<double>(timeout.count());
    std::this_thread::sleep_for(timesOut ? Seconds(timeout) : Seconds(delaySeconds));
    if (timesOut) throw datasources::providerError(kTimeoutText, kTimeoutCode);
}

} // namespace station
