// The stand-in station through the data layer, with the connection strings and command texts that
// the program sends.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "datasources/Query.h"
#include "datasources/tests/ThrownText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"
#include "station/Builder.h"
#include "station/Db.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"
#include "station/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace datasources {
namespace {
using datasources::tests::kNoError;
using datasources::tests::thrownText;
using platform::testing::utc;

using platform::SysTime;
using station::FixtureValue;

// The master catalogue's string writes the Data Source without the leading dot; configString
// writes it with one. TheMasterConnectionStringsOfBothFormsReachTheCatalogue shows that both forms
// reach the same station.
const std::wstring kMaster =
    L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=master;"
    L"Data Source=\\WINCC";
// Keeps database names that start with CC and end with R, compared without regard to case or
// trailing blanks.
const std::wstring kProjectQuery =
    L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')";

// Opens a configuration database through SQLOLEDB. The tests pass the project's name without the
// final R that the fixture's runtime database carries, e.g. CC_Plant_12_03_01_09_30_00 for
// CC_Plant_12_03_01_09_30_00R.
std::wstring configString(const std::wstring& database) {
    return L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=" +
           database + L";Data Source=.\\WINCC";
}

// The archive provider names the runtime project, R included, in Catalog. Without a Catalog,
// opening fails, as OnlyTheLocalWinCCInstanceAndKnownProviders shows.
std::wstring archiveString(const std::wstring& project) {
    return L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=" + project + L";";
}

// The pattern goes into the quoted literal as it stands. A caller must double its quotes
// (O''Brien), or it gets the errors that AQuoteInAnArchiveNameIsASyntaxError expects.
std::wstring tagQuery(const std::wstring& archivePattern) {
    return L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE '" + archivePattern + L"'";
}

// Tests that loop over these run once for each cursor location, because the two differ in row
// counts and in when rows are fetched.
const CursorLocation kLocations[] = {CursorLocation::Client, CursorLocation::Server};

const char* locationName(CursorLocation location) {
    return location == CursorLocation::Client ? "client cursor" : "server cursor";
}

// One connection, command and data set, as the window holds them.
struct Triple {
    // Declared before command so that it is built first; command's constructor takes it.
    Connection connection;
    Command command;
    DataSet data{"ADODataSet_Test"};

    // run reaches the command through connection.firstCommand(), not through the member.
    Triple(const std::wstring& connectionString, CommandType type = CommandType::Text,
           CursorLocation location = CursorLocation::Client)
        : connection("ADOConnection_Test", nullptr, location), command("ADOCommand_Test", connection, type) {
        connection.setConnectionString(connectionString);
    }
    // Executes and reads every row's columns as text (Null as "<null>").
    std::vector<std::vector<std::wstring>> rows(const std::wstring& text, int columns) {
        run(text);
        std::vector<std::vector<std::wstring>> out;
        // An empty result returns no rows, without moveFirst or a row count.
        if (data.atEnd()) return out;
        data.moveFirst();
        // The loop is bounded by the row count, which a client cursor knows and a server cursor
        // reports as -1. For that reason rows is used with the default client cursor. The atEnd
        // check below fails if the count and the rows disagree.
        const std::int64_t n = data.rowCount();
        for (std::int64_t i = 0; i < n; ++i) {
            auto& row = out.emplace_back();
            for (int c = 0; c < columns; ++c) {
                const Variant v = data.field(c);
                // A column that is not text shows as #, so a comparison of rows sees the text of
                // text columns only.
                row.push_back(v.isNull() ? L"<null>" : v.type() == VarType::WText ? v.textValue() : L"#");
            }
            data.moveNext();
        }
        // After the last row, the data set must be at its end; another row here would mean the
        // count was short.
        EXPECT_TRUE(data.atEnd());
        return out;
    }
    void run(const std::wstring& text) {
        connection.firstCommand().setText(text);
        // attach takes the recordset that execute returns. If execute throws, nothing is attached,
        // and AQuoteInAnArchiveNameIsASyntaxError checks this through isOpen.
        data.attach(connection.firstCommand().execute());
    }
};

// Assumes every row has a first column, as rows(text, n) with n of at least 1 gives.
std::vector<std::wstring> column0(const std::vector<std::vector<std::wstring>>& rows) {
    std::vector<std::wstring> out;
    for (const auto& row : rows)
        out.push_back(row[0]);
    return out;
}

TEST(StationMaster, ListsRuntimeDatabasesInTheServersOrderTrimmed) {
    // Of the eight names, five start with CC and end with R once trailing blanks are cut and case
    // is ignored. CC_A_1 ends in 1, XCC_B_R starts with X, and master matches neither. The matches
    // keep the order in which the names are given.
    station::TempStation station({.databases = {L"master", L"CC_A_1R", L"CC_A_1", L"cc_low_r", L"CC_Pad_R  ",
                                                L"CCR", L"XCC_B_R", L"CC_B_2R"}});
    Triple t(kMaster);
    // LIKE ignores case and the trailing blanks of the name; RTRIM removes them.
    EXPECT_EQ(column0(t.rows(kProjectQuery, 2)),
              (std::vector<std::wstring>{L"CC_A_1R", L"cc_low_r", L"CC_Pad_R", L"CCR", L"CC_B_2R"}));
    // rows has moved past the last row, so there is no current row to read.
    EXPECT_THROW(t.data.field(0), DataError) << "no current row past the end";
}

TEST(StationMaster, AClientCursorCountsTheRowsAServerCursorDoesNot) {
    station::TempStation station({.databases = {L"master", L"CC_A_1R", L"CC_B_2R"}});
    for (CursorLocation location : kLocations) {
        SCOPED_TRACE(locationName(location));
        Triple t(kMaster, CommandType::Text, location);
        t.run(kProjectQuery);
        // A client cursor holds every row and knows their count, 2 here; a server cursor reports
        // -1.
        EXPECT_EQ(t.data.rowCount(), location == CursorLocation::Client ? 2 : -1);
        std::vector<std::wstring> names;
        for (; !t.data.atEnd(); t.data.moveNext())
            names.push_back(t.data.field(0).textValue());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"CC_A_1R", L"CC_B_2R"}));
        // moveFirst goes back to the first row after the data set has run out, with either cursor.
        t.data.moveFirst();
        EXPECT_EQ(t.data.field(0).textValue(), L"CC_A_1R");
    }
}

