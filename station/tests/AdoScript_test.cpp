// An ordinary ADO client, VBScript under cscript, reads the stand-in station: the three connection
// strings of the program, a query or an archive command on each, ADO's errors for misuse and For Each
// over its collections; with both cursor locations, what each costs in time and in memory.
// (Windows build only: the script reaches TarvelloStation.dll as ADODB.Connection.)
#ifdef _WIN32
#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"
#include "station/Fixture.h"
#include "station/RuntimeTables.h"
#include "station/Tool.h"
#include "station/Unicode.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace station {
namespace {

std::wstring scriptPath(const wchar_t* script) {
    // The source tree is the host's; Wine's drive Z: is the host's root.
    const char* source = std::getenv("TARVELLO_SOURCE_DIR");
    std::wstring path = L"Z:" + station::fromUtf8(source ? source : "") + L"/station/tests/scripts/" + script;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

struct ScriptRun {
    std::vector<std::string> lines; // its standard output, a line an element
    std::size_t peakWorkingSet = 0; // bytes: the most the process held in memory while it ran
};

// Runs a script under cscript, watching its memory while it runs (once it has ended Wine no longer
// tells). The output goes to a file, not a pipe: a Wine service that the script starts may inherit the
// handle and would hold a pipe open.
ScriptRun runScript(const wchar_t* script, const std::vector<std::wstring>& args) {
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"ado", 0, file);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"cscript.exe //nologo \"" + scriptPath(script) + L"\"";
    for (const std::wstring& arg : args)
        line += L" \"" + arg + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(output);
    EXPECT_TRUE(started) << "cscript did not start: " << GetLastError();
    ScriptRun run;
    if (started) {
        const ULONGLONG deadline = GetTickCount64() + 120000;
        DWORD waited = WAIT_TIMEOUT;
        while (waited == WAIT_TIMEOUT && GetTickCount64() < deadline) {
            PROCESS_MEMORY_COUNTERS counters{};
            if (K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
                run.peakWorkingSet = std::max(run.peakWorkingSet, counters.PeakWorkingSetSize);
            waited = WaitForSingleObject(process.hProcess, 20);
        }
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "cscript did not end";
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        run.lines.push_back(l);
    }
    in.close();
    DeleteFileW(file);
    return run;
}

// ADO's CursorLocationEnum, as the scripts take it.
const wchar_t* const kClient = L"3"; // adUseClient
const wchar_t* const kServer = L"2"; // adUseServer, ADO's default

// Milliseconds since day zero of the date values, as the script prints a date.
std::string ms(int y, int mo, int d, int h, int mi, int s, int milli) {
    return std::to_string(runtime::storedTime(platform::testing::utc(y, mo, d, h, mi, s, milli)));
}

const std::string kMisuse[] = {
    "index 3265 Item cannot be found in the collection corresponding to the requested name or ordinal.",
    "past the end 3021 Either BOF or EOF is True, or the current record has been deleted. Requested "
    "operation "
    "requires a current record.",
    "closed 0 0",
    "after close 3704 Operation is not allowed when the object is closed.",
};

const std::wstring kMaster =
    L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=master;"
    L"Data Source=\\WINCC";
const std::wstring kProjectQuery =
    L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')";
const std::wstring kArchive = L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Plant_1R;";

// Each source with both cursor locations: the same rows, counted by a client cursor only; MoveFirst
// brings the first row back (a server cursor runs the command again for it).
TEST(AdoScript, ReadsTheThreeSourcesWithBothCursorsAndRaisesAdosErrors) {
    const platform::SysTime start = platform::testing::utc(2008, 11, 5, 7, 0, 0, 250);
    TempStation station({
        .databases = {L"master", L"CC_Old_1R"},
        .projects = {{L"CC_Plant_1R",
                      {{L"TagArchive",
                        {{L"T1", L"Boiler temperature", everySecond(start, {12.5, std::nullopt, -3.0})},
                         {L"T2", std::nullopt, {}}}}}}},
    });
    const struct {
        const char* what;
        std::wstring connectionString;
        std::wstring command;
        const wchar_t* type;
        int count, fields;
        std::vector<std::string> expected; // after "count N fields F"
    } cases[] = {
        {"master catalogue",
         kMaster,
         kProjectQuery,
         L"1",
         2,
         2,
         {"RTRIM(name):202 dbid:2", "String=CC_Old_1R|Integer=2", "String=CC_Plant_1R|Integer=4",
          "again String=CC_Old_1R"}},
        {"configuration database",
         L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial "
         L"Catalog=CC_Plant_1;"
         L"Data Source=.\\WINCC",
         L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'TagArchive'",
         L"1",
         2,
         2,
         {"VARNAME:202 COMMENTS:202", "String=T1|String=Boiler temperature", "String=T2|Null",
          "again String=T1"}},
        {"archive provider",
         kArchive,
         L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:10.000",
         L"8",
         3,
         5,
         {"ValueID:3 TimeStamp:7 RealValue:5 Quality:3 Flags:3",
          "Long=1|Date=" + ms(2008, 11, 5, 7, 0, 0, 250) + "|Double=12.5|Long=128|Long=0",
          "Long=2|Date=" + ms(2008, 11, 5, 7, 0, 1, 250) + "|Null|Long=128|Long=0",
          "Long=3|Date=" + ms(2008, 11, 5, 7, 0, 2, 250) + "|Double=-3|Long=128|Long=0", "again Long=1"}},
    };
    for (const wchar_t* location : {kClient, kServer})
        for (const auto& c : cases) {
            const bool client = location == kClient;
            SCOPED_TRACE(std::string(c.what) + (client ? ", client cursor" : ", server cursor"));
            std::vector<std::string> expected = {"count " + std::to_string(client ? c.count : -1) +
                                                 " fields " + std::to_string(c.fields)};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            expected.insert(expected.end(), std::begin(kMisuse), std::end(kMisuse));
            EXPECT_EQ(runScript(L"rows.vbs", {c.connectionString, c.command, c.type, location}).lines,
                      expected);
        }
}

// For Each walks the recordset's fields and the connection's properties.
TEST(AdoScript, ForEachWalksFieldsAndProperties) {
    TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_1R",
                      {{L"TagArchive",
                        {{L"T1", L"", everySecond(platform::testing::utc(2008, 11, 5, 7), {1.0})}}}}}},
    });
    EXPECT_EQ(runScript(L"foreach.vbs",
                        {kArchive, L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000"})
                  .lines,
              (std::vector<std::string>{"ValueID TimeStamp RealValue Quality Flags", "Prompt=4"}));
}

// "execute MS" or "movefirst MS rows N first V" or "error CODE TEXT after MS": the milliseconds.
long milliseconds(const std::string& line) {
    std::istringstream words(line);
    long ms = -1;
    std::string previous;
    for (std::string word; words >> word; previous = word)
        if (previous == "execute" || previous == "movefirst" || previous == "after") ms = std::stol(word);
    return ms;
}

// With the station slow, each Execute of the archive provider takes 1.5 s: within a CommandTimeout of 2
// or of 0 (no limit) it answers after them, past a CommandTimeout of 1 it fails after 1 s with the
// provider's timeout error. A server cursor's MoveFirst runs the command again and takes as long; a
// client cursor's moves within its rows. The catalogue's SQL answers at once.
TEST(AdoScript, ExecuteTakesTheSlowSettingsTimeWithinTheCommandTimeout) {
    TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_1R",
                      {{L"TagArchive",
                        {{L"T1", L"",
                          everySecond(platform::testing::utc(2008, 11, 5, 7), {1.0, 2.0, 3.0})}}}}}},
    });
    std::ostringstream out, err;
    // Each bound lies a whole delay away from what a fault would give (the delay twice, or not at all),
    // so that a busy machine cannot cross it.
    ASSERT_EQ(runTool({"slow", station.folder(), "3"}, out, err), 0) << err.str();
    const std::wstring read = L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000";
    const struct {
        const char* what;
        std::wstring connectionString, command;
        const wchar_t *type, *location, *timeout;
        long executeAtLeast, executeBelow;     // milliseconds
        long moveFirstAtLeast, moveFirstBelow; // -1: the Execute fails
        std::string rest;                      // the end of the last line
    } cases[] = {
        {"client cursor, within the timeout", kArchive, read, L"8", kClient, L"4", 3000, 6000, 0, 3000,
         "rows 3 first 1"},
        {"server cursor, no limit", kArchive, read, L"8", kServer, L"0", 3000, 6000, 3000, 6000,
         "rows 3 first 1"},
        {"server cursor, past the timeout", kArchive, read, L"8", kServer, L"1", 1000, 3000, -1, -1,
         "error 80040E31 Query timeout expired after"},
        {"the catalogue", kMaster, kProjectQuery, L"1", kServer, L"1", 0, 3000, 0, 3000,
         "rows 1 first CC_Plant_1R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines =
            runScript(L"cost.vbs", {c.connectionString, c.command, c.type, c.location, c.timeout}).lines;
        if (c.moveFirstAtLeast < 0) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind(c.rest, 0), 0u) << lines[0];
            EXPECT_GE(milliseconds(lines[0]), c.executeAtLeast) << lines[0];
            EXPECT_LT(milliseconds(lines[0]), c.executeBelow) << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
        EXPECT_GE(milliseconds(lines[0]), c.executeAtLeast) << lines[0];
        EXPECT_LT(milliseconds(lines[0]), c.executeBelow) << lines[0];
        EXPECT_GE(milliseconds(lines[1]), c.moveFirstAtLeast) << lines[1];
        EXPECT_LT(milliseconds(lines[1]), c.moveFirstBelow) << lines[1];
        EXPECT_TRUE(lines[1].ends_with(c.rest)) << lines[1];
    }
}

