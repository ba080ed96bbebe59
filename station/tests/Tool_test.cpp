// tarvello-station, run in-process on stations in temporary folders; what it makes is read back
// through the data layer, as the program reads it.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "datasources/tests/ThrownText.h"
#include "platform/DateTime.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/ExecuteTime.h"
#include "station/HostPath.h"
#include "station/StationBackend.h"
#include "station/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace station {
namespace {

namespace fs = std::filesystem;
using datasources::tests::thrownText;

// Result of one in-process run of the tool: the exit status and the full text it wrote to its
// error stream.
struct Outcome {
    // 0 on success, 1 for a refused command, 2 for no arguments at all, and 128 plus the signal's
    // number when a signal stops live, as the tests below expect.
    int status;
    std::string err;
};

// Runs the tool with args as its whole argument list, command first, and captures both streams in
// memory. Standard output is dropped, so what a command made is checked by reading the station
// back rather than from its printout.
Outcome tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = runTool(args, out, err);
    return {status, err.str()};
}

// Each test gets a fresh temporary folder; the station lives in its station subfolder, which
// exists only once create has run.
class ToolTest : public ::testing::Test {
  protected:
    // Declared before dir and station, so it is built first; both read its path in their
    // initializers and would see an unset folder if the order changed.
    platform::testing::TempFolder folder_;
    fs::path dir = folder_.path();
    // The station folder as the UTF-8 text the tool parses from its arguments.
    std::string station = utf8FromPath(dir / "station");

    // Writes the text byte for byte in binary mode, so carriage returns reach the importer
    // unchanged. It truncates any earlier file of that name, which lets tests reuse names such as
    // v.csv and bad.csv. It returns the path as argument text.
    std::string csv(const std::string& name, const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary) << text;
        return utf8FromPath(dir / name);
    }

    // Every file of the station with a digest of its bytes.
    std::map<std::string, std::size_t> snapshot() {
        // Lists only the top level of the station folder, without recursion, so files under
        // servers/NAME are outside the comparison; directory_iterator throws if no station was
        // created. Keys are file names, so equal maps mean no file was added or removed and, as
        // far as the hash tells, none was rewritten with other bytes.
        std::map<std::string, std::size_t> files;
        for (const auto& entry : fs::directory_iterator(dir / "station")) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::hash<std::string>()(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return files;
    }

    // Rows of one query through the stand-in, as (column 0, column 1) pairs.
    std::vector<std::pair<datasources::Variant, datasources::Variant>>
    query(const std::wstring& connectionString, const std::wstring& text, int first = 0,
          bool single = false) {
        // A new backend, connection, command and data set on each call, so every query reads the
        // station's files as they stand at that moment, even while another thread writes them.
        station::StationBackend backend(hostPath(dir / "station"));
        datasources::Connection connection("ADOConnection_Test", &backend);
        datasources::Command command("ADOCommand_Test", connection, datasources::CommandType::Unknown);
        datasources::DataSet data("ADODataSet_Test");
        connection.setConnectionString(connectionString);
        command.setText(text);
        // Executing the command reaches the provider that the connection string names; errors from
        // it propagate out of query as exceptions, which AMalformedSettingFailsTheArchiveExecute
        // catches through thrownText.
        data.attach(command.execute());
        std::vector<std::pair<datasources::Variant, datasources::Variant>> rows;
        // Walks every row to the end. field(first) and field(first + 1) make each pair; with
        // single set the second is an empty Variant, so a one-column result is never read past its
        // last column.
        for (; !data.atEnd(); data.moveNext())
            rows.emplace_back(data.field(first), single ? datasources::Variant() : data.field(first + 1));
        return rows;
    }

    // Runs SQL on the named database through the SQL connection string and returns the first
    // column as text. A null field becomes "<null>", which keeps it distinct from an empty string;
    // the demo test expects both side by side.
    std::vector<std::wstring> names(const std::wstring& database, const std::wstring& sql) {
        std::vector<std::wstring> out;
        for (const auto& row : query(
                 L"Provider=SQLOLEDB.1;Initial Catalog=" + database + L";Data Source=.\\WINCC", sql, 0, true))
            out.push_back(row.first.isNull() ? L"<null>" : row.first.textValue());
        return out;
    }

    // Reads archive rows through the archive provider with results taken from column 1, so each
    // pair is (time, value), and the time is a day count for timeOf. Column 3 holds the quality,
    // as the quality query in ImportKeepsEveryValueExactly reads it.
    std::vector<std::pair<datasources::Variant, datasources::Variant>> values(const std::wstring& project,
                                                                              const std::wstring& command) {
        return query(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=" + project + L";", command,
                     1);
    }
};

// Builds a UTC instant to the millisecond; milli defaults to 0 for whole seconds.
platform::SysTime ms(int y, int mo, int d, int h, int mi, int s, int milli = 0) {
    return platform::testing::utc(y, mo, d, h, mi, s, milli);
}
// Archive times arrive as a real number of days. Tests compare the converted instant exactly, so
// they need this conversion to land on the same millisecond that was written.
platform::SysTime timeOf(const datasources::Variant& date) {
    return platform::fromDayCount<platform::SysTime>(date.realValue());
}

// A fresh station lists no databases at all. A second create on the same folder is refused with
// status 1 and one prefixed line.
TEST_F(ToolTest, CreateMakesAnEmptyStationOnce) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    EXPECT_TRUE(names(L"master", L"select name from sysdatabases").empty());
    const Outcome again = tool({"create", station});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tarvello-station: " + station + " holds a station already\n");
}

