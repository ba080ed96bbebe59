// The server named on the command line: which texts name one, and the data sources it gives the three
// connections.
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/Server.h"
#include "datasources/tests/ThrownText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace datasources {
namespace {

// A bare computer name gets "\WINCC" for master and database and "\WinCC" for the archive; a name
// that already carries an instance is used unchanged for all three. A default Server is local:
// master "\WINCC" with no computer, database ".\WINCC", archive ".\WinCC".
TEST(Server, NamesAComputerWithAnOptionalInstance) {
    const struct {
        const char* name;
        const char* master;
        const char* database;
        const char* archive;
    } cases[] = {
        {"PLANT2", "PLANT2\\WINCC", "PLANT2\\WINCC", "PLANT2\\WinCC"},
        {"plant-2.example.local", "plant-2.example.local\\WINCC", "plant-2.example.local\\WINCC",
         "plant-2.example.local\\WinCC"},
        {"10.1.2.3\\WINCC_2$", "10.1.2.3\\WINCC_2$", "10.1.2.3\\WINCC_2$", "10.1.2.3\\WINCC_2$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Server s = Server::named(c.name);
        EXPECT_FALSE(s.isLocal());
        EXPECT_EQ(s.name(), c.name);
        EXPECT_EQ(s.masterDataSource(), c.master);
        EXPECT_EQ(s.databaseDataSource(), c.database);
        EXPECT_EQ(s.archiveDataSource(), c.archive);
    }
    const Server local;
    EXPECT_TRUE(local.isLocal());
    EXPECT_EQ(local.masterDataSource(), "\\WINCC");
    EXPECT_EQ(local.databaseDataSource(), ".\\WINCC");
    EXPECT_EQ(local.archiveDataSource(), ".\\WinCC");
}

// What goes into a connection string is a name and nothing more.
TEST(Server, RefusesAnyOtherText) {
    // Each case pairs a name with its expected problem text; nullptr asks only that some problem
    // be reported. "A\0B" is built with length 3 so the NUL stays in the name.
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {"", "\"\" is not a server: the computer name is empty"},
        {"A;Initial Catalog=master",
         "\"A;Initial Catalog=master\" is not a server: the computer name holds \";\", which it cannot hold"},
        {"A'B", "\"A'B\" is not a server: the computer name holds \"'\", which it cannot hold"},
        {"A\"B", "\"A\"B\" is not a server: the computer name holds \"\"\", which it cannot hold"},
        {"A=B", "\"A=B\" is not a server: the computer name holds \"=\", which it cannot hold"},
        {"A B", "\"A B\" is not a server: the computer name holds the character 0x20, which it cannot hold"},
        {"A\tB",
         "\"A\tB\" is not a server: the computer name holds the character 0x09, which it cannot hold"},
        {std::string("A\0B", 3), nullptr},
        {"A\\", "\"A\\\" is not a server: the instance name is empty"},
        {"..", "\"..\" is not a server: the computer name begins with \".\", which it cannot"},
        {".\\WINCC", "\".\\WINCC\" is not a server: the computer name begins with \".\", which it cannot"},
        {"-x", "\"-x\" is not a server: the computer name begins with \"-\", which it cannot"},
        {"\\WINCC", "\"\\WINCC\" is not a server: the computer name is empty"},
        {"A\\B\\C", "\"A\\B\\C\" is not a server: the instance name holds \"\\\", which it cannot hold"},
        {"A\\INSTANCE_NAME_TOO_LONG",
         "\"A\\INSTANCE_NAME_TOO_LONG\" is not a server: the instance name is longer than 16 characters"},
        {std::string(254, 'a'), nullptr},
        {"\xD0\x9F",
         "\"\xD0\x9F\" is not a server: the computer name holds the character 0xD0, which it cannot hold"},
    };
    // Refused characters that print are quoted; others appear as "the character 0x" and two
    // upper-case hex digits, and for the two-byte name only its first byte, 0xD0, is named.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = serverNameProblem(c.name);
        EXPECT_FALSE(problem.empty());
        if (c.problem) {
            EXPECT_EQ(problem, c.problem);
        }
        // For every refused name, Server::named must throw std::invalid_argument as well as
        // serverNameProblem returning a problem.
        EXPECT_THROW(Server::named(c.name), std::invalid_argument);
    }
}

// A backend whose every open throws the same DataError with code 0x80004005, which never names a
// server.
struct Unreachable : Backend {
    std::unique_ptr<Session> open(const std::wstring&, CursorLocation) override {
        throw DataError("[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied",
                        0x80004005);
    }
};

// The provider does not say which server it could not reach; the error does.
TEST(Server, AConnectionThatCannotOpenNamesAnotherServer) {
    // open() adds ". Server: " and the computer part of Data Source, without its instance; the key
    // is found as "Data Source" and as "data source". With no computer ("\WINCC") or "." as the
    // computer, the text stays unchanged.
    const struct {
        const wchar_t* connectionString;
        const char* text;
    } cases[] = {
        {L"Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=PLANT2\\WINCC",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: PLANT2"},
        {L"Provider=WinCCOLEDBProvider.1;data source=10.1.2.3\\WinCC;Catalog=CC_A_1R;",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: "
         "10.1.2.3"},
        {L"Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=\\WINCC",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied"},
        {L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_A_1R;",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied"},
    };
    for (const auto& c : cases) {
        // A fresh backend and connection per case keep one case's failed open from touching the
        // next.
        Unreachable backend;
        Connection connection("ADOConnection1", &backend);
        connection.setConnectionString(c.connectionString);
        EXPECT_EQ(tests::thrownText<DataError>([&] { connection.open(); }), c.text);
    }
}

} // namespace
} // namespace datasources