// A client cursor holds every row of its result in memory; a server cursor holds one block of them
// whatever their number. The script reads each tag's every row; its process's peak working set, past
// what it needs to read a few rows, is the cursor's.
TEST(AdoScript, AClientCursorsMemoryGrowsWithTheRowsAServerCursorsDoesNot) {
    constexpr int kRows = 200'000;
    std::vector<FixtureValue> many(kRows);
    const platform::SysTime start = platform::testing::utc(2008, 11, 5);
    for (int i = 0; i < kRows; ++i)
        many[static_cast<std::size_t>(i)] = {start + std::chrono::seconds{i}, i * 0.5};
    TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_1R",
                      {{L"TagArchive",
                        {{L"Few", L"", everySecond(start, {1.0, 2.0, 3.0})}, {L"Many", L"", many}}}}}},
    });
    const auto read = [&](const wchar_t* tag, const wchar_t* location) {
        const std::wstring command =
            std::wstring(L"TAG:R,'TagArchive\\") + tag + L"',2008-11-05 00:00:00.000,0000-00-99 00:00:00.000";
        return runScript(L"readall.vbs", {kArchive, command, L"8", location});
    };
    const ScriptRun few = read(L"Few", kServer);
    const ScriptRun client = read(L"Many", kClient);
    const ScriptRun server = read(L"Many", kServer);
    EXPECT_EQ(few.lines, std::vector<std::string>{"rows 3 count -1"});
    const std::string rows = "rows " + std::to_string(kRows);
    EXPECT_EQ(client.lines, std::vector<std::string>{rows + " count " + std::to_string(kRows)});
    EXPECT_EQ(server.lines, std::vector<std::string>{rows + " count -1"});
    const auto megabytes = [&](const ScriptRun& run) {
        return (static_cast<double>(run.peakWorkingSet) - static_cast<double>(few.peakWorkingSet)) /
               (1 << 20);
    };
    std::cout << "peak working set: " << few.peakWorkingSet / (1 << 20)
              << " MB reading 3 rows; growth reading " << kRows << " rows: client cursor "
              << megabytes(client) << " MB, server cursor " << megabytes(server) << " MB\n";
    ASSERT_GT(few.peakWorkingSet, 0u) << "no working set was seen";
    // About 66 MB and 2 MB were seen; with twice the rows the client cursor's doubled, the server
    // cursor's stayed.
    constexpr double kGrowth = 32;
    EXPECT_GT(megabytes(client), kGrowth);
    EXPECT_LT(megabytes(server), kGrowth / 4);
}

} // namespace
} // namespace station
#endif