// Each case below must fail with status 1, print a single line containing its fragment, and leave
// the station's top-level files as create left them.
TEST_F(ToolTest, EveryMistakeInTheArgumentsIsExplainedAndChangesNothing) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    // A well-formed CSV, so each import case fails only because of the argument it gets wrong.
    const std::string file = csv("v.csv", "2024-01-01 00:00:00,1\n");
    // Never created: a folder with no station, and a file that cannot be read.
    const std::string missing = utf8FromPath(dir / "none");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Some cases probe the edges of the rules. 2026-02-29 fails because 2026 is no leap year.
    // 86400.5 and 86401 lie above the 86400 limit. nan, inf and suffixes such as 2s are refused. A
    // --server with no station under it reports holds no station, like a missing folder.
    const Case cases[] = {
        {{"destroy", station}, "unknown command \"destroy\""},
        {{"create"}, "create takes one folder"},
        {{"import", missing, "--project", "CC_P_R", "--archive", "A", "--tag", "T", file},
         "holds no station"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T"},
         "import takes a folder and a CSV file"},
        {{"import", station, "--archive", "A", "--tag", "T", file}, "missing --project"},
        {{"import", station, "--project", "CC_P", "--archive", "A", "--tag", "T", file},
         "begins with CC and ends with R"},
        {{"import", station, "--project", "Plant_R", "--archive", "A", "--tag", "T", file},
         "begins with CC and ends with R"},
        {{"import", station, "--project", "CC_a/b_R", "--archive", "A", "--tag", "T", file},
         "is also a file name"},
        {{"import", station, "--project", "CC_P_R", "--archive", "", "--tag", "T", file},
         "--archive is empty"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "X\\Y", file}, "no \\"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", "--colour", "red", file},
         "unknown option --colour"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag"}, "--tag needs a value"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", "--tag", "U", file},
         "given twice"},
        {{"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", missing},
         "cannot be read"},
        {{"generate", station, "--project", "CC_P_R", "--archive", "A", "--tags", "0", "--values", "5"},
         "--tags 0: expected a whole number from 1 to"},
        {{"generate", station, "--project", "CC_P_R", "--archive", "A", "--tags", "2", "--values", "1e3"},
         "--values 1e3: expected a whole number"},
        {{"generate", station, "--project", "CC_P_R", "--archive", "A", "--tags", "2"}, "missing --values"},
        {{"slow", station}, "slow takes a folder and a number of seconds"},
        {{"slow", missing, "1"}, "holds no station"},
        {{"slow", station, "-1"}, "SECONDS -1: expected a number of seconds from 0 to 86400"},
        {{"slow", station, "86400.5"}, "SECONDS 86400.5: expected"},
        {{"slow", station, "nan"}, "SECONDS nan: expected"},
        {{"slow", station, "inf"}, "SECONDS inf: expected"},
        {{"slow", station, "2s"}, "SECONDS 2s: expected"},
        {{"slow", station, ""}, "SECONDS : expected"},
        {{"create", station, "--server", "A;B"}, "--server: \"A;B\" is not a server"},
        {{"create", station, "--server", ".."}, "is not a server"},
        {{"create", station, "--server", "PLANT2\\OTHER"},
         "the stand-in serves each server's instance WINCC only"},
        {{"slow", station, "1", "--server", "PLANT9"}, "holds no station"},
        {{"lag", station}, "lag takes a folder and a number of seconds"},
        {{"lag", station, "1", "2"}, "lag takes a folder and a number of seconds"},
        {{"lag", missing, "1"}, "holds no station"},
        {{"lag", station, "-0.5"}, "SECONDS -0.5: expected a number of seconds from 0 to 86400"},
        {{"lag", station, "86401"}, "SECONDS 86401: expected"},
        {{"lag", station, "1min"}, "SECONDS 1min: expected"},
        {{"lag", station, "1", "--server", "PLANT9"}, "holds no station"},
        {{"lag", station, "1", "--rate", "2"}, "unknown option --rate for lag"},
        {{"live", station, station}, "live takes one folder"},
        {{"live", missing, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+1"},
         "holds no station"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1"},
         "missing --until"},
        {{"live", station, "--project", "P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+1"},
         "--project P_R: a project name begins with CC"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T1,,T2", "--rate", "1",
          "--until", "+1"},
         "--tags T1,,T2: a tag without a name"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T1,", "--rate", "1", "--until",
          "+1"},
         "--tags T1,: a tag without a name"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "", "--rate", "1", "--until",
          "+1"},
         "--tags : a tag without a name"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T1,T2,T1", "--rate", "1",
          "--until", "+1"},
         "--tags T1,T2,T1: T1 is named twice"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T1,X\\Y", "--rate", "1",
          "--until", "+1"},
         "--tags X\\Y: names hold no control characters and no \\"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "0", "--until",
          "+1"},
         "--rate 0: expected a whole number from 1 to 1000"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1001",
          "--until", "+1"},
         "--rate 1001: expected a whole number from 1 to 1000"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "2.5", "--until",
          "+1"},
         "--rate 2.5: expected"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "soon"},
         "--until soon: expected a time YYYY-MM-DD HH:MM:SS[.fff] in UTC, or +SECONDS from now"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+"},
         "--until +: expected"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+-1"},
         "--until +-1: expected"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+2e9"},
         "--until +2e9: expected"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "2026-02-29 10:00:00"},
         "--until 2026-02-29 10:00:00: expected"},
        {{"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", "T", "--rate", "1", "--until",
          "+1", "--server", "PLANT9"},
         "holds no station"},
        {{"end", station}, "end takes a folder and included or excluded"},
        {{"end", station, "excluded", "included"}, "end takes a folder and included or excluded"},
        {{"end", missing, "excluded"}, "holds no station"},
        {{"end", station, "Excluded"}, "end Excluded: expected included or excluded"},
        {{"end", station, ""}, "end : expected included or excluded"},
        {{"end", station, "excluded", "--server", "PLANT9"}, "holds no station"},
    };
    // Taken once before the loop, so anything a case wrote would show in its own comparison and in
    // every later one.
    const auto before = snapshot();
    for (const Case& c : cases) {
        const Outcome run = tool(c.args);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Exactly one newline: the message is a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(snapshot(), before) << c.error;
    }
    // No command at all gets its own status, apart from a command given wrongly.
    EXPECT_EQ(tool({}).status, 2);
}