TEST(StationMaster, NoMatchingDatabaseIsAnEmptyResult) {
    // master and tempdb do not start with CC, and CC_Old does not end with R.
    station::TempStation station({.databases = {L"master", L"tempdb", L"CC_Old"}});
    Triple t(kMaster);
    t.run(kProjectQuery);
    // An empty result is at its end at once, and a client cursor counts 0.
    EXPECT_TRUE(t.data.atEnd());
    EXPECT_EQ(t.data.rowCount(), 0);
}

TEST(StationMaster, TheMasterConnectionStringsOfBothFormsReachTheCatalogue) {
    station::TempStation station({.databases = {L"CC_A_1R"}});
    // Written with no host, with the dot, or as (local), each form names this machine's WINCC
    // instance; the instance name is compared without regard to case.
    for (const wchar_t* dataSource : {L"\\WINCC", L".\\WINCC", L"(local)\\wincc"}) {
        Triple t(std::wstring(L"Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=") + dataSource);
        EXPECT_EQ(column0(t.rows(kProjectQuery, 1)), std::vector<std::wstring>{L"CC_A_1R"});
    }
}

// A project with the archives and comments that the tree has to cope with.
station::FixtureStation treeFixture() {
    // Each archive tests one point of LIKE. Padded ends in a blank. 100% and 100x, a_b and axb,
    // and [x] and x are pairs that a wildcard or a class could confuse. O'Brien holds a quote. The
    // tags' comments cover a line break, a colon, non-ASCII text, Null, and blanks only.
    return {
        .projects = {{L"CC_Plant_12_03_01_09_30_00R",
                      {{L"TagArchive",
                        {{L"T1", L"Line1\r\nLine2", {}},
                         {L"T2", L"Setpoint: max", {}},
                         {L"T3", L"\u0422\u0435\u043c\u043f\u0435\u0440\u0430\u0442\u0443\u0440\u0430", {}},
                         {L"T4", std::nullopt, {}},
                         {L"T5", L"   ", {}}}},
                       {L"Padded ", {{L"P1", L"in an archive stored with a trailing blank", {}}}},
                       {L"Empty", {}},
                       {L"100%", {{L"C1", L"percent", {}}}},
                       {L"100x", {{L"C2", L"x", {}}}},
                       {L"a_b", {{L"U1", L"underscore", {}}}},
                       {L"axb", {{L"U2", L"x", {}}}},
                       {L"[x]", {{L"B1", L"bracket", {}}}},
                       {L"x", {{L"B2", L"plain x", {}}}},
                       {L"O'Brien", {{L"Q1", L"quote", {}}}}}}}};
}

TEST(StationConfiguration, ArchivesAndTagsWithTheirComments) {
    station::TempStation station(treeFixture());
    Triple t(configString(L"CC_Plant_12_03_01_09_30_00"));
    // Archives come back in the order the fixture lists them, and Padded keeps its stored trailing
    // blank.
    EXPECT_EQ(column0(t.rows(L"Select ARCHIVNAME from PDE#ARCHIVES", 1)),
              (std::vector<std::wstring>{L"TagArchive", L"Padded ", L"Empty", L"100%", L"100x", L"a_b",
                                         L"axb", L"[x]", L"x", L"O'Brien"}));
    // The connection is closed between the queries. The next rows call still executes, so execute
    // works on a connection closed before it.
    t.connection.close();
    const auto tags = t.rows(tagQuery(L"TagArchive"), 2);
    // T4's Null comment arrives as <null>, and T5's blanks are kept: trimming is part of the LIKE
    // comparison, not of the returned values.
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[0], (std::vector<std::wstring>{L"T1", L"Line1\r\nLine2"}));
    EXPECT_EQ(tags[1][1], L"Setpoint: max");
    EXPECT_EQ(tags[2][1], L"\u0422\u0435\u043c\u043f\u0435\u0440\u0430\u0442\u0443\u0440\u0430");
    EXPECT_EQ(tags[3][1], L"<null>");
    EXPECT_EQ(tags[4][1], L"   ");
}

TEST(StationConfiguration, LikeBehavesAsOnSqlServer) {
    station::TempStation station(treeFixture());
    Triple t(configString(L"CC_Plant_12_03_01_09_30_00"));
    struct Case {
        std::wstring pattern;
        std::vector<std::wstring> tags;
    };
    // The unescaped % in 100% also matches 100x, while 100[%] matches the percent sign alone. [x]
    // is a class holding x, so it finds archive x and not [x]; [[]x] brackets the opening bracket
    // and finds [x].
    const Case cases[] = {
        {L"Padded", {L"P1"}}, // the stored name's trailing blank does not count
        {L"tagarchive", {L"T1", L"T2", L"T3", L"T4", L"T5"}}, // nor does case
        {L"Empty", {}},
        {L"100%", {L"C1", L"C2"}}, // unescaped, % is a pattern
        {L"100[%]", {L"C1"}},
        {L"a_b", {L"U1", L"U2"}},
        {L"a[_]b", {L"U1"}},
        {L"[[]x]", {L"B1"}},
        {L"[x]", {L"B2"}}, // a class of one letter
        {L"O''Brien", {L"Q1"}},
    };
    for (const Case& c : cases) {
        t.connection.close();
        // Each case expects its tags in the order the fixture stores them.
        EXPECT_EQ(column0(t.rows(tagQuery(c.pattern), 2)), c.tags) << platform::toAnsi(c.pattern);
    }
}

TEST(StationConfiguration, AQuoteInAnArchiveNameIsASyntaxError) {
    station::TempStation station(treeFixture());
    Triple t(configString(L"CC_Plant_12_03_01_09_30_00"));
    // 'O'Brien' reads as the string 'O', the word Brien, and then a quote that opens a string
    // running to the end. That unclosed string is empty.
    EXPECT_EQ(thrownText<DataError>([&] { t.run(tagQuery(L"O'Brien")); }),
              "Unclosed quotation mark after the character string ''");
    // 'it's 'x' reads as the string 'it' followed by s. The syntax error comes near s, with
    // SQLite's message put into SQL Server's words.
    EXPECT_EQ(thrownText<DataError>([&] { t.run(tagQuery(L"it's 'x")); }), "Incorrect syntax near 's'");
    EXPECT_FALSE(t.data.isOpen()) << "a failed command attaches nothing";
}

