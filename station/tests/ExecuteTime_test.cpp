// An Execute that takes its time under a command timeout: the whole delay when it is within the
// timeout, else the timeout and the provider's timeout error.
#include "station/ExecuteTime.h"

#include "datasources/DataError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace station {
namespace {

TEST(ExecuteTime, AnExecuteWaitsItsDelayOrTheTimeoutAndThenFails) {
    using std::chrono::seconds;
    const struct {
        const char* what;
        double delay;
        seconds timeout;
        double waits;
        bool timesOut;
    } cases[] = {
        {"no limit", 0.2, seconds{0}, 0.2, false},
        {"within the timeout", 0.2, seconds{1}, 0.2, false},
        {"as long as the timeout", 1.0, seconds{1}, 1.0, false},
        {"past the timeout", 1.6, seconds{1}, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        std::optional<datasources::DataError> error;
        try {
            waitForExecute(c.delay, c.timeout);
        } catch (const datasources::DataError& e) {
            error = e;
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, c.waits);
        EXPECT_LT(waited, c.waits + 0.5);
        ASSERT_EQ(error.has_value(), c.timesOut);
        if (error) {
            EXPECT_EQ(std::string(error->what()), "Query timeout expired");
            EXPECT_EQ(error->code(), 0x80040E31u) << "DB_E_ABORTLIMITREACHED";
        }
    }
}

} // namespace
} // namespace station