// --server NAME works on the station of server NAME, the folder servers/NAME of the station.
TEST_F(ToolTest, ServerNamesTheStationOfAnotherServer) {
    // The main station first, then PLANT2's station under servers/PLANT2 of the same folder.
    ASSERT_EQ(tool({"create", station}).status, 0);
    ASSERT_EQ(tool({"create", station, "--server", "PLANT2"}).status, 0);
    const std::string file = csv("v.csv", "2024-01-01 00:00:00,1\n");
    ASSERT_EQ(tool({"import", station, "--server", "PLANT2", "--project", "CC_P_R", "--archive", "A", "--tag",
                    "T", file})
                  .status,
              0);
    ASSERT_EQ(tool({"slow", station, "--server", "PLANT2", "2"}).status, 0);
    ASSERT_EQ(tool({"lag", station, "--server", "PLANT2", "30"}).status, 0);
    ASSERT_EQ(tool({"end", station, "--server", "PLANT2", "excluded"}).status, 0);
    // names always opens the station folder itself, with no server, so an empty master list shows
    // that the imports above landed elsewhere.
    EXPECT_TRUE(names(L"master", L"select name from sysdatabases").empty())
        << "this machine's station changed";
    // The imported project becomes one SQLite file, named after the project, in the server's
    // folder.
    EXPECT_TRUE(fs::exists(dir / "station" / "servers" / "PLANT2" / "CC_P_R.sqlite"));
    // slow, lag and end each store their setting as a text file; here each exists only in the
    // server's folder and not at the station's top level.
    for (const char* setting : {"slow.txt", "lag.txt", "end.txt"}) {
        EXPECT_TRUE(fs::exists(dir / "station" / "servers" / "PLANT2" / setting)) << setting;
        EXPECT_FALSE(fs::exists(dir / "station" / setting)) << setting;
    }
}

TEST_F(ToolTest, ImportKeepsEveryValueExactly) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    // The lines mix CRLF and LF endings and include a blank line that yields no row. They also
    // hold an empty value stored as null, a third field giving a quality, -0.0, inf, -inf, nan,
    // the largest double, and a last line one millisecond before the first. Ten lines give nine
    // rows, returned in time order.
    const std::string file = csv("values.csv", "2024-03-01 10:00:00,0.1\r\n"
                                               "2024-03-01 10:00:00.5,1e-05,192\r\n"
                                               "2024-03-01 10:00:01.250,-0.0\n"
                                               "\n"
                                               "2024-03-01 10:00:02,\n"
                                               "2024-03-01 10:00:03,inf\n"
                                               "2024-03-01 10:00:04,-inf\n"
                                               "2024-03-01 10:00:05,nan\n"
                                               "2024-03-01 10:00:06,1.7976931348623157e+308\n"
                                               "2024-03-01 09:59:59.999,0.30000000000000004\n");
    // The archive name keeps its trailing space and the comment keeps its CRLF; both are read back
    // unchanged below.
    const Outcome run = tool({"import", station, "--project", "CC_Plant_R", "--archive", "Arch ", "--tag",
                              "T1", "--comment", "Line1\r\nLine2", file});
    ASSERT_EQ(run.status, 0) << run.err;
    // One import makes two databases. One is named for the project with its final R dropped and
    // holds the archive and tag catalogue; the other has the full name and holds the values.
    EXPECT_EQ(names(L"master", L"select name from sysdatabases"),
              (std::vector<std::wstring>{L"CC_Plant_", L"CC_Plant_R"}));
    EXPECT_EQ(names(L"CC_Plant_", L"select ARCHIVNAME from PDE#ARCHIVES"),
              std::vector<std::wstring>{L"Arch "});
    // With single set, only COMMENTS, the first selected column, comes back; VARNAME is ignored.
    EXPECT_EQ(names(L"CC_Plant_", L"select COMMENTS, VARNAME from PDE#TAGs"),
              std::vector<std::wstring>{L"Line1\r\nLine2"});

    // The second time has a zero date and reads as a span after the first, so the window runs from
    // 09:00 to 11:00 and takes every imported line.
    const auto rows =
        values(L"CC_Plant_R", L"TAG:R,'Arch\\T1',2024-03-01 09:00:00.000,0000-00-00 02:00:00.000");
    using namespace std::chrono_literals;
    const platform::SysTime t = ms(2024, 3, 1, 10, 0, 0);
    // In time order. 09:59:59.999, from the last CSV line, comes first, and the .250 fraction of
    // the third line gives 1250 ms.
    const platform::SysTime expectedTimes[] = {t - 1ms,    t,          t + 500ms,  t + 1250ms, t + 2000ms,
                                               t + 3000ms, t + 4000ms, t + 5000ms, t + 6000ms};
    // nullptr marks the row from the empty value, which must come back as null rather than as a
    // number.
    const char* expectedValues[] = {
        "0.30000000000000004",    "0.1", "1e-05", "-0.0", nullptr, "inf", "-inf", "nan",
        "1.7976931348623157e+308"};
    ASSERT_EQ(rows.size(), std::size(expectedTimes));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(timeOf(rows[i].first), expectedTimes[i]);
        if (!expectedValues[i]) {
            EXPECT_TRUE(rows[i].second.isNull());
            continue;
        }
        // strtod parses the same text the CSV held, giving the exact double the import must have
        // kept.
        const double expected = std::strtod(expectedValues[i], nullptr);
        // Bit patterns are compared because == would treat -0.0 as 0.0 and would fail for nan
        // against itself. This way the sign of zero and nan's exact bits must survive the round
        // trip.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(rows[i].second.realValue()),
                  std::bit_cast<std::uint64_t>(expected))
            << expectedValues[i];
    }
    // The quality of the line that gave one; the default elsewhere.
    const auto quality = query(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Plant_R;",
                               L"TAG:R,'Arch\\T1',2024-03-01 10:00:00.000,2024-03-01 10:00:00.500", 3);
    // Both ends of this window hold a value and both rows come back, so the end time is included
    // here.
    ASSERT_EQ(quality.size(), 2u);
    EXPECT_EQ(quality[0].first.signedValue(), 0x80);
    EXPECT_EQ(quality[1].first.signedValue(), 192);
}

