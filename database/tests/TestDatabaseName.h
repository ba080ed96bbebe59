#pragma once
// A database of the running test's own in the tests' PostgreSQL.
#include <gtest/gtest.h>

#include "database/tests/TestDatabase.h"

namespace database::testing {

// The running test's name as a database name: lower case, digits and "_".
inline std::string testDatabaseName(const std::string& suffix = "") {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "t_" + std::string(test->test_suite_name()) + "_" + test->name() + suffix;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return name.substr(0, 63);
}

inline std::string freshDatabase() {
    return freshDatabase(testDatabaseName());
}

} // namespace database::testing