TEST(StationConfiguration, ServerErrorsNameWhatIsMissing) {
    station::TempStation station(treeFixture());
    // A missing database fails at login and names the station file that was looked for.
    EXPECT_EQ(
        thrownText<DataError>(
            [] { Triple(configString(L"CC_Nowhere")).run(L"Select ARCHIVNAME from PDE#ARCHIVES"); }),
        "Cannot open database \"CC_Nowhere\" requested by the login. The login failed (no station file " +
            station.stationPath() + "/CC_Nowhere.sqlite)");
    // A name that climbs out with ../ fails with the bare login message, and no station file is
    // named.
    EXPECT_EQ(
        thrownText<DataError>(
            [] { Triple(configString(L"../CC_Plant_12_03_01_09_30_00")).connection.open(); }),
        "Cannot open database \"../CC_Plant_12_03_01_09_30_00\" requested by the login. The login failed");
    // The master catalogue has sysdatabases but no PDE#ARCHIVES, so the configuration query is an
    // invalid object there.
    EXPECT_EQ(thrownText<DataError>([] { Triple(kMaster).run(L"Select ARCHIVNAME from PDE#ARCHIVES"); }),
              "Invalid object name 'PDE#ARCHIVES'");
}

TEST(StationConnection, OnlyTheLocalWinCCInstanceAndKnownProviders) {
    station::TempStation station({});
    struct Case {
        std::wstring connectionString;
        std::string error;
    };
    // The data layer names a server that is not this machine after the source's words.
    const Case cases[] = {
        {L"Provider=MSDASQL;Data Source=x",
         "Provider \"MSDASQL\" cannot be found. It may not be properly installed. Server: x"},
        {L"Data Source=.\\WINCC;Initial Catalog=master", "The connection string names no provider"},
        {L"Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=.\\OTHER",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied"},
        {L"Provider=SQLOLEDB.1;Initial Catalog=master;Data Source=plc7\\WINCC",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: plc7"},
        {L"Provider=WinCCOLEDBProvider.1;Data Source=..\\WinCC;Catalog=CC_A_1R;",
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: .."},
        {L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;",
         "The archive provider needs a project: the connection string names no Catalog"},
    };
    // Each string fails on open with the text in the table, and leaves the connection closed.
    // Another instance on this machine (.\OTHER) gets no Server part; a named host, or .., is
    // added as Server.
    for (const Case& c : cases) {
        Connection connection("ADOConnection1");
        connection.setConnectionString(c.connectionString);
        EXPECT_EQ(thrownText<DataError>([&] { connection.open(); }), c.error);
        EXPECT_FALSE(connection.isOpen());
    }
}

// Another server's station is the folder servers/NAME inside this machine's; the same three sources
// answer there. A server without a folder cannot be reached.
TEST(StationConnection, AnotherServersStationIsItsFolderUnderServers) {
    station::TempStation station({.databases = {L"CC_Here_1R"}});
    // buildStation makes the second server's station at servers/PLANT2 inside this station's
    // folder.
    station::buildStation(station.folder() + "/servers/PLANT2", {.databases = {L"CC_There_1R"}});
    const struct {
        const wchar_t* dataSource;
        std::vector<std::wstring> projects;
        const char* error;
    } cases[] = {
        {L"\\WINCC", {L"CC_Here_1R"}, nullptr},
        {L"PLANT2\\WINCC", {L"CC_There_1R"}, nullptr},
        {L"PLANT3\\WINCC",
         {},
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: PLANT3"},
        {L"PLANT2\\OTHER",
         {},
         "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: PLANT2"},
    };
    for (const auto& c : cases) {
        const std::wstring master =
            L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=master;Data Source=" +
            std::wstring(c.dataSource);
        // PLANT3 has no folder, and PLANT2 has no OTHER instance. Both fail on open and name the
        // server.
        if (c.error) {
            Connection connection("ADOConnection1");
            connection.setConnectionString(master);
            EXPECT_EQ(thrownText<DataError>([&] { connection.open(); }), c.error);
            continue;
        }
        // A reachable server lists the projects of its own station and not those of the other.
        Triple t(master);
        EXPECT_EQ(column0(t.rows(kProjectQuery, 1)), c.projects);
    }
}

TEST(StationConnection, NeverWritesToTheStation) {
    station::TempStation station({.databases = {L"CC_A_1R"}});
    Triple t(kMaster);
    // Any error passes here. The query afterwards shows that the catalogue still lists its one
    // database.
    EXPECT_NE(thrownText<DataError>([&] { t.run(L"DELETE FROM sysdatabases"); }), kNoError);
    EXPECT_NE(thrownText<DataError>([&] { t.run(L"CREATE TABLE x (y int)"); }), kNoError);
    EXPECT_EQ(column0(t.rows(kProjectQuery, 1)), std::vector<std::wstring>{L"CC_A_1R"});
}

TEST(StationConnection, WithoutAStationFolderOpeningFails) {
#ifdef _WIN32
    // Clears the variable, so that opening can succeed through nothing but what TempStation sets.
    _wputenv_s(L"TARVELLO_STATION", L"");
#else
    unsetenv("TARVELLO_STATION");
#endif
    // Held in an optional so that it can be destroyed in the middle of the test, while the
    // connection object lives on.
    std::optional<station::TempStation> station(std::in_place, station::FixtureStation{});
    Connection connection("ADOConnection1");
    connection.setConnectionString(kMaster);
    // The same connection opens once before reset. The second open shows that a connection that
    // once opened fails after the variable is gone.
    EXPECT_NO_THROW(connection.open());
    connection.close();
    station.reset(); // unsets TARVELLO_STATION
    EXPECT_EQ(thrownText<DataError>([&] { connection.open(); }),
              "TARVELLO_STATION is not set: the stand-in station needs its folder");
}

// Fails the 1st, 2nd, ... call at a fault point until a whole read (execute, then every row) goes
// through, for both sources and both cursor locations. Every call of a clean read fails in turn, at
// the step that makes it: a client cursor fetches every row while it executes, a server cursor as the
// rows are read. A code without a system text, so that the text is the same on every system.
TEST(StationConnection, InjectedFaultsFailEachQueryAndFetchWhereTheCursorMakesIt) {
    using Point = station::faults::Point;
    station::TempStation station(
        {.databases = {L"CC_A_1R", L"CC_B_1R"},
         .projects = {
             {L"CC_P_1R",
              {{L"Arc", {{L"T", std::nullopt, station::everySecond(utc(2008, 11, 5), {1, 2, 3})}}}}}}});
    const struct {
        const char* source;
        std::wstring connectionString, command;
        CommandType type;
        int rows;
    } sources[] = {
        {"master", kMaster, kProjectQuery, CommandType::Text, 3},
        {"archive", archiveString(L"CC_P_1R"),
         L"TAG:R,'Arc\\T',2008-11-05 00:00:00.000,0000-00-01 00:00:00.000", CommandType::Unknown, 3},
    };
    enum Step { Execute, Read, None };
    for (const auto& source : sources)
        for (CursorLocation location : kLocations)
            for (Point point : {Point::Query, Point::Fetch}) {
                SCOPED_TRACE(std::string(source.source) + ", " + locationName(location) +
                             (point == Point::Query ? ", query" : ", fetch"));
                // A query fails the execute; a fetch fails where the cursor fetches.
                const Step failing =
                    point == Point::Query || location == CursorLocation::Client ? Execute : Read;
                // With 3 rows, a fetch fault armed for call 1, 2 or 3 fails that attempt, and call
                // 4 never comes, so the fourth attempt goes through after three failures. A query
                // fault fails the one execute, and the second attempt goes through.
                const int calls = point == Point::Query ? 1 : source.rows; // the last move ends the rows
                int failures = 0;
                // Each attempt arms the n-th call, builds a fresh Triple, and disarms afterwards.
                // The loop stops at the first clean read; needing more than calls + 1 attempts
                // means a fault never let go.
                for (int n = 1;; ++n) {
                    ASSERT_LE(n, calls + 1) << "the read never went through";
                    // The code that the armed call fails with; the data layer reports it as OLE
                    // error followed by the code in hex.
                    station::hook::arm(point, n, 0xA000BEEF);
                    Triple t(source.connectionString, source.type, location);
                    Step failed = None;
                    int read = 0;
                    try {
                        // failed is moved on before each step, so a throw leaves it at the step
                        // that failed.
                        failed = Execute;
                        t.run(source.command);
                        failed = Read;
                        for (; !t.data.atEnd(); t.data.moveNext())
                            ++read;
                        failed = None;
                    } catch (const DataError& e) {
                        EXPECT_EQ(std::string(e.what()), "OLE error A000BEEF");
                    }
                    // Disarms before the checks, so no armed fault outlives this attempt and
                    // reaches the next source or cursor.
                    station::hook::disarmAll();
                    if (failed == None) {
                        // A clean read counts every row.
                        EXPECT_EQ(read, source.rows);
                        break;
                    }
                    ++failures;
                    EXPECT_EQ(failed, failing) << "call " << n;
                    if (failed == Read) {
                        // On a server cursor, the n-th fetch fails after n rows have been counted.
                        // The moves after rows 1, 2 and 3 make the fetches, and the third of them
                        // finds the end.
                        EXPECT_EQ(read, n) << "the rows read before the failing move";
                    }
                }
                EXPECT_EQ(failures, calls) << "faults fired";
            }
}

// A statement without a result set returns ADO's closed recordset, on either SQL connection and with
// either cursor; the data set that takes it fails with its name, and the connection goes on serving.
TEST(StationConnection, AStatementWithoutAResultSetIsAClosedRecordset) {
    station::TempStation station({.databases = {L"CC_A_1R"}, .projects = {{L"CC_P_1R", {{L"Arc"}}}}});
    const struct {
        std::wstring connectionString;
        const char* dataSet;
        std::wstring query; // one that has rows
    } sources[] = {
        {kMaster, "ADODataSet1", kProjectQuery},
        {configString(L"CC_P_1"), "ADODataSet_TagList", L"select ARCHIVNAME from PDE#ARCHIVES"},
    };
    // Three statements without a result set: a batch holding a comment alone, a transaction start,
    // and a conditional drop of a temporary table.
    const wchar_t* const statements[] = {L"-- a batch without a statement", L"BEGIN TRANSACTION",
                                         L"DROP TABLE IF EXISTS #Scratch"};
    for (const auto& source : sources)
        for (CursorLocation location : kLocations)
            for (const wchar_t* statement : statements) {
                SCOPED_TRACE(std::string(source.dataSet) + ", " + locationName(location) + ": " +
                             platform::toAnsi(statement));
                Connection connection("ADOConnection_Test", nullptr, location);
                Command command("ADOCommand_Test", connection);
                DataSet data(source.dataSet);
                connection.setConnectionString(source.connectionString);
                // The error starts with the data set's name, ADODataSet1 or ADODataSet_TagList,
                // followed by ADO's text.
                EXPECT_EQ(thrownText<DataError>([&] { runQuery(connection, statement, data); }),
                          std::string(source.dataSet) + ": Recordset is not open");
                EXPECT_FALSE(data.isOpen());
                // The same connection then runs a query that has rows, so the statement without a
                // result left it usable.
                runQuery(connection, source.query, data);
                EXPECT_FALSE(data.atEnd());
            }
}

TEST(DataSet, EveryOperationNeedsAnOpenRecordset) {
    // No recordset was ever attached, so every operation fails with the data set's name and the
    // same text.
    DataSet data("ADODataSet_TagList");
    const std::string expected = "ADODataSet_TagList: Recordset is not open";
    EXPECT_EQ(thrownText<DataError>([&] { data.atEnd(); }), expected);
    EXPECT_EQ(thrownText<DataError>([&] { data.moveFirst(); }), expected);
    EXPECT_EQ(thrownText<DataError>([&] { data.rowCount(); }), expected);
    EXPECT_EQ(thrownText<DataError>([&] { data.field(0); }), expected);
    EXPECT_EQ(thrownText<DataError>([&] { data.moveNext(); }), expected);
}

// ---- the archive provider

const SysTime kT0 = utc(2008, 11, 5, 7, 0, 0);

station::FixtureStation archiveFixture() {
    // T1 at kT0 + i seconds holds i × 1.5 for i from 0 to 5, so 0, 1.5, 3, 4.5, 6 and 7.5.
    std::vector<FixtureValue> t1;
    // Stored out of order: the provider returns them in time order.
    for (int i : {3, 0, 4, 1, 2, 5})
        t1.push_back({kT0 + platform::Milliseconds{i * 1000LL}, i * 1.5});
    t1.push_back({kT0 + platform::Milliseconds{250}, std::nullopt, 0x48, 7}); // Null, its own quality
    t1.push_back({utc(2008, 11, 6, 12, 30, 0, 999), -0.0});                   // next day
    t1.push_back({utc(2008, 11, 5, 6, 59, 59, 999), 1.0});                    // just before
    std::vector<FixtureValue> exact;
    // Values that a decimal round trip would change, or that sit at the ends of the double range.
    // Each is stored i milliseconds after kT0, so their time order is their index.
    const double specials[] = {0.1,
                               1.0 / 3.0,
                               1e-5,
                               5e-324,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::infinity(),
                               123456789.12345678};
    for (std::size_t i = 0; i < std::size(specials); ++i)
        exact.push_back({kT0 + platform::Milliseconds{static_cast<std::int64_t>(i)}, specials[i]});
    // At +100 ms the NaN comes after all seven specials, so exact stays in time order and
    // ValuesAndTimeStampsArriveExactly can compare it index by index.
    exact.push_back({kT0 + platform::Milliseconds{100},
                     std::bit_cast<double>(0x7FF8000000000123ULL)}); // a NaN with payload
    // None has an empty comment and no values. Padded, with its trailing blank, holds one value at
    // kT0.
    return {.projects = {{L"CC_Plant_1R",
                          {{L"TagArchive",
                            {{L"T1", L"Boiler", t1}, {L"Exact", std::nullopt, exact}, {L"None", L"", {}}}},
                           {L"Padded ", {{L"P1", std::nullopt, {{kT0, 42.0}}}}}}}}};
}

// One archive row as the tests compare it: the time stamp, and the value with Null as nullopt.
struct Row {
    platform::SysTime time;
    std::optional<double> value;
    friend bool operator==(const Row&, const Row&) = default;
};

// Reads up to atEnd rather than by count, so it works with either cursor.
std::vector<Row> readAll(DataSet& data) {
    std::vector<Row> rows;
    for (; !data.atEnd(); data.moveNext()) {
        // Column 1 is a Date, a count of days that fromDayCount turns back into a SysTime.
        const Variant time = data.field(1);
        EXPECT_EQ(time.type(), VarType::Date);
        const Variant value = data.field(2);
        rows.push_back({platform::fromDayCount<platform::SysTime>(time.realValue()),
                        value.isNull() ? std::nullopt : std::optional<double>(value.realValue())});
    }
    return rows;
}

// Each test gets its own station built from archiveFixture, and an archive connection on a client
// cursor. CommandType::Unknown is the type that archive commands are sent with.
struct ArchiveTest : ::testing::Test {
    station::TempStation station{archiveFixture()};
    Triple t{archiveString(L"CC_Plant_1R"), CommandType::Unknown};

    std::vector<Row> read(const std::wstring& command) {
        // Closes first, so each read executes on a connection closed before it, as the
        // configuration tests do.
        t.connection.close();
        t.run(command);
        return readAll(t.data);
    }
};

TEST_F(ArchiveTest, ReturnsTheRangeInTimeOrderWithBothEndsIncluded) {
    // The window 07:00:00 to 07:00:04 holds T1's i from 0 to 4 and the Null at 250 ms, with both
    // ends included. Outside it lie 7.5 at 5 s, the value at 06:59:59.999, and the next day's
    // -0.0.
    const auto rows = read(L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:04.000");
    EXPECT_EQ(rows, (std::vector<Row>{{kT0, 0.0},
                                      {kT0 + platform::Milliseconds{250}, std::nullopt},
                                      {kT0 + platform::Milliseconds{1000}, 1.5},
                                      {kT0 + platform::Milliseconds{2000}, 3.0},
                                      {kT0 + platform::Milliseconds{3000}, 4.5},
                                      {kT0 + platform::Milliseconds{4000}, 6.0}}));
}

// A client cursor counts its rows before the first is read; a server cursor's forward-only rows have
// no count. Both read the same rows.
TEST_F(ArchiveTest, RowCountIsExactForAClientCursorAndUnknownForAServerCursor) {
    struct Case {
        std::wstring command;
        std::int64_t rows;
    };
    // A second time with year 0000 is a span added to the begin. From kT0, one day holds the six
    // values and the Null (7). 29:30:00.999 reaches the next day's 12:30:00.999 and its -0.0 (8).
    // 99 minutes holds the same seven as one day. A span of 0 keeps kT0's value alone.
    const Case cases[] = {
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:04.000", 6},
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000", 7},
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-00 29:30:00.999", 8}, // hours past 23
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-00 00:99:00.000", 7}, // 99 minutes
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-00 00:00:00.000", 1}, // a span of 0
        {L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:05.000,2008-11-05 07:00:00.000", 0}, // end before begin
        {L"TAG:R,'TagArchive\\None',2000-01-01 00:00:00.000,0000-00-99 00:00:00.000", 0},
        {L"tag:r,'Padded\\P1',2008-11-05 07:00:00.000,0000-00-00 00:00:00.000",
         1}, // names as SQL Server compares
    };
    for (CursorLocation location : kLocations)
        for (const Case& c : cases) {
            SCOPED_TRACE(locationName(location));
            Triple t(archiveString(L"CC_Plant_1R"), CommandType::Unknown, location);
            t.run(c.command);
            // The count is read right after run, before any row is read.
            EXPECT_EQ(t.data.rowCount(), location == CursorLocation::Client ? c.rows : -1)
                << platform::toAnsi(c.command);
            // atEnd right after execute shows an empty result with either cursor, whatever the
            // count says.
            EXPECT_EQ(t.data.atEnd(), c.rows == 0);
            EXPECT_EQ(static_cast<std::int64_t>(readAll(t.data).size()), c.rows);
        }
}

TEST_F(ArchiveTest, ValuesAndTimeStampsArriveExactly) {
    const auto rows = read(L"TAG:R,'TagArchive\\Exact',2008-11-05 07:00:00.000,0000-00-00 00:00:01.000");
    // projects[0].archives[0].tags[1] is Exact in archiveFixture.
    const auto fixture = archiveFixture().projects[0].archives[0].tags[1].values;
    ASSERT_EQ(rows.size(), fixture.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].time, fixture[i].time);
        // Bits are compared, so the NaN's payload and the last bit of each rounding count.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*rows[i].value),
                  std::bit_cast<std::uint64_t>(*fixture[i].value));
    }
    // A span of 0 at 12:30:00.999 on the next day picks T1's -0.0, whose sign a comparison of
    // values would miss.
    const auto negativeZero = read(L"TAG:R,'TagArchive\\T1',2008-11-06 12:30:00.999,0000-00-00 00:00:00.000");
    ASSERT_EQ(negativeZero.size(), 1u);
    EXPECT_TRUE(std::signbit(*negativeZero[0].value));
}

TEST_F(ArchiveTest, TheOtherColumnsAndTheirLimits) {
    // The window holds the Null at 07:00:00.250 alone.
    t.run(L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.250,0000-00-00 00:00:00.000");
    // Its id is 3, because the values at 06:59:59.999 and 07:00:00 come before it in time.
    EXPECT_EQ(t.data.field(0).signedValue(), 3) << "value ids count the tag's values in time order";
    // Quality and flags keep the fixture's numbers even though the value is Null.
    EXPECT_EQ(t.data.field(3).signedValue(), 0x48);
    EXPECT_EQ(t.data.field(4).signedValue(), 7);
    EXPECT_TRUE(t.data.field(2).isNull());
    const std::string noColumn =
        "Item cannot be found in the collection corresponding to the requested name or ordinal";
    // Columns run from 0 to 4, so 5 and -1 fail with ADO's text.
    EXPECT_EQ(thrownText<DataError>([&] { t.data.field(5); }), noColumn);
    EXPECT_EQ(thrownText<DataError>([&] { t.data.field(-1); }), noColumn);
    t.data.moveNext();
    ASSERT_TRUE(t.data.atEnd());
    // Past the one row, reading and moving both fail.
    EXPECT_THROW(t.data.field(1), DataError);
    EXPECT_THROW(t.data.moveNext(), DataError);
}

// moveFirst starts the rows again: a client cursor from what it holds; a server cursor runs the command
// again, its lookup of the tag and its statement. Through ADO, closing the connection closes its
// recordsets; the native backend keeps them.
TEST_F(ArchiveTest, MoveFirstStartsAgainAndClosingTheConnectionClosesTheRowsUnderAdo) {
    using Point = station::faults::Point;
    for (CursorLocation location : kLocations) {
        SCOPED_TRACE(locationName(location));
        const bool server = location == CursorLocation::Server;
        Triple t(archiveString(L"CC_Plant_1R"), CommandType::Unknown, location);
        t.run(L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000");
        const auto first = readAll(t.data);
        ASSERT_EQ(first.size(), 7u);
        for (int again = 0; again < 2; ++again) {
            // The hook's counters run across the whole test, so each check takes a difference.
            const int queries = station::hook::calls(Point::Query);
            const long long statements = station::hook::statementsExecuted();
            t.data.moveFirst();
            // A server cursor runs one query again: its lookup of the tag and its statement, 2
            // statements. A client cursor runs none and reads what it holds.
            EXPECT_EQ(station::hook::calls(Point::Query) - queries, server ? 1 : 0) << "executions";
            EXPECT_EQ(station::hook::statementsExecuted() - statements, server ? 2 : 0) << "statements";
            EXPECT_EQ(readAll(t.data), first);
        }
        // Starts the rows again before the close, so that where the rows stay open, readAll reads
        // all seven.
        t.data.moveFirst();
        t.connection.close();
#ifdef _WIN32
        EXPECT_EQ(thrownText<DataError>([&] { t.data.atEnd(); }),
                  "Operation is not allowed when the object is closed");
#else
        EXPECT_EQ(readAll(t.data), first);
#endif
    }
}

// The time stamps and values of every row come with the rows' one statement, across the blocks of 512
// rows it is read in; the value id, quality and flags with one more statement for each block, once one
// of them is asked for: never one a row.
TEST(StationArchive, FiveColumnsOfEveryRowComeFromOneStatementAndOneMoreABlock) {
    std::vector<FixtureValue> values;
    // 1300 values 10 ms apart, all inside the one-day window. Every hundredth value from 7 on is
    // Null, and quality and flags vary, so a row read from the wrong block shows.
    for (int i = 0; i < 1300; ++i)
        values.push_back({kT0 + platform::Milliseconds{i * 10LL},
                          i % 100 == 7 ? std::nullopt : std::optional<double>(i * 0.25), 0x40 + i % 128,
                          i % 7});
    station::TempStation station(
        {.projects = {{L"CC_Plant_1R", {{L"TagArchive", {{L"Many", std::nullopt, values}}}}}}});
    const struct {
        CursorLocation location;
        bool extras; // whether the reader asks for columns 0, 3 and 4
        long long statements;
    } cases[] = {
        // A client cursor reads every column of every row at Execute: the lookup, the rows, three blocks.
        {CursorLocation::Client, false, 5},
        {CursorLocation::Server, true, 5},
        // The export's read: the tag's lookup and its rows.
        {CursorLocation::Server, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(locationName(c.location)) + (c.extras ? " with extras" : ""));
        Triple t(archiveString(L"CC_Plant_1R"), CommandType::Unknown, c.location);
        // 1300 rows in blocks of 512 make three blocks (512, 512 and 276). Asking for the extra
        // columns costs three statements, which with the lookup and the rows makes 5.
        const long long statements = station::hook::statementsExecuted();
        t.run(L"TAG:R,'TagArchive\\Many',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000");
        std::size_t i = 0;
        for (; !t.data.atEnd(); t.data.moveNext(), ++i) {
            ASSERT_LT(i, values.size());
            const FixtureValue& v = values[i];
            EXPECT_EQ(platform::fromDayCount<SysTime>(t.data.field(1).realValue()), v.time) << i;
            const Variant value = t.data.field(2);
            EXPECT_EQ(value.isNull() ? std::nullopt : std::optional<double>(value.realValue()), v.value) << i;
            if (!c.extras) continue;
            // The value id counts from 1 in time order.
            EXPECT_EQ(t.data.field(0).signedValue(), static_cast<std::int64_t>(i + 1)) << i;
            EXPECT_EQ(t.data.field(3).signedValue(), v.quality) << i;
            EXPECT_EQ(t.data.field(4).signedValue(), v.flags) << i;
        }
        EXPECT_EQ(i, values.size());
        // Counted as a difference from before run, so statements from earlier cases do not count.
        EXPECT_EQ(station::hook::statementsExecuted() - statements, c.statements);
    }
}

// Moving past the end, and reading there, fail with ADO's error for both cursors.
TEST_F(ArchiveTest, NoCurrentRowPastTheEndForBothCursors) {
    for (CursorLocation location : kLocations) {
        SCOPED_TRACE(locationName(location));
        Triple t(archiveString(L"CC_Plant_1R"), CommandType::Unknown, location);
        // The window holds one row, the Null at 07:00:00.250, and moveNext goes past it.
        t.run(L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.250,0000-00-00 00:00:00.000");
        t.data.moveNext();
        ASSERT_TRUE(t.data.atEnd());
        const std::string noRow =
            "Either BOF or EOF is True, or the current record has been deleted. Requested "
            "operation requires a current record";
        EXPECT_EQ(thrownText<DataError>([&] { t.data.field(1); }), noRow);
        EXPECT_EQ(thrownText<DataError>([&] { t.data.moveNext(); }), noRow);
    }
}

// The provider's aggregates arrive as rows of their own: the period's number, its start, the value as a
// real and a quality, through both cursors.
TEST_F(ArchiveTest, TimeStepGivesOneRowPerPeriod) {
    const std::wstring window = L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:04.000";
    const struct {
        const wchar_t* argument;
        std::vector<Row> rows;
    } cases[] = {
        {L",'TIMESTEP=2,5'", {{kT0, 0.75}, {kT0 + std::chrono::seconds{2}, 4.5}}},
        {L",'TIMESTEP=2,261'", {{kT0, 1.5}, {kT0 + std::chrono::seconds{2}, 4.5}}},
        {L",'TIMESTEP=3,7'", {{kT0, 3.0}, {kT0 + std::chrono::seconds{3}, 2.0}}},
        {L",'TIMESTEP=3600,2'", {{kT0, 6.0}}},
    };
    for (const auto& c : cases) {
        for (const CursorLocation location : {CursorLocation::Client, CursorLocation::Server}) {
            Triple at(archiveString(L"CC_Plant_1R"), CommandType::Unknown, location);
            at.run(window + c.argument);
            // On the first period's row, column 0 is the period's number, and the value arrives as
            // a Real8.
            EXPECT_EQ(at.data.field(0).signedValue(), 1);
            EXPECT_EQ(at.data.field(3).signedValue(), 128);
            EXPECT_EQ(at.data.field(2).type(), VarType::Real8);
            // Both cursors return the same periods for each argument.
            EXPECT_EQ(readAll(at.data), c.rows) << platform::toAnsi(c.argument);
        }
    }
    // The position counts from 1 in the whole command. The window is 69 characters; with
    // ,'TIMESTEP=60, after it, the 9 falls at 84.
    EXPECT_EQ(
        thrownText<DataError>([&] { read(window + L",'TIMESTEP=60,9'"); }),
        "Invalid archive command at position 84: aggregate 9 is not 1 to 7 or 257 to 263 in the TIMESTEP "
        "argument ('TIMESTEP=x,y') (" +
            platform::toAnsi(window) + ",'TIMESTEP=60,9')");
}

// The station's end setting: with the end included (the default) a command returns begin <= t <= end
// and the last period holds the end; with it excluded, begin <= t < end, and a value on the end belongs
// to no period. Raw values, aggregates, and the line through the values.
TEST_F(ArchiveTest, TheEndIsIncludedOrExcludedAsTheStationSays) {
    using std::chrono::seconds;
    // One millisecond before kT0: the time of T1's value just before the window.
    const SysTime before = utc(2008, 11, 5, 6, 59, 59, 999);
    const struct {
        const wchar_t* window;
        const wchar_t* argument;
        std::vector<Row> included, excluded;
    } cases[] = {
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:04.000",
         L"",
         {{kT0, 0.0},
          {kT0 + platform::Milliseconds{250}, std::nullopt},
          {kT0 + seconds{1}, 1.5},
          {kT0 + seconds{2}, 3.0},
          {kT0 + seconds{3}, 4.5},
          {kT0 + seconds{4}, 6.0}},
         {{kT0, 0.0},
          {kT0 + platform::Milliseconds{250}, std::nullopt},
          {kT0 + seconds{1}, 1.5},
          {kT0 + seconds{2}, 3.0},
          {kT0 + seconds{3}, 4.5}}},
        {L"2008-11-05 07:00:00.250,2008-11-05 07:00:01.000",
         L"",
         {{kT0 + platform::Milliseconds{250}, std::nullopt}, {kT0 + seconds{1}, 1.5}},
         {{kT0 + platform::Milliseconds{250}, std::nullopt}}},
        {L"2008-11-05 07:00:00.000,0000-00-00 00:00:00.000", L"", {{kT0, 0.0}}, {}},
        // Periods of 2 s up to the end, none starting on it: [0, 2), [2, 4] or [2, 4).
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:04.000",
         L",'TIMESTEP=2,7'",
         {{kT0, 2}, {kT0 + seconds{2}, 3}},
         {{kT0, 2}, {kT0 + seconds{2}, 2}}},
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:04.000",
         L",'TIMESTEP=2,263'",
         {{kT0, 2}, {kT0 + seconds{2}, 3}},
         {{kT0, 2}, {kT0 + seconds{2}, 2}}},
        // The line ends at the last value read: the one on the end, or the one before it.
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:04.000",
         L",'TIMESTEP=2,258'",
         {{kT0, 3.0}, {kT0 + seconds{2}, 6.0}},
         {{kT0, 3.0}, {kT0 + seconds{2}, 4.5}}},
        // One period of 10 s that ends on kT0's value.
        {L"2008-11-05 06:59:50.000,2008-11-05 07:00:00.000",
         L",'TIMESTEP=10,7'",
         {{kT0 - seconds{10}, 2}},
         {{kT0 - seconds{10}, 1}}},
        {L"2008-11-05 06:59:50.000,2008-11-05 07:00:00.000",
         L",'TIMESTEP=10,2'",
         {{kT0 - seconds{10}, 0.0}},
         {{kT0 - seconds{10}, 1.0}}},
        {L"2008-11-05 06:59:50.000,2008-11-05 07:00:00.000",
         L",'TIMESTEP=10,257'",
         {{kT0 - seconds{10}, 1.0}},
         {{kT0 - seconds{10}, 1.0}}},
        // A window of length 0 is one period with the end included, none without.
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:00.000", L",'TIMESTEP=10,7'", {{kT0, 1}}, {}},
        {L"2008-11-05 07:00:00.000,2008-11-05 07:00:00.000", L",'TIMESTEP=1,257'", {{kT0, 0.0}}, {}},
        {L"2008-11-05 06:59:59.999,2008-11-05 07:00:00.000",
         L",'TIMESTEP=1,7'",
         {{before, 2}},
         {{before, 1}}},
    };
    for (const bool included : {true, false}) {
        // The same cases run under each setting, and are checked against their included or
        // excluded rows.
        station::writeEndSetting(station.folder(), included);
        for (const auto& c : cases) {
            const std::wstring command = std::wstring(L"TAG:R,'TagArchive\\T1',") + c.window + c.argument;
            EXPECT_EQ(read(command), included ? c.included : c.excluded)
                << (included ? "included: " : "excluded: ") << platform::toAnsi(command);
        }
    }
}

// A read waits while a writer commits (holds the file's exclusive lock), as tarvello-station live does
// between its batches, instead of failing with "database is locked".
TEST_F(ArchiveTest, AReadWaitsForAWritersLock) {
    using namespace std::chrono_literals;
    std::atomic<bool> locked{false};
    // The writer holds SQLite's exclusive lock for 400 ms. locked is set after BEGIN EXCLUSIVE
    // returns, so the read below starts while the lock is held.
    std::thread writer([&] {
        const auto db = station::openDb(station.stationPath() + "/CC_Plant_1R.sqlite");
        db->exec("BEGIN EXCLUSIVE");
        locked = true;
        std::this_thread::sleep_for(400ms);
        db->exec("COMMIT");
    });
    while (!locked)
        std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::size_t rows = 0;
    // The error is caught rather than left to end the test, so writer.join below always runs. A
    // joinable std::thread destroyed while leaving would call std::terminate.
    try {
        rows = read(L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:04.000").size();
    } catch (const DataError& e) {
        error = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    // An empty error means the read waited instead of failing.
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows, 6u);
    // 300 of the writer's 400 ms leaves room for the time between locked being set and start being
    // taken.
    EXPECT_GE(waited, 300ms);
}

// The values' table of a station made by an earlier version: one more column, a real that SQLite
// computed from each value's bit pattern.
const char* const kOlderVals =
    "CREATE TABLE vals (tag INTEGER NOT NULL, t INTEGER NOT NULL, id INTEGER NOT NULL, value INTEGER, "
    "quality INTEGER NOT NULL, flags INTEGER NOT NULL, value_real REAL GENERATED ALWAYS AS (CASE WHEN "
    "((value >> 52) & 2047) = 2047 AND (value & 4503599627370495) <> 0 THEN NULL ELSE (CASE WHEN value < 0 "
    "THEN -1.0 ELSE 1.0 END) * (CASE WHEN ((value >> 52) & 2047) = 0 THEN (value & 4503599627370495) * "
    "power(2, -1074) ELSE ((value & 4503599627370495) + 4503599627370496) * power(2, ((value >> 52) & 2047) "
    "- 1075) END) END) STORED, PRIMARY KEY (tag, t)) WITHOUT ROWID";

// Such a station keeps its table: the builder adds values to it, and the provider reads them raw and
// aggregated, through both cursors.
TEST(StationArchive, AStationWhoseValuesHaveTheirOlderRealColumnIsReadAndAddedTo) {
    station::TempStation station({});
    const std::string runtime = station.stationPath() + "/CC_Old_1R.sqlite";
    // The older table is made in a new file before Builder opens it, so Builder finds vals already
    // there.
    station::openDb(runtime)->exec(kOlderVals);
    const double nan = std::bit_cast<double>(0x7FF8000000000123ULL);
    {
        station::Builder builder(station.stationPath(), "CC_Old_1R");
        builder.addTag("Arc", "T");
        station::Builder::Values values = builder.values("Arc", "T");
        // Five values a second apart from kT0: 2, Null, 5, -1, and the NaN at 4 s, which the 3 s
        // window leaves out.
        for (const FixtureValue& v : station::everySecond(kT0, {2.0, std::nullopt, 5.0, -1.0, nan}))
            values.add({v.time, v.value});
        builder.commit();
    }
    {
        const auto db = station::openDb(runtime);
        const auto columns =
            db->prepare("SELECT count(*) FROM pragma_table_xinfo('vals') WHERE name = 'value_real'");
        columns->step();
        ASSERT_EQ(columns->columnInt(0), 1) << "the table is still the older one";
    }
    using std::chrono::seconds;
    const std::wstring window = L"TAG:R,'Arc\\T',2008-11-05 07:00:00.000,2008-11-05 07:00:03.000";
    const struct {
        const wchar_t* argument;
        std::vector<Row> rows;
    } cases[] = {
        {L"",
         {{kT0, 2.0}, {kT0 + seconds{1}, std::nullopt}, {kT0 + seconds{2}, 5.0}, {kT0 + seconds{3}, -1.0}}},
        {L",'TIMESTEP=10,6'", {{kT0, 6.0}}},
        {L",'TIMESTEP=10,3'", {{kT0, -1.0}}},
        {L",'TIMESTEP=2,7'", {{kT0, 1}, {kT0 + seconds{2}, 2}}},
        {L",'TIMESTEP=2,261'", {{kT0, 3.5}, {kT0 + seconds{2}, 2.0}}},
    };
    for (CursorLocation location : kLocations)
        for (const auto& c : cases) {
            SCOPED_TRACE(locationName(location));
            Triple t(archiveString(L"CC_Old_1R"), CommandType::Unknown, location);
            t.run(window + c.argument);
            // The older table's rows read the same, raw and aggregated, with either cursor.
            EXPECT_EQ(readAll(t.data), c.rows) << platform::toAnsi(c.argument);
        }
    Triple t(archiveString(L"CC_Old_1R"), CommandType::Unknown);
    // A span of 0 at 4 s reads the NaN alone.
    t.run(L"TAG:R,'Arc\\T',2008-11-05 07:00:04.000,0000-00-00 00:00:00.000");
    ASSERT_FALSE(t.data.atEnd());
    // The NaN's bits, payload included, come back unchanged.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.data.field(2).realValue()), 0x7FF8000000000123ULL) << "the NaN";
    // Its id is 5, the fifth value in time order.
    EXPECT_EQ(t.data.field(0).signedValue(), 5);
}

TEST_F(ArchiveTest, UnknownTagsAndMalformedCommandsFailClearly) {
    // A tag missing from the project is named, together with the project.
    EXPECT_EQ(thrownText<DataError>(
                  [&] { read(L"TAG:R,'TagArchive\\T9',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000"); }),
              "Tag \"TagArchive\\T9\" not found in project CC_Plant_1R");
    // Position 36 is the first dot in 07.00.00, counted from 1: the first 22 characters run up to
    // the comma after the tag.
    EXPECT_EQ(
        thrownText<DataError>(
            [&] { read(L"TAG:R,'TagArchive\\T1',2008-11-05 07.00.00.000,0000-00-01 00:00:00.000"); }),
        "Invalid archive command at position 36: expected ':' in the begin time (yyyy-MM-dd HH:mm:ss.fff) "
        "(TAG:R,'TagArchive\\T1',2008-11-05 07.00.00.000,0000-00-01 00:00:00.000)");
    // A project without a station file fails on open and names the file that was looked for.
    Triple missing(archiveString(L"CC_Missing_R"), CommandType::Unknown);
    EXPECT_EQ(
        thrownText<DataError>([&] { missing.connection.open(); }),
        "Cannot open database \"CC_Missing_R\" requested by the login. The login failed (no station file " +
            station.stationPath() + "/CC_Missing_R.sqlite)");
}

} // namespace
} // namespace datasources