// A good import first gives CC_P_R a tag with a value at 10:00:00. Every bad file afterwards must
// fail as a whole, with none of its earlier good lines kept.
TEST_F(ToolTest, AFailedImportLeavesTheStationAsItWas) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    const std::string good = csv("good.csv", "2024-03-01 10:00:00,1\n");
    ASSERT_EQ(tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", good}).status,
              0);
    struct Case {
        std::string csv, error;
        bool existingOnly = false; // fails only where the tag has values already
    };
    // Each error names its line after the file path. The faults are a second line repeating a
    // time, either within the file or one already stored; 2024-02-30, which is no date; four
    // fraction digits; a T between date and time; a semicolon; a negative quality; and a value
    // with a leading space.
    const Case cases[] = {
        {"2024-03-01 11:00:00,2\n2024-03-01 11:00:01,x\n", ":2: not a number: \"x\""},
        {"2024-03-01 11:00:00,2\n2024-03-01 10:00:00,3\n",
         ":2: A\\T already has a value at 2024-03-01 10:00:00.000", true},
        {"2024-03-01 11:00:00,2\n2024-03-01 11:00:00,3\n",
         ":2: A\\T already has a value at 2024-03-01 11:00:00.000"},
        {"2024-02-30 11:00:00,2\n", ":1: not a time YYYY-MM-DD HH:MM:SS[.fff]: \"2024-02-30 11:00:00\""},
        {"2024-03-01 11:00:00.1234,2\n", ":1: not a time"},
        {"2024-03-01T11:00:00,2\n", ":1: not a time"},
        {"2024-03-01 11:00:00;2\n", ":1: expected TIME,VALUE[,QUALITY]"},
        {"2024-03-01 11:00:00,2,-1\n", ":1: quality is a whole number from 0 to 4294967295, not \"-1\""},
        {"2024-03-01 11:00:00, 2\n", ":1: not a number: \" 2\""},
    };
    // Taken after the good import, so a failed one must neither add rows to CC_P_R nor leave
    // CC_New_R files at the top level.
    const auto before = snapshot();
    for (const Case& c : cases) {
        // The same file name for every case; csv truncates it each time.
        const std::string file = csv("bad.csv", c.csv);
        // To the existing project, and to a new one whose files must not stay behind.
        for (const char* project : {"CC_P_R", "CC_New_R"}) {
            // In a new project the 10:00:00 line collides with nothing, so that case would succeed
            // there.
            if (c.existingOnly && std::string(project) == "CC_New_R") continue;
            const Outcome run =
                tool({"import", station, "--project", project, "--archive", "A", "--tag", "T", file});
            EXPECT_EQ(run.status, 1) << project << ": " << c.csv;
            // The message is checked only for the existing project; for the new one only the
            // status and the unchanged files are.
            if (std::string(project) == "CC_P_R") {
                // The path is followed directly by ":LINE:", e.g. ":2:" for the second line
                // holding x.
                EXPECT_NE(run.err.find(file + c.error), std::string::npos) << run.err;
            }
            EXPECT_EQ(snapshot(), before) << c.csv;
        }
    }
}

TEST_F(ToolTest, ImportAndGenerateAddToWhatExists) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    // Two tags with three values each in archive Gen of a new project.
    ASSERT_EQ(
        tool({"generate", station, "--project", "CC_G_R", "--archive", "Gen", "--tags", "2", "--values", "3"})
            .status,
        0);
    // Three tags with two values each: Tag1 and Tag2 get two more, and Tag3 is new.
    ASSERT_EQ(
        tool({"generate", station, "--project", "CC_G_R", "--archive", "Gen", "--tags", "3", "--values", "2"})
            .status,
        0);
    EXPECT_EQ(names(L"CC_G_", L"select VARNAME from PDE#TAGs"),
              (std::vector<std::wstring>{L"Tag1", L"Tag2", L"Tag3"}));
    // A one-day window from 2024-01-01. Tag1 holds the first run's three values plus the second
    // run's two, and the last of them lies at 00:00:04.
    const auto tag1 = values(L"CC_G_R", L"TAG:R,'Gen\\Tag1',2024-01-01 00:00:00.000,0000-00-01 00:00:00.000");
    ASSERT_EQ(tag1.size(), 5u) << "the second run continues after the first";
    EXPECT_EQ(timeOf(tag1[4].first), ms(2024, 1, 1, 0, 0, 4));
    EXPECT_EQ(values(L"CC_G_R", L"TAG:R,'Gen\\Tag3',2024-01-01 00:00:00.000,0000-00-01 00:00:00.000").size(),
              2u);

    // An imported value at 00:00:10 joins the generated ones in the same tag.
    const std::string more = csv("more.csv", "2024-01-01 00:00:10,7\n");
    ASSERT_EQ(
        tool({"import", station, "--project", "CC_G_R", "--archive", "Gen", "--tag", "Tag1", more}).status,
        0);
    EXPECT_EQ(values(L"CC_G_R", L"TAG:R,'Gen\\Tag1',2024-01-01 00:00:00.000,0000-00-01 00:00:00.000").size(),
              6u);
    // Adding to an existing project makes no new databases.
    EXPECT_EQ(names(L"master", L"select name from sysdatabases"),
              (std::vector<std::wstring>{L"CC_G_", L"CC_G_R"}));
}

