// Project discovery over stand-in stations: which databases are projects, in what order, and what a
// server out of reach gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/ProjectDiscovery.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "platform/CodePage.h"
#include "station/Fixture.h"

namespace catalogue {
namespace {

// ADOConnection1, ADOCommand1 and ADODataSet1 with their design-time settings.
struct Master {
    datasources::Connection connection{"ADOConnection1"};
    datasources::Command command{"ADOCommand1", connection};
    datasources::DataSet rows{"ADODataSet1"};
    Master() {
        connection.setConnectionString(platform::fromAnsi(masterConnectionString()));
        command.setText(platform::fromAnsi(kProjectQuery));
    }
};

TEST(ProjectDiscovery, ListsTheRuntimeDatabasesInTheServersOrder) {
    const struct {
        std::vector<std::wstring> databases;
        std::vector<std::string> projects;
    } cases[] = {
        {{L"CC_A_1R", L"CC_A_1", L"CC_B_2R"}, {"CC_A_1R", "CC_B_2R"}},
        {{L"CC_B_2R", L"master", L"CC_A_1R"}, {"CC_B_2R", "CC_A_1R"}}, // not sorted
        {{L"CC_A_1R  ", L"CC_B_2R"}, {"CC_A_1R", "CC_B_2R"}},          // trailing blanks trimmed
        {{L"master", L"XCC_A_1R", L"CC_A_1", L"CC_A_1RX"}, {}},
    };
    for (const auto& c : cases) {
        station::TempStation station({.databases = c.databases});
        Master master;
        EXPECT_EQ(listProjects(master.connection, master.rows), c.projects);
        EXPECT_TRUE(master.connection.isOpen()) << "left open for the archive tree";
        EXPECT_TRUE(master.rows.isOpen());
    }
}

// Names a station folder for every connection opened from now on; null for none.
void setStation(const char* folder) {
#ifdef _WIN32
    _putenv_s("TARVELLO_STATION", folder ? folder : "");
#else
    if (folder)
        setenv("TARVELLO_STATION", folder, 1);
    else
        unsetenv("TARVELLO_STATION");
#endif
}

TEST(ProjectDiscovery, AServerOutOfReachIsAnErrorOfTheDataLayer) {
    setStation("/nonexistent/tarvello/no-station-here");
    Master master;
    EXPECT_THROW(listProjects(master.connection, master.rows), datasources::DataError);
    EXPECT_FALSE(master.connection.isOpen());
    setStation(nullptr);
}

} // namespace
} // namespace catalogue
