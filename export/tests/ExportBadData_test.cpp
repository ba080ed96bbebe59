// Bad data from the archive provider and odd selection entries: each gives the file it should, or a
// clear error and no file; never a crash or a wrong file.
#include "datasources/tests/ScriptedBackend.h"
#include "export/ExportRun.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"

#include <cmath>
#include <gtest/gtest.h>

using datasources::Variant;
using exporting::testing::run;
using exporting::testing::stamps;
using platform::SysTime;
using platform::testing::fileNames;
using platform::testing::linesOf;

namespace {

const SysTime kStart = platform::testing::utc(2008, 11, 5, 7);
const std::wstring kCommand = L"TAG:R,'Arc\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000";

Variant at(int seconds) {
    return Variant::date(platform::dayCount(kStart + std::chrono::seconds{seconds}));
}

class ExportBadData : public testing::Test {
  protected:
    void SetUp() override {
        view_.path = folder_.path().string();
        view_.window = exporting::testing::daysFrom(kStart, 1);
    }

    std::vector<std::string> files() const { return fileNames(folder_.path()); }
    // The value lines of a file, without the header.
    std::vector<std::string> valueLines(const std::string& name) const {
        std::vector<std::string> lines = linesOf(folder_.path() / name);
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    platform::testing::TempFolder folder_;
    exporting::testing::RecordingView view_;
};

struct RowsCase {
    const char* what;
    datasources::testing::ScriptedBackend::Rows rows;
    std::vector<std::string> lines; // the value lines written
};

// Rows that a station cannot hold or would sort: written as delivered, one line each.
TEST_F(ExportBadData, ProviderRowsAreWrittenAsDelivered) {
    const std::string tenThousand(10000, 'v');
    const RowsCase cases[] = {
        {"time stamps out of order",
         {{Variant::int32(1), at(5), Variant::real(1)},
          {Variant::int32(2), at(1), Variant::real(2)},
          {Variant::int32(3), at(3), Variant::real(3)}},
         {"1 " + stamps(kStart + platform::Milliseconds{5000}) + " 1",
          "2 " + stamps(kStart + platform::Milliseconds{1000}) + " 2",
          "3 " + stamps(kStart + platform::Milliseconds{3000}) + " 3"}},
        {"duplicated time stamps",
         {{Variant::int32(1), at(2), Variant::real(1)}, {Variant::int32(2), at(2), Variant::real(1)}},
         {"1 " + stamps(kStart + platform::Milliseconds{2000}) + " 1",
          "2 " + stamps(kStart + platform::Milliseconds{2000}) + " 1"}},
        {"value column holding text, Null and Empty",
         {{Variant::int32(1), at(0), Variant::text(L"12,5 bar")},
          {Variant::int32(2), at(0), Variant::null()},
          {Variant::int32(3), at(0), Variant()},
          {Variant::int32(4), at(0), Variant::text(std::wstring(L"cut\0here", 8))},
          {Variant::int32(5), at(0), Variant::text(std::wstring(tenThousand.begin(), tenThousand.end()))}},
         {"1 " + stamps(kStart) + " 12,5 bar", "2 " + stamps(kStart) + " ", "3 " + stamps(kStart) + " ",
          "4 " + stamps(kStart) + " cut", "5 " + stamps(kStart) + " " + tenThousand}},
        {"Null in the columns that are not read",
         {{Variant::null(), at(0), Variant::real(0.5), Variant::null(), Variant::null()}},
         {"1 " + stamps(kStart) + " 0" + platform::separators().decimal + "5"}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.clear();
        datasources::testing::ScriptedBackend backend;
        backend.answers[kCommand] = c.rows;
        ASSERT_EQ(run({"Arc\\T1 - c"}, view_, &backend), "");
        EXPECT_EQ(valueLines("Arc#T1 - c.txt"), c.lines);
    }
}

struct StampCase {
    const char* what;
    Variant stamp;
    std::string error;
};

// A time stamp that is no date ends the run with a conversion error and leaves no file.
TEST_F(ExportBadData, TimeStampsThatAreNoDateEndTheRunWithoutAFile) {
    const StampCase cases[] = {
        {"text", Variant::text(L"2008-11-05 07:00:00"),
         "Could not convert variant of type (String) into type (Date)"},
        {"beyond the year 9999", Variant::date(3e6), ""},
        {"not a number", Variant::real(std::nan("")), ""},
        {"infinite", Variant::real(HUGE_VAL), ""},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.clear();
        datasources::testing::ScriptedBackend backend;
        backend.answers[kCommand] = {{Variant::int32(1), at(0), Variant::real(1)},
                                     {Variant::int32(2), c.stamp, Variant::real(2)}};
        const std::string error = run({"Arc\\T1 - c"}, view_, &backend);
        const std::string tail = ". File: " + view_.path + "\\Arc#T1 - c.txt. Entry: Arc\\T1 - c";
        ASSERT_TRUE(error.ends_with(tail)) << error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error + tail);
        }
        EXPECT_TRUE(files().empty()) << "a partial file stayed";
    }
}

// A command that the provider answers without rows (a closed recordset) ends the run with the archive
// data set's words, as any failure of the provider does, and leaves no file; the entries before keep
// theirs.
TEST_F(ExportBadData, AClosedRecordsetEndsTheRunWithTheDataSetsName) {
    datasources::testing::ScriptedBackend backend;
    backend.answers[kCommand] = {{Variant::int32(1), at(0), Variant::real(1)}};
    const std::wstring second = L"TAG:R,'Arc\\T2',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000";
    backend.closed.insert(second);
    EXPECT_EQ(run({"Arc\\T1 - c", "Arc\\T2 - d"}, view_, &backend),
              "ADODataSet_ArchiveData: Recordset is not open. File: " + view_.path +
                  "\\Arc#T2 - d.txt. Entry: Arc\\T2 - d");
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
}

// Entries as the tree makes them from names holding pattern characters, a quote, a long comment.
TEST_F(ExportBadData, OddNamesGiveTheirFilesOrAClearError) {
    using station::FixtureTag;
    const std::vector<station::FixtureValue> two = station::everySecond(kStart, {1.5, 2.5});
    station::TempStation station({.databases = {},
                                  .projects = {{L"CC_P_1R",
                                                {{L"100%", {FixtureTag{L"P_1", L"a", two}}},
                                                 {L"[old]", {FixtureTag{L"B[1]", L"b", two}}},
                                                 {L"Arc", {FixtureTag{L"T1", L"c", two}}},
                                                 {L"O'Brien", {FixtureTag{L"Q1", L"d", two}}}}}}});
    EXPECT_EQ(run({"100%\\P_1 - a", "[old]\\B[1] - b"}, view_), "");
    EXPECT_EQ(files(), (std::vector<std::string>{"100%#P_1 - a.txt", "[old]#B[1] - b.txt"}));
    EXPECT_EQ(valueLines("[old]#B[1] - b.txt").size(), 2u);

    // A quote in the name ends the quoted reference early: the provider refuses the command.
    folder_.clear();
    const std::string quoted = run({"O'Brien\\Q1 - d", "Arc\\T1 - c"}, view_);
    EXPECT_TRUE(quoted.find("Invalid archive command") == 0 && quoted.ends_with(". Entry: O'Brien\\Q1 - d"))
        << quoted;
    EXPECT_TRUE(files().empty());

    // A comment of 10,000 characters makes a path of 260 characters or more: refused before creating.
    folder_.clear();
    const std::string longEntry = "Arc\\T1 - " + std::string(10000, 'x');
    const std::string tooLong = run({longEntry}, view_);
    EXPECT_NE(tooLong.find("260"), std::string::npos) << tooLong.substr(0, 200);
    EXPECT_TRUE(files().empty());
}

} // namespace