// slow sets how long each Execute of the archive provider takes, in seconds with a fraction; a second
// slow replaces it and 0 removes it. The catalogue's SQL still answers at once.
TEST_F(ToolTest, SlowMakesEachArchiveExecuteTakeItsTime) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    const std::string file = csv("v.csv", "2024-03-01 10:00:00,1\n");
    ASSERT_EQ(tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", file}).status,
              0);
    // Taken before any slow setting, so removing the setting later must bring the files back to
    // this state.
    const auto before = snapshot();
    // The station path in the form slowSetting takes.
    const std::string host = hostPath(dir / "station");
    // Wall time of one call, measured on the monotonic steady clock so that clock adjustments do
    // not affect it.
    const auto seconds = [](const std::function<void()>& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto readArchive = [&] {
        EXPECT_EQ(values(L"CC_P_R", L"TAG:R,'A\\T',2024-03-01 00:00:00.000,0000-00-01 00:00:00.000").size(),
                  1u);
    };
    const auto readCatalogue = [&] {
        EXPECT_EQ(names(L"CC_P_", L"select VARNAME from PDE#TAGs").size(), 1u);
    };

    ASSERT_EQ(tool({"slow", station, "0.25"}).status, 0);
    // The value read back is the one just written; 0.25 is exact in binary, so equality holds
    // exactly.
    EXPECT_EQ(slowSetting(host), 0.25);
    ASSERT_EQ(tool({"slow", station, "1"}).status, 0);
    EXPECT_EQ(slowSetting(host), 1.0) << "a second setting replaces the first";
    // With 1 second set, one archive read takes at least that long.
    EXPECT_GE(seconds(readArchive), 1.0);
    // With the same setting, SQL through the catalogue still returns in under a second.
    EXPECT_LT(seconds(readCatalogue), 1.0) << "the catalogue waited";

    // 0 deletes the setting instead of storing zero, as the snapshot shows.
    ASSERT_EQ(tool({"slow", station, "0"}).status, 0);
    EXPECT_EQ(slowSetting(host), 0.0);
    EXPECT_EQ(snapshot(), before) << "0 removes the setting";
    EXPECT_LT(seconds(readArchive), 1.0);
}

// end excluded leaves the command's end out of what the archive provider returns; end included brings
// the station back to what it was.
TEST_F(ToolTest, EndSaysWhetherTheArchiveProviderReturnsTheEnd) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    // Two values one second apart, one at each end of the command's window below.
    const std::string file = csv("v.csv", "2024-03-01 10:00:00,1\n2024-03-01 10:00:01,2\n");
    ASSERT_EQ(tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", file}).status,
              0);
    const auto before = snapshot();
    const std::wstring command = L"TAG:R,'A\\T',2024-03-01 10:00:00.000,2024-03-01 10:00:01.000";
    const struct {
        const char* end;
        std::size_t rows;
    } cases[] = {{"excluded", 1}, {"excluded", 1}, {"included", 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(tool({"end", station, c.end}).status, 0);
        EXPECT_EQ(values(L"CC_P_R", command).size(), c.rows) << c.end;
    }
    EXPECT_EQ(snapshot(), before) << "included removes the setting";
}

// A setting that is no number fails the archive provider's Execute, and says where it is.
TEST_F(ToolTest, AMalformedSettingFailsTheArchiveExecute) {
    ASSERT_EQ(tool({"create", station}).status, 0);
    const std::string file = csv("v.csv", "2024-03-01 10:00:00,1\n");
    ASSERT_EQ(tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", file}).status,
              0);
    // Each file is written straight into the station, past the argument checks of the tool. The
    // lag text " -3\r\n" is quoted back as "-3", so the reader trims blanks and line endings
    // before parsing, then refuses the negative number.
    const struct {
        const char* file;
        const char* text;
        std::string error;
    } cases[] = {
        {"slow.txt", "soon\n",
         "slow setting " + hostPath(dir / "station") +
             "/slow.txt holds no number of seconds from 0 to 86400: \"soon\""},
        {"lag.txt", " -3\r\n",
         "lag setting " + hostPath(dir / "station") +
             "/lag.txt holds no number of seconds from 0 to 86400: \"-3\""},
        {"end.txt", "open\n",
         "end setting " + hostPath(dir / "station") +
             "/end.txt holds neither included nor excluded: \"open\""},
    };
    // Only one bad file exists at a time: each is removed before the next is written, so each
    // message comes from its own file.
    for (const auto& c : cases) {
        std::ofstream(dir / "station" / c.file, std::ios::binary) << c.text;
        // The failure arises in the archive Execute, and its text is the quoted message after "The
        // station's ".
        EXPECT_EQ(thrownText<datasources::DataError>([&] {
                      values(L"CC_P_R", L"TAG:R,'A\\T',2024-03-01 00:00:00.000,0000-00-01 00:00:00.000");
                  }),
                  "The station's " + c.error);
        fs::remove(dir / "station" / c.file);
    }
}

