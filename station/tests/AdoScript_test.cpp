// An ordinary ADO client, VBScript under cscript, reads the stand-in station: the three connection
// strings of the program, a query or an archive command on each, and ADO's errors for misuse.
// (Windows build only: the script reaches TarvelloStation.dll as ADODB.Connection.)
#ifdef _WIN32
#include "datasources/Unicode.h"
#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"
#include "station/Fixture.h"
#include "station/RuntimeTables.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace station {
namespace {

std::wstring scriptPath() {
    // The source tree is the host's; Wine's drive Z: is the host's root.
    const char* source = std::getenv("TARVELLO_SOURCE_DIR");
    std::wstring path =
        L"Z:" + datasources::fromUtf8(source ? source : "") + L"/station/tests/scripts/rows.vbs";
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Runs the script and returns its standard output, a line an element. The output goes to a file, not
// a pipe: a Wine service that the script starts may inherit the handle and would hold a pipe open.
std::vector<std::string> runScript(const std::wstring& connectionString, const std::wstring& command,
                                   int type) {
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
    std::wstring line = L"cscript.exe //nologo \"" + scriptPath() + L"\" \"" + connectionString + L"\" \"" +
                        command + L"\" " + std::to_wstring(type);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(output);
    EXPECT_TRUE(started) << "cscript did not start: " << GetLastError();
    if (started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "cscript did not end";
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    in.close();
    DeleteFileW(file);
    return lines;
}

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

TEST(AdoScript, ReadsTheThreeSourcesAndRaisesAdosErrors) {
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
        int type;
        std::vector<std::string> expected;
    } cases[] = {
        {"master catalogue",
         L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=master;"
         L"Data Source=\\WINCC",
         L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')",
         1,
         {"count 2 fields 2", "RTRIM(name):202 dbid:2", "String=CC_Old_1R|Integer=2",
          "String=CC_Plant_1R|Integer=4", "again String=CC_Old_1R"}},
        {"configuration database",
         L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial "
         L"Catalog=CC_Plant_1;"
         L"Data Source=.\\WINCC",
         L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'TagArchive'",
         1,
         {"count 2 fields 2", "VARNAME:202 COMMENTS:202", "String=T1|String=Boiler temperature",
          "String=T2|Null", "again String=T1"}},
        {"archive provider",
         L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Plant_1R;",
         L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,2008-11-05 07:00:10.000",
         8,
         {"count 3 fields 5", "ValueID:3 TimeStamp:7 RealValue:5 Quality:3 Flags:3",
          "Long=1|Date=" + ms(2008, 11, 5, 7, 0, 0, 250) + "|Double=12.5|Long=128|Long=0",
          "Long=2|Date=" + ms(2008, 11, 5, 7, 0, 1, 250) + "|Null|Long=128|Long=0",
          "Long=3|Date=" + ms(2008, 11, 5, 7, 0, 2, 250) + "|Double=-3|Long=128|Long=0", "again Long=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected = c.expected;
        expected.insert(expected.end(), std::begin(kMisuse), std::end(kMisuse));
        EXPECT_EQ(runScript(c.connectionString, c.command, c.type), expected);
    }
}

} // namespace
} // namespace station
#endif