// lag holds back the values younger than its seconds at each Execute, raw and aggregated: the archive
// has not got them yet. Each value is a power of 2, so that a sum names the values
// it took. The times lie seconds away from each lag, more than the test takes.
TEST_F(ToolTest, LagHoldsBackTheValuesYoungerThanItAtEachExecute) {
    using namespace std::chrono_literals;
    ASSERT_EQ(tool({"create", station}).status, 0);
    // Whole seconds, so each written time carries no fraction and lies exactly its age before now.
    const platform::SysTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Value i is 1 << i: 1 is an hour old, 2 ninety seconds, 4 thirty, 8 five, and 16 lies a
    // minute ahead.
    const std::chrono::seconds ages[] = {3600s, 90s, 30s, 5s, -60s}; // the last one is still to come
    std::string lines;
    for (std::size_t i = 0; i < std::size(ages); ++i)
        lines += platform::isoText(now - ages[i]) + "," + std::to_string(1 << i) + "\n";
    ASSERT_EQ(
        tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", "T", csv("v.csv", lines)})
            .status,
        0);
    // A four-hour window around now covers all five values, so only lag decides what is missing.
    const std::string window = platform::isoText(now - 2h) + "," + platform::isoText(now + 2h);
    // Widened char by char, which keeps the text because it is all ASCII.
    const auto command = [&](const std::string& argument) {
        const std::string text = "TAG:R,'A\\T'," + window + argument;
        return std::wstring(text.begin(), text.end());
    };
    // The sum of what a command returns; 0 for nothing.
    const auto sum = [&](const std::string& argument) {
        // Null rows are skipped, so a row without a value adds nothing to the total.
        double total = 0;
        for (const auto& row : values(L"CC_P_R", command(argument)))
            if (!row.second.isNull()) total += row.second.realValue();
        return total;
    };
    // Trace for lag 10: the values older than 10 s are 1 (an hour), 2 (90 s) and 4 (30 s), summing
    // to 7. Lag 60.5 keeps only 1 and 2, summing to 3. Lag 7200 keeps none, since no value is two
    // hours old.
    const struct {
        const char* lag;
        double read; // the sum of the values read
    } cases[] = {
        {"0", 1 + 2 + 4 + 8 + 16}, // no setting: every value, even one still to come
        {"1", 1 + 2 + 4 + 8},      {"10", 1 + 2 + 4}, {"60.5", 1 + 2}, {"7200", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("lag ") + c.lag);
        // Each case replaces the previous lag setting.
        ASSERT_EQ(tool({"lag", station, c.lag}).status, 0);
        // The same total for raw rows and for every aggregate argument shows that held-back values
        // are left out of aggregation too, whatever the period.
        EXPECT_EQ(sum(""), c.read) << "raw";
        EXPECT_EQ(sum(",'TIMESTEP=14400,6'"), c.read) << "the sum";
        EXPECT_EQ(sum(",'TIMESTEP=14400,262'"), c.read) << "the sum over the line";
        EXPECT_EQ(sum(",'TIMESTEP=5,6'"), c.read) << "over short periods";
    }
    // After the 7200 case the setting file is still present.
    EXPECT_TRUE(fs::exists(dir / "station" / "lag.txt"));
    ASSERT_EQ(tool({"lag", station, "0"}).status, 0);
    EXPECT_FALSE(fs::exists(dir / "station" / "lag.txt")) << "0 removes the setting";
}

// The value that live stamps at t, as station/README.md defines it.
double liveValue(platform::SysTime t) {
    // Worked example: a count of 1'000'010 leaves 7 after the modulo and gives 0.007. Every value
    // lies from 0 to 1000.002.
    return static_cast<double>(t.time_since_epoch().count() % 1'000'003) / 1000.0;
}

// A raw archive read of one tag in archive A between two times, widened char by char from ASCII.
std::wstring liveCommand(const std::string& tag, platform::SysTime from, platform::SysTime to) {
    const std::string text =
        "TAG:R,'A\\" + tag + "'," + platform::isoText(from) + "," + platform::isoText(to);
    return std::wstring(text.begin(), text.end());
}

// Each tag's values follow its last one, or start now, at the multiples of 1/R second up to --until: a
// time past fills the gap and ends at once.
TEST_F(ToolTest, LiveFillsInAfterEachTagsLastValueAtItsRate) {
    using namespace std::chrono_literals;
    ASSERT_EQ(tool({"create", station}).status, 0);
    // Every time below is an offset from base. Every --until already lies in the past, so each
    // live run fills its gap and returns.
    const platform::SysTime base = ms(2024, 3, 1, 10, 0, 0);
    // Thirds shows grid times cut to whole milliseconds: 333, 666, 1000. After OffTheGrid's value
    // at 400 ms come the next whole seconds, 1000 and 2000; 3000 lies past 2500. Quarters ends at
    // 1000 because an --until that falls on a grid time is included. Ahead's value lies past its
    // --until, so nothing is added.
    const struct {
        const char* tag;
        std::optional<int> last; // the tag's last value, in milliseconds after base
        const char* rate;
        const char* until;
        std::vector<int> written; // in milliseconds after base
    } cases[] = {
        {"Quarters", 0, "4", "2024-03-01 10:00:01", {250, 500, 750, 1000}},
        {"Thirds", 0, "3", "2024-03-01 10:00:01.000", {333, 666, 1000}},
        {"OffTheGrid", 400, "1", "2024-03-01 10:00:02.500", {1000, 2000}},
        {"Thousandths", 0, "1000", "2024-03-01 10:00:00.003", {1, 2, 3}},
        {"Ahead", 5000, "10", "2024-03-01 10:00:01", {}},
        {"New", std::nullopt, "10", "2024-03-01 10:00:01", {}}, // it starts now, past its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // The imported last value is -1, which no live value can equal, so the loop below can tell
        // the two apart.
        if (c.last) {
            ASSERT_EQ(
                tool({"import", station, "--project", "CC_P_R", "--archive", "A", "--tag", c.tag,
                      csv("v.csv", platform::isoText(base + platform::Milliseconds{*c.last}) + ",-1\n")})
                    .status,
                0);
        }
        // All cases write into the same project; each run names only its own tag.
        const Outcome run = tool({"live", station, "--project", "CC_P_R", "--archive", "A", "--tags", c.tag,
                                  "--rate", c.rate, "--until", c.until});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<int> written;
        for (const auto& [time, value] : values(L"CC_P_R", liveCommand(c.tag, base - 1h, base + 1h))) {
            if (value.realValue() == -1) continue;
            // The offset from base in milliseconds, as an int to compare with written.
            written.push_back(static_cast<int>((timeOf(time) - base).count()));
            EXPECT_EQ(value.realValue(), liveValue(timeOf(time))) << written.back();
        }
        EXPECT_EQ(written, c.written);
    }
    // From 2024 to now at 1000 a second would keep the station busy for hours.
    const auto before = snapshot();
    const Outcome run = tool({"live", station, "--project", "CC_P_R", "--archive", "A", "--tags",
                              "New,Quarters", "--rate", "1000", "--until", "+1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than 100000000 to fill in"), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(), before);
}

// While live writes, another connection reads the tags through the stand-in again and again: no read
// fails, each sees more values, and in the end every value lies on the grid of 50 ms, without a gap,
// from the last one before (or the start) to --until, each the function of its time.
TEST_F(ToolTest, LiveAddsValuesWhileTheStationIsRead) {
    using namespace std::chrono_literals;
    ASSERT_EQ(tool({"create", station}).status, 0);
    // A whole second, minus one, is also a multiple of 50 ms, so T1's grid goes on from it with no
    // offset.
    const platform::SysTime earlier =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 1s;
    // T1's marker value -1 lies at earlier.
    ASSERT_EQ(tool({"import", station, "--project", "CC_Live_R", "--archive", "A", "--tag", "T1",
                    csv("v.csv", platform::isoText(earlier) + ",-1\n")})
                  .status,
              0);
    // T2 without values, which live starts now: both are there for the first read.
    ASSERT_EQ(tool({"import", station, "--project", "CC_Live_R", "--archive", "A", "--tag", "T2",
                    csv("none.csv", "")})
                  .status,
              0);
    // Taken just before live starts; T2's first value must lie near it.
    const platform::SysTime started =
        std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    // Set by the writer thread and read by the polling loop, so it is atomic. run is read only
    // after join, which orders the writer's assignment before that read.
    std::atomic<bool> done{false};
    Outcome run{};
    // The explicit join below comes before run is read; jthread would otherwise join only on
    // destruction.
    std::jthread writer([&] {
        run = tool({"live", station, "--project", "CC_Live_R", "--archive", "A", "--tags", "T1,T2", "--rate",
                    "20", "--until", "+2"});
        done = true;
    });
    std::vector<std::size_t> counts;
    int failures = 0;
    // Polls without pause until live returns, and every read opens a new connection while the
    // writer works.
    while (!done) {
        for (const char* tag : {"T1", "T2"}) {
            try {
                const auto rows = values(L"CC_Live_R", liveCommand(tag, earlier - 1min, earlier + 1h));
                // Only T1's counts are kept; T2 is read to check that its reads do not fail.
                if (std::string(tag) == "T1") counts.push_back(rows.size());
            } catch (const std::exception& e) {
                // Every failure is counted, but only the first three are reported, to keep the
                // output short.
                if (++failures <= 3) ADD_FAILURE() << "a read failed: " << e.what();
            }
        }
    }
    writer.join();
    const platform::SysTime ended =
        std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(failures, 0);
    ASSERT_GE(counts.size(), 5u);
    // Non-decreasing counts mean no read ever saw values vanish.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // At least five distinct counts show that reads saw the data grow in steps while live ran.
    EXPECT_GE(std::set<std::size_t>(counts.begin(), counts.end()).size(), 5u) << "the values came in batches";

    for (const char* tag : {"T1", "T2"}) {
        SCOPED_TRACE(tag);
        const auto rows = values(L"CC_Live_R", liveCommand(tag, earlier - 1min, earlier + 1h));
        // Two seconds at 20 a second is about 40 values.
        ASSERT_GE(rows.size(), 40u);
        std::optional<platform::SysTime> previous;
        int gaps = 0, offGrid = 0, wrong = 0;
        for (const auto& [time, value] : rows) {
            const platform::SysTime t = timeOf(time);
            if (value.realValue() == -1) {
                EXPECT_EQ(t, earlier) << "the value before";
            } else {
                offGrid += t.time_since_epoch().count() % 50 != 0;
                wrong += value.realValue() != liveValue(t);
            }
            // Includes the step from T1's -1 at earlier to its first live value, which must also
            // be 50 ms.
            gaps += previous && t - *previous != 50ms;
            previous = t;
        }
        EXPECT_EQ(offGrid, 0);
        EXPECT_EQ(gaps, 0);
        EXPECT_EQ(wrong, 0);
        const platform::SysTime first = timeOf(rows.front().first), last = timeOf(rows.back().first);
        if (std::string(tag) == "T1") {
            EXPECT_EQ(first, earlier) << "T1 goes on after its value";
        } else {
            // T2's first value lies after started minus 50 ms and no later than started plus 100
            // ms.
            EXPECT_GT(first, started - 50ms) << "T2 starts at the start";
            EXPECT_LE(first, started + 100ms);
        }
        // The last value reaches the grid near --until, two seconds after the start, and never
        // lies past the moment live returned.
        EXPECT_GT(last, started + 2s - 50ms) << "up to --until";
        EXPECT_LE(last, ended);
    }
}

// Ctrl-C or SIGTERM ends live after the batch in hand, with 128 + the signal's number.
TEST_F(ToolTest, ASignalEndsLiveBetweenBatches) {
    using namespace std::chrono_literals;
    ASSERT_EQ(tool({"create", station}).status, 0);
    // An empty CSV creates tag T with no values, so every row read later comes from live.
    ASSERT_EQ(tool({"import", station, "--project", "CC_Live_R", "--archive", "A", "--tag", "T",
                    csv("none.csv", "")})
                  .status,
              0);
    const platform::SysTime started =
        std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    Outcome run{};
    // Rate 50 gives a 20 ms grid. +30 keeps live running far longer than the test waits, so only
    // the signal ends it.
    std::jthread writer([&] {
        run = tool({"live", station, "--project", "CC_Live_R", "--archive", "A", "--tags", "T", "--rate",
                    "50", "--until", "+30"});
    });
    // Once values come the run catches signals; without them a signal would end the test.
    const auto read = [&] { return values(L"CC_Live_R", liveCommand("T", started - 1min, started + 1h)); };
    bool came = false;
    // Up to 500 reads, 20 ms apart, until the first values appear.
    for (int i = 0; i < 500 && !came; ++i) {
        came = !read().empty();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(came);
    // The signal is caught process-wide, so raising it on this thread reaches the live run on the
    // writer thread.
    std::raise(SIGTERM);
    const auto raised = std::chrono::steady_clock::now();
    writer.join();
    // live must notice the signal and return within one second.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 1s);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    const auto rows = read();
    ASSERT_FALSE(rows.empty());
    // Consecutive rows are exactly 20 ms apart: the run stopped between batches and left no hole.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(timeOf(rows[i].first) - timeOf(rows[i - 1].first), 20ms) << i;
}

#ifndef _WIN32 // a demo station is 2 million rows: too many to write through ODBC under Wine
TEST_F(ToolTest, DemoHoldsTheCasesTheProgramMustHandle) {
    // demo builds its projects in the new folder without a create first.
    ASSERT_EQ(tool({"demo", station}).status, 0);
    // Filters master by name pattern to find the archive databases; RTRIM strips padding from the
    // names.
    EXPECT_EQ(
        names(L"master",
              L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')"),
        (std::vector<std::wstring>{L"CC_Plant_12_03_01_09_30_00R", L"CC_Mill_24_05_02_08_00_00R"}));
    // More than four in all, so databases that do not match the pattern are present as well.
    EXPECT_GT(names(L"master", L"select name from sysdatabases").size(), 4u);
    // The second archive name keeps a trailing space.
    EXPECT_EQ(names(L"CC_Plant_12_03_01_09_30_00", L"Select ARCHIVNAME from PDE#ARCHIVES"),
              (std::vector<std::wstring>{L"TagArchive", L"FastArchive ", L"EmptyArchive"}));
    // The comments include a CRLF, a non-ASCII text, a null, one of spaces only and an empty one,
    // in the order the catalogue returns them.
    EXPECT_EQ(
        names(L"CC_Plant_12_03_01_09_30_00",
              L"select COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'TagArchive'"),
        (std::vector<std::wstring>{L"Boiler temperature", L"Line1\r\nLine2", L"Setpoint: max",
                                   L"\u0422\u0435\u043c\u043f\u0435\u0440\u0430\u0442\u0443\u0440\u0430 "
                                   L"\u043a\u043e\u0442\u043b\u0430",
                                   L"<null>", L"   ", L"Spare input", L""}));
    // A week of one-second values up to this minute, with every kind of value in T2.
    const platform::SysTime now =
        std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now());
    // Eight days back, taken to the day. With the nine-day span the window runs from that midnight
    // to past now, so it holds the whole week.
    const platform::CivilFields start = platform::civilFields(now - std::chrono::days{8});
    // The formatted command is ASCII and well under 128 characters.
    char command[128];
    std::snprintf(command, sizeof command,
                  "TAG:R,'TagArchive\\T2',%04d-%02d-%02d 00:00:00.000,0000-00-09 00:00:00.000", start.year,
                  start.month, start.day);
    const auto t2 =
        values(L"CC_Plant_12_03_01_09_30_00R", std::wstring(command, command + std::strlen(command)));
    // 7 × 86400 = 604800 rows, one per second.
    EXPECT_EQ(t2.size(), 7u * 86400u);
    bool null = false, tiny = false, huge = false, negative = false, fraction = false;
    // Only the first 100 rows are examined, so every kind of value must occur among them.
    for (std::size_t i = 0; i < 100; ++i) {
        if (t2[i].second.isNull()) {
            null = true;
            continue;
        }
        const double v = t2[i].second.realValue();
        // Tiny means non-zero with magnitude below 1e-299; huge means above 1e299.
        tiny |= v != 0 && std::fabs(v) < 1e-299;
        huge |= std::fabs(v) > 1e299;
        negative |= v < 0;
        fraction |= v != std::floor(v);
    }
    EXPECT_TRUE(null && tiny && huge && negative && fraction);
}
#endif

} // namespace
} // namespace station
